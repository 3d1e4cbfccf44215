// The rows of one source family, in a file of their own so the families compile side by side.
#include "TypedDataWrapper/Conversions/SqlToCSelection.h"

namespace Corvo::Support::SqlToCPairs {
void FillCharacterRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table)
{
    FillRange<TDW_SQL_CHAR, TDW_SQL_WLONGVARCHAR>(io_table);
}
} // namespace Corvo::Support::SqlToCPairs
