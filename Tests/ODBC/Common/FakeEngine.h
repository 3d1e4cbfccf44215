// A data engine for statement tests, on the DSI base classes: every SELECT gives a result set of
// two columns, "id" (INTEGER, the row number) and "text" (VARCHAR, the row's text or NULL); the
// number of rows and the texts come from the engine's settings. Other texts give a row count; a
// text that starts with BAD fails to prepare.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "Connection/ConnectionGate.h"
#include "DSIColumn.h"
#include "DSIDataEngine.h"
#include "DSIException.h"
#include "DSIResultSetColumns.h"
#include "DSIRowCountResult.h"
#include "DSISimpleResultSet.h"
#include "DSIStatement.h"
#include "ErrorException.h"
#include "IQueryExecutor.h"
#include "IResults.h"
#include "ODBCDiagStates.h"
#include "Statement/Statement.h"
#include "Support/FakeMessageSource.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace CorvoTest {
using Corvo::Support::corvo_wstring;

// Shared by reference with every result set, executor, data engine and statement made from it, so
// it must outlive all of them. The counters are atomic because a cancel can arrive from another
// thread while Execute runs.
struct EngineSettings
{
    // The number of rows each SELECT result has. 0 gives a result set with no rows.
    uint64_t m_rows = 3;
    // The text of row r (from 1); nullopt for NULL.
    std::function<std::optional<std::string>(uint64_t)> m_text = [](uint64_t r) -> std::optional<std::string> {
        // By default row 1 reads "row1", row 2 reads "row2", and so on.
        return "row" + std::to_string(r);
    };
    // Execute waits until SQLCancel reaches the executor.
    bool m_waitForCancel = false;
    // Execute fails, after it let the previous execution's results go.
    bool m_failExecutions = false;
    // Counts every Execute call, including calls that fail or end in a cancel.
    std::atomic<int> m_executions{0};
    // The cancels that reached an executor.
    std::atomic<int> m_cancels{0};
    // The result sets whose cursor was closed.
    std::atomic<int> m_closes{0};
};

// Builds a new column set on each call. The type utilities and factory are function statics shared
// by all callers. The text column is UTF-8, with length and column size 20000.
inline std::unique_ptr<Corvo::DSI::DSIResultSetColumns> MakeColumns()
{
    static Corvo::Support::SqlDataTypeUtilities s_types;
    static Corvo::Support::SqlTypeMetadataFactory s_factory(&s_types);
    auto columns = std::make_unique<Corvo::DSI::DSIResultSetColumns>();
    const struct
    {
        int16_t m_type;
        const char16_t* m_name;
    } definitions[] = {{SQL_INTEGER, u"id"}, {SQL_VARCHAR, u"text"}};
    for (const auto& definition : definitions)
    {
        std::unique_ptr<Corvo::Support::SqlTypeMetadata> metadata(
            s_factory.CreateNewSqlTypeMetadata(definition.m_type));
        if (SQL_VARCHAR == definition.m_type)
        {
            metadata->m_encoding = Corvo::Support::ENC_UTF8;
            metadata->m_length = 20000;
            metadata->SetColumnSize(20000);
        }
        auto columnMetadata = std::make_unique<Corvo::DSI::DSIColumnMetadata>();
        columnMetadata->m_name = corvo_wstring(definition.m_name);
        columnMetadata->m_isUnnamed = false;
        columnMetadata->m_nullable = SQL_NULLABLE;
        columns->AddColumn(std::make_unique<Corvo::DSI::DSIColumn>(std::move(metadata), std::move(columnMetadata)));
    }
    return columns;
}

// A cursor over rows 1 to m_rows. m_row starts at 0, and MoveToNextRow increments it before
// comparing, so with m_rows = 3 the calls answer true for rows 1, 2 and 3, then false.
class FakeResultSet : public Corvo::DSI::DSISimpleResultSet
{
public:
    explicit FakeResultSet(EngineSettings& in_settings) : m_settings(in_settings), m_columns(MakeColumns()) {}

    using Corvo::DSI::DSISimpleResultSet::RetrieveData;
    // Column 0 is the id and column 1 the text; the return value tells whether more text remains
    // after this piece. Example: for "row12", offset 2 and maxSize 2, start is 2, count is 3 cut
    // to 2, "w1" is copied, and 4 < 5 returns true. A negative maxSize means no limit. An offset
    // past the end copies nothing and returns false.
    bool RetrieveData(uint16_t in_column, Corvo::Support::SqlData* io_data, uint64_t in_offset,
                      int64_t in_maxSize) override
    {
        if (0 == in_column)
        {
            // The row number is narrowed to int32 for the INTEGER column.
            const int32_t value = static_cast<int32_t>(m_row);
            std::memcpy(io_data->GetBuffer(), &value, sizeof(value));
            io_data->SetNull(false);
            return false;
        }
        const std::optional<std::string> text = m_settings.m_text(m_row);
        if (!text)
        {
            io_data->SetNull(true);
            return false;
        }
        const std::size_t start = std::min<std::size_t>(in_offset, text->size());
        std::size_t count = text->size() - start;
        if ((in_maxSize >= 0) && (static_cast<std::size_t>(in_maxSize) < count))
        {
            count = static_cast<std::size_t>(in_maxSize);
        }
        io_data->SetLength(static_cast<uint32_t>(count));
        std::memcpy(io_data->GetBuffer(), text->data() + start, count);
        io_data->SetNull(false);
        return start + count < text->size();
    }
    bool HasRowCount() override { return true; }
    uint64_t GetRowCount() override { return m_settings.m_rows; }
    bool GetRowCount(uint64_t& out_rows) override
    {
        out_rows = m_settings.m_rows;
        return true;
    }
    Corvo::DSI::IColumns* GetSelectColumns() override { return m_columns.get(); }

protected:
    // Each closed cursor is counted in the shared settings.
    void DoCloseCursor() override { ++m_settings.m_closes; }
    bool MoveToNextRow() override { return ++m_row <= m_settings.m_rows; }

private:
    EngineSettings& m_settings;
    std::unique_ptr<Corvo::DSI::DSIResultSetColumns> m_columns;
    uint64_t m_row = 0;
};

// A non-SELECT result whose row count is fixed when it is made.
class FakeRowCount : public Corvo::DSI::DSIRowCountResult
{
public:
    explicit FakeRowCount(uint64_t in_rows) : m_rows(in_rows) {}
    bool HasRowCount() override { return true; }
    bool GetRowCount(uint64_t& out_rows) override
    {
        out_rows = m_rows;
        return true;
    }
    uint64_t GetRowCount() override { return m_rows; }

private:
    uint64_t m_rows;
};

// One executor per prepared text. It holds that text and the results of its latest execution.
class FakeExecutor : public Corvo::DSI::IQueryExecutor
{
public:
    FakeExecutor(EngineSettings& in_settings, std::string in_text)
        : m_settings(in_settings), m_text(std::move(in_text)), m_columns(MakeColumns())
    {}

    // A case-sensitive prefix test: rfind starting at position 0 only matches at the start of the
    // text.
    bool IsSelect() const { return 0 == m_text.rfind("SELECT", 0); }
    // Sets the flag that a waiting Execute polls and counts the cancel in the settings.
    // ClearCancel lowers the flag again.
    void CancelExecute() override
    {
        ++m_settings.m_cancels;
        m_isCanceled = true;
    }
    void ClearCancel() override { m_isCanceled = false; }
    // Only a SELECT has result columns before it runs.
    Corvo::DSI::IColumns* GetPrepareMetadata() override { return IsSelect() ? m_columns.get() : nullptr; }
    void PopulateParameters(Corvo::DSI::IParameterRegistrar*) override {}
    void PushParamData(uint64_t, Corvo::DSI::IParameterSource*) override {}
    void FinalizePushedParamData() override {}
    // Steps in order: count the call; in wait mode, poll for the cancel and throw
    // OperationCanceled while the previous results are still held; otherwise drop the previous
    // results, and then either fail or add the new result. A DELETE reports 0 rows and any other
    // non-SELECT reports 1.
    void Execute(Corvo::DSI::IDiagnosticSink*, Corvo::DSI::IParameterSetIter*, Corvo::DSI::IParameterSetIter*,
                 Corvo::DSI::IParameterSetStatusSet*) override
    {
        ++m_settings.m_executions;
        if (m_settings.m_waitForCancel)
        {
            // Without a time limit: the tests that wait for a cancel keep a watchdog.
            while (!m_isCanceled)
            {
                // Checks the cancel flag every 5 ms.
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            throw Corvo::Support::ErrorException(Corvo::ODBC::DIAG_OPERATION_CANCELED, Corvo::Support::ODBC_ERROR,
                                                 u"OperationCanceled");
        }
        m_results.RemoveAllResults();
        if (m_settings.m_failExecutions)
        {
            throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR,
                                                 u"QueryFailed");
        }
        if (IsSelect())
        {
            m_results.AddResult(std::make_unique<FakeResultSet>(m_settings));
        }
        else
        {
            m_results.AddResult(std::make_unique<FakeRowCount>(0 == m_text.rfind("DELETE", 0) ? 0 : 1));
        }
    }
    Corvo::DSI::IResults* GetResults() override { return &m_results; }
    uint16_t GetNumParams() override { return 0; }

private:
    EngineSettings& m_settings;
    std::string m_text;
    std::unique_ptr<Corvo::DSI::DSIResultSetColumns> m_columns;
    Corvo::DSI::DSIResults m_results;
    std::atomic<bool> m_isCanceled{false};
};

// Each Prepare call returns a new executor on the shared settings, and the statement pointer it is
// given is ignored. Any text starting with BAD throws at prepare time, so no executor is made for
// it.
class FakeDataEngine : public Corvo::DSI::IDataEngine
{
public:
    FakeDataEngine(Corvo::DSI::IStatement*, EngineSettings& in_settings) : m_settings(in_settings) {}
    void SetDirectExecute() override {}
    std::unique_ptr<Corvo::DSI::IQueryExecutor> Prepare(const corvo_wstring& in_text, bool) override
    {
        if (0 == in_text.GetAsUTF8().rfind("BAD", 0))
        {
            throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR,
                                                 u"QueryFailed");
        }
        return std::make_unique<FakeExecutor>(m_settings, in_text.GetAsUTF8());
    }
    // Every metadata request throws optional-feature-not-implemented.
    std::unique_ptr<Corvo::DSI::IResult> MakeNewMetadataResult(int32_t, std::vector<Corvo::Support::Variant>&,
                                                               const corvo_wstring&, const corvo_wstring&,
                                                               bool) override
    {
        throw Corvo::Support::ErrorException(Corvo::Support::DIAG_OPTL_FEAT_NOT_IMPLD, Corvo::Support::ODBC_ERROR,
                                             u"OptionalFeatureNotImplemented");
    }

private:
    EngineSettings& m_settings;
};

// Each data engine it creates works on the same shared settings, so counts and row settings hold
// across every statement built from one EngineSettings.
class FakeDSIStatement : public Corvo::DSI::DSIStatement
{
public:
    explicit FakeDSIStatement(EngineSettings& in_settings) : DSIStatement(nullptr), m_settings(in_settings) {}
    std::unique_ptr<Corvo::DSI::IDataEngine> CreateDataEngine() override
    {
        return std::make_unique<FakeDataEngine>(this, m_settings);
    }
    // Returns a new message source on each call.
    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> GetMessageSource() override
    {
        return Corvo::Support::SharedPtr<Corvo::Support::IMessageSource>(new FakeMessageSource());
    }
    Corvo::Support::ILogger* GetStatementLog() override { return nullptr; }

private:
    EngineSettings& m_settings;
};

// A statement's parent with no DSI connection and locale en-US. m_openCursors is the number of
// opens minus the number of closes, and m_anyOrder answers AllowsGetDataInAnyOrder.
class FakeParent : public Corvo::ODBC::IStatementParent
{
public:
    Corvo::DSI::IConnection* GetDSIConnection() override { return nullptr; }
    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> GetMessageSource() override
    {
        return Corvo::Support::SharedPtr<Corvo::Support::IMessageSource>(new FakeMessageSource());
    }
    int32_t GetOdbcVersion() override { return m_odbcVersion; }
    std::string GetLocale() override { return "en-US"; }
    Corvo::ODBC::ConnectionGate* GetConnectionGate() override { return &m_gate; }
    void ClaimCursorName(const corvo_wstring& in_name, Corvo::ODBC::Statement& io_statement) override
    {
        // Stores the name on the statement directly, with no comparison against other statements'
        // names.
        io_statement.StoreCursorName(in_name);
    }
    void OnCursorOpened() override { ++m_openCursors; }
    void OnCursorClosed() override { --m_openCursors; }
    bool AllowsGetDataInAnyOrder() override { return m_anyOrder; }

    Corvo::ODBC::ConnectionGate m_gate;
    int32_t m_odbcVersion = SQL_OV_ODBC3_80;
    int m_openCursors = 0;
    bool m_anyOrder = true;
};
} // namespace CorvoTest
