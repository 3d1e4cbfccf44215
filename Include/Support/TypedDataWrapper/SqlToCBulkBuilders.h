// The bulk SQL-to-C converter of each supported (SQL type, C type) pair, as a builder function per
// pair. The bulk table is the single-value table less three pairs whose C type no ODBC C type maps
// to (SQL_C_LONG, code 15, from CHAR, NUMERIC and DECIMAL).
#pragma once

#include <cstdint>
#include <memory>

#include "TypedDataWrapper/SqlToCBulkConverter.h"

namespace Corvo::Support {
// A new converter for the pair, its functor filled once from the two metadata and the settings
// (null: those of the source metadata's factory), exactly as the single-value converter's is.
using SqlToCBulkBuilderFunc = std::unique_ptr<ISqlToCBulkConverter> (*)(const SqlTypeMetadata& in_source,
                                                                        const SqlCTypeMetadata& in_target,
                                                                        const IConversionSettings* in_settings);

// The pair's builder; null where the pair has none, or either code lies outside its range.
SqlToCBulkBuilderFunc GetSqlToCBulkBuilder(int32_t in_tdwSqlType, int32_t in_tdwCType);
} // namespace Corvo::Support
