// The connect functions of the connection states: SQLConnect, SQLDriverConnect and the first
// SQLBrowseConnect call in C2, and every further SQLBrowseConnect call in C3.
#include "Attributes/StringExtract.h"
#include "Connection/Connection.h"
#include "Connection/ConnectionState.h"
#include "ConnectionSettings/ConnectionSettings.h"
#include "Corvo.h"
#include "DSIDriverSingleton.h"
#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"
#include "DSIDriverProperties.h"
#include "IConnection.h"
#include "IDriver.h"
#include "LocalizableDiagnostic.h"
#include "LogAndTrace.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "ODBCSemantics.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
constexpr DiagState DIAG_STRING_TRUNCATED = static_cast<DiagState>(4);       // 01004
constexpr DiagState DIAG_UNABLE_TO_CONNECT = static_cast<DiagState>(21);     // 08001
constexpr DiagState DIAG_INVALID_AUTHORIZATION = static_cast<DiagState>(47); // 28000
constexpr DiagState DIAG_DIALOG_FAILED = static_cast<DiagState>(105);        // IM008

// Posts the 01004 warning on the connection. Each caller then returns SQL_SUCCESS_WITH_INFO or
// SQL_NEED_DATA; the connection's FormResult also turns a plain success into SQL_SUCCESS_WITH_INFO
// once a warning is present.
void PostTruncation(Connection& io_connection)
{
    io_connection.GetDiagManager().PostWarning(DIAG_STRING_TRUNCATED, ODBC_ERROR, "StrRightTruncWarn", -1, -1);
}

// Lets the driver's semantics hook see which connect function is starting; with no semantics
// object nothing happens.
void BeforeConnect(Connection& io_connection, int32_t in_function)
{
    if (DSI::ODBCSemantics* semantics = io_connection.GetSemantics())
        semantics->BeforeConnect(io_connection.GetDSIConnection(), in_function);
}

// The exception of a connect that lacks required settings; the missing credentials are posted
// first (28000) when there are any.
ErrorException MakeUnableToEstConnException(ConnectionSettings& in_settings, Connection& io_connection)
{
    // 28000 is posted only for a non-empty list of missing credentials. The 08001 exception is
    // returned, not thrown, so the caller either throws it or posts it as a second record.
    const corvo_wstring credentials = in_settings.GetMissingRequiredCredentialsAsString();
    if (!credentials.IsNull() && (0 != credentials.GetLength()))
    {
        io_connection.GetDiagManager().PostError(DIAG_INVALID_AUTHORIZATION, ODBC_ERROR, "CredentialMissing",
                                                 std::vector<corvo_wstring>{credentials}, -1, -1);
    }
    return ErrorException(DIAG_UNABLE_TO_CONNECT, ODBC_ERROR, "UnableToEstConn",
                          std::vector<corvo_wstring>{in_settings.GetMissingRequiredSettingsAsString()});
}

// An error that the data engine posted without throwing (its warning listener is the connection's
// diagnostics) fails the connect: an error of this call, which the entry collects apart from what
// other threads' calls on the handle post meanwhile.
SQLRETURN ResultOf(Connection& io_connection, SQLRETURN in_result)
{
    return io_connection.GetDiagManager().HasError() ? SQL_ERROR : in_result;
}

bool IsAuthorizationFailure(const ErrorException& in_error)
{
    return DIAG_INVALID_AUTHORIZATION == in_error.GetDiagState();
}
} // namespace

// With no driver the settings are always updated. Otherwise the driver's minimum-update-calls
// property decides, read as unsigned or signed according to its type: 0 gives false and any other
// value gives true.
bool ConnectionState2::CallUpdateConnectionSettings()
{
    DSI::IDriver* driver = DSI::DSIDriverSingleton::GetDSIDriver();
    if (nullptr == driver)
        return true;
    const AttributeData* minimumCalls = driver->GetProperty(DSI::DSI_DRIVER_MIN_UPDATE_SETTINGS_CALLS);
    CORVO_ASSERT(NULL != minimumCalls);
    return (ATTR_UINT32 == minimumCalls->GetAttributeType()) ? (0 != minimumCalls->GetUInt32Value())
                                                             : (0 != minimumCalls->GetInt32Value());
}

SQLRETURN ConnectionState2::SQLConnectW(Connection& io_connection, SQLWCHAR* in_serverName, SQLSMALLINT in_nameLength1,
                                        SQLWCHAR* in_userName, SQLSMALLINT in_nameLength2, SQLWCHAR* in_authentication,
                                        SQLSMALLINT in_nameLength3)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), "Corvo::ODBC", "ConnectionState2", "SQLConnectW");
    BeforeConnect(io_connection, DSI::CONNECT_SQLCONNECT);
    // A null or empty data source name fails with IM002 before the user or password is read.
    const corvo_wstring dataSource = ReadWString(in_serverName, in_nameLength1, false);
    if (dataSource.IsNull() || (0 == dataSource.GetLength()))
    {
        const SQLState dataSourceNotFound(std::string("IM002"));
        CORVO_THROW(ErrorException(dataSourceNotFound, ODBC_ERROR, "InvalidDSN"));
    }
    const corvo_wstring user = ReadWString(in_userName, in_nameLength2, false);
    const corvo_wstring password = ReadWString(in_authentication, in_nameLength3, false);
    // SQLConnect never prompts: the engine gets no prompt context and no window.
    io_connection.GetDSIConnection()->SetPromptContext(false, nullptr);
    ConnectionSettings settings(io_connection.GetSettingsContext(), dataSource, user, password);
    // When this returns false, SQLConnect connects without resolving the settings or checking that
    // the required ones are present.
    if (CallUpdateConnectionSettings())
    {
        settings.UpdateSettings();
        if (!settings.IsRequiredUnknownSettingsEmpty())
        {
            CORVO_THROW(ErrorException(DIAG_UNABLE_TO_CONNECT, ODBC_ERROR, "UnableToEstConn",
                                       std::vector<corvo_wstring>{settings.GetMissingRequiredSettingsAsString()}));
        }
    }
    // An error the engine posted without throwing turns the success into SQL_ERROR through
    // ResultOf.
    io_connection.CompleteConnection(settings);
    return ResultOf(io_connection, SQL_SUCCESS);
}

SQLRETURN ConnectionState2::SQLDriverConnectW(Connection& io_connection, SQLHWND in_windowHandle,
                                              SQLWCHAR* in_connectionString, SQLSMALLINT in_length,
                                              SQLWCHAR* out_connectionString, SQLSMALLINT in_bufferLength,
                                              SQLSMALLINT* out_length, SQLUSMALLINT in_driverCompletion)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), "Corvo::ODBC", "ConnectionState2", "SQLDriverConnectW");
    // A null connection string is refused before the semantics hook hears of the connect.
    if (nullptr == in_connectionString)
    {
        CORVO_THROW(ODBCInternalException("InvalidConnStr"));
    }
    BeforeConnect(io_connection, DSI::CONNECT_SQLDRIVERCONNECT);
    DSI::IConnection* engine = io_connection.GetDSIConnection();
    // Prompting is allowed for every completion mode except SQL_DRIVER_NOPROMPT, with the caller's
    // window as parent.
    engine->SetPromptContext(SQL_DRIVER_NOPROMPT != in_driverCompletion, in_windowHandle);
    ConnectionSettings settings(io_connection.GetSettingsContext(), ReadWString(in_connectionString, in_length, false));

    // A dialog needs a parent window: without one the driver acts as a driver that cannot prompt.
    auto canShowDialog = [&] {
        ODBCConnectionSettingsRequest request = settings.MakeSettingsRequest();
        return (nullptr != in_windowHandle) && engine->ShouldPromptDialog(request);
    };
    SQLRETURN result = SQL_SUCCESS;
    bool prompt = false;
    bool canPrompt = false;
    // Only SQL_DRIVER_PROMPT may open the dialog before the settings are resolved. If no dialog
    // can be shown, it continues as the other modes do.
    if (SQL_DRIVER_PROMPT == in_driverCompletion)
    {
        canPrompt = canShowDialog();
        prompt = canPrompt;
    }
    // Resolves the settings unless a dialog is already chosen. SQL_DRIVER_NOPROMPT resolves them
    // only when CallUpdateConnectionSettings says so; the complete modes always do. Missing
    // required settings fail at once under NOPROMPT and lead to the dialog otherwise.
    if (!prompt && (CallUpdateConnectionSettings() || (SQL_DRIVER_NOPROMPT != in_driverCompletion)))
    {
        settings.UpdateSettings();
        if (!settings.IsRequiredUnknownSettingsEmpty())
        {
            if (SQL_DRIVER_NOPROMPT == in_driverCompletion)
                throw MakeUnableToEstConnException(settings, io_connection);
            prompt = true;
        }
    }
    if (prompt)
    {
        // For the complete modes the dialog check is made here; for SQL_DRIVER_PROMPT it was made
        // above. For example, SQL_DRIVER_COMPLETE with a null window and a missing password cannot
        // prompt: 28000 and 08001 are posted, then IM008 is thrown.
        if (SQL_DRIVER_PROMPT != in_driverCompletion)
            canPrompt = canShowDialog();
        if (!canPrompt)
        {
            if (!settings.IsRequiredUnknownSettingsEmpty())
                io_connection.GetDiagManager().PostError(MakeUnableToEstConnException(settings, io_connection));
            CORVO_THROW(ErrorException(DIAG_DIALOG_FAILED, ODBC_ERROR, "UnableToOpenPromptDialog"));
        }
        // SQL_NO_DATA from the dialog ends the call without connecting and without writing the out
        // string.
        if (SQL_NO_DATA == settings.UpdateSettingsWithDialog(in_windowHandle, in_driverCompletion))
            return SQL_NO_DATA;
    }
    bool truncated = false;
    // The completed string is written out before the connect, so it is filled even when the
    // connect then fails.
    settings.GetOutConnectionString(out_connectionString, in_bufferLength, out_length, truncated);
    io_connection.CompleteConnection(settings);
    if (truncated)
    {
        PostTruncation(io_connection);
        result = SQL_SUCCESS_WITH_INFO;
    }
    return ResultOf(io_connection, result);
}

SQLRETURN ConnectionState2::SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connectionString,
                                              SQLSMALLINT in_length, SQLWCHAR* out_connectionString,
                                              SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), "Corvo::ODBC", "ConnectionState2", "SQLBrowseConnectW");
    if (nullptr == in_connectionString)
    {
        CORVO_THROW(ODBCInternalException("InvalidConnStr"));
    }
    BeforeConnect(io_connection, DSI::CONNECT_SQLBROWSECONNECT);
    const corvo_wstring text = ReadWString(in_connectionString, in_length, false);
    io_connection.GetDSIConnection()->SetPromptContext(false, nullptr);
    // Kept on the heap so that an incomplete request can be handed to the connection and kept
    // between SQLBrowseConnect calls.
    auto settings = std::make_unique<ConnectionSettings>(io_connection.GetSettingsContext(), text);
    settings->UpdateSettings();

    bool truncated = false;
    if (io_connection.GetDiagManager().HasSQLState(SQLState(std::string("01S00"))))
    {
        // The string carried an attribute the driver does not know: start again from the data
        // source alone and ask for what it needs.
        settings->RemoveExceptDSNOrDriver();
        settings->UpdateSettings();
        settings->GetOutConnectionString(out_connectionString, in_bufferLength, out_length, truncated);
        if (truncated)
            PostTruncation(io_connection);
        io_connection.SetConnectionSettings(std::move(settings));
        return SQL_NEED_DATA;
    }
    // The returned flag says whether the settings hold everything needed to connect; the out
    // string lists what is still wanted.
    const bool complete =
        settings->GetOutConnectionString(out_connectionString, in_bufferLength, out_length, truncated);
    // A truncated out string returns SQL_NEED_DATA even when the settings are complete, and the
    // settings stay on the connection for the next call.
    if (!complete || truncated)
    {
        if (truncated)
            PostTruncation(io_connection);
        io_connection.SetConnectionSettings(std::move(settings));
        return SQL_NEED_DATA;
    }
    try
    {
        io_connection.CompleteConnection(*settings);
    }
    catch (ErrorException& e)
    {
        // Only a 28000 failure leads to another round. The error is posted, the credentials are
        // dropped so that the out string asks for them again, and SQL_NEED_DATA is returned. Any
        // other error propagates, and the settings are not kept.
        if (!IsAuthorizationFailure(e))
            CORVO_RETHROW();
        io_connection.GetDiagManager().PostError(e);
        settings->RemoveCredentials();
        settings->UpdateSettings();
        settings->GetOutConnectionString(out_connectionString, in_bufferLength, out_length, truncated);
        if (truncated)
            PostTruncation(io_connection);
        io_connection.SetConnectionSettings(std::move(settings));
        return SQL_NEED_DATA;
    }
    return ResultOf(io_connection, SQL_SUCCESS);
}

SQLRETURN ConnectionState3::SQLBrowseConnectW(Connection& io_connection, SQLWCHAR* in_connectionString,
                                              SQLSMALLINT in_length, SQLWCHAR* out_connectionString,
                                              SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length)
{
    CORVO_LOG_FUNCTION_ENTRANCE(io_connection.GetLog(), "Corvo::ODBC", "ConnectionState3", "SQLBrowseConnectW");
    // Continues a browse begun in C2; the settings kept by the earlier call are changed in place.
    io_connection.GetDSIConnection()->SetPromptContext(false, nullptr);
    const corvo_wstring text = ReadWString(in_connectionString, in_length, false);
    ConnectionSettings* settings = io_connection.GetConnectionSettings();
    CORVO_ASSERT(settings && !settings->IsSettingClear());
    // A copy of the settings before this call's additions, restored if the connect is refused for
    // credentials.
    std::unique_ptr<ConnectionSettings> copy = settings->Clone();

    bool truncated = false;
    // When the new text cannot be added, nothing is resolved: the out string is rebuilt from the
    // kept settings and more data is asked for.
    if (!settings->AddAdditionalSettings(text))
    {
        settings->GetOutConnectionString(out_connectionString, in_bufferLength, out_length, truncated);
        if (truncated)
            PostTruncation(io_connection);
        return SQL_NEED_DATA;
    }
    settings->UpdateSettings();
    const bool complete =
        settings->GetOutConnectionString(out_connectionString, in_bufferLength, out_length, truncated);
    // Unlike the first call, a string that is truncated but complete goes on to connect here; the
    // truncation only changes the result below.
    if (!complete)
    {
        if (truncated)
            PostTruncation(io_connection);
        return SQL_NEED_DATA;
    }
    try
    {
        io_connection.CompleteConnection(*settings);
    }
    catch (ErrorException& e)
    {
        // Only a 28000 failure is retried. The settings go back to the copy taken above, the out
        // string is rebuilt from them, and the error is posted before SQL_NEED_DATA is returned.
        if (!IsAuthorizationFailure(e))
            CORVO_RETHROW();
        *settings = *copy;
        settings->GetOutConnectionString(out_connectionString, in_bufferLength, out_length, truncated);
        io_connection.GetDiagManager().PostError(e);
        if (truncated)
            PostTruncation(io_connection);
        return SQL_NEED_DATA;
    }
    // A truncated string after a successful connect gives SQL_SUCCESS_WITH_INFO without the
    // ResultOf check.
    if (truncated)
    {
        PostTruncation(io_connection);
        return SQL_SUCCESS_WITH_INFO;
    }
    return ResultOf(io_connection, SQL_SUCCESS);
}
} // namespace Corvo::ODBC
