#include "PRQueryExecutor.h"

#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>

#include "DSIException.h"
#include "DSIRowCountResult.h"
#include "DSIStmtProperties.h"
#include "IConnection.h"
#include "IStatement.h"
#include "LogAndTrace.h"
#include "PRAscii.h"
#include "PRConnectionSettings.h"
#include "PRColumnDescription.h"
#include "PRConstants.h"
#include "PRParameterLiterals.h"
#include "PRQueryRewriter.h"
#include "PRResultSet.h"
#include "PRUtils.h"
#include "RESTCleanup.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;

constexpr const char* CLASS_NAME = "PRQueryExecutor";

// The statement as the server takes it: without surrounding blanks and a final ";" (also when
// the application turned the escape scan, which cuts it too, off).
corvo_wstring Trimmed(const corvo_wstring& in_text)
{
    corvo_wstring text(in_text);
    const std::string trimmed = text.Trim().GetAsUTF8();
    const std::string statement = WithoutFinalSemicolon(trimmed);
    if (statement.size() == trimmed.size())
        return text;
    return corvo_wstring::CreateFromUTF8(statement.data(), static_cast<corvo_int32>(statement.size()));
}

// The application's statement as it is sent, with its ODBC escapes and TOP rewritten, unless the
// application turned the escape scan off (SQL_ATTR_NOSCAN). The rewriting is the data engine's,
// so that the server's error positions map back through it into the application's text.
RewrittenQuery Rewritten(const PRStatementContext& in_context, const std::string& in_statement)
{
    const Support::AttributeData* noScan =
        in_context.m_statement ? in_context.m_statement->GetProperty(DSI::DSI_STMT_NOSCAN) : nullptr;
    if ((nullptr != noScan) && (1 == noScan->GetUIntNativeValue()))
        return RewrittenQuery{in_statement, {}};
    try
    {
        return RewriteQueryMapped(in_statement,
                                  in_context.m_settings ? in_context.m_settings->m_callingAppName : std::string());
    }
    catch (Support::ErrorException& e)
    {
        // A TOP clause that cannot be placed: the server reads the statement as written.
        if (Support::ILogger* log = in_context.m_statement ? in_context.m_statement->GetStatementLog() : nullptr)
            log->LogError(PR_LOG_NAMESPACE, CLASS_NAME, "Rewritten", e);
        return RewrittenQuery{in_statement, {}};
    }
}
} // namespace

PRQueryExecutor::PRQueryExecutor(const PRStatementContext& in_context, const corvo_wstring& in_statement,
                                 bool in_isDirect, bool in_isApplications)
    : m_context(in_context), m_log(in_context.m_statement ? in_context.m_statement->GetStatementLog() : nullptr),
      m_client(in_context.m_api, in_context.m_cancelApi), m_runner(&m_client, this, in_context.m_stop),
      m_isDirect(in_isDirect)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    const std::string text = in_statement.GetAsUTF8();
    const std::string statement = Trimmed(in_statement).GetAsUTF8();
    const RewrittenQuery sent = in_isApplications ? Rewritten(m_context, statement) : RewrittenQuery{statement, {}};
    m_statement = sent.m_text;
    m_markerTypes.m_isStringArgument = sent.m_isStringMarker;
    m_query = corvo_wstring::CreateFromUTF8(m_statement.data(), static_cast<corvo_int32>(m_statement.size()));
    m_context.m_origin = PRStatementOrigin::Of(text, statement, &sent);
    // A direct execution with parameter markers is prepared on the server.
    const bool hasMarkers = CountParameterMarkers(m_statement) > 0;
    if (hasMarkers)
        m_isDirect = false;
    m_kind = ClassifyStatement(m_statement);
    if (m_kind.m_isDirect)
        m_isDirect = true;

    const PRConnectionSettings& settings = *m_context.m_settings;
    const PRServerCapabilities& capabilities = settings.m_capabilities;
    if (!m_isDirect && capabilities.IsPrepareSupported() &&
        (m_kind.m_isNoResultStatement || capabilities.IsDescribeInputOutputSupported()))
    {
        const int64_t number = m_context.m_nextStatementId ? m_context.m_nextStatementId() : 1;
        const std::string digits = std::to_string(number);
        const bool tooLong = !capabilities.IsPreparedStatementInBody() &&
                             (m_query.GetAsUTF8().size() + digits.size() > settings.m_maxPreparedQuerySize);
        if (settings.m_forceNoPrepare || tooLong)
            m_isPrepareFallback = true;
        else
        {
            m_preparedName = corvo_wstring("stmt" + digits);
            const std::string prefix = PreparePrefix(m_preparedName.GetAsUTF8());
            const corvo_wstring prepare = corvo_wstring(prefix) + m_query;
            if (m_kind.m_isNoResultStatement)
            {
                // The server's error positions count the prefix; the application knows only its text.
                m_sent = PRSentText(m_context.m_origin);
                m_sent.AppendOwn(prefix);
                m_sent.AppendStatement(m_statement, 0);
                m_positions = SentTextPositions();
                m_runner.Run(m_sent.GetText());
                KeepPreparedText(m_context, m_preparedName.GetAsUTF8(), m_statement);
            }
            m_query = prepare;
        }
    }
    const bool isPrepared = !m_preparedName.IsNull() && (m_preparedName.GetLength() > 0);
    // The markers of a PREPARE belong to the statement it prepares, not to this one.
    const bool isPrepareStatement = m_kind.m_isNoResultStatement && m_kind.m_isDirect;
    if (!isPrepared && !isPrepareStatement)
    {
        // Without a server-side statement the values go into the text itself, at each execution.
        m_numParams = CountParameterMarkers(m_query.GetAsUTF8());
        m_substitutesMarkers = m_numParams > 0;
    }
    try
    {
        if (!m_kind.m_isNoResultStatement)
        {
            // A statement with markers cannot run before its values are known.
            const bool runsAtExecute = m_isDirect || m_substitutesMarkers;
            auto resultSet = std::make_unique<PRResultSet>(m_context, m_query, runsAtExecute, m_preparedName,
                                                           m_isPrepareFallback && !m_substitutesMarkers);
            resultSet->SetSubstitutesMarkers(m_substitutesMarkers);
            m_resultSet = resultSet.get();
            m_results.AddResult(std::move(resultSet));
            if (m_substitutesMarkers)
                m_hasWaitingRows = false;
        }
        if (isPrepared && capabilities.IsDescribeInputOutputSupported() && hasMarkers)
        {
            try
            {
                DescribeInput();
            }
            catch (const DSI::OperationCanceledException&)
            {
                throw;
            }
            catch (const Support::ErrorException&)
            {
                // Markers the server cannot type yet are still counted; they have no description.
                CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "PRQueryExecutor", "Parameters not described: %s",
                                Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
                m_parameters.clear();
                m_markerTypes.m_isTextForServer.clear();
                // A NULL then carries its declared type (substr(?, 1, 2)), unless markers stand where
                // an ODBC escape takes a string: the server cannot choose among the overloads of
                // the escape's function (SUBSTR of text or of bytes) before their values come, so
                // the statement may be sound, with a varchar NULL there and a bare one elsewhere.
                m_markerTypes.m_isUntypable =
                    std::find(m_markerTypes.m_isStringArgument.begin(), m_markerTypes.m_isStringArgument.end(), true) ==
                    m_markerTypes.m_isStringArgument.end();
                m_numParams = CountParameterMarkers(m_query.GetAsUTF8());
            }
        }
    }
    catch (...)
    {
        // A failed construction runs no destructor: what the server may hold is released here.
        Deallocate();
        throw;
    }
}

void PRQueryExecutor::DescribeInput()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    const PRConnectionSettings& settings = *m_context.m_settings;
    PRColumnSettings columns;
    columns.m_useUnicodeSqlCharacterTypes = settings.m_useUnicodeSqlCharacterTypes;
    columns.m_maxComplexTypeColumnLength = settings.m_maxComplexTypeColumnLength;
    columns.m_maxDefaultVarCharLength = settings.m_maxDefaultVarCharLength;
    DSI::IConnection* connection = m_context.m_statement ? m_context.m_statement->GetParentConnection() : nullptr;
    Support::SqlTypeMetadataFactory fallback;
    Support::SqlTypeMetadataFactory& types =
        ((nullptr != connection) && (nullptr != connection->GetSqlTypeMetadataFactory()))
            ? *connection->GetSqlTypeMetadataFactory()
            : fallback;

    PRResultPager describe(&m_client, m_log, this, false, m_context.m_transactions, m_context.m_stop);
    m_positions = PreparedTextPositions(m_context.m_origin, m_statement, nullptr);
    describe.Execute("DESCRIBE INPUT " + m_preparedName.GetAsUTF8());
    m_parameters.clear();
    m_markerTypes.m_isTextForServer.clear();
    // Position, Type: one row per marker, in marker order.
    while (describe.MoveToNextRow())
    {
        const rapidjson::Value& row = describe.GetCurrentRow();
        if (!row.IsArray() || (row.Size() < 2) || !row[1].IsString())
            continue;
        const std::string_view type(row[1].GetString(), row[1].GetStringLength());
        DSI::ParameterDescription description;
        // The server wants text where it typed the marker as text ("unknown" is its word for a place
        // it left untyped, which the driver describes as text).
        bool isText = false;
        try
        {
            // As a column of the marker's type is described.
            const PRColumnDescription column = DescribeOutputColumn("", "", "", "", type, columns);
            const std::unique_ptr<Support::SqlTypeMetadata> metadata = MakeTypeMetadata(column, types);
            description.m_sqlType = column.m_sqlType;
            isText = metadata->IsAnyCharacterType() && !AsciiIEquals(type, "unknown");
            description.m_length = static_cast<uint64_t>(std::max<int64_t>(metadata->GetDescribedColumnSize(), 0));
            // A type without a length (varchar, json, the server's "unknown" of an INSERT's values,
            // varbinary) takes a value of any length: the size is 0, never a default's, so that an
            // application that binds the marker as described sends any value (a character or
            // binary parameter of size 0 takes its value's own length).
            if (column.m_hasNoLength)
                description.m_length = 0;
            description.m_precision = metadata->GetPrecision();
            description.m_scale = metadata->GetDecimalDigits();
            // A marker the server left untyped takes any value as text; clients that bind by the
            // description cut a value's fraction to its digits (pyodbc's fast_executemany cuts a
            // datetime to them, and refuses a Decimal with more), so it has the finest fraction
            // the server takes.
            if (AsciiIEquals(type, "unknown"))
                description.m_scale = PR_MAX_FRACTION_DIGITS;
            if ((SQL_TYPE_TIME == column.m_sqlType) || (SQL_TYPE_TIMESTAMP == column.m_sqlType))
            {
                // A marker takes as many fraction digits as its type holds (a column reads at most
                // 9); its size is that of its text, "hh:mm:ss" after the date of a timestamp.
                const int16_t digits = TimeFractionDigits(type);
                description.m_precision = digits;
                description.m_scale = 0;
                description.m_length = ((SQL_TYPE_TIMESTAMP == column.m_sqlType) ? 19u : 8u) +
                                       ((0 == digits) ? 0u : static_cast<uint64_t>(digits) + 1u);
            }
        }
        catch (const Support::ErrorException&)
        {
            // A marker of a type the driver cannot describe takes any text, of any length, and
            // any fraction, as an untyped one.
            description.m_sqlType = settings.m_useUnicodeSqlCharacterTypes ? SQL_WVARCHAR : SQL_VARCHAR;
            description.m_length = 0;
            description.m_scale = PR_MAX_FRACTION_DIGITS;
        }
        m_parameters.push_back(description);
        m_markerTypes.m_isTextForServer.push_back(isText);
    }
    m_numParams = static_cast<uint16_t>(std::min<size_t>(m_parameters.size(), UINT16_MAX));
}

PRQueryExecutor::~PRQueryExecutor()
{
    Deallocate();
}

void PRQueryExecutor::Deallocate() noexcept
{
    if (m_preparedName.IsNull() || (0 == m_preparedName.GetLength()))
        return;
    try
    {
        m_runner.ClearCancel();
        // Freeing a statement never waits long on a server that does not answer.
        const RESTDeadlineScope deadline(m_context.m_stop.m_interrupt.get(), RESTCleanup::CLEANUP_BUDGET.count(),
                                         RESTInterrupt::QUERY_TIMEOUT);
        m_runner.Run("DEALLOCATE PREPARE " + m_preparedName.GetAsUTF8());
    }
    catch (...)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRQueryExecutor",
                        "Error occurred while deallocating prepared statement. %s",
                        Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
    }
}

void PRQueryExecutor::OnServerError(const PRPage& in_page)
{
    PRUtils::ParseAndThrowError(in_page.GetDocument(), m_log, m_context.m_settings->m_truncateErrorMessage,
                                m_positions ? &m_positions : nullptr);
}

void PRQueryExecutor::OnPage(const PRPage& in_page)
{
    if (in_page.HasMember("updateType") && !in_page.HasMember("nextUri") && m_context.m_processUpdateType)
        m_context.m_processUpdateType(in_page.GetDocument());
}

std::string PRQueryExecutor::StatementWith(const std::vector<std::string>& in_literals)
{
    m_sent = PRSentText(m_context.m_origin);
    m_positions = SentTextPositions();
    if (!m_preparedName.IsNull() && (m_preparedName.GetLength() > 0))
    {
        BuildExecute(m_preparedName.GetAsUTF8(), m_statement, in_literals, m_sent);
        m_positions = PreparedTextPositions(m_context.m_origin, m_statement, &m_sent);
    }
    else if (m_substitutesMarkers)
        SubstituteParameterMarkers(m_statement, in_literals, m_sent);
    else
        m_sent.AppendStatement(m_statement, 0);
    return m_sent.GetText();
}

PRUtils::PositionMap PRQueryExecutor::SentTextPositions() const
{
    if (!m_sent.HasOrigin())
        return nullptr;
    return [this](const PRUtils::TextPosition& in_position) { return m_sent.ToApplication(in_position); };
}

void PRQueryExecutor::Execute(Support::IDiagnosticSink* in_listener, DSI::IParameterSetIter* in_inputs,
                              DSI::IParameterSetIter*, DSI::IParameterSetStatusSet* io_statuses)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    // The query timeout counts from here for everything this execution sends.
    const RESTDeadlineScope deadline(m_context.m_stop.m_interrupt.get(), m_context.m_stop.GetQueryTimeout(),
                                     RESTInterrupt::QUERY_TIMEOUT);
    m_results.Reset();
    const bool hasValues = (nullptr != in_inputs) && !in_inputs->HasNoParameters();
    uint64_t executedSets = 0;
    if (!m_kind.m_isNoResultStatement)
    {
        // A fallback statement ran when it was prepared and its rows wait for the first execution;
        // every later execution runs it again, so that each one delivers all its rows.
        m_results.KeepFirstResults(1);
        try
        {
            if (!m_isPrepareFallback || !m_hasWaitingRows || hasValues)
                m_resultSet->Execute(hasValues ? in_inputs : nullptr, m_markerTypes);
            m_hasWaitingRows = false;
            executedSets = 1;
            // Every further parameter set gives a result set of its own, read with SQLMoreResults.
            while (hasValues && in_inputs->Next())
            {
                const std::vector<std::string> literals = BuildParameterLiterals(
                    *in_inputs->GetParameterSet(), m_context.m_settings->m_capabilities, m_markerTypes);
                auto resultSet = std::make_unique<PRResultSet>(m_context, m_query, true, m_preparedName, false);
                resultSet->SetSubstitutesMarkers(m_substitutesMarkers);
                resultSet->SetPreparedOnServer(m_resultSet->IsPreparedOnServer());
                resultSet->ExecuteWithLiterals(literals);
                m_results.AddResult(std::move(resultSet));
                ++executedSets;
            }
        }
        catch (const DSI::OperationCanceledException&)
        {
            throw;
        }
        catch (Support::ErrorException& error)
        {
            // A failing set ends the execution of a query's array: the statuses say which sets ran
            // and which failed, and the record names the failed set's row.
            if (hasValues && (nullptr != io_statuses) && (in_inputs->GetNumParameterSets() > 1))
                MarkFailedSet(*in_inputs, *io_statuses, error);
            throw;
        }
    }
    else
    {
        m_results.RemoveAllResults();
        int64_t count = -1;
        try
        {
            if (hasValues)
            {
                ExecutePerSet(in_listener, *in_inputs, io_statuses);
                return;
            }
            count = m_runner.Run(StatementWith({}));
        }
        catch (...)
        {
            // The server keeps no transaction after its end failed: neither may the connection.
            if (m_kind.m_endsTransaction && m_context.m_transactionEndFailed)
                m_context.m_transactionEndFailed();
            throw;
        }
        // A count the server did not give is unknown, not zero.
        m_results.AddResult(std::make_unique<DSI::DSIMutableRowCountResult>(
            count < 0 ? DSI::DSI_ROWCOUNT_UNKNOWN : static_cast<uint64_t>(count), count >= 0));
        executedSets = UINT64_MAX;
    }

    // A column finer than the 9 fraction digits a value reads warns nothing here: each value that
    // loses digits is reported as it is read (01S07, or 01004 in text), and one that loses none
    // (a TIMESTAMPADD over a date, timestamp(12) of whole nanoseconds) is read without a warning.
    if ((nullptr != io_statuses) && (nullptr != in_inputs))
    {
        const uint64_t sets = std::min(in_inputs->GetNumParameterSets(), executedSets);
        for (uint64_t set = 1; set <= sets; ++set)
            io_statuses->SetStatus(set, DSI::PARAM_SET_SUCCESS);
    }
}

void PRQueryExecutor::MarkFailedSet(DSI::IParameterSetIter& in_inputs, DSI::IParameterSetStatusSet& io_statuses,
                                    Support::ErrorException& io_error)
{
    const uint64_t failed = in_inputs.GetCurrentSetNumber();
    if (0 == failed)
        return;
    for (uint64_t set = 1; set < failed; ++set)
        io_statuses.SetStatus(set, DSI::PARAM_SET_SUCCESS);
    io_statuses.SetStatus(failed, DSI::PARAM_SET_ERROR);
    io_error.SetRowNumber(static_cast<int64_t>(in_inputs.GetCurrentRowNumber()), false);
}

void PRQueryExecutor::ExecutePerSet(Support::IDiagnosticSink* in_listener, DSI::IParameterSetIter& in_inputs,
                                    DSI::IParameterSetStatusSet* io_statuses)
{
    const uint64_t sets = in_inputs.GetNumParameterSets();
    const PRServerCapabilities& capabilities = m_context.m_settings->m_capabilities;
    uint64_t lastFailed = 0;
    while (true)
    {
        try
        {
            // Reading a set converts the application's values, which may fail for that set alone.
            if (!in_inputs.Next())
                break;
            const std::string statement =
                StatementWith(BuildParameterLiterals(*in_inputs.GetParameterSet(), capabilities, m_markerTypes));
            const int64_t count = m_runner.Run(statement);
            m_results.AddResult(std::make_unique<DSI::DSIMutableRowCountResult>(
                count < 0 ? DSI::DSI_ROWCOUNT_UNKNOWN : static_cast<uint64_t>(count), count >= 0));
            if (nullptr != io_statuses)
                io_statuses->SetStatus(in_inputs.GetCurrentSetNumber(), DSI::PARAM_SET_SUCCESS);
        }
        catch (const DSI::OperationCanceledException&)
        {
            throw;
        }
        catch (Support::ErrorException& error)
        {
            // A single set fails the execution; in an array, the set is marked and the rest go on.
            // The record names the application's row, which counts the rows it ignored.
            const uint64_t set = in_inputs.GetCurrentSetNumber();
            if ((sets <= 1) || (nullptr == in_listener) || (0 == set) || (set == lastFailed))
                throw;
            lastFailed = set;
            error.SetRowNumber(static_cast<int64_t>(in_inputs.GetCurrentRowNumber()), false);
            in_listener->PostError(error);
            if (nullptr != io_statuses)
                io_statuses->SetStatus(set, DSI::PARAM_SET_ERROR);
        }
    }
}

void PRQueryExecutor::CancelExecute()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    if (m_kind.m_isNoResultStatement)
        m_runner.Cancel();
    else
        m_resultSet->Cancel();
}

void PRQueryExecutor::ClearCancel()
{
    if (m_kind.m_isNoResultStatement)
        m_runner.ClearCancel();
    else
        m_resultSet->ClearCancel();
}

void PRQueryExecutor::PopulateParameters(DSI::IParameterRegistrar* in_registrar)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    if (nullptr == in_registrar)
        return;
    for (size_t i = 0; i < m_parameters.size(); ++i)
        in_registrar->RegisterParameter(static_cast<uint16_t>(i + 1), m_parameters[i]);
}

void PRQueryExecutor::PushParamData(uint64_t, DSI::IParameterSource*)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
}

void PRQueryExecutor::FinalizePushedParamData()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
}

} // namespace Corvo::Presto
