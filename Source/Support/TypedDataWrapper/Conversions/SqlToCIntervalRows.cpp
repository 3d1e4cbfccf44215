// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/SqlToCSelection.h"

namespace Corvo::Support::SqlToCPairs {
void FillIntervalRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table)
{
    FillRange<TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_YEAR_TO_MONTH>(io_table);
}
} // namespace Corvo::Support::SqlToCPairs
