// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/CToSqlSelection.h"

namespace Corvo::Support::CToSqlPairs {
void FillNumberRows(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table)
{
    FillRange<TDW_C_BIT, TDW_C_BIT>(io_table);
    FillRange<TDW_C_NUMERIC, TDW_C_DOUBLE>(io_table);
}
} // namespace Corvo::Support::CToSqlPairs
