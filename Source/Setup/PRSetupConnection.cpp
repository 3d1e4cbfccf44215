/*
 * Opens a short ODBC connection from a connection string and lists the server's catalogs, schemas
 * or tables through SQLTables, returning the names as wide strings. Connect allocates the
 * environment and connection handles and connects without prompting; on any failure it frees what
 * it allocated and rethrows. Each List call allocates one statement, reads a single result column
 * row by row and keeps the handle in m_statements. Release frees those statements, then the
 * connection and environment. Failures are thrown as ErrorException with a message key and, when
 * available, the first diagnostic message.
 */
#include "PRSetupConnection.h"

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "PRConstants.h"
#include "tools/trace.h"

#include <sqlext.h>

#include <array>

using Corvo::Support::corvo_wstring;
using Corvo::Support::EncodingInfo;
using Corvo::Support::EncodingType;
using Corvo::Support::ErrorException;

namespace Corvo::Presto {
namespace {
// SQL_SUCCESS_WITH_INFO counts as success, so warnings never stop a connect or a listing.
bool Succeeded(SQLRETURN in_result)
{
    return (SQL_SUCCESS == in_result) || (SQL_SUCCESS_WITH_INFO == in_result);
}

// Never returns. The optional detail becomes the single message parameter: "PRConnectionError"
// carries the diagnostic text, while "PRConnectionErrorGen" has none.
[[noreturn]] void Fail(const char16_t* in_key, const corvo_wstring* in_detail)
{
    std::vector<corvo_wstring> parameters;
    if (nullptr != in_detail)
    {
        parameters.push_back(*in_detail);
    }
    CORVO_THROW(ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, PR_ERROR, corvo_wstring(in_key), parameters));
}

// The ODBC calls take a non-const SQLCHAR*. The pointer is valid only while in_text lives, so
// every string passed here is a local that outlasts its call.
SQLCHAR* Text(const std::string& in_text)
{
    return reinterpret_cast<SQLCHAR*>(const_cast<char*>(in_text.c_str()));
}
} // namespace

void PRSetupConnection::Connect(const corvo_wstring& in_connectionString)
{
    try
    {
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &m_environment)))
        {
            // Reset so that ReleaseConnection, reached from the catch, does not free a handle that
            // was never allocated.
            m_environment = SQL_NULL_HENV;
            Fail(u"PRConnectionErrorGen", nullptr);
        }
        // ODBC requires the version attribute on the environment before a connection handle can be
        // allocated from it.
        if (!Succeeded(SQLSetEnvAttr(m_environment, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3),
                                     SQL_IS_INTEGER)))
        {
            Fail(u"PRConnectionErrorGen", nullptr);
        }
        if (!Succeeded(SQLAllocHandle(SQL_HANDLE_DBC, m_environment, &m_connection)))
        {
            // Reset for the same reason as the environment handle above.
            m_connection = SQL_NULL_HDBC;
            Fail(u"PRConnectionErrorGen", nullptr);
        }
        const std::string text = in_connectionString.GetAsUTF8();
        SQLSMALLINT length = 0;
        // No output buffer is given, so the completed connection string is discarded; length is
        // only a required out parameter.
        if (!Succeeded(
                SQLDriverConnect(m_connection, nullptr, Text(text), SQL_NTS, nullptr, 0, &length, SQL_DRIVER_NOPROMPT)))
        {
            const corvo_wstring detail = GetDiagnosticText(SQL_HANDLE_DBC, m_connection);
            Fail(u"PRConnectionError", &detail);
        }
        // Set only after a successful connect, so ReleaseConnection calls SQLDisconnect only when
        // there is something to disconnect.
        m_isConnected = true;
    }
    catch (...)
    {
        // Fail throws inside the try, so every failure above passes through here and leaves no
        // handle allocated.
        ReleaseConnection();
        throw;
    }
}

std::vector<corvo_wstring> PRSetupConnection::GetCatalogs()
{
    return List(Listing::CATALOGS, std::string());
}

std::vector<corvo_wstring> PRSetupConnection::GetSchemas()
{
    return List(Listing::SCHEMAS, std::string());
}

std::vector<corvo_wstring> PRSetupConnection::GetTables(const std::string& in_schema)
{
    return List(Listing::TABLES, in_schema);
}

std::vector<corvo_wstring> PRSetupConnection::List(Listing in_listing, const std::string& in_schema)
{
    const char16_t* errorKey = (Listing::CATALOGS == in_listing)  ? u"PRCatalogError"
                               : (Listing::SCHEMAS == in_listing) ? u"PRSchemaError"
                                                                  : u"PRTableError";
    SQLHSTMT statement = SQL_NULL_HSTMT;
    if (!Succeeded(SQLAllocHandle(SQL_HANDLE_STMT, m_connection, &statement)))
    {
        const corvo_wstring detail = GetDiagnosticText(SQL_HANDLE_DBC, m_connection);
        Fail(errorKey, &detail);
    }
    // The statement is freed before throwing because it is not yet in m_statements, where Release
    // would find it.
    auto fail = [&]() {
        const corvo_wstring detail = GetDiagnosticText(SQL_HANDLE_STMT, statement);
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        Fail(errorKey, &detail);
    };
    const std::string all("%");
    const std::string none;
    SQLRETURN result = SQL_SUCCESS;
    SQLUSMALLINT column = 1;
    switch (in_listing)
    {
        // A catalog of "%" with empty schema and table names is the ODBC special case listing all
        // catalogs; the schema case works the same way with "%" as the schema. Names come from
        // result column 1, 2 or 3.
        case Listing::CATALOGS:
            result = SQLTables(statement, Text(all), SQL_NTS, Text(none), SQL_NTS, Text(none), SQL_NTS, nullptr, 0);
            break;
        case Listing::SCHEMAS:
            result = SQLTables(statement, Text(none), SQL_NTS, Text(all), SQL_NTS, Text(none), SQL_NTS, nullptr, 0);
            column = 2;
            break;
        case Listing::TABLES:
            // in_schema is a search pattern, so "%" and "_" act as wildcards.
            result = SQLTables(statement, nullptr, 0, Text(in_schema), SQL_NTS, nullptr, 0, nullptr, 0);
            column = 3;
            break;
    }
    if (!Succeeded(result))
    {
        fail();
    }
    std::vector<corvo_wstring> names;
    while (SQL_NO_DATA != (result = SQLFetch(statement)))
    {
        if (!Succeeded(result))
        {
            fail();
        }
        // A name longer than the buffer is read in pieces; a NULL name is skipped. Wide text comes
        // in the driver manager's encoding, whose code unit need not be two bytes.
        const EncodingType encoding = corvo_wstring::GetDriverManagerEncoding();
        const std::size_t unit = static_cast<std::size_t>(EncodingInfo::GetNumBytesInCodeUnit(encoding));
        std::string bytes;
        std::array<char, 1024> buffer{};
        bool isNull = false;
        for (;;)
        {
            SQLLEN indicator = 0;
            result = SQLGetData(statement, column, SQL_C_WCHAR, buffer.data(), sizeof(buffer), &indicator);
            if (SQL_NO_DATA == result)
            {
                break;
            }
            if (!Succeeded(result))
            {
                fail();
            }
            if (SQL_NULL_DATA == indicator)
            {
                isNull = true;
                break;
            }
            // available is the data the buffer holds apart from the terminating null, in whole
            // code units. With 1024 bytes it is (512 - 1) * 2 = 1022 for 2-byte units and (256 -
            // 1) * 4 = 1020 for 4-byte units.
            const std::size_t available = (buffer.size() / unit - 1) * unit;
            // On truncation the indicator gives the remaining total or SQL_NO_TOTAL, so the buffer
            // was filled to available. On the last piece it gives the exact remaining length.
            const std::size_t length =
                ((SQL_NO_TOTAL == indicator) || (static_cast<std::size_t>(indicator) > available))
                    ? available
                    : static_cast<std::size_t>(indicator);
            bytes.append(buffer.data(), length);
            // SQL_SUCCESS means this was the last piece. SQL_NO_DATA on a later call also ends the
            // loop.
            if (SQL_SUCCESS == result)
            {
                break;
            }
        }
        if (!isNull)
        {
            // The bytes are decoded with the driver manager's encoding. An empty but non-NULL name
            // is still added.
            names.push_back(corvo_wstring(bytes.data(), static_cast<std::int32_t>(bytes.size()), encoding));
        }
    }
    // Freed when the connection is released.
    m_statements.push_back(statement);
    return names;
}

void PRSetupConnection::Release()
{
    for (SQLHSTMT statement : m_statements)
    {
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
    }
    m_statements.clear();
    ReleaseConnection();
}

void PRSetupConnection::ReleaseConnection()
{
    // Each handle is set to null after it is freed, so a second call, such as from the destructor
    // after Release, does nothing.
    if (SQL_NULL_HDBC != m_connection)
    {
        if (m_isConnected)
        {
            SQLDisconnect(m_connection);
            m_isConnected = false;
        }
        SQLFreeHandle(SQL_HANDLE_DBC, m_connection);
        m_connection = SQL_NULL_HDBC;
    }
    if (SQL_NULL_HENV != m_environment)
    {
        SQLFreeHandle(SQL_HANDLE_ENV, m_environment);
        m_environment = SQL_NULL_HENV;
    }
}

corvo_wstring PRSetupConnection::GetDiagnosticText(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    // state holds the five-character SQLSTATE plus its terminator; only the message text is
    // returned.
    SQLCHAR state[6] = {};
    SQLINTEGER nativeError = 0;
    SQLCHAR message[1024] = {};
    SQLSMALLINT length = 0;
    // SQL_SUCCESS_WITH_INFO here means the message was truncated, and that case also yields
    // "Unknown".
    if (SQL_SUCCESS !=
        SQLGetDiagRec(in_handleType, in_handle, 1, state, &nativeError, message, sizeof(message), &length))
    {
        return corvo_wstring(u"Unknown");
    }
    return corvo_wstring(reinterpret_cast<const char*>(message));
}
} // namespace Corvo::Presto
