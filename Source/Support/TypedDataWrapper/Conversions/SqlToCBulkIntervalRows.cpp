// The bulk rows of the interval sources.
#include "TypedDataWrapper/Conversions/SqlToCBulkSelection.h"

namespace Corvo::Support::SqlToCPairs {
void FillBulkIntervalRows(BulkTable& io_table)
{
    FillBulkRange<TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_YEAR_TO_MONTH>(io_table);
}
} // namespace Corvo::Support::SqlToCPairs
