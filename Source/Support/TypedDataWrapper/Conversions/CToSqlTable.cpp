#include "TypedDataWrapper/SqlConverterFactory.h"

namespace Corvo::Support {
// The C-to-SQL converters (parameters) fill their cells here; until they exist no pair converts.
void SqlConverterFactory::InitCToSqlTable(Table<CToSqlConverterFactoryFn>&)
{}
} // namespace Corvo::Support
