/*
 * Carries out the ODBC connection functions for each connection state. Five state objects, one per
 * state from C2 to C6, are each built once and shared by every connection, so each call is handed
 * its connection as io_connection. ConnectionState gives the default behaviour. The groups for not
 * yet connected, connected or browsing without statements, and with statements (C5, C6) override
 * what their states refuse or do differently, usually through Refuse, which throws an
 * ErrorException with a diagnostic state and message key. In C5 and C6 an execution runs in this
 * order: first any pending end-of-transaction notice is given to the statements, then the implicit
 * begin of manual-commit mode, then the statement's own execution, and then a fresh notice if that
 * execution ended the transaction.
 */
#include "Connection/ConnectionState.h"

#include "Attributes/AttributeNumber.h"

#include <climits>

#include "Attributes/StringExtract.h"
#include "CInterface/CInterfaceUtilities.h"
#include "Connection/Connection.h"
#include "Connection/ConnectionAttributes.h"
#include "Connection/ExplicitAppDescriptor.h"
#include "Connection/HandleRegistration.h"
#include "Corvo.h"
#include "DSIDriverSingleton.h"
#include "Driver/Driver.h"
#include "Environment/Environment.h"
#include "Environment/EnvironmentAttributes.h"
#include "Environment/ODBCFunctionsHelper.h"
#include "ErrorException.h"
#include "ODBCDiagStates.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "DSIConnProperties.h"
#include "DSIDriverProperties.h"
#include "IConnection.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "ODBCSemantics.h"
#include "Statement/Statement.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
constexpr const char* NS = "Corvo::ODBC";
// Diagnostic states used only in this file; the trailing comment on each gives the SQLSTATE it
// stands for.
constexpr DiagState DIAG_CONNECTION_IN_USE = static_cast<DiagState>(22);           // 08002
constexpr DiagState DIAG_CONNECTION_NOT_OPEN = static_cast<DiagState>(23);         // 08003
constexpr DiagState DIAG_INVALID_TRANSACTION_STATE = static_cast<DiagState>(43);   // 25000
constexpr DiagState DIAG_ATTRIBUTE_CANNOT_BE_SET_NOW = static_cast<DiagState>(71); // HY011
constexpr DiagState DIAG_FREE_IMPLICIT_DESCRIPTOR = static_cast<DiagState>(77);    // HY017

// Always throws, so a state method whose whole body is a refusal compiles without a return
// statement.
[[noreturn]] void Refuse(DiagState in_state, const char* in_key)
{
    CORVO_THROW(ErrorException(in_state, ODBC_ERROR, corvo_wstring(in_key)));
}

// An absent attribute reads as 0. For example, a driver without
// DSI_DRIVER_NO_DELAYED_AUTOCOMMIT_OFF yields 0 in SQLSetConnectAttr, so a delayed auto-commit-off
// request is recorded.
std::uint64_t NumberOf(const AttributeData* in_value)
{
    return (nullptr == in_value) ? 0 : AttributeNumber(*in_value);
}

// Shared by the disconnects of C3, C4 and C5. The connection-string property is replaced only
// after Disconnect returns; if Disconnect throws, the property is left as it was.
void DisconnectEngine(Connection& io_connection)
{
    DSI::IConnection* engine = io_connection.GetDSIConnection();
    engine->Disconnect();
    engine->SetProperty(DSI::DSI_CONN_CONNECTION_STRING,
                        AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"")));
}
} // namespace

// A function-local static, so it is built on first use and its initialisation is thread-safe under
// C++11; the same object serves every connection.
ConnectionState2& GetConnectionState2()
{
    static ConnectionState2 state;
    return state;
}

ConnectionState3& GetConnectionState3()
{
    static ConnectionState3 state;
    return state;
}

ConnectionState4& GetConnectionState4()
{
    static ConnectionState4 state;
    return state;
}

ConnectionState5& GetConnectionState5()
{
    static ConnectionState5 state;
    return state;
}

ConnectionState6& GetConnectionState6()
{
    static ConnectionState6 state;
    return state;
}

// ---- The base behaviour ----------------------------------------------------------------------------

SQLRETURN ConnectionState::SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE,
                                          SQLHANDLE* out_outputHandle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState", "SQLAllocHandle");
    CORVO_ASSERT(out_outputHandle);
    if (SQL_HANDLE_STMT == in_handleType)
    {
        // The statement takes the connection's statement attributes before it joins the
        // connection, so it is never seen in the connection's list without them.
        auto statement = std::make_unique<Statement>(&io_connection);
        Statement* added = statement.get();
        io_connection.InheritStatementAttributes(*statement);
        io_connection.AddStatement(std::move(statement));
        // The statement is already in the connection when its handle is registered. If
        // registration throws, the statement is removed again, so no statement is left in the
        // connection without a handle.
        try
        {
            *out_outputHandle = RegisterStatementHandle(added);
        }
        catch (...)
        {
            io_connection.DeleteStatement(added);
            CORVO_RETHROW();
        }
        return SQL_SUCCESS;
    }
    if (SQL_HANDLE_DESC == in_handleType)
    {
        // The explicit descriptor uses the engine connection's message source and the connection's
        // log. Its diagnostics then take the connection's locale and ODBC version, so its messages
        // match the connection's.
        auto descriptor = std::make_unique<ExplicitAppDescriptor>(io_connection.GetDSIConnection()->GetMessageSource(),
                                                                  io_connection.GetLog(), &io_connection);
        ExplicitAppDescriptor* added = descriptor.get();
        descriptor->GetDiagManager().SetLocale(io_connection.GetDiagManager().GetLocale());
        descriptor->GetDiagManager().SetODBCVersion(io_connection.GetDiagManager().GetODBCVersion());
        io_connection.AddExplicitAppDescriptor(std::move(descriptor));
        // Same rollback as for statements: a descriptor whose handle cannot be registered is
        // deleted from the connection.
        try
        {
            *out_outputHandle = RegisterAppDescriptorHandle(added);
        }
        catch (...)
        {
            io_connection.DeleteExplicitAppDescriptor(added);
            CORVO_RETHROW();
        }
        return SQL_SUCCESS;
    }
    // Handle types other than statement and descriptor never reach a connection state, so they are
    // treated as an internal error, not as an application diagnostic.
    CORVO_THROW(ODBCInternalException("AllocNonStmtDescInConn"));
}

// The cancel is forwarded to the engine only while the connection runs a cancelable function;
// otherwise the call succeeds and does nothing.
SQLRETURN ConnectionState::SQLCancelHandle(Connection& io_connection)
{
    if (io_connection.IsExecutingCancelable())
        io_connection.GetDSIConnection()->Cancel();
    return SQL_SUCCESS;
}

// The default, with nothing to end, is used by states that do not override it. C5 and C6 override
// it to commit or roll back.
SQLRETURN ConnectionState::SQLEndTran(Connection&, SQLSMALLINT, SQLSMALLINT)
{
    return SQL_SUCCESS;
}

// Runs the statement with no transaction handling. C5 and C6 call this version by explicit
// qualification from ExecuteInTransaction, after the implicit begin.
SQLRETURN ConnectionState::SQLExecute(Connection&, Statement* in_statement)
{
    return in_statement->SQLExecute();
}

SQLRETURN ConnectionState::SQLExecDirectW(Connection&, Statement* in_statement, SQLWCHAR* in_text,
                                          SQLINTEGER in_textLength)
{
    return in_statement->SQLExecDirectW(in_text, in_textLength);
}

void ConnectionState::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState", "SQLFreeHandle");
    if (SQL_HANDLE_STMT == in_handleType)
    {
        // A handle that this connection does not own is an internal error, because the handle was
        // validated before this call.
        Statement* statement = io_connection.FindStatementByHandle(in_handle);
        if (nullptr == statement)
        {
            CORVO_THROW(ODBCInternalException("InvalidStmt"));
        }
        io_connection.DeleteStatement(statement);
        UnregisterStatementHandle(in_handle);
        return;
    }
    if (SQL_HANDLE_DESC == in_handleType)
    {
        ExplicitAppDescriptor* descriptor = io_connection.FindExplicitAppDescriptor(in_handle);
        if (nullptr == descriptor)
        {
            // Another application descriptor the Driver knows is a statement's implicit one.
            if (nullptr != FindAppDescriptor(in_handle))
                Refuse(DIAG_FREE_IMPLICIT_DESCRIPTOR, "FreeImplicitAppDesc");
            CORVO_THROW(ODBCInternalException("InvalidAppDesc"));
        }
        io_connection.DeleteExplicitAppDescriptor(descriptor);
        UnregisterAppDescriptorHandle(in_handle);
        return;
    }
    CORVO_THROW(ODBCInternalException("FreeNonStmtDescInConn"));
}

SQLRETURN ConnectionState::SQLGetFunctions(Connection& io_connection, SQLUSMALLINT in_functionId,
                                           SQLUSMALLINT* out_supported)
{
    // The null check comes first, so none of the helpers below ever writes through a null pointer.
    if (nullptr == out_supported)
        Refuse(static_cast<DiagState>(69), "InvalidNullPtr");
    // The two "all functions" ids fill the array forms that ODBC defines for them. Any other id
    // gets a single flag, judged against the environment's ODBC version.
    if (SQL_API_ODBC3_ALL_FUNCTIONS == in_functionId)
        ODBCFunctionsHelper::GetFunctionsODBC3(out_supported);
    else if (SQL_API_ALL_FUNCTIONS == in_functionId)
        ODBCFunctionsHelper::GetFunctionsODBC2(out_supported);
    else
        ODBCFunctionsHelper::GetFunction(in_functionId, out_supported, io_connection.GetEnvironmentODBCVersion());
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState::SQLGetInfoW(Connection& io_connection, SQLUSMALLINT in_infoType, SQLPOINTER out_value,
                                       SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState", "SQLGetInfoW");
    // These two info types are answered here as a 4-byte SQLUINTEGER 0 without asking the engine.
    // out_value and out_length are each optional.
    if ((SQL_DRIVER_AWARE_POOLING_SUPPORTED == in_infoType) || (10025 /* SQL_ASYNC_NOTIFICATION */ == in_infoType))
    {
        if (nullptr != out_value)
            *static_cast<SQLUINTEGER*>(out_value) = 0;
        if (nullptr != out_length)
            *out_length = 4;
        return SQL_SUCCESS;
    }
    DiagManager& diagnostics = io_connection.GetDiagManager();
    // Unlike most refusals in this file, this one posts its diagnostic and returns SQL_ERROR
    // instead of throwing.
    if (SQL_DTC_TRANSITION_COST == in_infoType)
    {
        CORVO_LOG_WARNING(io_connection.GetLog(), NS, "ConnectionState", "SQLGetInfoW",
                          "Optional field not supported: SQL_DTC_TRANSITION_COST (%hu)", in_infoType);
        diagnostics.PostError(DIAG_OPTL_FEAT_NOT_IMPLD, ODBC_ERROR, "DTCNotSupported", -1, -1);
        return SQL_ERROR;
    }
    // SQLGetInfo takes no part of the connection's gate: it reads a copy.
    const std::unique_ptr<AttributeData> copy = io_connection.CopyInfoProperty(in_infoType);
    const AttributeData* value = copy.get();
    // A null copy means the engine has no such property. The info type is posted back as text, so
    // the diagnostic names the id that was asked for.
    if (nullptr == value)
    {
        CORVO_LOG_WARNING(io_connection.GetLog(), NS, "ConnectionState", "SQLGetInfoW", "Unknown property %u",
                          static_cast<unsigned>(in_infoType));
        diagnostics.PostError(DIAG_INVALID_INFO_TYPE, ODBC_ERROR, "GetInfoPropNotFound",
                              std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_infoType)}, -1, -1);
        return SQL_ERROR;
    }
    // The value is extracted into a full SQLULEN and then narrowed. For example, a value of 2 held
    // in 8 bytes is written as the 4-byte 2. out_length is always 4, whatever in_bufferLength is.
    if (SQL_CURSOR_SENSITIVITY == in_infoType)
    {
        // Held as a native-width number, answered as the SQLUINTEGER that ODBC defines.
        SQLULEN number = 0;
        Attributes::ExtractAttrData(&diagnostics, value, sizeof(number), &number, nullptr);
        if (nullptr != out_value)
            *static_cast<SQLUINTEGER*>(out_value) = static_cast<SQLUINTEGER>(number);
        if (nullptr != out_length)
            *out_length = 4;
        return SQL_SUCCESS;
    }
    CInterfaceUtilities::GetInfoSqlType(in_infoType);
    SQLINTEGER length = 0;
    // ExtractAttrData reports the full length as a SQLINTEGER, but out_length is a SQLSMALLINT.
    // The length is therefore capped: 40000 is reported as 32767.
    Attributes::ExtractAttrData(&diagnostics, value, in_bufferLength, out_value, &length);
    if (nullptr != out_length)
        *out_length = static_cast<SQLSMALLINT>(std::min<SQLINTEGER>(length, SHRT_MAX));
    return SQL_SUCCESS;
}

void ConnectionState::SQLNativeSqlW(Connection& io_connection, SQLWCHAR* in_text, SQLINTEGER in_textLength,
                                    SQLWCHAR* out_text, SQLINTEGER in_bufferLength, SQLINTEGER* out_textLength)
{
    // The text is logged before and after the engine rewrites it, at debug level. A null string is
    // logged as empty.
    const corvo_wstring text = ReadWString(in_text, in_textLength, false);
    CORVO_LOG_DEBUG(io_connection.GetLog(), NS, "ConnectionState", "SQLNativeSqlW", "Query Before: %s",
                    text.IsNull() ? "" : text.GetAsUTF8().c_str());
    corvo_wstring result;
    io_connection.GetDSIConnection()->ToNativeSql(text, result);
    CORVO_LOG_DEBUG(io_connection.GetLog(), NS, "ConnectionState", "SQLNativeSqlW", "Query After: %s",
                    result.IsNull() ? "" : result.GetAsUTF8().c_str());
    corvo_int64 length = 0;
    // A true result means the output did not fit in in_bufferLength. A warning is posted, and the
    // call still ends normally with the full length reported below.
    if (ExtractWString(result, out_text, in_bufferLength, false, length))
        io_connection.GetDiagManager().PostWarning(static_cast<DiagState>(4), ODBC_ERROR, "StrRightTruncWarn", -1, -1);
    if (nullptr != out_textLength)
        *out_textLength = static_cast<SQLINTEGER>(std::min<corvo_int64>(length, INT32_MAX));
}

void ConnectionState::SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                                        SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    // Any exception from the attribute store passes to the caller; C2 catches its NoDataException
    // to choose between "no data" and "not connected".
    io_connection.GetAttributes()->GetAttributeValue(in_attribute, out_value, in_bufferLength, out_length);
}

void ConnectionState::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                        SQLINTEGER in_length)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState", "SQLSetConnectAttr");
    // For integer attributes the value travels in the pointer itself; the bits are kept so the
    // auto-commit value can be compared as an integer.
    const std::uint64_t bits = reinterpret_cast<std::uintptr_t>(in_value);
    // Changing the catalog is refused while any statement on the connection has a cursor open.
    // This is checked before the attribute store is touched.
    if ((SQL_ATTR_CURRENT_CATALOG == in_attribute) && io_connection.GetStateManager().HasOpenCursors())
        Refuse(DIAG_INVALID_CURSOR_STATE, "InvalidCursorStateSetCatalog");
    // The asynchronous-connection attribute exists only from ODBC 3.80. An application declaring
    // an older version gets an invalid-identifier error that names the attribute.
    if ((SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE == in_attribute) &&
        !io_connection.GetDiagManager().IsODBCVersionAtLeast(SQL_OV_ODBC3_80))
    {
        CORVO_THROW(ErrorException(DIAG_INVALID_ATTR_OPT_IDENT, ODBC_ERROR, "InvalidAttrIdent",
                                   std::vector<corvo_wstring>{corvo_wstring("SQL_ATTR_ASYNC_DBC_FUNCTIONS_ENABLE")}));
    }
    if ((SQL_ATTR_AUTOCOMMIT == in_attribute) && (SQL_AUTOCOMMIT_OFF == static_cast<uint32_t>(bits)) &&
        !io_connection.IsTransactionSupported())
    {
        // When connected, a read-only data source ("Y") or engine semantics that allow it make the
        // call return before the attribute is stored, so the call succeeds while the stored
        // auto-commit value stays as it was.
        if (io_connection.GetStateManager().IsConnected())
        {
            const AttributeData* readOnly = io_connection.GetInfoProperty(SQL_DATA_SOURCE_READ_ONLY);
            CORVO_ASSERT(readOnly);
            if ((ATTR_WSTRING == readOnly->GetAttributeType()) && (readOnly->GetWStringValue() == corvo_wstring(u"Y")))
                return;
            DSI::ODBCSemantics* semantics = io_connection.GetSemantics();
            if ((nullptr != semantics) &&
                semantics->AllowAutocommitOffWithoutTransactions(io_connection.GetDSIConnection()))
                return;
        }
        else
        {
            // Before connecting, a driver property equal to exactly 1 suppresses the delayed
            // request. A missing property, or one whose read throws an ErrorException, counts as
            // 0, so the request is recorded. Either way the call is refused below.
            DSI::IDriver* driver = io_connection.GetParentEnvironment().GetDSIEnvironment()->GetParentDriver();
            std::uint64_t noDelay = 0;
            try
            {
                noDelay = driver ? NumberOf(driver->GetProperty(DSI::DSI_DRIVER_NO_DELAYED_AUTOCOMMIT_OFF)) : 0;
            }
            catch (const ErrorException&)
            {}
            if (1 != noDelay)
                io_connection.SetDelayedAutocommitOff(true);
        }
        // Every path through the unsupported-transaction branch that did not return ends here.
        Refuse(DIAG_OPTL_FEAT_NOT_IMPLD, "TransNotSupported");
    }
    ConnectionAttributes* attributes = io_connection.GetAttributes();
    CORVO_ASSERT(attributes);
    // The attribute is stored first and then read back from the store, so the connection's
    // auto-commit follows the stored value rather than the raw in_value.
    attributes->SetAttribute(in_attribute, in_value, in_length);
    if (SQL_ATTR_AUTOCOMMIT == in_attribute)
    {
        const AttributeData* value = attributes->GetAttribute(SQL_ATTR_AUTOCOMMIT);
        CORVO_ASSERT(value);
        // Only SQL_AUTOCOMMIT_ON counts as on. For example, SQL_AUTOCOMMIT_OFF, or any other
        // number, gives false, and the delayed request is left as it is.
        const bool autoCommit = (SQL_AUTOCOMMIT_ON == NumberOf(value));
        io_connection.SetAutoCommit(autoCommit);
        // The application's later choice of auto-commit replaces an earlier delayed request.
        if (autoCommit)
            io_connection.SetDelayedAutocommitOff(false);
    }
}

// ---- Before connecting (C2, C3) ---------------------------------------------------------------------

SQLRETURN ConnectionStateAllocated::SQLAllocHandle(Connection&, SQLSMALLINT in_handleType, SQLHANDLE, SQLHANDLE*)
{
    // Before a connection exists, statements and descriptors cannot be allocated (08003). Any
    // other handle type is an internal error, as in the base.
    if ((SQL_HANDLE_STMT == in_handleType) || (SQL_HANDLE_DESC == in_handleType))
        Refuse(DIAG_CONNECTION_NOT_OPEN, "NoEstConn");
    CORVO_THROW(ODBCInternalException("AllocNonStmtDescInConn"));
}

SQLRETURN ConnectionStateAllocated::SQLDisconnect(Connection&)
{
    Refuse(DIAG_CONNECTION_NOT_OPEN, "NoEstConn");
}

// Catalog functions need a statement, which a connection without statements cannot have, so the
// call is a sequence error.
SQLRETURN ConnectionStateAllocated::ExecuteCatalogFunction(Connection&, Statement*, corvo_int32,
                                                           const std::vector<Variant>&)
{
    Refuse(DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
}

// No diagnostic is posted; the call only reports an invalid handle, because C2 has no statement to
// run.
SQLRETURN ConnectionState2::SQLExecute(Connection&, Statement*)
{
    return SQL_INVALID_HANDLE;
}

SQLRETURN ConnectionState2::SQLExecDirectW(Connection&, Statement*, SQLWCHAR*, SQLINTEGER)
{
    return SQL_INVALID_HANDLE;
}

namespace {
// C2 to C4 have no statement: a statement handle cannot be theirs.
void FreeWithoutStatements(ConnectionState& io_state, Connection& io_connection, SQLSMALLINT in_handleType,
                           SQLHANDLE in_handle)
{
    // Statement handles are an internal error here, since states C2 to C4 hold no statements.
    if (SQL_HANDLE_STMT == in_handleType)
    {
        CORVO_THROW(ODBCInternalException("FreeStmtWithoutAllocStmt"));
    }
    if (SQL_HANDLE_DESC != in_handleType)
    {
        CORVO_THROW(ODBCInternalException("FreeNonStmtDescInConn"));
    }
    // The explicit qualification skips virtual dispatch. Calling io_state.SQLFreeHandle would
    // reach the state's own override, which calls this helper again without end.
    io_state.ConnectionState::SQLFreeHandle(io_connection, in_handleType, in_handle);
}
} // namespace

void ConnectionState2::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    FreeWithoutStatements(*this, io_connection, in_handleType, in_handle);
}

// Function support is only reported once a connection exists.
SQLRETURN ConnectionState2::SQLGetFunctions(Connection&, SQLUSMALLINT, SQLUSMALLINT*)
{
    Refuse(DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
}

void ConnectionState2::SQLNativeSqlW(Connection&, SQLWCHAR*, SQLINTEGER, SQLWCHAR*, SQLINTEGER, SQLINTEGER*)
{
    Refuse(DIAG_CONNECTION_NOT_OPEN, "NoEstConn");
}

// Attributes that were never set raise NoDataException. For the six attributes listed below, that
// exception passes to the caller unchanged; for any other attribute the caller gets 08003.
void ConnectionState2::SQLGetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER out_value,
                                         SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    try
    {
        ConnectionState::SQLGetConnectAttr(io_connection, in_attribute, out_value, in_bufferLength, out_length);
    }
    catch (const NoDataException&)
    {
        switch (in_attribute)
        {
            case SQL_ATTR_ACCESS_MODE:
            case SQL_ATTR_AUTOCOMMIT:
            case SQL_ATTR_LOGIN_TIMEOUT:
            case SQL_ATTR_TRACE:
            case SQL_ATTR_TRACEFILE:
            case SQL_ATTR_ODBC_CURSORS:
                throw;
            default:
                Refuse(DIAG_CONNECTION_NOT_OPEN, "NoEstConn");
        }
    }
}

void ConnectionState2::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                         SQLINTEGER in_length)
{
    // The translation attributes need an established connection. Every other attribute follows the
    // base rules.
    if ((SQL_ATTR_TRANSLATE_LIB == in_attribute) || (SQL_ATTR_TRANSLATE_OPTION == in_attribute))
        Refuse(DIAG_CONNECTION_NOT_OPEN, "NoEstConn");
    ConnectionState::SQLSetConnectAttr(io_connection, in_attribute, in_value, in_length);
}

// ---- Connected or browsing without statements (C3, C4) -------------------------------------------------

SQLRETURN ConnectionStateConnected::SQLConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                SQLSMALLINT)
{
    // A connected or browsing connection refuses a second connect (08002).
    Refuse(DIAG_CONNECTION_IN_USE, "ConnAlreadyEst");
}

SQLRETURN ConnectionStateConnected::SQLDriverConnectW(Connection&, SQLHWND, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                      SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
{
    Refuse(DIAG_CONNECTION_IN_USE, "ConnAlreadyEst");
}

SQLRETURN ConnectionStateConnected::ExecuteCatalogFunction(Connection&, Statement*, corvo_int32,
                                                           const std::vector<Variant>&)
{
    Refuse(DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
}

SQLRETURN ConnectionState3::SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                           SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
{
    // During a browse connect, allocation follows the unconnected rule through C2's
    // ConnectionStateAllocated version, so statements and descriptors are refused with 08003.
    return GetConnectionState2().ConnectionStateAllocated::SQLAllocHandle(io_connection, in_handleType, in_inputHandle,
                                                                          out_outputHandle);
}

// Ends the browse: the same engine disconnect as C4, with no statements to delete.
SQLRETURN ConnectionState3::SQLDisconnect(Connection& io_connection)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState3", "SQLDisconnect");
    DisconnectEngine(io_connection);
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState3::SQLExecute(Connection&, Statement*)
{
    return SQL_INVALID_HANDLE;
}

SQLRETURN ConnectionState3::SQLExecDirectW(Connection&, Statement*, SQLWCHAR*, SQLINTEGER)
{
    return SQL_INVALID_HANDLE;
}

void ConnectionState3::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    FreeWithoutStatements(*this, io_connection, in_handleType, in_handle);
}

SQLRETURN ConnectionState3::SQLGetFunctions(Connection&, SQLUSMALLINT, SQLUSMALLINT*)
{
    Refuse(DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
}

void ConnectionState3::SQLNativeSqlW(Connection&, SQLWCHAR*, SQLINTEGER, SQLWCHAR*, SQLINTEGER, SQLINTEGER*)
{
    Refuse(DIAG_CONNECTION_NOT_OPEN, "NoEstConn");
}

// During a browse connect, reading connection attributes is a sequence error. Setting them, below,
// is refused the same way.
void ConnectionState3::SQLGetConnectAttr(Connection&, SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*)
{
    Refuse(DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
}

void ConnectionState3::SQLSetConnectAttr(Connection&, SQLINTEGER, SQLPOINTER, SQLINTEGER)
{
    Refuse(DIAG_FUNC_SQNCE_ERR, "FuncSeqErr");
}

SQLRETURN ConnectionState4::SQLAllocHandle(Connection& io_connection, SQLSMALLINT in_handleType,
                                           SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
{
    // The base either returns SQL_SUCCESS or throws, so the assertion states that a statement
    // allocation never returns any other code.
    const SQLRETURN result =
        ConnectionState::SQLAllocHandle(io_connection, in_handleType, in_inputHandle, out_outputHandle);
    CORVO_ASSERT((SQL_SUCCESS == result) || !(SQL_HANDLE_STMT == in_handleType));
    return result;
}

// A connected connection refuses a browse connect (08002); C5 and C6 do the same.
SQLRETURN ConnectionState4::SQLBrowseConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLSMALLINT*)
{
    Refuse(DIAG_CONNECTION_IN_USE, "ConnAlreadyEst");
}

SQLRETURN ConnectionState4::SQLDisconnect(Connection& io_connection)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState4", "SQLDisconnect");
    DisconnectEngine(io_connection);
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState4::SQLExecute(Connection&, Statement*)
{
    return SQL_INVALID_HANDLE;
}

SQLRETURN ConnectionState4::SQLExecDirectW(Connection&, Statement*, SQLWCHAR*, SQLINTEGER)
{
    return SQL_INVALID_HANDLE;
}

void ConnectionState4::SQLFreeHandle(Connection& io_connection, SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    FreeWithoutStatements(*this, io_connection, in_handleType, in_handle);
}

void ConnectionState4::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                         SQLINTEGER in_length)
{
    // The packet size cannot change once connected (HY011). C5 forwards to this method, so the
    // rule holds there too; C6 adds the isolation level.
    if (SQL_ATTR_PACKET_SIZE == in_attribute)
        Refuse(DIAG_ATTRIBUTE_CANNOT_BE_SET_NOW, "AttrCantBeSetNow");
    ConnectionState::SQLSetConnectAttr(io_connection, in_attribute, in_value, in_length);
}

// ---- With statements (C5, C6) ------------------------------------------------------------------------

SQLRETURN ConnectionStateStatement::SQLBrowseConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT,
                                                      SQLSMALLINT*)
{
    Refuse(DIAG_CONNECTION_IN_USE, "ConnAlreadyEst");
}

SQLRETURN ConnectionStateStatement::SQLConnectW(Connection&, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                SQLSMALLINT)
{
    Refuse(DIAG_CONNECTION_IN_USE, "ConnAlreadyEst");
}

SQLRETURN ConnectionStateStatement::SQLDriverConnectW(Connection&, SQLHWND, SQLWCHAR*, SQLSMALLINT, SQLWCHAR*,
                                                      SQLSMALLINT, SQLSMALLINT*, SQLUSMALLINT)
{
    Refuse(DIAG_CONNECTION_IN_USE, "ConnAlreadyEst");
}

// The catalog function runs in this order: pending notices first, then the implicit begin, then
// the function. The begin does nothing in auto-commit mode or when a transaction is already open.
// If it fails, the statement already holds the diagnostic and SQL_ERROR is returned.
SQLRETURN ConnectionStateStatement::ExecuteCatalogFunction(Connection& io_connection, Statement* in_statement,
                                                           corvo_int32 in_functionId,
                                                           const std::vector<Variant>& in_arguments)
{
    // An end the statements have not heard of yet (the statement that ended it failed) is told
    // before a new transaction begins.
    io_connection.NotifyStatementsOfTransactionEnd();
    if (!io_connection.BeginTransaction(in_statement))
        return SQL_ERROR;
    return in_statement->ExecuteCatalogFunction(in_functionId, in_arguments);
}

SQLRETURN ConnectionStateStatement::ExecuteInTransaction(Connection& io_connection, Statement* in_statement,
                                                         SQLWCHAR* in_text, SQLINTEGER in_textLength, bool in_isDirect)
{
    // An end the statements have not heard of yet (the statement that ended it failed) is told
    // before a new transaction begins.
    io_connection.NotifyStatementsOfTransactionEnd();
    if (!io_connection.BeginTransaction(in_statement))
        return SQL_ERROR;
    // The base versions are called by explicit qualification, so the execution does not re-enter
    // the C5 or C6 override.
    const SQLRETURN result = in_isDirect
                                 ? ConnectionState::SQLExecDirectW(io_connection, in_statement, in_text, in_textLength)
                                 : ConnectionState::SQLExecute(io_connection, in_statement);
    // An execution may end the transaction through the engine's listener, which leaves a notice
    // pending. In that case the statements are told at once. After SQL_ERROR the notice stays
    // pending until the next execution's first step delivers it.
    if ((SQL_ERROR != result) && !io_connection.IsInTransaction())
        io_connection.NotifyStatementsOfTransactionEnd();
    return result;
}

// The manager returns at once when no transaction is open, so a commit with nothing open still
// succeeds. A completion type other than commit or rollback is refused with an invalid transaction
// operation code.
void ConnectionStateStatement::EndTransaction(Connection& io_connection, SQLSMALLINT in_completionType)
{
    if (SQL_COMMIT == in_completionType)
        io_connection.CommitAllTransactions(false);
    else if (SQL_ROLLBACK == in_completionType)
        io_connection.RollbackAllTransactions(false);
    else
        Refuse(DIAG_INVALID_TRANSACTION_OPCODE, "InvalidTransType");
}

SQLRETURN ConnectionState5::SQLDisconnect(Connection& io_connection)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState5", "SQLDisconnect");
    // The statements are deleted before the engine disconnects, so they are already gone even if
    // Disconnect then throws.
    io_connection.DeleteAllStatements();
    DisconnectEngine(io_connection);
    return SQL_SUCCESS;
}

// The handle type plays no part here. Unlike C6, C5 never begins a new transaction after the end.
SQLRETURN ConnectionState5::SQLEndTran(Connection& io_connection, SQLSMALLINT, SQLSMALLINT in_completionType)
{
    EndTransaction(io_connection, in_completionType);
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState5::SQLExecute(Connection& io_connection, Statement* in_statement)
{
    return ExecuteInTransaction(io_connection, in_statement, nullptr, 0, false);
}

SQLRETURN ConnectionState5::SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                                           SQLINTEGER in_textLength)
{
    return ExecuteInTransaction(io_connection, in_statement, in_text, in_textLength, true);
}

void ConnectionState5::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                         SQLINTEGER in_length)
{
    // C5 follows C4's attribute rules, so the packet-size refusal holds here as well.
    GetConnectionState4().SQLSetConnectAttr(io_connection, in_attribute, in_value, in_length);
}

SQLRETURN ConnectionState5::ExecuteCatalogFunction(Connection& io_connection, Statement* in_statement,
                                                   corvo_int32 in_functionId, const std::vector<Variant>& in_arguments)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), NS, "ConnectionState5", "ExecuteCatalogFunction");
    return ConnectionStateStatement::ExecuteCatalogFunction(io_connection, in_statement, in_functionId, in_arguments);
}

SQLRETURN ConnectionState6::SQLDisconnect(Connection&)
{
    // C6 covers an open transaction, and also an open cursor in auto-commit mode, so a disconnect
    // in either case is refused (25000).
    Refuse(DIAG_INVALID_TRANSACTION_STATE, "InvalidTransState");
}

SQLRETURN ConnectionState6::SQLEndTran(Connection& io_connection, SQLSMALLINT in_handleType,
                                       SQLSMALLINT in_completionType)
{
    CORVO_ASSERT((SQL_HANDLE_ENV == in_handleType) || (SQL_HANDLE_DBC == in_handleType));
    EndTransaction(io_connection, in_completionType);
    if (SQL_HANDLE_ENV == in_handleType)
    {
        // After an environment-level end, the connection's cursor behaviour for that completion
        // type is read, keeping its low 16 bits. With SQL_CB_PRESERVE and at least one statement,
        // a new transaction is begun at once, with its diagnostic posted on the connection because
        // no statement is given.
        const SQLUSMALLINT behaviourType =
            (SQL_COMMIT == in_completionType) ? SQL_CURSOR_COMMIT_BEHAVIOR : SQL_CURSOR_ROLLBACK_BEHAVIOR;
        const std::uint64_t behaviour = NumberOf(io_connection.GetInfoProperty(behaviourType)) & 0xFFFF;
        if ((SQL_CB_PRESERVE == behaviour) && io_connection.HasStatements() && !io_connection.BeginTransaction(nullptr))
            return SQL_ERROR;
    }
    return SQL_SUCCESS;
}

SQLRETURN ConnectionState6::SQLExecute(Connection& io_connection, Statement* in_statement)
{
    return ExecuteInTransaction(io_connection, in_statement, nullptr, 0, false);
}

SQLRETURN ConnectionState6::SQLExecDirectW(Connection& io_connection, Statement* in_statement, SQLWCHAR* in_text,
                                           SQLINTEGER in_textLength)
{
    return ExecuteInTransaction(io_connection, in_statement, in_text, in_textLength, true);
}

void ConnectionState6::SQLSetConnectAttr(Connection& io_connection, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                         SQLINTEGER in_length)
{
    // Packet size and isolation level cannot change while C6 holds a transaction or cursor
    // (HY011).
    if ((SQL_ATTR_PACKET_SIZE == in_attribute) || (SQL_ATTR_TXN_ISOLATION == in_attribute))
        Refuse(DIAG_ATTRIBUTE_CANNOT_BE_SET_NOW, "AttrCantBeSetNow");
    // Turning auto-commit on first commits the open transaction. If that commit throws, the
    // attribute is not stored and auto-commit keeps its old value.
    if ((SQL_ATTR_AUTOCOMMIT == in_attribute) &&
        (SQL_AUTOCOMMIT_ON == static_cast<uint32_t>(reinterpret_cast<std::uintptr_t>(in_value))))
        io_connection.CommitAllTransactions(false);
    ConnectionState::SQLSetConnectAttr(io_connection, in_attribute, in_value, in_length);
}
} // namespace Corvo::ODBC
