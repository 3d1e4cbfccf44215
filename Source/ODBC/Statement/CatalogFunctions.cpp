#include "Statement/CatalogFunctions.h"

#include <array>

#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
constexpr const char* NAMES[] = {
#define CORVO_CATALOG_NAME(id, name, text) text,
    CORVO_CATALOG_FUNCTIONS(CORVO_CATALOG_NAME)
#undef CORVO_CATALOG_NAME
};
static_assert(std::size(NAMES) == 14, "14 catalog functions");

bool IsNullName(const std::vector<Variant>& in_arguments, std::size_t in_index)
{
    return (in_index < in_arguments.size()) && (Variant::TYPE_WSTRING == in_arguments[in_index].GetValueType()) &&
           in_arguments[in_index].GetWStringValue().IsNull();
}

bool Is(const std::vector<Variant>& in_arguments, std::size_t in_index, const char16_t* in_text)
{
    return (in_index < in_arguments.size()) && !in_arguments[in_index].GetWStringValue().IsNull() &&
           (in_arguments[in_index].GetWStringValue() == corvo_wstring(in_text));
}

[[noreturn]] void ThrowNullArgument()
{
    throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidArgumentValue");
}
} // namespace

int32_t CatalogFunctionInfo::GetDSIMetadataTableIdForCatalogFunctionId(int32_t in_functionId)
{
    if ((in_functionId < 0) || (in_functionId >= static_cast<int32_t>(std::size(NAMES))))
    {
        throw ODBCInternalException(u"MetadataTableIDNotFoundForCatalogFunctionId");
    }
    return in_functionId;
}

const char* CatalogFunctionInfo::GetCatalogFunctionName(int32_t in_functionId)
{
    return NAMES[in_functionId];
}

int32_t CatalogFunctionUtilities::GetEffectiveCatalogFunctionId(int32_t in_functionId,
                                                                const std::vector<Variant>& in_arguments,
                                                                bool in_metadataId)
{
    if ((CATALOG_TABLES != in_functionId) || in_metadataId)
    {
        return in_functionId;
    }
    if (Is(in_arguments, 0, u"%") && Is(in_arguments, 1, u"") && Is(in_arguments, 2, u""))
    {
        return CATALOG_TABLES_CATALOGS;
    }
    if (Is(in_arguments, 0, u"") && Is(in_arguments, 1, u"%") && Is(in_arguments, 2, u""))
    {
        return CATALOG_TABLES_SCHEMAS;
    }
    if (Is(in_arguments, 0, u"") && Is(in_arguments, 1, u"") && Is(in_arguments, 2, u"") && Is(in_arguments, 3, u"%"))
    {
        return CATALOG_TABLES_TABLE_TYPES;
    }
    return CATALOG_TABLES;
}

void CatalogFunctionUtilities::ValidateParametersForCatalogFunction(int32_t in_functionId,
                                                                    const std::vector<Variant>& in_arguments,
                                                                    bool in_metadataId)
{
    switch (in_functionId)
    {
        case CATALOG_COLUMNS:
        case CATALOG_TABLES:
        case CATALOG_TABLE_PRIVILEGES:
        case CATALOG_COLUMN_PRIVILEGES:
        case CATALOG_PROCEDURES:
        case CATALOG_PROCEDURE_COLUMNS:
            // Identifier arguments may not be null when names are taken as identifiers.
            if (in_metadataId)
            {
                for (std::size_t i = 0; (i < in_arguments.size()) && (i < 4); ++i)
                {
                    if (IsNullName(in_arguments, i) && !((CATALOG_TABLES == in_functionId) && (3 == i)))
                    {
                        ThrowNullArgument();
                    }
                }
            }
            return;
        case CATALOG_PRIMARY_KEYS:
        case CATALOG_STATISTICS:
            if (IsNullName(in_arguments, 2) ||
                (in_metadataId && (IsNullName(in_arguments, 0) || IsNullName(in_arguments, 1))))
            {
                ThrowNullArgument();
            }
            return;
        case CATALOG_SPECIAL_COLUMNS:
            if (IsNullName(in_arguments, 3) ||
                (in_metadataId && (IsNullName(in_arguments, 1) || IsNullName(in_arguments, 2))))
            {
                ThrowNullArgument();
            }
            return;
        case CATALOG_FOREIGN_KEYS:
            if (IsNullName(in_arguments, 2) && IsNullName(in_arguments, 5))
            {
                ThrowNullArgument();
            }
            return;
        default:
            return;
    }
}
} // namespace Corvo::ODBC
