/*
 * Builds one statement's result on a PRResultPager that it drives and whose page handler it is.
 * The constructor settles the columns before any row is read in one of these ways: a prepare on
 * the server followed by DESCRIBE OUTPUT, a run on prepare, a LIMIT 0 probe of a SELECT, or a
 * fixed list for statements the server cannot describe before they run. A statement executed at
 * once gets its columns from its first page. Every change to the columns goes through
 * PublishColumns, which keeps the decode specs and the hand-over flags in step with the column
 * list and passes the specs to the pager. Execute turns a parameter set into literals, builds the
 * sent text and its position map for error messages, and starts the pager. Rows are then served by
 * RetrieveData, GetCurrentCell or a bulk fetch, all reading the pager's decoded columns at its
 * current row.
 */
#include "PRResultSet.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "DSIColumn.h"
#include "DSIColumnMetadata.h"
#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "IConnection.h"
#include "IStatement.h"
#include "LogAndTrace.h"
#include "PRAscii.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "PRParameterLiterals.h"
#include "PRQueryRewriter.h"
#include "PRSentText.h"
#include "PRSqlLexer.h"
#include "PRUtils.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;
using Support::SqlData;

constexpr const char* CLASS_NAME = "PRResultSet";
// Column size given to each text column of a fixed list; the boolean Deterministic column gets
// none.
constexpr uint32_t FIXED_COLUMN_SIZE = 2048;

// Converts UTF-8 text from the server, such as column names and warning messages, into the
// driver's wide strings.
corvo_wstring FromUtf8(std::string_view in_text)
{
    return corvo_wstring::CreateFromUTF8(in_text.data(), static_cast<corvo_int32>(in_text.size()));
}

// The columns of statements whose output the server cannot describe before they run.
struct FixedColumns
{
    std::string_view m_prefix;
    std::vector<const char*> m_names;
};

// Matched by case-insensitive prefix against the statement's first keyword, past leading blanks
// and comments; the first entry that matches gives all the columns. For example, "show columns
// from t" gets Column, Type and Comment.
const FixedColumns FIXED_COLUMN_LISTS[] = {
    {"DESCRIBE", {"Column", "Type", "Comment"}},
    {"SHOW COLUMNS", {"Column", "Type", "Comment"}},
    {"EXPLAIN", {"Query Plan"}},
    {"SHOW CATALOGS", {"Catalog"}},
    {"SHOW FUNCTIONS", {"Function", "Return Type", "Argument Types", "Function Type", "Deterministic", "Description"}},
    {"SHOW SCHEMAS", {"Schema"}},
    {"SHOW SESSION", {"Name", "Value", "Default", "Type", "Description"}},
    {"SHOW TABLES", {"Table"}},
};

// DESCRIBE OUTPUT runs on its own pager; its pages need only their errors thrown.
class DescribeHandler : public IPRPageHandler
{
public:
    DescribeHandler(Support::ILogger* in_log, bool in_truncate, const PRUtils::PositionMap* in_positions)
        : m_log(in_log), m_truncate(in_truncate), m_positions(in_positions)
    {}
    // Error positions are mapped through the prepared text's map when one was given; otherwise
    // they are reported as the server counted them.
    [[noreturn]] void OnServerError(const PRPage& in_page) override
    {
        PRUtils::ParseAndThrowError(in_page.GetDocument(), m_log, m_truncate, m_positions);
    }
    // The columns and warnings of DESCRIBE OUTPUT's pages are not used; only its rows are read, by
    // InitializePreparedColumns.
    void OnPage(const PRPage&) override {}

private:
    Support::ILogger* m_log;
    bool m_truncate;
    const PRUtils::PositionMap* m_positions;
};

// Returns an empty view when the row is not an array, the index is past its end, or the cell is
// not a string (a JSON null among them), so callers treat all of these alike.
std::string_view CellText(const rapidjson::Value& in_row, rapidjson::SizeType in_index)
{
    if (!in_row.IsArray() || (in_index >= in_row.Size()) || !in_row[in_index].IsString())
        return {};
    return {in_row[in_index].GetString(), in_row[in_index].GetStringLength()};
}
} // namespace

PRResultSet::PRResultSet(const PRStatementContext& in_context, const corvo_wstring& in_query, bool in_executeNow,
                         const corvo_wstring& in_preparedName, bool in_executeOnPrepare)
    : m_context(in_context), m_log(in_context.m_statement ? in_context.m_statement->GetStatementLog() : nullptr),
      m_client(in_context.m_api, in_context.m_cancelApi),
      m_pager(&m_client, m_log, this, in_context.m_settings->m_partialResultEmulation, in_context.m_transactions,
              in_context.m_stop),
      m_query(in_query), m_preparedName(in_preparedName), m_executeNow(in_executeNow),
      m_executeOnPrepare(in_executeOnPrepare)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    PublishColumns();
    // A statement run at once gets its columns from its first page, because OnPage then takes
    // them, so nothing is described here.
    if (m_executeNow)
        return;
    // A prepared name means the text is prepared on the server. Execute sends it as given while
    // m_isPreparedOnServer is still false, and only after that is the flag set, so every later
    // execution builds an EXECUTE instead.
    if (!m_preparedName.IsNull() && (m_preparedName.GetLength() > 0))
    {
        Execute(nullptr, {});
        m_isPreparedOnServer = true;
        KeepPreparedText(m_context, m_preparedName.GetAsUTF8(), PreparedText());
        // Without DESCRIBE INPUT/OUTPUT support, OnPage takes the columns from the first page of
        // each execution, because m_isPreparedOnServer is now set.
        if (!m_context.m_settings->m_capabilities.IsDescribeInputOutputSupported())
            return;
        try
        {
            InitializePreparedColumns();
        }
        catch (const DSI::OperationCanceledException&)
        {
            // A cancel is passed on unchanged; only other errors of the describe may be forgiven
            // below.
            throw;
        }
        catch (const Support::ErrorException&)
        {
            // The server cannot type the output of some statements before their values are known
            // (SELECT ? * ?): their columns come with the first page of each execution.
            if (0 == CountParameterMarkers(m_query.GetAsUTF8()))
                throw;
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "PRResultSet",
                            "Output not described before execution: %s",
                            Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
            // Clears any columns added before the failure, so the first page can supply the full
            // list.
            RemoveColumns();
        }
        return;
    }
    // The statement runs now, and because m_executeOnPrepare is set, OnPage takes the columns from
    // its first page.
    if (m_executeOnPrepare)
    {
        Execute(nullptr, {});
        return;
    }
    std::string text = m_query.GetAsUTF8();
    // For an all-blank text start is npos and the whole text is erased. Otherwise only the leading
    // blanks go, and start keeps their count as the offset AppendStatement uses for position
    // mapping.
    const size_t start = text.find_first_not_of(" \v\n\t\r\f");
    text.erase(0, (std::string::npos == start) ? text.size() : start);
    // The statement's first keyword, past the comments the server skips.
    const std::string_view keywords = std::string_view(text).substr(ReadSqlTokenSkipping(text, 0).m_begin);
    if (AsciiIStartsWith(keywords, "SELECT"))
    {
        m_sent = PRSentText(m_context.m_origin);
        m_sent.AppendOwn("SELECT * FROM (");
        m_sent.AppendStatement(text, (std::string::npos == start) ? 0 : start);
        // The line break ends a "--" comment the statement may end with, which would take in the rest.
        m_sent.AppendOwn("\n) T LIMIT 0");
        // The position map is set before the probe runs, so an error in the wrapped text points
        // back into the application's statement.
        m_positions = SentTextPositions();
        ProbeColumns(m_sent.GetText());
        return;
    }
    for (const FixedColumns& list : FIXED_COLUMN_LISTS)
    {
        if (!AsciiIStartsWith(keywords, list.m_prefix))
            continue;
        for (const char* name : list.m_names)
            AddFixedColumn(name, (std::string_view(name) == "Deterministic") ? SQL_BIT : SQL_WVARCHAR);
        return;
    }
}

PRResultSet::~PRResultSet()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
}

// Gathers the connection settings that shape column descriptions, shared by page columns and
// DESCRIBE OUTPUT rows.
PRColumnSettings PRResultSet::GetColumnSettings() const
{
    const PRConnectionSettings& settings = *m_context.m_settings;
    PRColumnSettings columns;
    columns.m_useUnicodeSqlCharacterTypes = settings.m_useUnicodeSqlCharacterTypes;
    columns.m_removeTypeNameParameters = settings.m_removeTypeNameParameters;
    columns.m_maxComplexTypeColumnLength = settings.m_maxComplexTypeColumnLength;
    columns.m_maxDefaultVarCharLength = settings.m_maxDefaultVarCharLength;
    return columns;
}

void PRResultSet::Execute(DSI::IParameterSetIter* in_parameters, const PRMarkerTypes& in_types)
{
    std::vector<std::string> literals;
    // Only the first parameter set is used, since Next is called once. With no iterator, or with
    // no parameters, the statement is sent with no literals.
    if ((nullptr != in_parameters) && !in_parameters->HasNoParameters() && in_parameters->Next())
        literals =
            BuildParameterLiterals(*in_parameters->GetParameterSet(), m_context.m_settings->m_capabilities, in_types);
    ExecuteWithLiterals(literals);
}

void PRResultSet::ExecuteWithLiterals(const std::vector<std::string>& in_literals)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    // The server's error positions count in the text it parses, mapped back to the application's.
    const std::string text = m_query.GetAsUTF8();
    const std::string statement = PreparedText();
    // The text is longer than PreparedText only when it starts with the prepare prefix for
    // m_preparedName, and that prefix is then sent ahead of the statement as the driver's own
    // text.
    const bool isPrepare = statement.size() < text.size();
    m_sent = PRSentText(m_context.m_origin);
    if (m_isPreparedOnServer)
    {
        // On the server the prepared statement is run by an EXECUTE with the literals, and error
        // positions are mapped through the prepared text.
        BuildExecute(m_preparedName.GetAsUTF8(), statement, in_literals, m_sent);
        m_positions = PreparedTextPositions(m_context.m_origin, statement, &m_sent);
    }
    else
    {
        if (isPrepare)
            m_sent.AppendOwn(std::string_view(text).substr(0, text.size() - statement.size()));
        // The literals are placed into the text only when m_substitutesMarkers is set; otherwise
        // the statement is appended unchanged.
        if (m_substitutesMarkers)
            SubstituteParameterMarkers(statement, in_literals, m_sent);
        else
            m_sent.AppendStatement(statement, 0);
        m_positions = SentTextPositions();
    }
    const std::string& query = m_sent.GetText();
    // Clears the columns before each run, because OnPage fills the column list only while it is
    // empty.
    RemoveColumns();
    // Parameter values may be personal data: the log shows the statement without them.
    CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Execute", "Query : %s",
                   (in_literals.empty() ? query : text).c_str());
    // The pager calls OnServerError and OnPage on this object for the pages it reads during
    // Execute.
    m_pager.Execute(query);
}

std::string PRResultSet::PreparedText() const
{
    const std::string text = m_query.GetAsUTF8();
    const std::string prefix = m_preparedName.IsNull() ? std::string() : PreparePrefix(m_preparedName.GetAsUTF8());
    // Without a prepared name, or when the text does not start with that name's prefix, the whole
    // text is returned.
    return (!prefix.empty() && text.starts_with(prefix)) ? text.substr(prefix.size()) : text;
}

PRUtils::PositionMap PRResultSet::SentTextPositions() const
{
    if (!m_sent.HasOrigin())
        return nullptr;
    // The lambda captures this and reads m_sent when it is called, so the map follows whatever
    // m_sent holds at that moment. It is null when the sent text has no origin to map back to.
    return [this](const PRUtils::TextPosition& in_position) { return m_sent.ToApplication(in_position); };
}

void PRResultSet::ProbeColumns(const std::string& in_statement)
{
    // The probe runs like a query; its only use is the columns of its first page.
    m_executeOnPrepare = true;
    RemoveColumns();
    m_pager.Execute(in_statement);
    m_pager.Close();
    m_executeOnPrepare = false;
}

void PRResultSet::OnServerError(const PRPage& in_page)
{
    // Passes a null map when the sent text has no origin, so positions are reported as the server
    // counted them.
    PRUtils::ParseAndThrowError(in_page.GetDocument(), m_log, m_context.m_settings->m_truncateErrorMessage,
                                m_positions ? &m_positions : nullptr);
}

void PRResultSet::OnPage(const PRPage& in_page)
{
    // Warnings are posted for every page. Columns and the update type are taken only from the
    // first page that names columns while the list is still empty.
    PostWarnings(in_page);
    if ((0 != m_columns.GetColumnCount()) || !in_page.HasMember("columns"))
        return;
    if (in_page.HasMember("updateType") && m_context.m_processUpdateType)
        m_context.m_processUpdateType(in_page.GetDocument());
    // A plain statement on a server that supports DESCRIBE INPUT/OUTPUT takes no columns from its
    // page. Only a run at once, a statement prepared on the server, or a run on prepare (the probe
    // among them) takes them here.
    const bool describeLater = !m_executeNow && !m_isPreparedOnServer && !m_executeOnPrepare &&
                               m_context.m_settings->m_capabilities.IsDescribeInputOutputSupported();
    if (!describeLater)
        InitializeColumns(in_page);
}

void PRResultSet::PostWarnings(const PRPage& in_page)
{
    const rapidjson::Value* warnings = in_page.Find("warnings");
    // Warnings are posted only when they are enabled and the statement has a listener; entries
    // without a string message are skipped.
    if ((nullptr == warnings) || !warnings->IsArray() || warnings->Empty() || !m_context.m_settings->m_enableWarnings ||
        (nullptr == m_context.m_statement))
        return;
    Support::IDiagnosticSink* listener = m_context.m_statement->GetWarningListener();
    if (nullptr == listener)
        return;
    for (const rapidjson::Value& warning : warnings->GetArray())
    {
        if (!warning.IsObject() || !warning.HasMember("message") || !warning["message"].IsString())
            continue;
        listener->PostWarning(Support::SQLState(Support::DiagState(0)), PR_ERROR, u"PRServerResponseWarning",
                              std::vector<corvo_wstring>{
                                  FromUtf8({warning["message"].GetString(), warning["message"].GetStringLength()})},
                              -1, -1);
    }
}

void PRResultSet::InitializeColumns(const PRPage& in_page)
{
    // OnPage calls this only after checking that the page has columns, so Find is not null here; a
    // value that is not an array is a JSON parse error.
    const rapidjson::Value& columns = *in_page.Find("columns");
    if (!columns.IsArray())
    {
        throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
                                      std::vector<corvo_wstring>{corvo_wstring("columns member not found.")});
    }
    const PRColumnSettings settings = GetColumnSettings();
    for (const rapidjson::Value& column : columns.GetArray())
        AddColumn(DescribeJsonColumn(column, settings));
}

void PRResultSet::InitializePreparedColumns()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    const PRUtils::PositionMap positions = PreparedTextPositions(m_context.m_origin, PreparedText(), nullptr);
    DescribeHandler handler(m_log, m_context.m_settings->m_truncateErrorMessage, positions ? &positions : nullptr);
    // DESCRIBE OUTPUT runs on a pager of its own that shares the client, the transactions and the
    // stop control. Its columns are added only after every row has been read.
    PRResultPager describe(&m_client, m_log, &handler, false, m_context.m_transactions, m_context.m_stop);
    describe.Execute("DESCRIBE OUTPUT " + m_preparedName.GetAsUTF8());

    // Column Name, Catalog, Schema, Table, Type, Type Size, Aliased.
    const PRColumnSettings settings = GetColumnSettings();
    std::vector<PRColumnDescription> columns;
    bool isRowCount = false;
    uint64_t rows = 0;
    while (describe.MoveToNextRow())
    {
        const rapidjson::Value& row = describe.GetCurrentRow();
        ++rows;
        const std::string_view name = CellText(row, 0);
        const std::string_view type = CellText(row, 4);
        // A row without a type is counted but adds no column.
        if (type.empty())
            continue;
        const bool isAliased = row.IsArray() && (row.Size() > 6) && row[6].IsBool() && row[6].GetBool();
        // Only the first row can set the flag, and each later typed row clears it. After the loop
        // it holds only when the single row was the row-count marker.
        isRowCount = (1 == rows) && IsRowCountMarker(name, type, CellText(row, 3), isAliased, true);
        columns.push_back(
            DescribeOutputColumn(name, CellText(row, 1), CellText(row, 2), CellText(row, 3), type, settings));
    }
    // A statement whose only output is its row count has no columns.
    if (isRowCount && (1 == rows))
        return;
    for (const PRColumnDescription& column : columns)
        AddColumn(column);
}

void PRResultSet::AddColumn(const PRColumnDescription& in_column)
{
    // m_columnTypes grows in step with m_columns, and PublishColumns reads both by the same index.
    DSI::IConnection* connection = m_context.m_statement->GetParentConnection();
    std::unique_ptr<Support::SqlTypeMetadata> metadata =
        MakeTypeMetadata(in_column, *connection->GetSqlTypeMetadataFactory());
    const bool isCaseSensitive = metadata->IsCaseSensitive();
    if (in_column.m_isPrecisionTruncated)
    {
        CORVO_LOG_WARNING(
            m_log, PR_LOG_NAMESPACE, CLASS_NAME, "InitializeColumns",
            "Timestamp precision exceeds the maximum allowed value of 9. Truncating to 9 decimal places.");
    }

    auto columnMetadata = std::make_unique<DSI::DSIColumnMetadata>();
    const corvo_wstring name = FromUtf8(in_column.m_name);
    columnMetadata->m_name = name;
    columnMetadata->m_label = name;
    columnMetadata->m_catalogName = FromUtf8(in_column.m_catalogName);
    columnMetadata->m_schemaName = FromUtf8(in_column.m_schemaName);
    columnMetadata->m_tableName = FromUtf8(in_column.m_tableName);
    // Every column is reported as nullable, whatever the server says.
    columnMetadata->m_nullable = SQL_NULLABLE;
    columnMetadata->m_isUnnamed = false;
    columnMetadata->m_isAutoUnique = false;
    columnMetadata->m_isCaseSensitive = isCaseSensitive;
    m_columnTypes.push_back(metadata->GetTDWType());
    m_columns.AddColumn(std::make_unique<DSI::DSIDefaultColumn>(std::move(metadata), std::move(columnMetadata)));
    PublishColumns();
}

void PRResultSet::RemoveColumns()
{
    m_columns.RemoveAllColumns();
    m_columnTypes.clear();
    PublishColumns();
}

void PRResultSet::PublishColumns()
{
    // m_handsCells marks the columns whose cells can be handed over as decoded: every
    // non-character column, and character columns encoded as UTF-8.
    m_specs.resize(m_columnTypes.size());
    m_handsCells.resize(m_columnTypes.size());
    for (uint16_t i = 0; i < m_specs.size(); ++i)
    {
        const Support::SqlTypeMetadata* metadata = m_columns.GetColumn(i)->GetMetadata();
        m_specs[i].m_tdwType = m_columnTypes[i];
        m_specs[i].m_intervalPrecision = static_cast<uint32_t>(metadata->GetIntervalPrecision());
        m_handsCells[i] = !metadata->IsAnyCharacterType() || (Support::ENC_UTF8 == metadata->m_encoding);
    }
    m_pager.SetColumnSpecs(m_specs);
}

void PRResultSet::AddFixedColumn(const char* in_name, int16_t in_sqlType)
{
    PRColumnDescription column;
    column.m_name = in_name;
    column.m_sqlType = in_sqlType;
    // A fixed column is either a boolean or a UTF-8 varchar of FIXED_COLUMN_SIZE.
    column.m_typeName = (SQL_BIT == in_sqlType) ? "boolean" : "varchar";
    column.m_tdwType = TdwTypeForSqlType(in_sqlType);
    if (SQL_BIT != in_sqlType)
    {
        column.m_columnSize = FIXED_COLUMN_SIZE;
        column.m_isUtf8 = true;
    }
    AddColumn(column);
}

bool PRResultSet::RetrieveData(uint16_t in_column, SqlData* io_data, uint64_t in_offset, int64_t in_maxSize)
{
    const PRPageColumns& columns = m_pager.GetColumns();
    // Also when no row is current (the cursor never asks then).
    if ((in_column >= m_columnTypes.size()) || (in_column >= columns.GetColumnCount()) ||
        (m_pager.GetCurrentRowIndex() >= columns.GetColumn(in_column).GetRowCount()))
    {
        throw DSI::BadColumnException(u"InvalidColumnNum",
                                      std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_column))}, -1, -1);
    }
    return StoreCell(columns.GetColumn(in_column), m_pager.GetCurrentRowIndex(), in_column, io_data, in_offset,
                     in_maxSize);
}

bool PRResultSet::GetCurrentCell(uint16_t in_column, const void*& out_value, int64_t& out_length)
{
    const PRPageColumns& columns = m_pager.GetColumns();
    // Returns false when the column is not handed over or the page has no such column, and also
    // when GetCurrentCell finds no cell for the row.
    if ((in_column >= m_handsCells.size()) || (0 == m_handsCells[in_column]) || (in_column >= columns.GetColumnCount()))
        return false;
    const PRDecodedColumn& column = columns.GetColumn(in_column);
    const uint64_t row = m_pager.GetCurrentRowIndex();
    if (!column.GetCell(row, out_value, out_length))
        return false;
    // A cell whose decoding failed holds its error, and the error is rethrown when the cell is
    // read.
    if (column.IsError(row)) [[unlikely]]
        std::rethrow_exception(column.GetError(row));
    return true;
}

bool PRResultSet::IsBulkFetchSupported(const std::set<uint16_t>& in_boundColumns)
{
    if (!m_context.m_settings->m_bulkFetch)
        return false;
    for (uint16_t column : in_boundColumns)
    {
        // A bound column past the described ones rules out bulk fetch.
        if (column >= m_columnTypes.size())
            return false;
        // Text cells are handed over as the server wrote them: UTF-8.
        const Support::SqlTypeMetadata* metadata = m_columns.GetColumn(column)->GetMetadata();
        if (metadata->IsAnyCharacterType() && (Support::ENC_UTF8 != metadata->m_encoding))
            return false;
    }
    return true;
}

uint64_t PRResultSet::DoBulkFetch(uint64_t in_rowsetSize, const std::vector<DSI::IBulkProcessor*>& in_processors)
{
    uint64_t first = 0;
    // MoveToNextRows stays within one page, so a rowset may be short. For example, asking for 100
    // with 30 rows left on the page returns 30 starting at first; 0 is returned only at the end.
    const uint64_t rows = m_pager.MoveToNextRows(in_rowsetSize, first);
    if (0 == rows)
        return 0;
    ConvertRows(m_pager.GetColumns(), first, rows, in_processors);
    return rows;
}

} // namespace Corvo::Presto
