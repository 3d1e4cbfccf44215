// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/SqlToSqlSelection.h"

namespace Corvo::Support::SqlToSqlPairs {
void FillIntervalRows(SqlConverterFactory::Table<SqlToSqlConverterFactoryFn>& io_table)
{
    FillRange<TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_YEAR_TO_MONTH>(io_table);
}
} // namespace Corvo::Support::SqlToSqlPairs
