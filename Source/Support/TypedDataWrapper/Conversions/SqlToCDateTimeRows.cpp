// The rows of the date and time, binary and GUID sources.
#include "TypedDataWrapper/Conversions/SqlToCSelection.h"

namespace Corvo::Support::SqlToCPairs {
void FillDateTimeBinaryGuidRows(SqlConverterFactory::Table<SqlToCConverterFactoryFn>& io_table)
{
    FillRange<TDW_SQL_BINARY, TDW_SQL_LONGVARBINARY>(io_table);
    FillRange<TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_TIMESTAMP>(io_table);
    FillRange<TDW_SQL_GUID, TDW_SQL_GUID>(io_table);
}
} // namespace Corvo::Support::SqlToCPairs
