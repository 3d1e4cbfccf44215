/*
 * Builds the Trino statement on top of the DSI statement. The constructor gives each statement its
 * own PrestoAPI client, which is tied to the connection's log, settings, session state and auth
 * state. Cancel requests from the DSI layer all go to one interrupt object that is shared through
 * GetInterrupt. ProcessUpdateType turns the "updateType" of a server answer into
 * prepared-statement and transaction changes on the connection. The data engine comes from
 * CreatePRDataEngine, which this file defines only as a weak fallback.
 */
#include "PRStatement.h"

#include "DSIStmtProperties.h"
#include "Variant.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "PRConnection.h"
#include "PRConstants.h"
#include "tools/ascii.h"

using namespace Corvo::Support;

namespace Corvo::Presto {
// This is a weak definition, so a strong CreatePRDataEngine linked into the program replaces it;
// with none linked, CreateDataEngine throws a general error instead of failing to link.
__attribute__((weak)) std::unique_ptr<Corvo::DSI::IDataEngine> CreatePRDataEngine(PRStatement*)
{
    throw ErrorException(DIAG_GENERAL_ERROR, PR_ERROR, u"PRDataEngineUnavailable");
}

// The client is given pointers to the connection's session and auth state, so the connection must
// outlive the statement; m_interrupt is already built by its member initializer when this body
// runs.
PRStatement::PRStatement(PRConnection* in_connection, PRConnectionSettings* in_settings)
    : Corvo::DSI::DSIStatement(in_connection, true),
      m_client(std::make_unique<PrestoAPI>(in_connection->GetConnectionLog(), in_settings,
                                           &in_connection->GetSessionState(), &in_connection->GetAuthState())),
      m_connection(in_connection), m_settings(in_settings)
{
    PR_LOG_ENTRANCE(in_connection->GetConnectionLog(), "PRStatement");
}

PRStatement::~PRStatement() = default;

std::unique_ptr<Corvo::DSI::IDataEngine> PRStatement::CreateDataEngine()
{
    PR_LOG_ENTRANCE(m_connection->GetConnectionLog(), "PRStatement");
    // Passes this statement so the engine can reach the client, settings, interrupt and timeout
    // through the getters.
    return CreatePRDataEngine(this);
}

void PRStatement::OnCancelRequested()
{
    // Only sets the flag on the shared interrupt; anything holding that interrupt has to notice
    // the flag itself.
    m_interrupt->Cancel();
}

void PRStatement::ClearCancel()
{
    // Resets the flag so a later execution on the same statement does not start out cancelled.
    m_interrupt->ClearCancel();
}

std::uint64_t PRStatement::GetQueryTimeout()
{
    const AttributeData* value = GetProperty(Corvo::DSI::DSI_STMT_QUERY_TIMEOUT);
    // An unset property reads as 0, the same as an explicit 0.
    return (nullptr == value) ? 0 : value->GetUIntNativeValue();
}

std::int64_t PRStatement::GetNextStatementId()
{
    // Delegates to the connection instead of keeping a counter per statement.
    return m_connection->GetNextStatementId();
}

void PRStatement::ProcessUpdateType(const rapidjson::Value& in_document)
{
    // Answers without a string "updateType" are ignored and raise no error.
    if (!in_document.IsObject() || !in_document.HasMember("updateType") || !in_document["updateType"].IsString())
    {
        return;
    }
    const std::string type = in_document["updateType"].GetString();
    // The connection is told every update type, including those that no branch below handles.
    m_connection->NoteUpdateType(type);
    // Comparisons ignore ASCII case, so "prepare" takes the same branch as "PREPARE".
    const auto is = [&type](const char* in_name) { return Ascii::EqualsIgnoreCase(type, std::string_view(in_name)); };
    PRSessionState& session = m_connection->GetSessionState();
    // Without this capability, PREPARE and DEALLOCATE match no branch and change nothing here.
    const bool inBody = m_settings->m_capabilities.IsPreparedStatementInBody();
    if (is("PREPARE") && inBody)
    {
        const auto added = in_document.FindMember("addedPreparedStatements");
        // Only the first member of "addedPreparedStatements" is registered, and only if its value
        // is a string; for example {"stmt7": "SELECT 1"} stores the name stmt7 with that SQL text.
        if ((in_document.MemberEnd() != added) && added->value.IsObject() && (added->value.MemberCount() > 0) &&
            added->value.MemberBegin()->value.IsString())
        {
            const auto& first = *added->value.MemberBegin();
            session.PutPreparedStatement(first.name.GetString(), first.value.GetString());
        }
    }
    else if (is("DEALLOCATE") && inBody)
    {
        const auto removed = in_document.FindMember("deallocatedPreparedStatements");
        // Likewise only the first array entry is removed; an empty array or a non-string first
        // entry leaves the session unchanged.
        if ((in_document.MemberEnd() != removed) && removed->value.IsArray() && !removed->value.Empty() &&
            removed->value[0].IsString())
        {
            session.RemovePreparedStatement(removed->value[0].GetString());
        }
    }
    else if (is("START TRANSACTION"))
    {
        // START TRANSACTION is handled whatever the prepared-statement capability says.
        m_connection->NotifyBeginTransaction();
    }
    else if (is("COMMIT") || is("ROLLBACK"))
    {
        // The client applied the server's X-Trino-Clear-Transaction-Id already: a transaction
        // that is no longer open has ended.
        if (!session.IsInTransaction())
        {
            // The flag tells a commit from a rollback; a COMMIT whose session still shows an open
            // transaction sends no notice at all.
            m_connection->NotifyEndTransaction(is("COMMIT"));
        }
    }
}
} // namespace Corvo::Presto
