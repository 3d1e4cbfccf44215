/*
 * Creates and runs the data engine of one statement. CreatePRDataEngine fills a PRStatementContext
 * from the statement and its connection: the API, settings, session, a cancel API of its own,
 * callbacks for statement ids, update types and failed transaction ends, and the interrupt and
 * query timeout. PRDataEngine keeps its own copy of that context. Prepare logs the text, opens a
 * query-timeout deadline, quotes a hyphenated catalog in SHOW SCHEMAS FROM, and hands the text to
 * a PRQueryExecutor. MakeNewMetadataTable picks a metadata source by DSI table id under the same
 * kind of deadline.
 */
#include "PRDataEngine.h"

#include "IStatement.h"
#include "DSIOutputMetadataColumn.h"
#include "LogAndTrace.h"
#include "Metadata/PRMetadataSources.h"
#include "Metadata/PRTypeInfoMetadataSource.h"
#include "PRAscii.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRQueryExecutor.h"
#include "PRConnection.h"
#include "PRStatement.h"
#include "PrestoAPI.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;
constexpr const char* CLASS_NAME = "PRDataEngine";
} // namespace

// It works on a UTF-8 copy, trimmed of leading blanks and of trailing blanks and semicolons.
// Example: "  show schemas from my-cat; " becomes SHOW SCHEMAS FROM "my-cat".
corvo_wstring QuoteShowSchemasCatalog(const corvo_wstring& in_statement)
{
    const std::string text = in_statement.GetAsUTF8();
    std::string_view view(text);
    while (!view.empty() && IsBlank(view.front()))
        view.remove_prefix(1);
    while (!view.empty() && (IsBlank(view.back()) || (view.back() == ';')))
        view.remove_suffix(1);
    // Exactly SHOW SCHEMAS FROM and one name, with blanks of any kind between the words.
    const char* words[] = {"SHOW", "SCHEMAS", "FROM"};
    for (const char* word : words)
    {
        // Keywords match without regard to case. Each keyword must be followed by at least one
        // blank, so "SHOWSCHEMAS" is returned as it is.
        if (!AsciiIStartsWith(view, word))
            return in_statement;
        view.remove_prefix(std::string_view(word).size());
        if (view.empty() || !IsBlank(view.front()))
            return in_statement;
        while (!view.empty() && IsBlank(view.front()))
            view.remove_prefix(1);
    }
    // Only a bare name that contains a hyphen is rewritten. "SHOW SCHEMAS FROM hive" and an
    // already quoted name are returned unchanged.
    if (view.empty() || (view.front() == '"') || (std::string_view::npos == view.find('-')))
        return in_statement;
    // A blank inside the remainder means more than one token, such as a trailing LIKE clause; such
    // text is left alone.
    for (char c : view)
    {
        if (IsBlank(c))
            return in_statement;
    }
    std::string quoted = "SHOW SCHEMAS FROM \"";
    // A quote inside the name is doubled: my-"x becomes "my-""x".
    for (char c : view)
    {
        quoted.push_back(c);
        if (c == '"')
            quoted.push_back('"');
    }
    quoted.push_back('"');
    // The rewritten text always has upper-case keywords, single spaces and no trailing semicolon.
    return corvo_wstring::CreateFromUTF8(quoted);
}

PRDataEngine::PRDataEngine(const PRStatementContext& in_context)
    : DSI::DSIDataEngine(in_context.m_statement), m_context(in_context)
{
    PR_LOG_ENTRANCE(m_context.m_statement->GetStatementLog(), CLASS_NAME);
}

std::unique_ptr<DSI::IQueryExecutor> PRDataEngine::Prepare(const corvo_wstring& in_sqlText, bool)
{
    Support::ILogger* log = m_context.m_statement->GetStatementLog();
    PR_LOG_ENTRANCE(log, CLASS_NAME);
    // The statement text is converted to UTF-8 only when INFO logging is on.
    if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_INFO))
    {
        const std::string utf8 = in_sqlText.GetAsUTF8();
        CORVO_LOG_INFO(log, PR_LOG_NAMESPACE, CLASS_NAME, "Prepare", "Prepared Query: %s", utf8.c_str());
        if (log->GetLogLevel() >= Support::LOG_DEBUG)
        {
            // Each byte is written as two upper-case hex digits, high nibble first. For example,
            // "A" (0x41) gives "41".
            static const char digits[] = "0123456789ABCDEF";
            std::string hex;
            hex.reserve(utf8.size() * 2);
            for (unsigned char c : utf8)
            {
                hex.push_back(digits[c >> 4]);
                hex.push_back(digits[c & 0xF]);
            }
            CORVO_LOG_DEBUG(log, PR_LOG_NAMESPACE, CLASS_NAME, "Prepare", "Query string UTF-8 hex dump: %s",
                            hex.c_str());
        }
    }
    // Preparing may already talk to the server (PREPARE, DESCRIBE, a statement that runs at once):
    // the query timeout counts from here.
    const RESTDeadlineScope deadline(m_context.m_stop.m_interrupt.get(), m_context.m_stop.GetQueryTimeout(),
                                     RESTInterrupt::QUERY_TIMEOUT);
    // The deadline scope ends when this returns, so it covers only the building of the executor.
    // The text passed on is the one that may have been rewritten.
    return std::make_unique<PRQueryExecutor>(m_context, QuoteShowSchemasCatalog(in_sqlText), IsDirectExecute(), true);
}

std::unique_ptr<DSI::DSIMetadataSource> PRDataEngine::MakeNewMetadataTable(
    int32_t in_tableId, DSI::DSIMetadataRestrictions& in_restrictions, DSI::DSIMetadataFilterList&,
    const corvo_wstring& in_escapeChar, const corvo_wstring&, bool in_filterAsIdentifier)
{
    PR_LOG_ENTRANCE(m_context.m_statement->GetStatementLog(), CLASS_NAME);
    // Building a metadata source runs under the statement's query-timeout deadline.
    const RESTDeadlineScope deadline(m_context.m_stop.m_interrupt.get(), m_context.m_stop.GetQueryTimeout(),
                                     RESTInterrupt::QUERY_TIMEOUT);
    // These options reach only the tables and columns sources.
    PRCatalogQueryOptions options;
    options.m_escape = in_escapeChar;
    options.m_isIdentifier = in_filterAsIdentifier;
    options.m_isODBC3 = IsODBC3Behavior();
    switch (in_tableId)
    {
        case DSI::DSI_TABLES_METADATA:
            return std::make_unique<PRTablesMetadataSource>(m_context, in_restrictions, options);
        case DSI::DSI_CATALOGONLY_METADATA:
            return std::make_unique<PRCatalogOnlyMetadataSource>(m_context, in_restrictions);
        case DSI::DSI_SCHEMAONLY_METADATA:
            return std::make_unique<PRSchemaOnlyMetadataSource>(m_context, in_restrictions);
        case DSI::DSI_TABLETYPEONLY_METADATA:
            return std::make_unique<DSI::DSITableTypeOnlyMetadataSource>(in_restrictions);
        case DSI::DSI_COLUMNS_METADATA:
            return std::make_unique<PRColumnsMetadataSource>(m_context, in_restrictions, options);
        case DSI::DSI_GETTYPEINFO_METADATA:
            return std::make_unique<PRTypeInfoMetadataSource>(in_restrictions, *m_context.m_settings,
                                                              IsODBC3Behavior());
        default:
            // Keys, privileges, statistics and procedures: Trino has none to report.
            return std::make_unique<DSI::DSIEmptyMetadataSource>(in_restrictions);
    }
}

// The statement's data engine, in place of the statement's weak default.
std::unique_ptr<DSI::IDataEngine> CreatePRDataEngine(PRStatement* in_statement)
{
    // The context is copied into the engine.
    PRStatementContext context;
    context.m_statement = in_statement;
    context.m_api = &in_statement->GetPrestoAPI();
    context.m_settings = in_statement->GetSettings();
    // The statement's client serves one exchange at a time and waits on the server up to a
    // second per page: a cancel goes out on a handle of its own.
    PRConnection* connection = in_statement->GetConnection();
    context.m_session = &connection->GetSessionState();
    // The cancel API shares the connection's session and authentication state but has its own
    // client. The shared_ptr keeps it alive for every copy of the context.
    context.m_cancelApiOwner = std::make_shared<PrestoAPI>(connection->GetConnectionLog(), context.m_settings,
                                                           &connection->GetSessionState(), &connection->GetAuthState());
    context.m_cancelApi = context.m_cancelApiOwner.get();
    context.m_transactions = connection;
    // The callbacks hold raw statement and connection pointers, so the engine must not be used
    // after either is destroyed.
    context.m_nextStatementId = [in_statement] { return in_statement->GetNextStatementId(); };
    context.m_processUpdateType = [in_statement](const rapidjson::Value& in_document) {
        in_statement->ProcessUpdateType(in_document);
    };
    context.m_transactionEndFailed = [connection] { connection->ForgetFailedTransaction(); };
    context.m_stop.m_interrupt = in_statement->GetInterrupt();
    // The timeout is read on each call, so a changed statement timeout applies at the next
    // deadline.
    context.m_stop.m_queryTimeout = [in_statement] { return in_statement->GetQueryTimeout(); };
    return std::make_unique<PRDataEngine>(context);
}

} // namespace Corvo::Presto
