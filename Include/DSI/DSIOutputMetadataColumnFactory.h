// Builds the standard output columns of a catalog result from constant tables: names (ODBC 3 or
// ODBC 2), SQL types, sizes and nullability by column tag.
#pragma once

#include "DSIDataEngine.h"
#include "DSIOutputMetadataColumn.h"

namespace Corvo::DSI {
class DSIOutputMetadataColumnFactory
{
public:
    // Appends the columns of the catalog table to io_columns; an unknown table throws
    // "InvalidMetadataTableID", a tag without a column "InvalidColumnTag".
    static void PopulateDSIOutputMetadataColumnList(IStatement* in_statement, int32_t in_tableId, bool in_isODBC3,
                                                    DSIOutputMetadataColumnList& io_columns,
                                                    DSIDataEngine::CatalogFunctionHelper& in_helper);
    // The name of a tag's column in a catalog table; null for a tag without a column.
    static const char16_t* GetColumnName(int32_t in_tableId, int32_t in_columnTag, bool in_isODBC3);
};
} // namespace Corvo::DSI
