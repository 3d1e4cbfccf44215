// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/SqlToSqlSelection.h"

namespace Corvo::Support::SqlToSqlPairs {
void FillCharacterRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table)
{
    FillRange<TDW_SQL_CHAR, TDW_SQL_WLONGVARCHAR>(io_table);
    FillRange<TDW_SQL_BINARY, TDW_SQL_LONGVARBINARY>(io_table);
}
} // namespace Corvo::Support::SqlToSqlPairs
