/*
 * Holds the per-connection session values that each request to the server reads and that response
 * handling updates, all guarded by the single lock m_lock, which each member function holds for
 * the whole of its body. GetSnapshot copies catalog, schema, path, transaction id, roles and
 * session properties under one hold, so a request is built from one consistent state; prepared
 * statements and the statement counter stay outside it. Reset and ChooseCatalog move the session
 * pair and the default pair together, while the generated setters change the session value alone.
 */
#include "PRSessionState.h"

#include "ErrorException.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "tools/strutil.h"

using namespace Corvo::Support;

namespace Corvo::Presto {
namespace {
void TrimBlanks(std::string& io_text)
{
    TrimLeft(io_text);
    TrimRight(io_text);
}
} // namespace

// Starts outside any transaction; the other strings and maps start empty.
PRSessionState::PRSessionState() : m_transactionId(NO_TRANSACTION_ID)
{}

// The session pair and the default pair both come from the keys, so GetCatalog and
// GetDefaultCatalog agree until SetCatalog moves the first alone. Session properties, prepared
// statements and the statement counter are kept across a reset.
void PRSessionState::Reset(const PRConnectionSettings& in_settings)
{
    CriticalSectionLock lock(m_lock);
    m_catalog = in_settings.m_catalog;
    m_schema = in_settings.m_schema;
    m_defaultCatalog = in_settings.m_catalog;
    m_defaultSchema = in_settings.m_schema;
    m_path.clear();
    m_transactionId = NO_TRANSACTION_ID;
    m_roles = in_settings.m_roles;
}

// Clearing the schema in both pairs leaves no schema of the previous catalog paired with the new
// one.
void PRSessionState::ChooseCatalog(const std::string& in_catalog)
{
    CriticalSectionLock lock(m_lock);
    m_catalog = in_catalog;
    m_schema.clear();
    m_defaultCatalog = in_catalog;
    m_defaultSchema.clear();
}

PRSessionState::Snapshot PRSessionState::GetSnapshot() const
{
    CriticalSectionLock lock(m_lock);
    return Snapshot{m_catalog, m_schema, m_path, m_transactionId, m_roles, m_sessionProperties};
}

// Expands to a locked getter that returns a copy and a locked setter for one string member.
#define CORVO_SESSION_TEXT(name, member)                                                                               \
    std::string PRSessionState::Get##name() const                                                                      \
    {                                                                                                                  \
        CriticalSectionLock lock(m_lock);                                                                              \
        return member;                                                                                                 \
    }                                                                                                                  \
    void PRSessionState::Set##name(const std::string& in_value)                                                        \
    {                                                                                                                  \
        CriticalSectionLock lock(m_lock);                                                                              \
        member = in_value;                                                                                             \
    }
CORVO_SESSION_TEXT(Catalog, m_catalog)
CORVO_SESSION_TEXT(Schema, m_schema)
CORVO_SESSION_TEXT(Path, m_path)
CORVO_SESSION_TEXT(TransactionId, m_transactionId)
#undef CORVO_SESSION_TEXT

std::string PRSessionState::GetDefaultCatalog() const
{
    CriticalSectionLock lock(m_lock);
    return m_defaultCatalog;
}

std::string PRSessionState::GetDefaultSchema() const
{
    CriticalSectionLock lock(m_lock);
    return m_defaultSchema;
}

// An empty id and NO_TRANSACTION_ID both mean outside a transaction, so SetTransactionId with
// either value ends it.
bool PRSessionState::IsInTransaction() const
{
    CriticalSectionLock lock(m_lock);
    return !m_transactionId.empty() && (NO_TRANSACTION_ID != m_transactionId);
}

// One role per catalog: a later call for the same catalog overwrites the earlier role.
void PRSessionState::SetRole(const std::string& in_catalog, const std::string& in_role)
{
    CriticalSectionLock lock(m_lock);
    m_roles[in_catalog] = in_role;
}

void PRSessionState::ClearRoles()
{
    CriticalSectionLock lock(m_lock);
    m_roles.clear();
}

// Each piece is stored through SetSessionProperty as soon as it is checked, so when a later piece
// is refused the earlier ones stay set: "a:1,x" stores a=1 and then throws for "x", which has no
// value.
void PRSessionState::ParseSessionProperties(const std::string& in_text)
{
    std::vector<std::string> pieces;
    Split(in_text, ',', pieces);
    for (const std::string& piece : pieces)
    {
        std::vector<std::string> parts;
        Split(piece, ':', parts);
        std::string name = parts.empty() ? std::string() : parts[0];
        TrimBlanks(name);
        // A piece without a name and a value cannot be sent: refuse it rather than send garbage.
        if ((parts.size() < 2) || name.empty())
        {
            throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRInvalidSessionPropertiesError",
                                 {corvo_wstring::CreateFromUTF8(piece)});
        }
        // Only surrounding blanks are removed; a value that is blank after trimming is stored as
        // an empty string.
        std::string value = parts[1];
        TrimBlanks(value);
        SetSessionProperty(name, value);
    }
}

void PRSessionState::SetSessionProperty(const std::string& in_name, const std::string& in_value)
{
    CriticalSectionLock lock(m_lock);
    m_sessionProperties[in_name] = in_value;
}

void PRSessionState::RemoveSessionProperty(const std::string& in_name)
{
    CriticalSectionLock lock(m_lock);
    m_sessionProperties.erase(in_name);
}

std::map<std::string, std::string> PRSessionState::GetSessionProperties() const
{
    CriticalSectionLock lock(m_lock);
    return m_sessionProperties;
}

void PRSessionState::AddPreparedStatement(const std::string& in_name, const std::string& in_text)
{
    CriticalSectionLock lock(m_lock);
    // emplace leaves an existing entry untouched, so a refused duplicate keeps its registered
    // text.
    if (!m_preparedStatements.emplace(in_name, in_text).second)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PreparedStatementAlreadyExistsError",
                             {corvo_wstring::CreateFromUTF8(in_name)});
    }
}

// Inserts or overwrites, where ReplacePreparedStatement never inserts.
void PRSessionState::PutPreparedStatement(const std::string& in_name, const std::string& in_text)
{
    CriticalSectionLock lock(m_lock);
    m_preparedStatements[in_name] = in_text;
}

bool PRSessionState::ReplacePreparedStatement(const std::string& in_name, const std::string& in_text)
{
    CriticalSectionLock lock(m_lock);
    const auto found = m_preparedStatements.find(in_name);
    if (m_preparedStatements.end() == found)
    {
        return false;
    }
    found->second = in_text;
    return true;
}

void PRSessionState::RemovePreparedStatement(const std::string& in_name)
{
    CriticalSectionLock lock(m_lock);
    m_preparedStatements.erase(in_name);
}

// The lookup and the copy of the text happen under one lock hold.
std::string PRSessionState::GetPreparedStatement(const std::string& in_name) const
{
    CriticalSectionLock lock(m_lock);
    const auto found = m_preparedStatements.find(in_name);
    if (m_preparedStatements.end() == found)
    {
        throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PreparedStatementNotFoundError",
                             {corvo_wstring::CreateFromUTF8(in_name)});
    }
    return found->second;
}

bool PRSessionState::HasPreparedStatement(const std::string& in_name) const
{
    CriticalSectionLock lock(m_lock);
    return m_preparedStatements.count(in_name) > 0;
}

// Pre-increment under the lock gives each caller a distinct number, counting up from the initial
// -1.
std::int64_t PRSessionState::GetNextStatementId()
{
    CriticalSectionLock lock(m_lock);
    return ++m_nextStatementId;
}
} // namespace Corvo::Presto
