// A short connection of the DSN dialog that lists the server's catalogs or schemas for the
// drop-downs. It calls the driver's own ODBC functions (the library binds them to itself), never a
// driver manager's, and disconnects through ODBC.
#pragma once

#include "corvo_wstring.h"

#include <sql.h>

#include <string>
#include <vector>

namespace Corvo::Presto {
class PRSetupConnection
{
public:
    PRSetupConnection() = default;
    ~PRSetupConnection() { Release(); }
    PRSetupConnection(const PRSetupConnection&) = delete;
    PRSetupConnection& operator=(const PRSetupConnection&) = delete;

    // Throws "PRConnectionErrorGen" or "PRConnectionError"; nothing stays allocated after a failure.
    void Connect(const Corvo::Support::corvo_wstring& in_connectionString);
    // In the server's order; throw "PRCatalogError", "PRSchemaError" or "PRTableError".
    std::vector<Corvo::Support::corvo_wstring> GetCatalogs();
    std::vector<Corvo::Support::corvo_wstring> GetSchemas();
    std::vector<Corvo::Support::corvo_wstring> GetTables(const std::string& in_schema);
    void Release();
    void ReleaseConnection();
    // The first diagnostic message of the handle, "Unknown" when there is none.
    static Corvo::Support::corvo_wstring GetDiagnosticText(SQLSMALLINT in_handleType, SQLHANDLE in_handle);

private:
    enum class Listing
    {
        CATALOGS,
        SCHEMAS,
        TABLES
    };
    std::vector<Corvo::Support::corvo_wstring> List(Listing in_listing, const std::string& in_schema);

    SQLHENV m_environment = SQL_NULL_HENV;
    SQLHDBC m_connection = SQL_NULL_HDBC;
    bool m_isConnected = false;
    std::vector<SQLHSTMT> m_statements;
};
} // namespace Corvo::Presto
