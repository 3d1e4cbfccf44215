// The bulk rows of the binary, date and time and GUID sources.
#include "TypedDataWrapper/Conversions/SqlToCBulkSelection.h"

namespace Corvo::Support::SqlToCPairs {
void FillBulkDateTimeBinaryGuidRows(BulkTable& io_table)
{
    FillBulkRange<TDW_SQL_BINARY, TDW_SQL_LONGVARBINARY>(io_table);
    FillBulkRange<TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP>(io_table);
    FillBulkRange<TDW_SQL_GUID, TDW_SQL_CUSTOM>(io_table);
}
} // namespace Corvo::Support::SqlToCPairs
