// The bulk rows of BIT and the numbers.
#include "TypedDataWrapper/Conversions/SqlToCBulkSelection.h"

namespace Corvo::Support::SqlToCPairs {
void FillBulkNumberRows(BulkTable& io_table)
{
    FillBulkRange<TDW_SQL_BIT, TDW_SQL_BIT>(io_table);
    FillBulkRange<TDW_SQL_NUMERIC, TDW_SQL_DOUBLE>(io_table);
}
} // namespace Corvo::Support::SqlToCPairs
