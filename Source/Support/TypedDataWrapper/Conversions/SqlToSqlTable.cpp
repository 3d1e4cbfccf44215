#include "TypedDataWrapper/SqlConverterFactory.h"

namespace Corvo::Support {
// The SQL-to-SQL converters fill their cells here; until they exist no pair converts.
void SqlConverterFactory::InitSqlToSqlTable(Table<SqlToSqlConverterFactoryFn>&)
{}
} // namespace Corvo::Support
