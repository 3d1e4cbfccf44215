// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/CToSqlSelection.h"

namespace Corvo::Support::CToSqlPairs {
void FillTextAndBinaryRows(SqlConverterFactory::Table<CToSqlConverterFactoryFn>& io_table)
{
    FillRange<TDW_C_CHAR, TDW_C_CHAR>(io_table);
    FillRange<TDW_C_WCHAR, TDW_C_BINARY>(io_table);
}
} // namespace Corvo::Support::CToSqlPairs
