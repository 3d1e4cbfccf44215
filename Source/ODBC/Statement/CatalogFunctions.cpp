/*
 * Validates catalog-function arguments and maps function ids to metadata table ids and names.
 * GetEffectiveCatalogFunctionId narrows CATALOG_TABLES to its special enumerations when the names
 * are '%' or empty. ValidateParametersForCatalogFunction rejects null names and names longer than
 * the context's limits, measuring patterns with GetPatternLength.
 * CheckOptionalFeaturesSupportedForCatalogFunction rejects catalog or schema names the context
 * says are unsupported. Arguments are Variants indexed by argument position, and each failed check
 * throws ErrorException with a diagnostic state and a message key.
 */
#include "Statement/CatalogFunctions.h"

#include <array>

#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"
#include "ODBCDiagStates.h"

#include <string>

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// One name per catalog function, in the order the macro lists them, so a function id indexes its
// own name.
constexpr const char* NAMES[] = {
#define CORVO_CATALOG_NAME(id, name, text) text,
    CORVO_CATALOG_FUNCTIONS(CORVO_CATALOG_NAME)
#undef CORVO_CATALOG_NAME
};
// Fails the build if the macro list changes size without this count changing.
static_assert(std::size(NAMES) == 14, "14 catalog functions");

// True only for a present wide-string argument whose value is null; a missing index or a value of
// another type is not treated as null.
bool IsNullName(const std::vector<Variant>& in_arguments, std::size_t in_index)
{
    return (in_index < in_arguments.size()) && (Variant::TYPE_WSTRING == in_arguments[in_index].GetValueType()) &&
           in_arguments[in_index].GetWStringValue().IsNull();
}

// Exact comparison: a null argument never matches, not even an empty text.
bool Is(const std::vector<Variant>& in_arguments, std::size_t in_index, const char16_t* in_text)
{
    return (in_index < in_arguments.size()) && !in_arguments[in_index].GetWStringValue().IsNull() &&
           (in_arguments[in_index].GetWStringValue() == corvo_wstring(in_text));
}
} // namespace

int32_t CatalogFunctionInfo::GetDSIMetadataTableIdForCatalogFunctionId(int32_t in_functionId)
{
    if ((in_functionId < 0) || (in_functionId >= static_cast<int32_t>(std::size(NAMES))))
    {
        throw ODBCInternalException(u"MetadataTableIDNotFoundForCatalogFunctionId");
    }
    // An in-range function id is its own metadata table id, so 3 gives 3. Any id outside 0 to 13
    // throws.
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
    // Only CATALOG_TABLES with metadata id off can become a special enumeration; with metadata id
    // on, the arguments are taken as identifiers.
    if ((CATALOG_TABLES != in_functionId) || in_metadataId)
    {
        return in_functionId;
    }
    // For example, catalog "%" with an empty schema and an empty table gives
    // CATALOG_TABLES_CATALOGS; the fourth argument is not looked at here.
    if (Is(in_arguments, 0, u"%") && Is(in_arguments, 1, u"") && Is(in_arguments, 2, u""))
    {
        return CATALOG_TABLES_CATALOGS;
    }
    if (Is(in_arguments, 0, u"") && Is(in_arguments, 1, u"%") && Is(in_arguments, 2, u""))
    {
        return CATALOG_TABLES_SCHEMAS;
    }
    // All three names empty plus type "%" lists table types. A null among the names falls through
    // to CATALOG_TABLES.
    if (Is(in_arguments, 0, u"") && Is(in_arguments, 1, u"") && Is(in_arguments, 2, u"") && Is(in_arguments, 3, u"%"))
    {
        return CATALOG_TABLES_TABLE_TYPES;
    }
    return CATALOG_TABLES;
}

namespace {
// Argument codes: the catalog-result column each argument restricts.
constexpr int32_t CODE_CATALOG = 0;
constexpr int32_t CODE_SCHEMA = 1;
constexpr int32_t CODE_TABLE = 2;
constexpr int32_t CODE_PROCEDURE = 5;
constexpr int32_t CODE_COLUMN = 10;

// The order matches the limits table in CheckLength, which indexes that table by this value.
enum class NameKind
{
    CATALOG,
    SCHEMA,
    TABLE,
    PROCEDURE,
    COLUMN
};

// Requires in_index to be within the argument list.
const corvo_wstring& Text(const std::vector<Variant>& in_arguments, std::size_t in_index)
{
    return in_arguments[in_index].GetWStringValue();
}

[[noreturn]] void ThrowNull(const char16_t* in_key)
{
    throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, corvo_wstring(in_key));
}

void CheckNullCatalog(const std::vector<Variant>& in_arguments, std::size_t in_index, bool in_metadataId,
                      const CatalogCheckContext& in_context)
{
    // A null catalog name fails only with metadata id on and catalog names supported; in every
    // other case it passes.
    if (in_metadataId && in_context.m_catalogNameSupported && IsNullName(in_arguments, in_index))
    {
        ThrowNull(u"InvalidNullCatalogName");
    }
}

void CheckNullSchema(const std::vector<Variant>& in_arguments, std::size_t in_index, bool in_metadataId,
                     const CatalogCheckContext& in_context)
{
    if (in_metadataId && in_context.m_hasSchemaSupport && IsNullName(in_arguments, in_index))
    {
        ThrowNull(u"InvalidNullSchemaName");
    }
}

void CheckNullTable(const std::vector<Variant>& in_arguments, std::size_t in_index)
{
    // Unlike the other null checks, this one ignores metadata id, so each caller decides when it
    // applies.
    if (IsNullName(in_arguments, in_index))
    {
        ThrowNull(u"InvalidNullTableName");
    }
}

void CheckNullColumn(const std::vector<Variant>& in_arguments, std::size_t in_index, bool in_metadataId)
{
    if (in_metadataId && IsNullName(in_arguments, in_index))
    {
        ThrowNull(u"InvalidNullColumnName");
    }
}

void CheckNullProcedure(const std::vector<Variant>& in_arguments, std::size_t in_index, bool in_metadataId)
{
    if (in_metadataId && IsNullName(in_arguments, in_index))
    {
        ThrowNull(u"InvalidNullProcName");
    }
}

void CheckLength(const std::vector<Variant>& in_arguments, std::size_t in_index, NameKind in_kind, bool in_metadataId,
                 bool in_isPattern, const CatalogCheckContext& in_context)
{
    struct Limit
    {
        uint16_t m_limit;
        const char16_t* m_key;
    };
    const Limit limits[] = {{in_context.m_maxCatalogNameLength, u"CatalogNameTooLong"},
                            {in_context.m_maxSchemaNameLength, u"SchemaNameTooLong"},
                            {in_context.m_maxTableNameLength, u"TableNameTooLong"},
                            {in_context.m_maxProcedureNameLength, u"ProcNameTooLong"},
                            {in_context.m_maxColumnNameLength, u"ColumnNameTooLong"}};
    const Limit& limit = limits[static_cast<std::size_t>(in_kind)];
    // A limit of 0 means no length limit is enforced.
    if (0 == limit.m_limit)
    {
        return;
    }
    const corvo_wstring& name = Text(in_arguments, in_index);
    // Identifiers and non-pattern arguments count every code unit, and a null name counts 0.
    // Patterns are measured by GetPatternLength, so "ab%" passes a limit of 2 with length 2.
    const uint64_t length = name.IsNull() ? 0
                            : (in_metadataId || !in_isPattern)
                                ? static_cast<uint64_t>(name.GetLength())
                                : CatalogFunctionUtilities::GetPatternLength(name, in_context.m_escape);
    if (length > limit.m_limit)
    {
        throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, corvo_wstring(limit.m_key),
                             std::vector<corvo_wstring>{name});
    }
}

void CheckSpecifiedButNotSupported(const std::vector<Variant>& in_arguments, std::size_t in_index, bool in_allowPercent,
                                   bool in_isSupported, const char16_t* in_key)
{
    const corvo_wstring& name = Text(in_arguments, in_index);
    // Passes when the feature is supported, when the name is null or empty, or for "%" where
    // allowed. For example, schema "sales" without schema support throws.
    if (in_isSupported || name.IsNull() || (0 == name.GetLength()) ||
        (in_allowPercent && (name == corvo_wstring(u"%"))))
    {
        return;
    }
    throw ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, corvo_wstring(in_key));
}
} // namespace

// Lists, per function, the argument codes that accept search patterns; any code or function not
// listed here is not a pattern.
bool CatalogFunctionUtilities::SupportsSearchPattern(int32_t in_functionId, int32_t in_code)
{
    switch (in_functionId)
    {
        case CATALOG_TABLES:
        case CATALOG_TABLE_PRIVILEGES:
            return (CODE_SCHEMA == in_code) || (CODE_TABLE == in_code);
        case CATALOG_TABLES_SCHEMAS:
            return CODE_SCHEMA == in_code;
        case CATALOG_COLUMNS:
            return (CODE_SCHEMA == in_code) || (CODE_TABLE == in_code) || (CODE_COLUMN == in_code);
        case CATALOG_COLUMN_PRIVILEGES:
            return CODE_COLUMN == in_code;
        case CATALOG_PROCEDURES:
            return (CODE_SCHEMA == in_code) || (CODE_PROCEDURE == in_code);
        case CATALOG_PROCEDURE_COLUMNS:
            return (CODE_SCHEMA == in_code) || (CODE_PROCEDURE == in_code) || (CODE_COLUMN == in_code);
        default:
            return false;
    }
}

uint64_t CatalogFunctionUtilities::GetPatternLength(const corvo_wstring& in_pattern, const corvo_wstring& in_escape)
{
    // The escape must be exactly one code unit; anything else throws.
    if (in_escape.IsNull() || (1 != in_escape.GetLength()))
    {
        throw ErrorException(static_cast<DiagState>(38), ODBC_ERROR, u"InvalidArgumentValue");
    }
    const std::u16string escape(in_escape.GetConstBuffer(), static_cast<std::size_t>(in_escape.GetLength()));
    const std::u16string pattern(in_pattern.GetConstBuffer(), static_cast<std::size_t>(in_pattern.GetLength()));
    uint64_t length = 0;
    for (std::size_t i = 0; i < pattern.size(); ++i)
    {
        const char16_t unit = pattern[i];
        // An escape counts as one unit and absorbs a following escape, '%' or '_'. An unescaped
        // '_' counts as one and an unescaped '%' as none. So with escape '\' the pattern "a\%b%"
        // has length 3: a, the escaped %, and b.
        if (unit == escape[0])
        {
            ++length;
            if ((i + 1 < pattern.size()) &&
                ((pattern[i + 1] == escape[0]) || (u'%' == pattern[i + 1]) || (u'_' == pattern[i + 1])))
            {
                ++i;
            }
        }
        else if (u'%' != unit)
        {
            ++length;
        }
    }
    return length;
}

corvo_wstring CatalogFunctionUtilities::GetFilterForNullCatalog(const corvo_wstring& in_currentCatalog, bool in_escape,
                                                                const corvo_wstring& in_escapeChar)
{
    // A null or empty current catalog gives a default corvo_wstring.
    if (in_currentCatalog.IsNull() || (0 == in_currentCatalog.GetLength()))
    {
        return corvo_wstring();
    }
    if (!in_escape || in_escapeChar.IsNull())
    {
        // Without escaping, or with a null escape character, the catalog is returned unchanged.
        return in_currentCatalog;
    }
    const std::u16string escape(in_escapeChar.GetConstBuffer(), static_cast<std::size_t>(in_escapeChar.GetLength()));
    const std::u16string catalog(in_currentCatalog.GetConstBuffer(),
                                 static_cast<std::size_t>(in_currentCatalog.GetLength()));
    std::u16string result;
    for (char16_t unit : catalog)
    {
        // The escape is placed before each '%', '_' and escape character, so catalog "a_b" with
        // escape '\' becomes "a\_b". An escape longer than one unit is still inserted before '%'
        // and '_', but its own characters are not escaped.
        if ((u'%' == unit) || (u'_' == unit) || ((1 == escape.size()) && (escape[0] == unit)))
        {
            result += escape;
        }
        result += unit;
    }
    return corvo_wstring(result);
}

void CatalogFunctionUtilities::ValidateParametersForCatalogFunction(int32_t in_functionId,
                                                                    const std::vector<Variant>& in_arguments,
                                                                    bool in_metadataId,
                                                                    const CatalogCheckContext& in_context)
{
    const auto& a = in_arguments;
    const bool m = in_metadataId;
    const auto& c = in_context;
    // Tells whether the argument with a given code is a pattern for this function.
    auto pattern = [&](int32_t in_code) { return SupportsSearchPattern(in_functionId, in_code); };
    switch (in_functionId)
    {
        case CATALOG_TABLES:
        case CATALOG_TABLE_PRIVILEGES:
            CheckNullCatalog(a, 0, m, c);
            CheckNullSchema(a, 1, m, c);
            // With metadata id off, a null table name is allowed here.
            if (m)
            {
                CheckNullTable(a, 2);
            }
            // The catalog name is measured as a pattern only for CATALOG_TABLES from an ODBC 3
            // application, even though SupportsSearchPattern lists no catalog code.
            CheckLength(a, 0, NameKind::CATALOG, m, (CATALOG_TABLES == in_functionId) && !c.m_isOdbc2Application, c);
            CheckLength(a, 1, NameKind::SCHEMA, m, pattern(CODE_SCHEMA), c);
            CheckLength(a, 2, NameKind::TABLE, m, pattern(CODE_TABLE), c);
            return;
        case CATALOG_COLUMNS:
        case CATALOG_COLUMN_PRIVILEGES:
            CheckNullCatalog(a, 0, m, c);
            CheckNullSchema(a, 1, m, c);
            // Column privileges always need a table name; columns need one only with metadata id
            // on.
            if (m || (CATALOG_COLUMN_PRIVILEGES == in_functionId))
            {
                CheckNullTable(a, 2);
            }
            CheckNullColumn(a, 3, m);
            CheckLength(a, 0, NameKind::CATALOG, m, false, c);
            CheckLength(a, 1, NameKind::SCHEMA, m, pattern(CODE_SCHEMA), c);
            CheckLength(a, 2, NameKind::TABLE, m, pattern(CODE_TABLE), c);
            CheckLength(a, 3, NameKind::COLUMN, m, pattern(CODE_COLUMN), c);
            return;
        case CATALOG_FOREIGN_KEYS:
            CheckNullCatalog(a, 0, m, c);
            CheckNullSchema(a, 1, m, c);
            if (m)
            {
                CheckNullTable(a, 2);
                CheckNullTable(a, 5);
            }
            else if (IsNullName(a, 2) && IsNullName(a, 5))
            {
                ThrowNull(u"InvalidNullTableName");
            }
            // No foreign-key name is a pattern, so each is measured by its plain length.
            CheckLength(a, 0, NameKind::CATALOG, m, false, c);
            CheckLength(a, 1, NameKind::SCHEMA, m, false, c);
            CheckLength(a, 2, NameKind::TABLE, m, false, c);
            CheckNullCatalog(a, 3, m, c);
            CheckNullSchema(a, 4, m, c);
            CheckLength(a, 3, NameKind::CATALOG, m, false, c);
            CheckLength(a, 4, NameKind::SCHEMA, m, false, c);
            CheckLength(a, 5, NameKind::TABLE, m, false, c);
            return;
        case CATALOG_PRIMARY_KEYS:
        case CATALOG_STATISTICS:
            // Primary keys and statistics always need a table name, whether metadata id is on or
            // off.
            CheckNullCatalog(a, 0, m, c);
            CheckNullSchema(a, 1, m, c);
            CheckNullTable(a, 2);
            CheckLength(a, 0, NameKind::CATALOG, m, false, c);
            CheckLength(a, 1, NameKind::SCHEMA, m, false, c);
            CheckLength(a, 2, NameKind::TABLE, m, false, c);
            return;
        case CATALOG_SPECIAL_COLUMNS:
            // Special columns' names start at argument 1; argument 0 is not a name and is not
            // checked.
            CheckNullCatalog(a, 1, m, c);
            CheckNullSchema(a, 2, m, c);
            CheckNullTable(a, 3);
            CheckLength(a, 1, NameKind::CATALOG, m, false, c);
            CheckLength(a, 2, NameKind::SCHEMA, m, false, c);
            CheckLength(a, 3, NameKind::TABLE, m, false, c);
            return;
        case CATALOG_PROCEDURES:
        case CATALOG_PROCEDURE_COLUMNS:
            CheckNullCatalog(a, 0, m, c);
            CheckNullSchema(a, 1, m, c);
            CheckNullProcedure(a, 2, m);
            if (CATALOG_PROCEDURE_COLUMNS == in_functionId)
            {
                CheckNullColumn(a, 3, m);
            }
            CheckLength(a, 0, NameKind::CATALOG, m, false, c);
            CheckLength(a, 1, NameKind::SCHEMA, m, pattern(CODE_SCHEMA), c);
            CheckLength(a, 2, NameKind::PROCEDURE, m, pattern(CODE_PROCEDURE), c);
            if (CATALOG_PROCEDURE_COLUMNS == in_functionId)
            {
                CheckLength(a, 3, NameKind::COLUMN, m, pattern(CODE_COLUMN), c);
            }
            return;
        default:
            return;
    }
}

void CatalogFunctionUtilities::CheckOptionalFeaturesSupportedForCatalogFunction(
    int32_t in_functionId, const std::vector<Variant>& in_arguments, bool in_metadataId,
    const CatalogCheckContext& in_context)
{
    // With metadata id on, arguments are identifiers, so "%" never excuses an unsupported catalog
    // or schema.
    const bool patternsAllowed = !in_metadataId;
    switch (in_functionId)
    {
        case CATALOG_TABLES:
        case CATALOG_TABLE_PRIVILEGES:
        case CATALOG_COLUMNS:
        case CATALOG_COLUMN_PRIVILEGES:
        case CATALOG_PRIMARY_KEYS:
        case CATALOG_STATISTICS:
        case CATALOG_PROCEDURES:
        case CATALOG_PROCEDURE_COLUMNS:
        {
            // "%" excuses an unsupported catalog only for CATALOG_TABLES from an ODBC 3
            // application. An ODBC 2 application passing "%" without catalog support gets the
            // not-supported error.
            const bool catalogPercent =
                (CATALOG_TABLES == in_functionId) && patternsAllowed && !in_context.m_isOdbc2Application;
            // Schema "%" is accepted for the functions whose schema argument takes patterns;
            // column privileges, primary keys and statistics reject it when schemas are
            // unsupported.
            const bool schemaPercent =
                patternsAllowed && ((CATALOG_TABLES == in_functionId) || (CATALOG_TABLE_PRIVILEGES == in_functionId) ||
                                    (CATALOG_COLUMNS == in_functionId) || (CATALOG_PROCEDURES == in_functionId) ||
                                    (CATALOG_PROCEDURE_COLUMNS == in_functionId));
            CheckSpecifiedButNotSupported(in_arguments, 0, catalogPercent, in_context.m_hasCatalogSupport,
                                          u"CatalogNameNotSupported");
            CheckSpecifiedButNotSupported(in_arguments, 1, schemaPercent, in_context.m_hasSchemaSupport,
                                          u"SchemaNotSupported");
            return;
        }
        case CATALOG_FOREIGN_KEYS:
            // Foreign keys check both name groups (arguments 0–1 and 3–4) and never accept "%".
            CheckSpecifiedButNotSupported(in_arguments, 0, false, in_context.m_hasCatalogSupport,
                                          u"CatalogNameNotSupported");
            CheckSpecifiedButNotSupported(in_arguments, 1, false, in_context.m_hasSchemaSupport, u"SchemaNotSupported");
            CheckSpecifiedButNotSupported(in_arguments, 3, false, in_context.m_hasCatalogSupport,
                                          u"CatalogNameNotSupported");
            CheckSpecifiedButNotSupported(in_arguments, 4, false, in_context.m_hasSchemaSupport, u"SchemaNotSupported");
            return;
        case CATALOG_SPECIAL_COLUMNS:
            // Special columns check arguments 1 and 2, matching the offset used in
            // ValidateParametersForCatalogFunction.
            CheckSpecifiedButNotSupported(in_arguments, 1, false, in_context.m_hasCatalogSupport,
                                          u"CatalogNameNotSupported");
            CheckSpecifiedButNotSupported(in_arguments, 2, false, in_context.m_hasSchemaSupport, u"SchemaNotSupported");
            return;
        default:
            return;
    }
}
} // namespace Corvo::ODBC
