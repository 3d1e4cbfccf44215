// The bulk rows of the character sources, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/SqlToCBulkSelection.h"

namespace Corvo::Support::SqlToCPairs {
void FillBulkCharacterRows(BulkTable& io_table)
{
    FillBulkRange<TDW_SQL_CHAR, TDW_SQL_WLONGVARCHAR>(io_table);
}
} // namespace Corvo::Support::SqlToCPairs
