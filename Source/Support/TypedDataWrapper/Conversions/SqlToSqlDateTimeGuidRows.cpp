// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/SqlToSqlSelection.h"

namespace Corvo::Support::SqlToSqlPairs {
void FillDateTimeGuidRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table)
{
    FillRange<TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP>(io_table);
    FillRange<TDW_SQL_GUID, TDW_SQL_GUID>(io_table);
}
} // namespace Corvo::Support::SqlToSqlPairs
