/*
 * Routes each ODBC statement attribute to where it lives and checks the values given for it. A
 * table of the 31 standard attributes, sorted by id and searched by Find, gives each attribute a
 * kind. The kind says whether the StatementAttributes map holds it, the data-engine statement
 * holds it as a keyed property, it is a header field of the ARD, APD, IRD or IPD, or it names
 * which application descriptor the statement uses. Ids outside the table go to the data engine as
 * custom properties, or they fail. SetAttribute and GetAttributeValue branch on that kind under
 * m_lock, and also take a descriptor's own lock when that descriptor is explicit. A value the data
 * engine refuses may be swapped for its closest supported one, with the old value kept in
 * m_savedSettings until RevertToSavedSettings puts it back.
 */
#include "Statement/StatementAttributes.h"

#include <algorithm>
#include <optional>
#include <string>

#include "DSIStmtProperties.h"
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/ImplRowDescriptor.h"
#include "ErrorException.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "IStatement.h"
#include "LogAndTrace.h"
#include "ODBCDiagStates.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Attributes/AttributeNumber.h"
#include "Statement/Statement.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
using K = StmtAttrKind;
using D = StmtAttrDescriptor;
// Type codes for the table: U marks a value carried as a number in the pointer argument, and P
// marks a value that is the pointer itself. SetAttribute hands P values to descriptors as given
// and U values as the address of the number.
constexpr int32_t U = ATTR_UINT_NATIVE;
constexpr int32_t P = ATTR_POINTER;

// Every standard statement attribute, ordered by id.
constexpr StatementAttributeInfo ATTRIBUTES[] = {
    {SQL_ATTR_CURSOR_SENSITIVITY, "SQL_ATTR_CURSOR_SENSITIVITY", U, K::STATEMENT_HELD, D::NONE, 0, false, false},
    {SQL_ATTR_CURSOR_SCROLLABLE, "SQL_ATTR_CURSOR_SCROLLABLE", U, K::STATEMENT_HELD, D::NONE, 0, false, false},
    {SQL_ATTR_QUERY_TIMEOUT, "SQL_ATTR_QUERY_TIMEOUT", U, K::DSI_HELD, D::NONE, 0, false, true},
    {SQL_ATTR_MAX_ROWS, "SQL_ATTR_MAX_ROWS", U, K::DSI_HELD, D::NONE, 0, false, true},
    {SQL_ATTR_NOSCAN, "SQL_ATTR_NOSCAN", U, K::DSI_HELD, D::NONE, 0, false, true},
    {SQL_ATTR_MAX_LENGTH, "SQL_ATTR_MAX_LENGTH", U, K::DSI_HELD, D::NONE, 0, false, true},
    {SQL_ATTR_ASYNC_ENABLE, "SQL_ATTR_ASYNC_ENABLE", U, K::STATEMENT_HELD, D::NONE, 0, false, false},
    {SQL_ATTR_ROW_BIND_TYPE, "SQL_ATTR_ROW_BIND_TYPE", U, K::DESCRIPTOR_HEADER, D::ARD, SQL_DESC_BIND_TYPE, false,
     false},
    {SQL_ATTR_CURSOR_TYPE, "SQL_ATTR_CURSOR_TYPE", U, K::STATEMENT_HELD, D::NONE, 0, false, true},
    {SQL_ATTR_CONCURRENCY, "SQL_ATTR_CONCURRENCY", U, K::STATEMENT_HELD, D::NONE, 0, false, true},
    {SQL_ROWSET_SIZE, "SQL_ROWSET_SIZE", U, K::STATEMENT_HELD, D::NONE, 0, false, false},
    {SQL_ATTR_RETRIEVE_DATA, "SQL_ATTR_RETRIEVE_DATA", U, K::DSI_HELD, D::NONE, 0, false, true},
    {SQL_ATTR_USE_BOOKMARKS, "SQL_ATTR_USE_BOOKMARKS", U, K::STATEMENT_HELD, D::NONE, 0, false, false},
    {SQL_ATTR_ROW_NUMBER, "SQL_ATTR_ROW_NUMBER", U, K::STATEMENT_HELD, D::NONE, 0, true, false},
    {SQL_ATTR_ENABLE_AUTO_IPD, "SQL_ATTR_ENABLE_AUTO_IPD", U, K::STATEMENT_HELD, D::NONE, 0, false, false},
    {SQL_ATTR_PARAM_BIND_OFFSET_PTR, "SQL_ATTR_PARAM_BIND_OFFSET_PTR", P, K::DESCRIPTOR_HEADER, D::APD,
     SQL_DESC_BIND_OFFSET_PTR, false, false},
    {SQL_ATTR_PARAM_BIND_TYPE, "SQL_ATTR_PARAM_BIND_TYPE", U, K::DESCRIPTOR_HEADER, D::APD, SQL_DESC_BIND_TYPE, false,
     false},
    {SQL_ATTR_PARAM_OPERATION_PTR, "SQL_ATTR_PARAM_OPERATION_PTR", P, K::DESCRIPTOR_HEADER, D::APD,
     SQL_DESC_ARRAY_STATUS_PTR, false, false},
    {SQL_ATTR_PARAM_STATUS_PTR, "SQL_ATTR_PARAM_STATUS_PTR", P, K::DESCRIPTOR_HEADER, D::IPD, SQL_DESC_ARRAY_STATUS_PTR,
     false, false},
    {SQL_ATTR_PARAMS_PROCESSED_PTR, "SQL_ATTR_PARAMS_PROCESSED_PTR", P, K::DESCRIPTOR_HEADER, D::IPD,
     SQL_DESC_ROWS_PROCESSED_PTR, false, false},
    {SQL_ATTR_PARAMSET_SIZE, "SQL_ATTR_PARAMSET_SIZE", U, K::DESCRIPTOR_HEADER, D::APD, SQL_DESC_ARRAY_SIZE, false,
     false},
    {SQL_ATTR_ROW_BIND_OFFSET_PTR, "SQL_ATTR_ROW_BIND_OFFSET_PTR", P, K::DESCRIPTOR_HEADER, D::ARD,
     SQL_DESC_BIND_OFFSET_PTR, false, false},
    {SQL_ATTR_ROW_OPERATION_PTR, "SQL_ATTR_ROW_OPERATION_PTR", P, K::DESCRIPTOR_HEADER, D::ARD,
     SQL_DESC_ARRAY_STATUS_PTR, false, false},
    {SQL_ATTR_ROW_STATUS_PTR, "SQL_ATTR_ROW_STATUS_PTR", P, K::DESCRIPTOR_HEADER, D::IRD, SQL_DESC_ARRAY_STATUS_PTR,
     false, false},
    {SQL_ATTR_ROWS_FETCHED_PTR, "SQL_ATTR_ROWS_FETCHED_PTR", P, K::DESCRIPTOR_HEADER, D::IRD,
     SQL_DESC_ROWS_PROCESSED_PTR, false, false},
    {SQL_ATTR_ROW_ARRAY_SIZE, "SQL_ATTR_ROW_ARRAY_SIZE", U, K::DESCRIPTOR_HEADER, D::ARD, SQL_DESC_ARRAY_SIZE, false,
     true},
    {SQL_ATTR_APP_ROW_DESC, "SQL_ATTR_APP_ROW_DESC", P, K::DESCRIPTOR_HANDLE, D::ARD, 0, false, false},
    {SQL_ATTR_APP_PARAM_DESC, "SQL_ATTR_APP_PARAM_DESC", P, K::DESCRIPTOR_HANDLE, D::APD, 0, false, false},
    {SQL_ATTR_IMP_ROW_DESC, "SQL_ATTR_IMP_ROW_DESC", P, K::DESCRIPTOR_HANDLE, D::IRD, 0, true, false},
    {SQL_ATTR_IMP_PARAM_DESC, "SQL_ATTR_IMP_PARAM_DESC", P, K::DESCRIPTOR_HANDLE, D::IPD, 0, true, false},
    {SQL_ATTR_METADATA_ID, "SQL_ATTR_METADATA_ID", U, K::STATEMENT_HELD, D::NONE, 0, false, false},
};
static_assert(std::size(ATTRIBUTES) == 31, "31 standard statement attributes");
// Find's binary search depends on this order, so a row added out of order fails the build instead
// of silently becoming unfindable.
static_assert(std::is_sorted(std::begin(ATTRIBUTES), std::end(ATTRIBUTES),
                             [](const StatementAttributeInfo& a, const StatementAttributeInfo& b) {
                                 return a.m_id < b.m_id;
                             }));

// Names the log knows beyond the table.
constexpr std::pair<SQLINTEGER, const char*> OTHER_NAMES[] = {{30, "SQL_ATTR_SAMPLE_SIZE"},
                                                              {31, "SQL_ATTR_DYNAMIC_COLUMNS"},
                                                              {32, "SQL_ATTR_TYPE_EXCEPTION_BEHAVIOR"},
                                                              {33, "SQL_ATTR_LENGTH_EXCEPTION_BEHAVIOR"}};

// The data-engine statement property behind each attribute the data engine keeps.
bool LookupStmtAttrKey(SQLINTEGER in_attribute, int32_t& out_key)
{
    // Exactly the five DSI_HELD rows of the table have a key here. False therefore means a
    // descriptor, statement-held or unknown id, which the data engine can hold only as a custom
    // property.
    switch (in_attribute)
    {
        case SQL_ATTR_QUERY_TIMEOUT:
            out_key = DSI::DSI_STMT_QUERY_TIMEOUT;
            return true;
        case SQL_ATTR_MAX_ROWS:
            out_key = DSI::DSI_STMT_MAX_ROWS;
            return true;
        case SQL_ATTR_NOSCAN:
            out_key = DSI::DSI_STMT_NOSCAN;
            return true;
        case SQL_ATTR_MAX_LENGTH:
            out_key = DSI::DSI_STMT_MAX_LENGTH;
            return true;
        case SQL_ATTR_RETRIEVE_DATA:
            out_key = DSI::DSI_STMT_RETRIEVE_DATA;
            return true;
        default:
            return false;
    }
}

[[noreturn]] void ThrowInvalidAttribute(SQLINTEGER in_attribute)
{
    // The id goes into the message as decimal text, so an attribute 1234 is reported as "1234".
    throw ErrorException(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, u"InvalidAttrIdent",
                         std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_attribute))});
}
} // namespace

const StatementAttributeInfo* StatementAttributesInfo::Find(SQLINTEGER in_attribute)
{
    // lower_bound yields the first row whose id is not below in_attribute. For an absent id it
    // lands on the next greater id or the end, so the equality test below returns null instead of
    // a neighbouring row.
    const auto it =
        std::lower_bound(std::begin(ATTRIBUTES), std::end(ATTRIBUTES), in_attribute,
                         [](const StatementAttributeInfo& in_info, SQLINTEGER in_id) { return in_info.m_id < in_id; });
    return ((std::end(ATTRIBUTES) != it) && (it->m_id == in_attribute)) ? it : nullptr;
}

const char* StatementAttributesInfo::GetStatementAttributeName(SQLINTEGER in_attribute)
{
    if (const StatementAttributeInfo* info = Find(in_attribute))
    {
        return info->m_name;
    }
    // Ids the table lacks are tried against the short list of names that exist only for logging.
    for (const auto& [id, name] : OTHER_NAMES)
    {
        if (id == in_attribute)
        {
            return name;
        }
    }
    // Ids in neither list still get a printable text for the log.
    return "Unknown Attribute";
}

bool StatementAttributes::IsValidAttributeValue(SQLINTEGER in_attribute, uint64_t in_value)
{
    switch (in_attribute)
    {
        case SQL_ATTR_CURSOR_SENSITIVITY:
            // SQL_UNSPECIFIED is the default this driver reports: setting it back must be accepted.
            return (SQL_INSENSITIVE == in_value) || (SQL_UNSPECIFIED == in_value);
        // Only non-scrollable, forward-only, read-only cursors without bookmarks are supported, so
        // each of these accepts a single value. For example, asking for SQL_CURSOR_STATIC fails
        // here.
        case SQL_ATTR_CURSOR_SCROLLABLE:
            return SQL_NONSCROLLABLE == in_value;
        case SQL_ATTR_CURSOR_TYPE:
            return SQL_CURSOR_FORWARD_ONLY == in_value;
        case SQL_ATTR_CONCURRENCY:
            return SQL_CONCUR_READ_ONLY == in_value;
        case SQL_ATTR_USE_BOOKMARKS:
            return SQL_UB_OFF == in_value;
        // On/off attributes: 0 and 1 pass, 2 fails.
        case SQL_ATTR_ASYNC_ENABLE:
        case SQL_ATTR_ENABLE_AUTO_IPD:
        case SQL_ATTR_METADATA_ID:
        case SQL_ATTR_NOSCAN:
        case SQL_ATTR_RETRIEVE_DATA:
            return in_value <= 1;
        // Attributes with no rule here, such as SQL_ROWSET_SIZE, accept any number.
        default:
            return true;
    }
}

bool StatementAttributes::IsSubstitutedWhenRefused(SQLINTEGER in_attribute)
{
    return (SQL_ATTR_CURSOR_TYPE == in_attribute) || (SQL_ATTR_CONCURRENCY == in_attribute);
}

uint64_t StatementAttributes::GetDefaultValue(SQLINTEGER in_attribute)
{
    // Every STATEMENT_HELD row of the table is listed, so the constructor never reaches the throw.
    // The data-engine attributes listed get their defaults here too.
    switch (in_attribute)
    {
        case SQL_ATTR_CONCURRENCY:
            return SQL_CONCUR_READ_ONLY;
        case SQL_ROWSET_SIZE:
        case SQL_ATTR_RETRIEVE_DATA:
            return 1;
        case SQL_ATTR_CURSOR_SENSITIVITY:
        case SQL_ATTR_CURSOR_SCROLLABLE:
        case SQL_ATTR_ASYNC_ENABLE:
        case SQL_ATTR_CURSOR_TYPE:
        case SQL_ATTR_USE_BOOKMARKS:
        case SQL_ATTR_ROW_NUMBER:
        case SQL_ATTR_ENABLE_AUTO_IPD:
        case SQL_ATTR_METADATA_ID:
        case SQL_ATTR_QUERY_TIMEOUT:
        case SQL_ATTR_MAX_ROWS:
        case SQL_ATTR_NOSCAN:
        case SQL_ATTR_MAX_LENGTH:
            return 0;
        default:
            // Reaching this means an id with no default, such as a descriptor-header attribute. It
            // is reported as an internal exception, not an application error.
            throw ODBCInternalException(u"ObtainDefaultStmtAttrValueFailed");
    }
}

StatementAttributes::StatementAttributes(Statement* in_statement)
    : Attributes(&in_statement->GetDiagManager()), m_statement(in_statement)
{
    // Seeds the map with a default for each statement-held attribute, so a get before any set
    // still finds a value. Data-engine, descriptor-header and handle attributes get nothing here.
    for (const StatementAttributeInfo& info : ATTRIBUTES)
    {
        if (StmtAttrKind::STATEMENT_HELD == info.m_kind)
        {
            StoreValue(info.m_id, std::make_unique<AttributeData>(GetDefaultValue(info.m_id)));
        }
    }
}

StatementAttributes::~StatementAttributes() = default;

namespace {
// An explicit descriptor, which other statements and the descriptor functions use too, is read and
// changed under its own lock; an implicit one under the statement's, which the caller holds.
void LockIfExplicit(Descriptor& io_descriptor, std::optional<CriticalSectionLock>& out_lock)
{
    // The optional keeps the lock alive until the caller's scope ends. For an implicit descriptor
    // it stays empty, so no second lock is taken.
    if (io_descriptor.RequiresLock())
    {
        out_lock.emplace(io_descriptor.GetLock());
    }
}
} // namespace

Descriptor* StatementAttributes::GetHeaderDescriptor(StmtAttrDescriptor in_which)
{
    // Only DESCRIPTOR_HEADER and DESCRIPTOR_HANDLE rows name a descriptor. NONE, which every other
    // row carries, falls through to the internal exception.
    switch (in_which)
    {
        case StmtAttrDescriptor::ARD:
            return m_statement->GetArd();
        case StmtAttrDescriptor::APD:
            return m_statement->GetApd();
        case StmtAttrDescriptor::IRD:
            return m_statement->GetIrd();
        case StmtAttrDescriptor::IPD:
            return m_statement->GetIpd();
        case StmtAttrDescriptor::NONE:
            break;
    }
    throw ODBCInternalException(u"InvalidAttrIdent");
}

const AttributeData* StatementAttributes::GetAttributeData(SQLINTEGER in_attribute)
{
    // Lookup order: first the statement's own map for statement-held attributes, then the keyed
    // property for the five data-engine attributes, then the data engine's custom properties for
    // any other id. An id that none of these knows fails as an invalid identifier.
    const StatementAttributeInfo* info = StatementAttributesInfo::Find(in_attribute);
    if ((nullptr != info) && (StmtAttrKind::STATEMENT_HELD == info->m_kind))
    {
        const AttributeData* value = FindValue(in_attribute);
        if (nullptr == value)
        {
            throw NoDataException(u"AttrValNotFound");
        }
        return value;
    }
    DSI::IStatement* dsi = m_statement->GetDSIStatement();
    int32_t key = 0;
    // A table id that is not data-engine held, such as a descriptor-header attribute, also falls
    // through to the custom-property check.
    if ((nullptr != info) && LookupStmtAttrKey(in_attribute, key))
    {
        return dsi->GetProperty(key);
    }
    if (dsi->IsCustomProperty(in_attribute))
    {
        return dsi->GetCustomProperty(in_attribute);
    }
    ThrowInvalidAttribute(in_attribute);
}

uint64_t StatementAttributes::GetUnsigned(SQLINTEGER in_attribute)
{
    // The attribute lock keeps the value from being replaced mid-read. A null property from the
    // data engine reads as 0.
    CriticalSectionLock lock(m_lock);
    const AttributeData* value = GetAttributeData(in_attribute);
    return (nullptr != value) ? AttributeNumber(*value) : 0;
}

void StatementAttributes::GetAttributeValue(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                            SQLINTEGER* out_stringLength)
{
    CriticalSectionLock lock(m_lock);
    const StatementAttributeInfo* info = StatementAttributesInfo::Find(in_attribute);
    // Header attributes are read straight from the descriptor field. in_bufferLength plays no
    // part, and the reported length is passed back only when the caller gave a pointer for it.
    if ((nullptr != info) && (StmtAttrKind::DESCRIPTOR_HEADER == info->m_kind))
    {
        int32_t length = 0;
        Descriptor* descriptor = GetHeaderDescriptor(info->m_descriptor);
        std::optional<CriticalSectionLock> descriptorLock;
        LockIfExplicit(*descriptor, descriptorLock);
        descriptor->GetHeaderField(info->m_headerField, out_value, &length);
        if (nullptr != out_stringLength)
        {
            *out_stringLength = length;
        }
        return;
    }
    if ((nullptr != info) && (StmtAttrKind::DESCRIPTOR_HANDLE == info->m_kind))
    {
        // Handle attributes write the SQLHANDLE of whichever descriptor the statement currently
        // uses. A null buffer writes nothing, and out_stringLength is never touched on this path.
        if (nullptr != out_value)
        {
            Descriptor* descriptor = GetHeaderDescriptor(info->m_descriptor);
            *static_cast<SQLHANDLE*>(out_value) = descriptor->GetHandle();
        }
        return;
    }
    // Statement-held, data-engine and custom values are copied out by ExtractAttrData. It takes
    // the buffer length and the length pointer, and it reports through m_diagManager.
    ExtractAttrData(m_diagManager, GetAttributeData(in_attribute), in_bufferLength, out_value, out_stringLength);
}

void StatementAttributes::SetDescHandleAttr(SQLINTEGER in_attribute, SQLPOINTER in_value)
{
    // Only the two application-descriptor handle attributes reach here, so anything other than the
    // row one means the parameter one.
    const bool isRow = (SQL_ATTR_APP_ROW_DESC == in_attribute);
    AppDescriptor* implicit = isRow ? m_statement->GetImplicitArd() : m_statement->GetImplicitApd();
    AppDescriptor* chosen = nullptr;
    // A null handle and the implicit descriptor's own handle both mean returning to the
    // statement's implicit descriptor.
    if (nullptr == in_value)
    {
        chosen = implicit;
    }
    else if (in_value == implicit->GetHandle())
    {
        chosen = implicit;
    }
    else
    {
        // Any other handle must be an explicit application descriptor allocated on the statement's
        // connection, otherwise the lookup yields null.
        chosen = m_statement->GetParent()->GetExplicitAppDescriptor(in_value);
        if (nullptr == chosen)
        {
            // The handle of no application descriptor of this connection: the statement keeps its own.
            throw ErrorException(DIAG_INVALID_ATTR_VAL, ODBC_ERROR, u"ExplAppDescHandleNotFromSameConn");
        }
    }
    if (isRow)
    {
        m_statement->SetArd(chosen);
    }
    else
    {
        m_statement->SetApd(chosen);
    }
}

void StatementAttributes::SetAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_statement->GetLog(), "Corvo::ODBC", "StatementAttributes", "SetAttribute");
    CriticalSectionLock lock(m_lock);
    // Declared before any check, so even the early throws below leave m_version advanced and
    // readers that cache attribute values will reread them.
    const VersionStep step{m_version};
    const StatementAttributeInfo* info = StatementAttributesInfo::Find(in_attribute);
    // Integer attribute values arrive in the pointer argument itself, and the pointer's bits
    // become the number: (SQLPOINTER)10 yields 10.
    const uint64_t number = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(in_value));
    // The implicit descriptors belong to the statement and cannot be replaced through these
    // attributes.
    if ((SQL_ATTR_IMP_ROW_DESC == in_attribute) || (SQL_ATTR_IMP_PARAM_DESC == in_attribute))
    {
        throw ErrorException(static_cast<DiagState>(77), ODBC_ERROR, u"CannotSetImpDescHandle");
    }
    // SQL_ATTR_ROW_NUMBER can only be read.
    if (SQL_ATTR_ROW_NUMBER == in_attribute)
    {
        throw ErrorException(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, u"CannotSetReadOnlyAttr");
    }
    if ((nullptr != info) && (StmtAttrKind::DESCRIPTOR_HEADER == info->m_kind))
    {
        // A rowset or parameter array of no rows would fetch or send nothing forever.
        if (((SQL_ATTR_ROW_ARRAY_SIZE == in_attribute) || (SQL_ATTR_PARAMSET_SIZE == in_attribute)) && (0 == number))
        {
            throw ErrorException(static_cast<DiagState>(82), ODBC_ERROR, u"InvalidAttrVal");
        }
        // Pointer attributes pass the application's pointer unchanged. Unsigned ones pass the
        // address of the local number, which lives only until this function returns.
        Descriptor* descriptor = GetHeaderDescriptor(info->m_descriptor);
        std::optional<CriticalSectionLock> descriptorLock;
        LockIfExplicit(*descriptor, descriptorLock);
        if (ATTR_POINTER == info->m_type)
        {
            descriptor->SetHeaderField(info->m_headerField, in_value);
        }
        else
        {
            descriptor->SetHeaderField(info->m_headerField, &number);
        }
        return;
    }
    // Handle attributes skip the type and validation steps: SetDescHandleAttr resolves the handle
    // and attaches the descriptor.
    if ((nullptr != info) && (StmtAttrKind::DESCRIPTOR_HANDLE == info->m_kind))
    {
        SetDescHandleAttr(in_attribute, in_value);
        return;
    }
    DSI::IStatement* dsi = m_statement->GetDSIStatement();
    // Standard attributes take their type from the table and custom ones from the data engine. Ids
    // known to neither are logged and rejected before anything is built or stored.
    int32_t type = 0;
    if (nullptr != info)
    {
        type = info->m_type;
    }
    else if (dsi->IsCustomProperty(in_attribute))
    {
        type = dsi->GetCustomPropertyType(in_attribute);
    }
    else
    {
        CORVO_LOG_INFO(m_statement->GetLog(), "Corvo::ODBC", "StatementAttributes", "SetAttribute",
                       "Invalid attribute: %d", static_cast<int>(in_attribute));
        ThrowInvalidAttribute(in_attribute);
    }
    // The value is built once here. It is then stored, handed to the data engine, or freed with
    // the unique_ptr when refused.
    std::unique_ptr<AttributeData> value(MakeNewAttrData(in_value, type, in_stringLength));
    if ((nullptr != info) && (StmtAttrKind::STATEMENT_HELD == info->m_kind))
    {
        // For example, SQL_ATTR_CONCURRENCY set to SQL_CONCUR_LOCK fails this check and is
        // substituted. The stored SQL_CONCUR_READ_ONLY stays in place and the application gets the
        // warning.
        if (!IsValidAttributeValue(in_attribute, AttributeNumber(*value)))
        {
            if (IsSubstitutedWhenRefused(in_attribute))
            {
                // Only forward-only, read-only cursors: the value stays, the application is told.
                m_diagManager->PostWarning(DIAG_OPTION_VALUE_CHANGED, ODBC_ERROR, u"OptAttrValChangedWarn", -1, -1);
                return;
            }
            throw ErrorException(static_cast<DiagState>(82), ODBC_ERROR, u"InvalidAttrVal");
        }
        // The execution mode switches before the value is stored. If SetExecutionModeAtomic
        // throws, the map keeps the old value, so mode and map stay in step. When the mode already
        // matches, nothing is switched.
        if (SQL_ATTR_ASYNC_ENABLE == in_attribute)
        {
            // The statement's calls run on the thread pool from now on (or no longer); a refusal keeps the value.
            const bool asynchronous = (SQL_ASYNC_ENABLE_ON == AttributeNumber(*value));
            if (asynchronous != m_statement->IsAsynchronous())
            {
                m_statement->SetExecutionModeAtomic(asynchronous);
            }
        }
        // StoreValue takes ownership. Listeners hear of the change only after it is stored, and
        // they receive the application's original arguments.
        StoreValue(in_attribute, std::move(value));
        NotifyListeners(in_attribute, in_value, in_stringLength);
        return;
    }
    int32_t key = 0;
    // Every DSI_HELD table row has a key, so only custom properties take this branch. The data
    // engine receives the released value without a support check.
    if ((nullptr == info) || !LookupStmtAttrKey(in_attribute, key))
    {
        dsi->SetCustomProperty(in_attribute, value.release());
        NotifyListeners(in_attribute, in_value, in_stringLength);
        return;
    }
    // The data engine decides what it supports. A refused value is replaced only for rows marked
    // substitutable, and only when the engine offers a closest value.
    if (!dsi->IsValueSupported(key, value.get()))
    {
        if (!info->m_isSubstitutable)
        {
            throw ErrorException(static_cast<DiagState>(82), ODBC_ERROR, u"InvalidAttrVal");
        }
        AttributeData* substitute = dsi->GetClosestSupportedValue(key, value.get());
        if (nullptr == substitute)
        {
            throw ErrorException(static_cast<DiagState>(82), ODBC_ERROR, u"InvalidAttrVal");
        }
        // The substitute, now owned by value, takes the refused value's place, and the refused
        // value is freed.
        value.reset(substitute);
        // The value in force before the substitution is cloned into m_savedSettings under the
        // attribute id, so RevertToSavedSettings can put it back. With no current property,
        // nothing is saved.
        if (const AttributeData* current = dsi->GetProperty(key))
        {
            m_savedSettings[in_attribute] = std::unique_ptr<AttributeData>(current->Clone());
        }
        m_diagManager->PostWarning(DIAG_OPTION_VALUE_CHANGED, ODBC_ERROR, u"OptAttrValChangedWarn", -1, -1);
    }
    // Ownership of the value, original or substitute, passes to the data engine. Listeners still
    // get the value the application asked for, not the substitute.
    dsi->SetProperty(key, value.release());
    NotifyListeners(in_attribute, in_value, in_stringLength);
}

void StatementAttributes::SetAttributeReportingTo(DiagManager& io_diagnostics, SQLINTEGER in_attribute,
                                                  SQLPOINTER in_value, SQLINTEGER in_stringLength)
{
    CriticalSectionLock lock(m_lock);
    // Restore puts the statement's own manager back on every exit, including a throw from
    // SetAttribute. Warnings posted during the call therefore land only in io_diagnostics.
    struct Restore
    {
        DiagManager*& m_target;
        DiagManager* m_saved;
        ~Restore() { m_target = m_saved; }
    } restore{m_diagManager, m_diagManager};
    m_diagManager = &io_diagnostics;
    SetAttribute(in_attribute, in_value, in_stringLength);
}

void StatementAttributes::OnAttributeChanged(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
{
    // Only statement-held and data-engine attributes are re-applied, through the full SetAttribute
    // path with its checks and substitutions. Descriptor attributes, unknown ids and
    // SQL_ATTR_ASYNC_ENABLE are ignored, so a change notice never switches the statement's
    // execution mode.
    const StatementAttributeInfo* info = StatementAttributesInfo::Find(in_attribute);
    if ((nullptr != info) && (SQL_ATTR_ASYNC_ENABLE != in_attribute) &&
        ((StmtAttrKind::STATEMENT_HELD == info->m_kind) || (StmtAttrKind::DSI_HELD == info->m_kind)))
    {
        SetAttribute(in_attribute, in_value, in_length);
    }
}

void StatementAttributes::RevertToSavedSettings()
{
    CriticalSectionLock lock(m_lock);
    // A revert counts as a setting, so readers that cache values see the restored ones.
    const VersionStep step{m_version};
    for (auto& [attribute, value] : m_savedSettings)
    {
        int32_t key = 0;
        // Entries come only from SetAttribute's substitution branch, which runs only for keyed
        // attributes. A missing key is reported as an internal exception.
        if (!LookupStmtAttrKey(attribute, key))
        {
            throw ODBCInternalException(u"RevertAttrValueToOrigFailed");
        }
        // Each saved clone is released to the data engine, which takes ownership. clear then drops
        // the emptied entries, so a second call restores nothing.
        m_statement->GetDSIStatement()->SetProperty(key, value.release());
    }
    m_savedSettings.clear();
}
} // namespace Corvo::ODBC
