/*
 * Checks and routes each connection attribute that is set or read, using two static tables. One
 * table lists the standard connection attributes with their value type, read-only flag and whether
 * the ODBC layer keeps them; the other lists the statement attributes a connection carries for its
 * statements. SetAttribute runs StoreAttribute under m_lock, which either stores the value in the
 * inherited value map or passes it to the data-engine connection, and says whether the statements
 * must take it too. That propagation runs only after the lock is released. Reads go through
 * FindAttribute and GetAttributeData, which answer from the stored values for statement and
 * ODBC-layer attributes and from the engine's properties otherwise.
 */
#include "Connection/ConnectionAttributes.h"

#include "Attributes/AttributeNumber.h"

#include <algorithm>
#include <iterator>

#include "Connection/Connection.h"
#include "Corvo.h"
#include "DSIConnProperties.h"
#include "Driver/Driver.h"
#include "EncodingInfo.h"
#include "Environment/Environment.h"
#include "Environment/EnvironmentAttributes.h"
#include "ErrorException.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "DSIDriverProperties.h"
#include "IConnection.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "Statement/StatementAttributes.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
constexpr DiagState DIAG_OPTION_VALUE_CHANGED = static_cast<DiagState>(9); // 01S02

// m_type is the ATTR_ kind used to build the AttributeData, m_readOnly makes StoreAttribute refuse
// a set, and m_odbcLayer marks values kept in this object's own store rather than in the engine.
struct AttributeRow
{
    SQLINTEGER m_attribute;
    corvo_int32 m_type;
    bool m_readOnly;
    bool m_odbcLayer;
};

// The standard connection attributes; where the value lives follows from the flags and from the
// engine's key map.
constexpr AttributeRow CONNECTION_ATTRIBUTES[] = {
    {SQL_ATTR_ASYNC_ENABLE, ATTR_UINT_NATIVE, false, true},
    {SQL_ATTR_ACCESS_MODE, ATTR_UINT32, false, false},
    {SQL_ATTR_AUTOCOMMIT, ATTR_UINT32, false, false},
    {SQL_ATTR_LOGIN_TIMEOUT, ATTR_UINT32, false, false},
    {SQL_ATTR_TRANSLATE_LIB, ATTR_WSTRING, false, false},
    {SQL_ATTR_TRANSLATE_OPTION, ATTR_UINT32, false, false},
    {SQL_ATTR_TXN_ISOLATION, ATTR_UINT32, false, false},
    {SQL_ATTR_CURRENT_CATALOG, ATTR_WSTRING, false, false},
    {SQL_ATTR_QUIET_MODE, ATTR_UINT_NATIVE, false, false},
    {SQL_ATTR_PACKET_SIZE, ATTR_UINT32, false, false},
    {SQL_ATTR_CONNECTION_TIMEOUT, ATTR_UINT32, false, false},
    {SQL_ATTR_ANSI_APP, ATTR_INT32, false, false},
    {SQL_ATTR_RESET_CONNECTION, ATTR_UINT32, false, true},
    {SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, ATTR_UINT32, false, true},
    {SQL_ATTR_CONNECTION_DEAD, ATTR_UINT32, true, false},
    {SQL_ATTR_AUTO_IPD, ATTR_UINT32, true, false},
    {SQL_ATTR_METADATA_ID, ATTR_UINT32, false, true},
};

// A linear search over the table; null means the attribute is not a standard connection attribute,
// and every caller treats it that way.
const AttributeRow* FindConnectionAttribute(SQLINTEGER in_attribute)
{
    for (const AttributeRow& row : CONNECTION_ATTRIBUTES)
        if (row.m_attribute == in_attribute)
            return &row;
    return nullptr;
}

// The statement attributes a connection may carry for its statements: those the statement or its
// data-engine statement holds (the descriptor ones belong to each statement alone).
constexpr SQLINTEGER CARRIED_STATEMENT_ATTRIBUTES[] = {
    SQL_ATTR_CURSOR_SENSITIVITY,
    SQL_ATTR_CURSOR_SCROLLABLE,
    SQL_ATTR_QUERY_TIMEOUT,
    SQL_ATTR_MAX_ROWS,
    SQL_ATTR_NOSCAN,
    SQL_ATTR_MAX_LENGTH,
    SQL_ATTR_ASYNC_ENABLE,
    SQL_ATTR_CURSOR_TYPE,
    SQL_ATTR_CONCURRENCY,
    SQL_ROWSET_SIZE,
    SQL_ATTR_RETRIEVE_DATA,
    SQL_ATTR_USE_BOOKMARKS,
    SQL_ATTR_ENABLE_AUTO_IPD,
    SQL_ATTR_METADATA_ID,
};

// Raises the invalid-identifier error, naming the attribute with the given text; the numeric
// overload below formats the identifier in decimal.
[[noreturn]] void ThrowInvalidIdentifier(const corvo_wstring& in_parameter)
{
    CORVO_THROW(ErrorException(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, "InvalidAttrIdent",
                               std::vector<corvo_wstring>{in_parameter}));
}

[[noreturn]] void ThrowInvalidIdentifier(SQLINTEGER in_attribute)
{
    ThrowInvalidIdentifier(NumberConverter::ConvertInt32ToWString(in_attribute));
}

[[noreturn]] void ThrowInvalidValue()
{
    CORVO_THROW(ErrorException(DIAG_INVALID_ATTR_VAL, ODBC_ERROR, "InvalidAttrVal"));
}

// Reduces any stored value to an unsigned number, so flags and modes can be compared with 0 and 1
// whatever their stored width.
std::uint64_t NumberOf(const AttributeData& in_value)
{
    return AttributeNumber(in_value);
}

// A missing info value counts as 0, which the async checks in StoreAttribute read as unsupported.
std::uint64_t InfoNumber(Connection& in_connection, SQLUSMALLINT in_infoType)
{
    const AttributeData* value = in_connection.GetInfoProperty(in_infoType);
    return value ? NumberOf(*value) : 0;
}

// Gives 0 when there is no parent driver, when the property is absent, or when reading it throws
// an ErrorException; StoreAttribute then refuses the translate attributes.
std::uint64_t DriverProperty(Connection& in_connection, int32_t in_key)
{
    DSI::IDriver* driver = in_connection.GetParentEnvironment().GetDSIEnvironment()->GetParentDriver();
    if (nullptr == driver)
        return 0;
    try
    {
        const AttributeData* value = driver->GetProperty(in_key);
        return value ? NumberOf(*value) : 0;
    }
    catch (const ErrorException&)
    {
        return 0;
    }
}
} // namespace

// ---- The tables -----------------------------------------------------------------------------------

bool ConnectionAttributesInfo::HasAttribute(SQLINTEGER in_attribute)
{
    return nullptr != FindConnectionAttribute(in_attribute);
}

corvo_int32 ConnectionAttributesInfo::GetAttributeType(SQLINTEGER in_attribute)
{
    const AttributeRow* row = FindConnectionAttribute(in_attribute);
    if (nullptr == row)
    {
        // Callers check HasAttribute first, so this only fires when a caller skips that check.
        CORVO_THROW(ODBCInternalException("UnknownAttribute"));
    }
    return row->m_type;
}

bool ConnectionAttributesInfo::IsReadOnly(SQLINTEGER in_attribute)
{
    const AttributeRow* row = FindConnectionAttribute(in_attribute);
    // An unknown attribute reads as writable here; StoreAttribute refuses it later when no table
    // or custom property claims it.
    return row && row->m_readOnly;
}

bool ConnectionAttributesInfo::IsODBCLayerAttribute(SQLINTEGER in_attribute)
{
    const AttributeRow* row = FindConnectionAttribute(in_attribute);
    return row && row->m_odbcLayer;
}

bool StatementAttributeRules::IsStatementAttribute(SQLINTEGER in_attribute)
{
    return nullptr != StatementAttributesInfo::Find(in_attribute);
}

corvo_int32 StatementAttributeRules::GetAttributeType(SQLINTEGER in_attribute)
{
    const StatementAttributeInfo* row = StatementAttributesInfo::Find(in_attribute);
    if (nullptr == row)
    {
        CORVO_THROW(ODBCInternalException("UnknownAttribute"));
    }
    return row->m_type;
}

bool StatementAttributeRules::IsKeptByConnection(SQLINTEGER in_attribute)
{
    // Membership in the carried list alone; GetODBCAttribute and IsInheritableAttributeSet use it
    // to decide whether a stored statement value is offered to statements.
    return std::find(std::begin(CARRIED_STATEMENT_ATTRIBUTES), std::end(CARRIED_STATEMENT_ATTRIBUTES), in_attribute) !=
           std::end(CARRIED_STATEMENT_ATTRIBUTES);
}

bool StatementAttributeRules::IsReadOnly(SQLINTEGER in_attribute)
{
    const StatementAttributeInfo* row = StatementAttributesInfo::Find(in_attribute);
    return (nullptr != row) && row->m_isReadOnly;
}

std::vector<SQLINTEGER> StatementAttributeRules::InheritedAttributes()
{
    // A copy of the carried list in table order.
    return std::vector<SQLINTEGER>(std::begin(CARRIED_STATEMENT_ATTRIBUTES), std::end(CARRIED_STATEMENT_ATTRIBUTES));
}

bool StatementAttributeRules::IsValueAllowed(SQLINTEGER in_attribute, std::uint64_t in_value)
{
    return StatementAttributes::IsValidAttributeValue(in_attribute, in_value);
}

// ---- The attributes -------------------------------------------------------------------------------

ConnectionAttributes::ConnectionAttributes(Connection& in_connection, EnvironmentAttributes* in_environmentAttributes)
    : Attributes(&in_connection.GetDiagManager()), m_connection(in_connection),
      m_environmentAttributes(in_environmentAttributes)
{
    // Seeds the ODBC-layer values so reads find them, since GetAttributeData throws
    // NoDataException for an ODBC-layer attribute with no stored value.
    InitializeDefaults();
}

ConnectionAttributes::~ConnectionAttributes() = default;

void ConnectionAttributes::InitializeDefaults()
{
    // The reset branch of StoreAttribute also calls this with m_lock already held, so the lock is
    // re-entered here.
    CriticalSectionLock lock(m_lock);
    // The widths follow the table: SQL_ATTR_ASYNC_ENABLE is ATTR_UINT_NATIVE, the other two are
    // ATTR_UINT32.
    StoreValue(SQL_ATTR_ASYNC_ENABLE, std::make_unique<AttributeData>(uint64_t{0}));
    StoreValue(SQL_ATTR_METADATA_ID, std::make_unique<AttributeData>(uint32_t{0}));
    StoreValue(SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE, std::make_unique<AttributeData>(uint32_t{0}));
}

void ConnectionAttributes::OnAttributeChanged(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
{
    // A reported change takes the full set path, checks and propagation to statements included.
    SetAttribute(in_attribute, in_value, in_length);
}

void ConnectionAttributes::SetAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
{
    // The statements take a statement attribute after the lock is left: each takes its own lock,
    // which comes before this one in the driver's lock order.
    if (StoreAttribute(in_attribute, in_value, in_length))
    {
        // Async mode reaches the statements through its own call, with the pointer value as the
        // number; StoreAttribute returns true for it only from its ODBC-layer branch.
        if (SQL_ATTR_ASYNC_ENABLE == in_attribute)
            m_connection.SetAsyncEnableOnStatements(reinterpret_cast<std::uintptr_t>(in_value));
        else
            m_connection.SetStatementAttributeOnStatements(in_attribute, in_value);
    }
}

bool ConnectionAttributes::StoreAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length)
{
    CriticalSectionLock lock(m_lock);
    // Integer attributes carry their value in the pointer argument, so bits is that value; for
    // example, setting SQL_ATTR_AUTOCOMMIT to 1 gives bits == 1.
    const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(in_value);
    DiagManager& diagnostics = m_connection.GetDiagManager();

    // Enabling connection-level async needs the driver to report exactly 1 for
    // SQL_ASYNC_DBC_FUNCTIONS; setting bits 0 skips this check.
    if ((SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE == in_attribute) && (1 == bits) &&
        (1 != InfoNumber(m_connection, SQL_ASYNC_DBC_FUNCTIONS)))
    {
        CORVO_THROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "SetAsyncEnabNotSupported"));
    }
    // From ODBC 3 on, these statement-level identifiers are refused on the connection as invalid
    // identifiers.
    if (diagnostics.IsODBCVersionAtLeast(SQL_OV_ODBC3) &&
        ((SQL_ATTR_ENABLE_AUTO_IPD == in_attribute) || (SQL_ATTR_APP_ROW_DESC == in_attribute) ||
         (SQL_ATTR_APP_PARAM_DESC == in_attribute)))
    {
        ThrowInvalidIdentifier(in_attribute);
    }
    // Async statement execution can be turned on only when SQL_ASYNC_MODE reports nonzero.
    if ((SQL_ATTR_ASYNC_ENABLE == in_attribute) && (1 == bits) && (0 == InfoNumber(m_connection, SQL_ASYNC_MODE)))
    {
        CORVO_THROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "SetAsyncEnabNotSupported"));
    }
    if ((SQL_ATTR_TRANSLATE_LIB == in_attribute) || (SQL_ATTR_TRANSLATE_OPTION == in_attribute))
    {
        // The translate attributes exist only when the driver property is exactly 1; any other
        // value, including the 0 that DriverProperty gives on failure, makes them unknown
        // identifiers.
        if (1 != DriverProperty(m_connection, DSI::DSI_DRIVER_ALLOW_TRANSLATE_ATTRIBUTES))
            ThrowInvalidIdentifier(in_attribute);
        // An empty library name is refused, whether given as length 0 or as an SQL_NTS string of
        // zero length in the driver manager's encoding; a null pointer passes this check.
        if ((SQL_ATTR_TRANSLATE_LIB == in_attribute) && (nullptr != in_value) &&
            ((0 == in_length) ||
             ((SQL_NTS == in_length) &&
              (0 == EncodingInfo::GetNullTerminatedStringLength(in_value, corvo_wstring::GetDriverManagerEncoding())))))
        {
            ThrowInvalidValue();
        }
    }
    // Distributed transaction enlistment is refused on every set, before the read-only check.
    if ((SQL_ATTR_ENLIST_IN_DTC == in_attribute) || (SQL_ATTR_ENLIST_IN_XA == in_attribute))
    {
        CORVO_THROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "DTCNotSupported"));
    }
    // The read-only flag of either table blocks the set; an attribute neither table knows passes
    // here and is judged below.
    if (ConnectionAttributesInfo::IsReadOnly(in_attribute) || StatementAttributeRules::IsReadOnly(in_attribute))
    {
        CORVO_THROW(ErrorException(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, "CannotSetReadOnlyAttr"));
    }

    // Stays ATTR_POINTER only on the branch that throws.
    corvo_int32 type = ATTR_POINTER;
    const bool isConnectionAttribute = ConnectionAttributesInfo::HasAttribute(in_attribute);
    // Connection rows take precedence: SQL_ATTR_ASYNC_ENABLE and SQL_ATTR_METADATA_ID appear in
    // both the connection table and the carried list, so they count as connection attributes here
    // and take the ODBC-layer branch.
    const bool isStatementAttribute =
        !isConnectionAttribute && StatementAttributeRules::IsStatementAttribute(in_attribute);
    if (isConnectionAttribute)
    {
        type = ConnectionAttributesInfo::GetAttributeType(in_attribute);
    }
    else if (isStatementAttribute)
    {
        type = StatementAttributeRules::GetAttributeType(in_attribute);
    }
    else if (m_connection.GetDSIConnection()->IsCustomProperty(in_attribute))
    {
        type = m_connection.GetDSIConnection()->GetCustomPropertyType(in_attribute);
    }
    else
    {
        CORVO_LOG_ERROR(m_connection.GetLog(), "Corvo::ODBC", "ConnectionAttributes", "SetAttribute",
                        "Invalid attribute: %d", static_cast<int>(in_attribute));
        ThrowInvalidIdentifier(in_attribute);
    }

    // The value is built before anything is stored, so a failing conversion leaves the stored
    // values unchanged.
    std::unique_ptr<AttributeData> value(MakeNewAttrData(in_value, type, in_length));
    if (isStatementAttribute)
    {
        // A refused value that is substituted returns false after the warning, so no statement is
        // told about it and the previously stored value stands.
        if (!StatementAttributeRules::IsValueAllowed(in_attribute, bits))
        {
            if (!StatementAttributes::IsSubstitutedWhenRefused(in_attribute))
                ThrowInvalidValue();
            // A cursor type or concurrency the statements cannot have is replaced by theirs:
            // nothing is stored.
            diagnostics.PostWarning(DIAG_OPTION_VALUE_CHANGED, ODBC_ERROR, "OptAttrValChangedWarn", -1, -1);
            return false;
        }
        // Listeners are notified only after the store, so one that reads the attribute back sees
        // the new value.
        StoreValue(in_attribute, std::move(value));
        NotifyListeners(in_attribute, in_value, in_length);
        // The statements of the connection take the new value (asynchronous mode goes its own way).
        return SQL_ATTR_ASYNC_ENABLE != in_attribute;
    }
    else if (ConnectionAttributesInfo::IsODBCLayerAttribute(in_attribute))
    {
        // Reset accepts only SQL_RESET_CONNECTION_YES and only with no statements. It resets the
        // engine connection and reseeds the defaults, but stores nothing and notifies no listener.
        if (SQL_ATTR_RESET_CONNECTION == in_attribute)
        {
            if (SQL_RESET_CONNECTION_YES != bits)
                ThrowInvalidValue();
            if (m_connection.HasStatements())
            {
                CORVO_THROW(ODBCInternalException(
                    "GenErr1", std::vector<corvo_wstring>{corvo_wstring(
                                   "SQL_ATTR_RESET_CONNECTION set when the connection has active statements.")}));
            }
            m_connection.GetDSIConnection()->Reset();
            InitializeDefaults();
            return false;
        }
        // These two are 0/1 switches, so bits 2 is refused; SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE
        // has no such range check here.
        if (((SQL_ATTR_ASYNC_ENABLE == in_attribute) || (SQL_ATTR_METADATA_ID == in_attribute)) && (bits > 1))
            ThrowInvalidValue();
        // The previous mode is kept so a failed store can undo the execution-mode switch made
        // below; with no stored value it counts as 0.
        const AttributeData* previous = FindValue(in_attribute);
        const std::uint64_t previousMode = previous ? NumberOf(*previous) : 0;
        bool modeChanged = false;
        if (SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE == in_attribute)
        {
            bool current = false;
            {
                // IsAsynchronous is read under the connection's task lock; the switch itself goes
                // through SetExecutionModeAtomic after that lock is released.
                CriticalSectionLock taskLock(m_connection.GetTaskLock());
                current = m_connection.IsAsynchronous();
            }
            // Only a real change is applied and remembered: setting 1 on a connection that is
            // already asynchronous switches nothing and leaves nothing to undo.
            if ((1 == bits) != current)
            {
                m_connection.SetExecutionModeAtomic(1 == bits);
                modeChanged = true;
            }
        }
        else if ((SQL_ATTR_ASYNC_ENABLE == in_attribute) && (1 == bits) && Driver::IsAsyncExecutionDisabled())
        {
            CORVO_LOG_ERROR(m_connection.GetLog(), "Corvo::ODBC", "ConnectionAttributes", "SetAttribute", "%s",
                            "Cannot enable async execution as it has been disabled driver-wide via the "
                            "'DisableOdbcAsyncExecution' CorvoSettingReader setting.");
            CORVO_THROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "SetAsyncEnabNotSupported"));
        }
        // If storing throws, a mode switched above is set back from previousMode before the
        // exception continues.
        try
        {
            StoreValue(in_attribute, std::move(value));
        }
        catch (...)
        {
            if (modeChanged)
                m_connection.SetExecutionModeAtomic(1 == previousMode);
            CORVO_RETHROW();
        }
        NotifyListeners(in_attribute, in_value, in_length);
        // The statements take their asynchronous mode and the metadata-id rule too.
        return (SQL_ATTR_ASYNC_ENABLE == in_attribute) || (SQL_ATTR_METADATA_ID == in_attribute);
    }
    // Every other attribute, driver-defined ones included, goes to the engine; the statements
    // never take these, so the result is false.
    SetEngineAttribute(in_attribute, std::move(value));
    NotifyListeners(in_attribute, in_value, in_length);
    return false;
}

void ConnectionAttributes::SetEngineAttribute(SQLINTEGER in_attribute, std::unique_ptr<AttributeData> in_value)
{
    DSI::IConnection* engine = m_connection.GetDSIConnection();
    std::unique_ptr<AttributeData> value = std::move(in_value);
    int32_t key = 0;
    // An attribute with no engine property key is handed over as a custom property, and ownership
    // passes to the engine.
    if (!DSI::DSIConnProperties::LookupConnAttrKey(in_attribute, key))
    {
        engine->SetCustomProperty(in_attribute, value.release());
        return;
    }
    // An unsupported value is replaced by the engine's closest supported value, with a warning;
    // with no substitute the set fails and the engine keeps its old value.
    if (!engine->IsValueSupported(key, *value))
    {
        std::unique_ptr<AttributeData> substitute(engine->GetClosestSupportedValue(key, *value));
        if (!substitute)
            ThrowInvalidValue();
        value = std::move(substitute);
        m_connection.GetDiagManager().PostWarning(DIAG_OPTION_VALUE_CHANGED, ODBC_ERROR, "OptAttrValChangedWarn", -1,
                                                  -1);
    }
    // Ownership of the value passes to the engine.
    engine->SetProperty(key, value.release());
}

AttributeData* ConnectionAttributes::GetAttribute(SQLINTEGER in_attribute)
{
    // Without a copy, an engine property comes back as the engine's own object.
    return FindAttribute(in_attribute, nullptr);
}

AttributeData* ConnectionAttributes::FindAttribute(SQLINTEGER in_attribute,
                                                   std::unique_ptr<AttributeData>* out_engineCopy)
{
    // SQL_ATTR_RESET_CONNECTION can only be set: reading it fails with an error that names it,
    // before the lock is taken.
    if (SQL_ATTR_RESET_CONNECTION == in_attribute)
        ThrowInvalidIdentifier(corvo_wstring("SQL_ATTR_RESET_CONNECTION"));
    CriticalSectionLock lock(m_lock);
    // A statement attribute that is not also a connection attribute is answered from the stored
    // value when there is one. A statement attribute never set on the connection falls through to
    // the engine and custom-property lookup.
    if (StatementAttributeRules::IsStatementAttribute(in_attribute) &&
        !ConnectionAttributesInfo::HasAttribute(in_attribute))
    {
        if (AttributeData* stored = FindValue(in_attribute))
            return stored;
    }
    return GetAttributeData(in_attribute, out_engineCopy);
}

AttributeData* ConnectionAttributes::GetAttributeData(SQLINTEGER in_attribute,
                                                      std::unique_ptr<AttributeData>* out_engineCopy)
{
    // SQL_ATTR_ANSI_APP can be set, through the engine branch of StoreAttribute, but not read.
    if (SQL_ATTR_ANSI_APP == in_attribute)
        ThrowInvalidIdentifier(in_attribute);
    if ((SQL_ATTR_ENLIST_IN_DTC == in_attribute) || (SQL_ATTR_ENLIST_IN_XA == in_attribute))
    {
        CORVO_THROW(ErrorException(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "DTCNotSupported"));
    }
    // ODBC-layer values are read only from this object's store, never from the engine.
    if (ConnectionAttributesInfo::IsODBCLayerAttribute(in_attribute))
    {
        if (AttributeData* stored = FindValue(in_attribute))
            return stored;
        CORVO_THROW(NoDataException("AttrValNotFound"));
    }
    DSI::IConnection* engine = m_connection.GetDSIConnection();
    int32_t key = 0;
    if (DSI::DSIConnProperties::LookupConnAttrKey(in_attribute, key))
    {
        // Without out_engineCopy, the engine's own object is returned. With it, a copy owned by
        // the caller's unique_ptr is returned, and that pointer must outlive any use of the
        // result.
        if (nullptr == out_engineCopy)
            return engine->GetProperty(key);
        *out_engineCopy = engine->GetPropertyCopy(key);
        return out_engineCopy->get();
    }
    if (engine->IsCustomProperty(in_attribute))
        return engine->GetCustomProperty(in_attribute);
    ThrowInvalidIdentifier(in_attribute);
}

void ConnectionAttributes::GetAttributeValue(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                             SQLINTEGER* out_stringLength)
{
    // SQLGetConnectAttr takes no part of the connection's gate: the values of this object are
    // read under its lock, those of the data-engine connection (which its executions may change,
    // the catalog after a USE) as copies.
    CriticalSectionLock lock(m_lock);
    std::unique_ptr<AttributeData> engineCopy;
    // engineCopy lives until ExtractAttrData has written the value out, so the pointer
    // FindAttribute returns stays valid meanwhile; FindAttribute re-enters m_lock.
    ExtractAttrData(m_diagManager, FindAttribute(in_attribute, &engineCopy), in_bufferLength, out_value,
                    out_stringLength);
}

AttributeData* ConnectionAttributes::GetODBCAttribute(SQLINTEGER in_attribute)
{
    CriticalSectionLock lock(m_lock);
    // A statement attribute is offered only when carried. A standard connection attribute kept by
    // the engine gives null, and any other attribute, custom ones included, is an invalid
    // identifier.
    if (StatementAttributeRules::IsStatementAttribute(in_attribute) &&
        !ConnectionAttributesInfo::HasAttribute(in_attribute))
        return StatementAttributeRules::IsKeptByConnection(in_attribute) ? FindValue(in_attribute) : nullptr;
    if (ConnectionAttributesInfo::IsODBCLayerAttribute(in_attribute))
        return FindValue(in_attribute);
    if (ConnectionAttributesInfo::HasAttribute(in_attribute))
        return nullptr;
    ThrowInvalidIdentifier(in_attribute);
}

bool ConnectionAttributes::IsCustomAttribute(SQLINTEGER in_attribute)
{
    CriticalSectionLock lock(m_lock);
    // The question goes straight to the engine connection; this object keeps no list of custom
    // attributes.
    return m_connection.GetDSIConnection()->IsCustomProperty(in_attribute);
}

corvo_int32 ConnectionAttributes::GetCustomAttributeType(SQLINTEGER in_attribute)
{
    CriticalSectionLock lock(m_lock);
    DSI::IConnection* engine = m_connection.GetDSIConnection();
    if (!engine->IsCustomProperty(in_attribute))
        ThrowInvalidIdentifier(in_attribute);
    return engine->GetCustomPropertyType(in_attribute);
}

corvo_int32 ConnectionAttributes::GetValueKind(SQLINTEGER in_attribute)
{
    // The check order matters for attributes in both tables: their connection type wins. Anything
    // else is treated as custom, and GetCustomAttributeType refuses it when the engine does not
    // know it.
    if (ConnectionAttributesInfo::HasAttribute(in_attribute))
        return ConnectionAttributesInfo::GetAttributeType(in_attribute);
    // ODBC 2's SQLSetConnectOption sets statement options this way, through the narrow entry too.
    if (StatementAttributeRules::IsStatementAttribute(in_attribute))
        return StatementAttributeRules::GetAttributeType(in_attribute);
    return GetCustomAttributeType(in_attribute);
}

bool ConnectionAttributes::IsInheritableAttributeSet(SQLINTEGER in_attribute)
{
    CriticalSectionLock lock(m_lock);
    const bool known = ConnectionAttributesInfo::HasAttribute(in_attribute) ||
                       StatementAttributeRules::IsStatementAttribute(in_attribute);
    // An attribute neither table knows is never inheritable, even if the engine has it as a custom
    // property, because this check comes first.
    if (!known)
        return false;
    // A value stored for an ODBC-layer or carried attribute makes it inheritable. Otherwise only
    // the engine's custom-property answer counts, so a connection attribute kept by the engine
    // gives false unless the engine also lists it as custom.
    if ((ConnectionAttributesInfo::IsODBCLayerAttribute(in_attribute) ||
         StatementAttributeRules::IsKeptByConnection(in_attribute)) &&
        (nullptr != FindValue(in_attribute)))
        return true;
    return m_connection.GetDSIConnection()->IsCustomProperty(in_attribute);
}
} // namespace Corvo::ODBC
