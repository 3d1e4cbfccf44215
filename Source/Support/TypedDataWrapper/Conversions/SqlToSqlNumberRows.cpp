// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/SqlToSqlSelection.h"

namespace Corvo::Support::SqlToSqlPairs {
void FillNumberRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table)
{
    FillRange<TDW_SQL_BIT, TDW_SQL_BIT>(io_table);
    FillRange<TDW_SQL_NUMERIC, TDW_SQL_DOUBLE>(io_table);
}
} // namespace Corvo::Support::SqlToSqlPairs
