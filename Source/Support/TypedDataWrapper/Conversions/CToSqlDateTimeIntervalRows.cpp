// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/CToSqlSelection.h"

namespace Corvo::Support::CToSqlPairs {
void FillDateTimeIntervalGuidRows(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table)
{
    FillRange<TDW_C_TYPE_DATE, TDW_C_GUID>(io_table);
}
} // namespace Corvo::Support::CToSqlPairs
