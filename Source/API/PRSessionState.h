// The client side of a Trino session, shared by every statement of one connection: catalog,
// schema, path, transaction, roles, session properties and prepared statements. The server
// changes it through response headers and every later request sends it back. One lock guards
// it all, so a request never sees a change half made.
//
// Beside it, the catalog and schema that catalog functions take when the application names none:
// the keys' "Catalog" and "Schema", until SQL_ATTR_CURRENT_CATALOG chooses another catalog. The
// server's own changes (a USE) move the session's catalog only.
#pragma once

#include "CriticalSection.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace Corvo::Presto {
struct PRConnectionSettings;

// The transaction id of a session outside a transaction.
inline constexpr const char* NO_TRANSACTION_ID = "NONE";

class PRSessionState
{
public:
    // A copy of the whole state, taken under the lock, for building one request.
    struct Snapshot
    {
        std::string m_catalog;
        std::string m_schema;
        std::string m_path;
        std::string m_transactionId;
        std::map<std::string, std::string> m_roles;
        // Values as the user or the server meant them (decoded); encoded on the wire.
        std::map<std::string, std::string> m_sessionProperties;
    };

    PRSessionState();

    // Catalog, schema and roles from the connection's keys (the catalog functions' too), no path
    // and no transaction.
    void Reset(const PRConnectionSettings& in_settings);

    Snapshot GetSnapshot() const;

    std::string GetCatalog() const;
    void SetCatalog(const std::string& in_catalog);
    // SQL_ATTR_CURRENT_CATALOG: the session and the catalog functions move to the catalog, with no
    // schema.
    void ChooseCatalog(const std::string& in_catalog);
    std::string GetDefaultCatalog() const;
    std::string GetDefaultSchema() const;
    std::string GetSchema() const;
    void SetSchema(const std::string& in_schema);
    std::string GetPath() const;
    void SetPath(const std::string& in_path);
    std::string GetTransactionId() const;
    void SetTransactionId(const std::string& in_transactionId);
    bool IsInTransaction() const;

    void SetRole(const std::string& in_catalog, const std::string& in_role);
    void ClearRoles();

    // Later pieces win over earlier ones; pieces are "name:value", separated by ",".
    void ParseSessionProperties(const std::string& in_text);
    void SetSessionProperty(const std::string& in_name, const std::string& in_value);
    void RemoveSessionProperty(const std::string& in_name);
    std::map<std::string, std::string> GetSessionProperties() const;

    // The prepared-statement registry: name to statement text as the server announced it.
    // Adding a name that exists fails with "PreparedStatementAlreadyExistsError".
    void AddPreparedStatement(const std::string& in_name, const std::string& in_text);
    // The server is authoritative: its announcement replaces a registered text.
    void PutPreparedStatement(const std::string& in_name, const std::string& in_text);
    // Replaces the text of a registered name only; false when the name has none.
    bool ReplacePreparedStatement(const std::string& in_name, const std::string& in_text);
    void RemovePreparedStatement(const std::string& in_name);
    // A missing name fails with "PreparedStatementNotFoundError".
    std::string GetPreparedStatement(const std::string& in_name) const;
    bool HasPreparedStatement(const std::string& in_name) const;

    // First number 0, then 1, 2, ...: names of the server-side prepared statements.
    std::int64_t GetNextStatementId();

private:
    mutable Corvo::Support::CriticalSection m_lock;
    std::string m_catalog;
    std::string m_schema;
    std::string m_path;
    std::string m_transactionId;
    std::map<std::string, std::string> m_roles;
    std::map<std::string, std::string> m_sessionProperties;
    std::map<std::string, std::string> m_preparedStatements;
    std::string m_defaultCatalog;
    std::string m_defaultSchema;
    std::int64_t m_nextStatementId = -1;
};
} // namespace Corvo::Presto
