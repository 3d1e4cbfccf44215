#include "PRStatementKind.h"

#include <cmath>
#include <vector>

#include "DSIException.h"
#include "ErrorException.h"
#include "PRAscii.h"
#include "PRConstants.h"
#include "PRSqlLexer.h"

namespace Corvo::Presto {

namespace {
struct Prefix
{
    std::string_view m_text;
    PRStatementKind m_kind;
};

// Tried in order; only the beginning is compared, so "CREATED_AT" counts as "CREATE".
constexpr Prefix PREFIXES[] = {
    {"CREATE", {true, false}},        {"DROP", {true, false}},        {"INSERT", {true, false}},
    {"UPDATE", {true, false}},        {"DELETE", {true, false}},      {"ALTER TABLE", {true, false}},
    {"RESET SESSION", {true, false}}, {"SET SESSION", {true, false}}, {"PREPARE", {true, true}},
    {"DEALLOCATE", {true, true}},     {"EXECUTE", {false, true}},
};

// Transaction control runs as written: in an aborted transaction the server takes nothing but
// COMMIT and ROLLBACK themselves (a PREPARE of either is refused), and a statement prepared
// without the server runs at SQLPrepare.
struct TransactionWord
{
    std::string_view m_word;
    bool m_endsTransaction;
};
constexpr TransactionWord TRANSACTION_WORDS[] = {{"START", false}, {"COMMIT", true}, {"ROLLBACK", true}};

// Statements the server takes only as written: it refuses to prepare USE ("not yet implemented")
// and cannot describe SET ROLE, SET PATH or the grant and revoke of roles ("Unsupported node
// type"). None has a marker, so running each as written at SQLExecute does what SQLExecDirect does,
// and a USE lasts for the connection alike. GRANT and REVOKE of privileges go with them: they are
// told from those of roles only by their grammar, and lose nothing as written.
constexpr std::string_view UNPREPARABLE_WORDS[][2] = {
    {"USE", {}}, {"SET", "ROLE"}, {"SET", "PATH"}, {"GRANT", {}}, {"REVOKE", {}}};

// The statement's first words, as the server reads them, are in_words (an empty second word matches
// anything).
bool StartsWithWords(std::string_view in_statement, const SqlToken& in_first, const std::string_view (&in_words)[2])
{
    if ((SqlTokenKind::WORD != in_first.m_kind) || !AsciiIEquals(in_first.TextIn(in_statement), in_words[0]))
        return false;
    if (in_words[1].empty())
        return true;
    const SqlToken second = ReadSqlTokenSkipping(in_statement, in_first.m_end);
    return (SqlTokenKind::WORD == second.m_kind) && AsciiIEquals(second.TextIn(in_statement), in_words[1]);
}

[[noreturn]] void ThrowUnreadableCount()
{
    throw Support::ErrorException(
        Support::DIAG_GENERAL_ERROR, PR_ERROR, u"RowsEffectedParseError",
        std::vector<Support::corvo_wstring>{Support::corvo_wstring("Could not parse the number of rows affected.")});
}
} // namespace

PRStatementKind ClassifyStatement(std::string_view in_statement)
{
    const SqlToken first = ReadSqlTokenSkipping(in_statement, 0);
    for (const TransactionWord& word : TRANSACTION_WORDS)
    {
        if ((SqlTokenKind::WORD == first.m_kind) && AsciiIEquals(first.TextIn(in_statement), word.m_word))
            return {true, true, word.m_endsTransaction};
    }
    for (const auto& words : UNPREPARABLE_WORDS)
    {
        if (StartsWithWords(in_statement, first, words))
            return {true, true, false};
    }
    in_statement.remove_prefix(first.m_begin);
    for (const Prefix& prefix : PREFIXES)
    {
        if (AsciiIStartsWith(in_statement, prefix.m_text))
            return prefix.m_kind;
    }
    return {};
}

void ReadUpdateCount(const PRPage& in_page, int64_t& io_rowCount)
{
    const rapidjson::Value* data = in_page.Find("data");
    if ((nullptr == data) || data->IsNull())
        return;
    const rapidjson::Value* columns = in_page.Find("columns");
    if (!data->IsArray() || data->Empty() || !(*data)[0].IsArray() || (*data)[0].Empty() || (nullptr == columns) ||
        !columns->IsArray() || columns->Empty() || !(*columns)[0].IsObject())
        ThrowUnreadableCount();
    const rapidjson::Value& column = (*columns)[0];
    const auto type = column.FindMember("type");
    if ((type == column.MemberEnd()) || !type->value.IsString())
        ThrowUnreadableCount();
    const std::string_view typeName(type->value.GetString(), type->value.GetStringLength());
    const rapidjson::Value& cell = (*data)[0][0];

    if (cell.IsNull())
    {
        io_rowCount = 0;
        return;
    }
    if (AsciiIEquals(typeName, "boolean") && cell.IsBool())
    {
        io_rowCount = cell.GetBool() ? 1 : 0;
        return;
    }
    if (AsciiIEquals(typeName, "bigint") && cell.IsInt64())
    {
        io_rowCount = cell.GetInt64();
        return;
    }
    if (AsciiIEquals(typeName, "double") && cell.IsNumber() && std::isfinite(cell.GetDouble()) &&
        (std::fabs(cell.GetDouble()) < 9.2e18))
    {
        io_rowCount = static_cast<int64_t>(cell.GetDouble());
        return;
    }
    ThrowUnreadableCount();
}

} // namespace Corvo::Presto

#include "PRResultPager.h"

namespace Corvo::Presto {

int64_t PRUpdateRunner::Run(const std::string& in_statement)
{
    {
        std::lock_guard<std::mutex> lock(m_idLock);
        m_queryId.clear();
    }
    m_nextUri.clear();
    m_isFailedOnServer = false;
    int64_t rowCount = -1;
    m_interrupt->ThrowIfStopped();
    const RESTDeadlineScope deadline(m_interrupt.get(), m_queryTimeout ? m_queryTimeout() : 0,
                                     RESTInterrupt::QUERY_TIMEOUT);
    // A submission cut after it went out has its query cancelled by the client.
    m_client->Execute(in_statement, m_page.Text(), m_interrupt.get());
    ProcessOrStop(rowCount);
    while (!m_nextUri.empty())
    {
        if (const RESTInterrupt::Reason reason = m_interrupt->Check(); RESTInterrupt::NONE != reason)
            Stop(reason);
        const std::string link = m_nextUri;
        try
        {
            m_client->GetNext(link, m_page.Text(), m_interrupt.get());
        }
        catch (const Support::ErrorException&)
        {
            // Stopped, or the page did not come: the query goes either way.
            Stop(m_interrupt->Check());
        }
        ProcessOrStop(rowCount);
    }
    m_interrupt->ThrowIfStopped();
    return rowCount;
}

void PRUpdateRunner::Stop(RESTInterrupt::Reason in_reason)
{
    // The query goes with the stop: by its id, else by its pending link. Without a reason, the
    // error being handled goes on.
    const std::string id = GetQueryId();
    if (!id.empty())
        m_client->Cancel(id);
    else if (!m_nextUri.empty())
        m_client->ClearPendingQuery(m_nextUri);
    m_nextUri.clear();
    if (RESTInterrupt::NONE == in_reason)
        throw;
    m_interrupt->Throw(in_reason);
}

void PRUpdateRunner::ProcessOrStop(int64_t& io_rowCount)
{
    try
    {
        Process(io_rowCount);
    }
    catch (...)
    {
        // A page that does not read (cut, malformed) ends its query; a query that failed on the
        // server, or whose last page came, has ended there.
        if (m_isFailedOnServer || (m_page.IsParsed() && m_nextUri.empty()))
            throw;
        Stop(RESTInterrupt::NONE);
    }
}

void PRUpdateRunner::Process(int64_t& io_rowCount)
{
    m_nextUri.clear();
    m_page.ParseOrThrow();
    const rapidjson::Value* error = m_page.Find("error");
    if ((nullptr != error) && !error->IsNull())
    {
        m_isFailedOnServer = true;
        m_handler->OnServerError(m_page);
    }
    // The statement protocol names the query by "id".
    const std::string_view id = m_page.GetString("id");
    if (!id.empty())
    {
        std::lock_guard<std::mutex> lock(m_idLock);
        m_queryId.assign(id);
    }
    m_nextUri.assign(m_page.GetString("nextUri"));
    m_handler->OnPage(m_page);
    if (m_interrupt->IsCanceled())
        return;
    ReadUpdateCount(m_page, io_rowCount);
}

std::string PRUpdateRunner::GetQueryId() const
{
    std::lock_guard<std::mutex> lock(m_idLock);
    return m_queryId;
}

} // namespace Corvo::Presto
