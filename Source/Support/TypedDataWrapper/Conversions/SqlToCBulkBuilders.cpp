/*
 * Finds the bulk converter builder for a (SQL code, C code) pair in a table filled once, on first
 * call, from the four family fill functions. It gives null for codes outside the table and for
 * pairs without bulk support.
 */
#include "TypedDataWrapper/SqlToCBulkBuilders.h"

#include "TypedDataWrapper/Conversions/SqlToCBulkSelection.h"

namespace Corvo::Support {
namespace {
const SqlToCPairs::BulkTable& Table()
{
    static const SqlToCPairs::BulkTable s_table = [] {
        SqlToCPairs::BulkTable table{};
        SqlToCPairs::FillBulkCharacterRows(table);
        SqlToCPairs::FillBulkNumberRows(table);
        SqlToCPairs::FillBulkDateTimeBinaryGuidRows(table);
        SqlToCPairs::FillBulkIntervalRows(table);
        return table;
    }();
    return s_table;
}
} // namespace

SqlToCBulkBuilderFunc GetSqlToCBulkBuilder(int32_t in_tdwSqlType, int32_t in_tdwCType)
{
    // TDW_SQL_CHAR is the table's first row and BULK_C_CODES its width, so codes outside these
    // bounds would index past the array.
    if ((in_tdwSqlType < TDW_SQL_CHAR) || (in_tdwSqlType > TDW_SQL_CUSTOM) || (in_tdwCType < 0) ||
        (in_tdwCType >= SqlToCPairs::BULK_C_CODES))
    {
        return nullptr;
    }
    return Table()[SqlToCPairs::BulkCell(in_tdwSqlType, in_tdwCType)];
}
} // namespace Corvo::Support
