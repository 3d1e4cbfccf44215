/*
 * Builds the result sets of catalog calls for one statement. MakeNewMetadataResult turns the
 * caller's restriction values into filters and restrictions, asks MakeNewMetadataTable for a
 * source, and wraps that source with its output columns in a FilteredMetadataResult. A nested
 * helper gives each output column a size and a collation. The size comes either from a fixed
 * number or from a connection property chosen by the column tag. The constructor reads the client
 * interface and the ODBC version from the environment once, and MapTypeValuesIfNecessary later
 * uses them to rewrite date and time type codes for the type-info table.
 */
#include "DSIDataEngine.h"

#include "DSIColumnMetadata.h"
#include "DSIConnProperties.h"
#include "DSIDriverProperties.h"
#include "DSIException.h"
#include "DSIMetadataFilterFactory.h"
#include "DSIOutputMetadataColumnFactory.h"
#include "FilteredMetadataResult.h"
#include "IDriver.h"
#include "IConnection.h"
#include "IEnvironment.h"
#include "NumberConverter.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// The client interface value of a client that follows the OLE DB schema conventions.
constexpr int32_t OLEDB_CLIENT_INTERFACE = 3;

// Says where GetColumnSize takes a tag's size from. Property means m_value is a connection
// property key, Fixed means m_value is the size itself, and Invalid means the tag is rejected.
enum class SizeSource
{
    Property,
    Fixed,
    Invalid,
};

struct ColumnSize
{
    SizeSource m_source;
    int32_t m_value;
};

// The size of each output column tag from 0 to 129: a connection property, a fixed size, or no
// such tag.
constexpr ColumnSize ColumnSizeOf(int32_t in_tag)
{
    switch (in_tag)
    {
        case 0:
        case 29:
        case 34:
        case 82:
        case 84:
        case 87:
        case 104:
        case 113:
        case 116:
        case 126:
            return {SizeSource::Property, DSI_CONN_MAX_CATALOG_NAME_LEN};
        case 1:
        case 30:
        case 35:
        case 83:
        case 85:
        case 88:
        case 105:
        case 114:
        case 117:
        case 127:
            return {SizeSource::Property, DSI_CONN_MAX_SCHEMA_NAME_LEN};
        case 2:
        case 31:
        case 36:
        case 112:
        case 128:
            return {SizeSource::Property, DSI_CONN_MAX_TABLE_NAME_LEN};
        case 5:
        case 73:
            return {SizeSource::Property, DSI_CONN_MAX_PROCEDURE_NAME_LEN};
        case 10:
        case 32:
        case 33:
        case 37:
        case 41:
        case 45:
        case 50:
        case 122:
            return {SizeSource::Property, DSI_CONN_MAX_COLUMN_NAME_LEN};
        case 11:
        case 12:
        case 92:
            return {SizeSource::Property, DSI_CONN_MAX_USER_NAME_LEN};
        case 44:
            return {SizeSource::Property, DSI_CONN_MAX_IDENTIFIER_LEN};
        case 3:
        case 13:
        case 53:
        case 54:
        case 55:
            return {SizeSource::Fixed, 32};
        case 4:
        case 27:
        case 110:
        case 111:
            return {SizeSource::Fixed, 254};
        case 16:
        case 61:
        case 86:
        case 89:
        case 90:
        case 102:
        case 103:
        case 106:
        case 107:
        case 115:
        case 118:
        case 120:
        case 123:
            return {SizeSource::Fixed, 128};
        case 22:
        case 91:
        case 125:
            return {SizeSource::Fixed, 4000};
        case 14:
            return {SizeSource::Fixed, 3};
        case 47:
            return {SizeSource::Fixed, 1};
        case 51:
        case 52:
        case 67:
        case 68:
        case 69:
        case 70:
        case 74:
            return {SizeSource::Invalid, 0};
        default:
            // Tags inside 0..129 that no case lists get size 0. For example, tag 6 gives {Fixed,
            // 0}, while tag 130 or -1 gives Invalid and makes GetColumnSize throw.
            return ((0 <= in_tag) && (in_tag <= 129)) ? ColumnSize{SizeSource::Fixed, 0}
                                                      : ColumnSize{SizeSource::Invalid, 0};
    }
}
} // namespace

// Resolves a tag through ColumnSizeOf and ignores the table id. It throws a DSIException carrying
// the tag as text when the tag is Invalid.
uint16_t DSIDataEngine::CatalogFunctionHelper::GetColumnSize(int32_t in_outputColumnTag, int32_t in_tableId)
{
    const ColumnSize size = ColumnSizeOf(in_outputColumnTag);
    switch (size.m_source)
    {
        case SizeSource::Property:
        {
            // m_connection must hold a property under that key. A stored 0 is replaced by 1024, so
            // a stored 0 gives 1024 while 63 gives 63.
            const uint16_t value = m_connection->GetProperty(size.m_value)->GetUInt16Value();
            return (0 == value) ? 1024 : value;
        }
        case SizeSource::Fixed:
            return static_cast<uint16_t>(size.m_value);
        default:
            CORVO_THROW(
                DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"InvalidColumnTag"),
                             std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_outputColumnTag)}));
    }
}

// Every column gets the same default collation; both the tag and the table id are ignored.
void DSIDataEngine::CatalogFunctionHelper::GetCollation(SharedPtr<ICollation>& out_collation, int32_t, int32_t)
{
    out_collation = DSIColumnMetadata::GetDefaultCollation();
}

// in_statement must be non-null and have a parent connection and environment. The helper is bound
// to that connection before the body reads the environment.
DSIDataEngine::DSIDataEngine(IStatement* in_statement)
    : m_statement(in_statement), m_catalogFunctionHelper(in_statement->GetParentConnection())
{
    IEnvironment* environment = in_statement->GetParentConnection()->GetParentEnvironment();
    m_clientInterface = environment->GetProperty(DSI_ENV_CLIENT_INTERFACE)->GetInt32Value();
    // Any version value other than 2 counts as ODBC 3 behaviour, so 3, or any other number, gives
    // true.
    m_isODBC3 = 2 != environment->GetProperty(DSI_ENV_ODBC_VERSION)->GetInt32Value();
}

// in_adapterMode is compared with the client interface constant; the caller in this file passes
// m_clientInterface.
std::vector<Variant> DSIDataEngine::MapTypeValuesIfNecessary(const std::vector<Variant>& in_restrictions,
                                                             int32_t in_adapterMode)
{
    if (OLEDB_CLIENT_INTERFACE == in_adapterMode)
    {
        // For that client the restrictions are replaced by a single Int16 zero, whatever was
        // passed in, including an empty list.
        return std::vector<Variant>{Variant(static_cast<int16_t>(0))};
    }
    // The date, time and timestamp codes of ODBC 2 (9, 10, 11) and ODBC 3 (91, 92, 93).
    std::vector<Variant> mapped;
    mapped.reserve(in_restrictions.size());
    for (const Variant& filterValue : in_restrictions)
    {
        // Each restriction must already hold an Int16 type code.
        CORVO_ASSERT(Variant::TYPE_INT16 == filterValue.GetValueType());
        int16_t type = filterValue.GetInt16Value();
        // For example, with ODBC 3 behaviour 9 becomes 91, and with ODBC 2 behaviour 93 becomes
        // 11. Codes outside these ranges, such as 4, pass through unchanged.
        if (IsODBC3Behavior() && (9 <= type) && (type <= 11))
        {
            type = static_cast<int16_t>(type + 82);
        }
        else if (!IsODBC3Behavior() && (91 <= type) && (type <= 93))
        {
            type = static_cast<int16_t>(type - 82);
        }
        mapped.emplace_back(type);
    }
    return mapped;
}

// The steps run in this order: map type codes (type-info table only), build filters from the
// values, generate restrictions from values and filters, get a source, build the output columns,
// then wrap everything. The filters and restrictions must exist before the source is requested,
// because MakeNewMetadataTable receives them.
std::unique_ptr<IResult> DSIDataEngine::MakeNewMetadataResult(int32_t in_tableId, std::vector<Variant>& in_restrictions,
                                                              const corvo_wstring& in_escapeChar,
                                                              const corvo_wstring& in_identifierQuoteChar,
                                                              bool in_filterAsIdentifier)
{
    IConnection* connection = m_statement->GetParentConnection();
    std::vector<Variant> arguments = (DSI_TYPE_INFO_METADATA == in_tableId)
                                         ? MapTypeValuesIfNecessary(in_restrictions, m_clientInterface)
                                         : in_restrictions;
    DSIMetadataFilterList filters;
    DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(
        arguments, in_tableId, in_escapeChar, in_identifierQuoteChar, in_filterAsIdentifier, filters, connection);
    // This driver-level switch is passed to the restriction generator and also decides whether the
    // result filters rows. Only an exact 1 turns it on.
    const bool isDSIFiltering =
        1 ==
        connection->GetParentEnvironment()->GetParentDriver()->GetProperty(DSI_DRIVER_PROPERTY_22)->GetUInt32Value();
    DSIMetadataRestrictions restrictions;
    DSIMetadataRestrictionGenerator(restrictions, isDSIFiltering).GenerateRestrictions(in_tableId, arguments, filters);
    std::unique_ptr<DSIMetadataSource> source = MakeNewMetadataTable(in_tableId, restrictions, filters, in_escapeChar,
                                                                     in_identifierQuoteChar, in_filterAsIdentifier);
    DSIOutputMetadataColumnList columns;
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(m_statement, in_tableId, IsODBC3Behavior(),
                                                                        columns, GetCatalogFunctionHelper());
    // This is computed before the empty source is substituted. As a result, an empty source never
    // counts as filtering, even when the switch is on.
    const bool isFiltering = source && isDSIFiltering;
    if (!source)
        source = std::make_unique<DSIEmptyMetadataSource>(restrictions);
    return std::make_unique<FilteredMetadataResult>(std::move(source), columns, filters, isFiltering);
}

// The table id and restrictions are ignored, and filtering is always on. This differs from
// MakeNewMetadataResult, which enables filtering only when it has a source and the driver switch
// is 1.
std::unique_ptr<IResult> DSIDataEngine::MakeNewFilteredMetadataResult(int32_t, DSIMetadataRestrictions&,
                                                                      std::unique_ptr<DSIMetadataSource> in_source,
                                                                      DSIOutputMetadataColumnList& in_columns,
                                                                      DSIMetadataFilterList& in_filters)
{
    return std::make_unique<FilteredMetadataResult>(std::move(in_source), in_columns, in_filters, true);
}
