// A small driver built on the DSI base classes, for tests of any layer: one result set of three
// typed columns (INTEGER, VARCHAR, DOUBLE) and a few statements that give row counts, errors and
// warnings. Header-only; a test program that needs the process's driver factory writes
// CORVO_DEFINE_TEST_DRIVER_FACTORY() in one of its sources.
//
// Statements (the text decides, case as written):
//   "SELECT TYPED"      the typed result a test installed in TypedTestResult::s_current
//   "SELECT ..."        the result set of TestRows()
//   "INSERT <n>"        a row count of n
//   "UPDATE"            an unknown row count
//   "FAIL"              Execute throws DSIException "GenErr1" with the parameter "FAIL"
//   "POST ERROR"        posts "GenErr1" into the listener and gives a row count of 0
//   "POST WARNING"      posts a warning "GenErr1" and gives a row count of 1
//   "TWO RESULTS"       two row counts
//   "WAIT"              waits for a cancel, without a time limit (the tests that use it keep a
//                       watchdog): HY008 "OperationCanceled"
//   any text with '?'   one parameter per '?'
#pragma once

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DSIColumn.h"
#include "DSIConnection.h"
#include "DSIDataEngine.h"
#include "DSIDriver.h"
#include "DSIEnvironment.h"
#include "DSIException.h"
#include "DSIResultSetColumns.h"
#include "DSIRowCountResult.h"
#include "DSISimpleResultSet.h"
#include "DSIStatement.h"
#include "IBulkProcessor.h"
#include "DSITypeUtilities.h"
#include "DriverFactory.h"
#include "IQueryExecutor.h"
#include "IResults.h"
#include "IDiagnosticSink.h"
#include "Platform.h"
#include "TypedDataWrapper/SqlData.h"

namespace Corvo::DSI::Test {
using Support::corvo_wstring;

struct TestRow
{
    // Copied byte for byte into the buffer of column 0 (ID).
    int32_t m_id;
    // nullopt is reported as SQL NULL in column 1 (NAME); the row with id 2 has one.
    std::optional<std::u16string> m_name;
    // Copied byte for byte into the buffer of column 2 (VALUE).
    double m_value;
};

// Built once, on the first call, and shared by every TestResultSet; its size, 3, is both the
// reported row count and the end point of MoveToNextRow.
inline const std::vector<TestRow>& TestRows()
{
    static const std::vector<TestRow> s_rows{
        {1, u"alpha", 1.5},
        {2, std::nullopt, 2.25},
        {3, u"a longer text value", -3.0},
    };
    return s_rows;
}

// ODBC SQL type codes of the three columns.
inline constexpr int16_t TEST_SQL_INTEGER = 4;
inline constexpr int16_t TEST_SQL_VARCHAR = 12;
inline constexpr int16_t TEST_SQL_DOUBLE = 8;

// Lifetime counts, so that tests can see that nothing stays behind.
struct TestDriverCounters
{
    // Raised in the TestDriver constructor and lowered in its destructor, so 0 means every driver
    // made has been destroyed.
    static inline std::atomic<int> s_liveDrivers{0};
    // Only ever raised, so it counts every TestDriver built, including those already destroyed.
    static inline std::atomic<int> s_createdDrivers{0};
    // Raised and lowered by the TestStatement constructor and destructor.
    static inline std::atomic<int> s_liveStatements{0};
    // The next driver factory call throws.
    static inline std::atomic<bool> s_failNextFactory{false};
};

// Serves TestRows() through three nullable columns, ID, NAME and VALUE, added in that order so
// that column indexes 0, 1 and 2 match the switch in RetrieveData.
class TestResultSet : public DSISimpleResultSet
{
public:
    explicit TestResultSet(IConnection* in_connection) : m_columns(true)
    {
        const std::pair<int16_t, const char16_t*> columns[] = {
            {TEST_SQL_INTEGER, u"ID"}, {TEST_SQL_VARCHAR, u"NAME"}, {TEST_SQL_DOUBLE, u"VALUE"}};
        for (const auto& [type, name] : columns)
        {
            // The raw pointer from CreateNewSqlTypeMetadata is owned at once, so it is freed if a
            // later step throws, and is then moved into the column.
            std::unique_ptr<Support::SqlTypeMetadata> metadata(
                in_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(type));
            auto columnMetadata = std::make_unique<DSIColumnMetadata>();
            columnMetadata->m_name = corvo_wstring(name);
            columnMetadata->m_label = corvo_wstring(name);
            columnMetadata->m_isUnnamed = false;
            // 1 marks every column as nullable, although only NAME ever holds NULL.
            columnMetadata->m_nullable = 1;
            m_columns.AddColumn(std::make_unique<DSIDefaultColumn>(std::move(metadata), std::move(columnMetadata)));
        }
    }

    using DSISimpleResultSet::RetrieveData;
    // Reads the cell of the current row, taking GetCurrentRow as a zero-based index into
    // TestRows(); fixed-width columns return false, and NAME returns whatever the text helper
    // returns for reading from in_offset.
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, uint64_t in_offset, int64_t in_maxSize) override
    {
        // Column indexes are zero-based, so with 3 columns an index of 3 or more throws
        // BadColumnException, with the index as its one parameter.
        if (m_columns.GetColumnCount() <= in_column)
        {
            throw BadColumnException(corvo_wstring(u"InvalidColumnNum"),
                                     std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_column))}, -1, -1);
        }
        // at() throws std::out_of_range rather than reading past the three rows when the current
        // row is out of range.
        const TestRow& row = TestRows().at(static_cast<std::size_t>(GetCurrentRow()));
        switch (in_column)
        {
            case 0:
                io_data->SetNull(false);
                // Writes the 4 raw bytes of the int32, so the buffer must hold at least 4 bytes.
                std::memcpy(io_data->GetBuffer(), &row.m_id, sizeof(row.m_id));
                return false;
            case 1:
            {
                if (!row.m_name)
                {
                    io_data->SetNull(true);
                    return false;
                }
                // Widened to corvo_wstring for the helper, which writes the part of the text that
                // starts at in_offset, within in_maxSize.
                const corvo_wstring text(*row.m_name);
                return DSITypeUtilities::OutputWVarCharStringData(text, io_data, static_cast<int64_t>(in_offset),
                                                                  in_maxSize);
            }
            // Any index that passed the bound check and is not 0 or 1 is 2 (VALUE), which gets the
            // 8 raw bytes of the double.
            default:
                io_data->SetNull(false);
                std::memcpy(io_data->GetBuffer(), &row.m_value, sizeof(row.m_value));
                return false;
        }
    }

    bool HasRowCount() override { return true; }
    using DSISimpleResultSet::GetRowCount;
    // Always 3, and known before any fetch, since HasRowCount says a count is available.
    uint64_t GetRowCount() override { return TestRows().size(); }
    IColumns* GetSelectColumns() override { return &m_columns; }
    // Raised by every DoCloseCursor, so tests can see how often the cursor was closed.
    int m_closeCount = 0;

protected:
    // Resetting m_position lets the same result be read again from its first row.
    void DoCloseCursor() override
    {
        ++m_closeCount;
        m_position = 0;
    }
    // m_position counts the rows stepped onto: starting from 0, the calls return true at 1, 2 and
    // 3 and false at 4, and every later call also returns false.
    bool MoveToNextRow() override { return ++m_position <= TestRows().size(); }

private:
    DSIResultSetColumns m_columns;
    std::size_t m_position = 0;
};

// A result of columns of any SQL type, each cell given as the in-memory bytes of its type (text
// in the column's encoding), that can answer bulk fetches with typed chunks: fixed-width columns
// as one strided array of values with a length array, text and binary as (pointer, length) cells.
struct TypedTestColumn
{
    // Passed with m_isUnsigned to CreateNewSqlTypeMetadata to build the column's metadata.
    int16_t m_sqlType = 0;
    bool m_isUnsigned = false;
    // Applied when not negative.
    int16_t m_precision = -1;
    // Same rule as m_precision: the default of -1 keeps the factory's scale.
    int16_t m_scale = -1;
    // Copied into the metadata's m_intervalPrecision only when it is not negative.
    int32_t m_intervalPrecision = -1;
    // For text columns: the encoding of the cells (and of the column's metadata).
    Support::EncodingType m_encoding = Support::ENC_UTF8;
    // One entry per row: nullopt is SQL NULL and an empty vector is an empty, non-NULL value.
    // Every column needs at least as many cells as the first, since RowCount reads only the first
    // column and at() throws on a shorter one.
    std::vector<std::optional<std::vector<uint8_t>>> m_cells;
};

// Held through shared_ptr<const>, so a result set keeps its spec alive and unchanged after a test
// replaces or resets s_current.
struct TypedTestResult
{
    std::vector<TypedTestColumn> m_columns;
    // Whether the result answers that it fetches the bound columns in bulk.
    bool m_bulk = false;
    // The most rows one chunk carries (0: the whole request), so fetches span chunks.
    uint64_t m_chunkRows = 0;
    // Whether the result hands the current row's cells over as they are (GetCurrentCell), as the
    // Trino result does; else they are read with RetrieveData.
    bool m_typedCells = false;
    // What a "SELECT TYPED" statement returns.
    static inline std::shared_ptr<const TypedTestResult> s_current;
    // Counts of the bulk fetches made, for tests that check which road a fetch took.
    static inline std::atomic<int> s_bulkFetches{0};
};

// Builds one column per TypedTestColumn from the connection's metadata factory and keeps the spec,
// which supplies both the cells and the options for direct cells, bulk support and chunk size.
class TypedTestResultSet : public DSISimpleResultSet
{
public:
    // in_spec must not be null, since it is dereferenced at once: a "SELECT TYPED" statement needs
    // s_current set before it is prepared.
    TypedTestResultSet(IConnection* in_connection, std::shared_ptr<const TypedTestResult> in_spec)
        : m_spec(std::move(in_spec)), m_columns(true)
    {
        for (const TypedTestColumn& column : m_spec->m_columns)
        {
            std::unique_ptr<Support::SqlTypeMetadata> metadata(
                in_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(column.m_sqlType,
                                                                                     column.m_isUnsigned));
            if (column.m_precision >= 0)
            {
                metadata->SetPrecision(column.m_precision);
            }
            if (column.m_scale >= 0)
            {
                metadata->SetScale(column.m_scale);
            }
            if (column.m_intervalPrecision >= 0)
            {
                metadata->m_intervalPrecision = column.m_intervalPrecision;
            }
            // Only character metadata gets the encoding, so the column reports the same encoding
            // that RetrieveData passes to the converter.
            if (metadata->IsAnyCharacterType())
            {
                metadata->m_encoding = column.m_encoding;
            }
            auto columnMetadata = std::make_unique<DSIColumnMetadata>();
            // Every column is named C, so tests tell the columns apart by index.
            columnMetadata->m_name = corvo_wstring(u"C");
            columnMetadata->m_label = corvo_wstring(u"C");
            columnMetadata->m_isUnnamed = false;
            columnMetadata->m_nullable = 1;
            m_columns.AddColumn(std::make_unique<DSIDefaultColumn>(std::move(metadata), std::move(columnMetadata)));
        }
    }

    using DSISimpleResultSet::RetrieveData;
    // Picks the cell by column and by GetCurrentRow as a row index, then decides by the metadata
    // of io_data: character types are converted from the column's encoding, binary types are
    // copied as bytes, and every other type is copied raw.
    bool RetrieveData(uint16_t in_column, Support::SqlData* io_data, uint64_t in_offset, int64_t in_maxSize) override
    {
        const std::optional<std::vector<uint8_t>>& cell =
            m_spec->m_columns.at(in_column).m_cells.at(static_cast<std::size_t>(GetCurrentRow()));
        if (!cell)
        {
            io_data->SetNull(true);
            return false;
        }
        io_data->SetNull(false);
        const Support::SqlTypeMetadata& metadata = *io_data->GetMetadata();
        const auto size = static_cast<uint32_t>(cell->size());
        // An empty value is a value: never a null pointer, which the helpers read as NULL.
        static const uint8_t s_empty = 0;
        const uint8_t* bytes = cell->empty() ? &s_empty : cell->data();
        if (metadata.IsAnyCharacterType())
        {
            return DSITypeUtilities::OutputConvertedStringData(bytes, size, m_spec->m_columns[in_column].m_encoding,
                                                               io_data, static_cast<int64_t>(in_offset), in_maxSize);
        }
        if (metadata.IsBinaryType())
        {
            return DSITypeUtilities::OutputBinaryData(bytes, size, io_data, static_cast<int64_t>(in_offset),
                                                      in_maxSize);
        }
        // Copies at most GetLength() bytes: an 8-byte cell into a 4-byte buffer copies only its
        // first 4, and a shorter cell leaves the rest of the buffer as it was.
        std::memcpy(io_data->GetBuffer(), cell->data(), std::min<std::size_t>(cell->size(), io_data->GetLength()));
        return false;
    }

    // Returns false when m_typedCells is off, reporting that this result has no direct cells.
    // Otherwise it hands out a pointer into the spec's own storage, valid while the spec lives, or
    // a null pointer with BULK_NULL_LENGTH for NULL.
    bool GetCurrentCell(uint16_t in_column, const void*& out_value, int64_t& out_length) override
    {
        if (!m_spec->m_typedCells)
        {
            return false;
        }
        const std::optional<std::vector<uint8_t>>& cell =
            m_spec->m_columns.at(in_column).m_cells.at(static_cast<std::size_t>(GetCurrentRow()));
        // An empty value is a value: never a null pointer.
        static const uint8_t s_empty = 0;
        out_value = cell ? (cell->empty() ? &s_empty : cell->data()) : nullptr;
        out_length = cell ? static_cast<int64_t>(cell->size()) : Support::BULK_NULL_LENGTH;
        return true;
    }

    // The requested column set is ignored: one spec either offers bulk fetches for all columns or
    // for none.
    bool IsBulkFetchSupported(const std::set<uint16_t>&) override { return m_spec->m_bulk; }

    bool HasRowCount() override { return true; }
    using DSISimpleResultSet::GetRowCount;
    uint64_t GetRowCount() override { return RowCount(); }
    IColumns* GetSelectColumns() override { return &m_columns; }

protected:
    // Returns to before the first row, for both row-by-row and bulk reads.
    void DoCloseCursor() override { m_position = 0; }
    // Counts the same way as TestResultSet::MoveToNextRow, but up to the spec's row count.
    bool MoveToNextRow() override { return ++m_position <= RowCount(); }

    // Treats m_position as the index of the next unread row and feeds each processor its column in
    // chunks of at most m_chunkRows rows. For example, with 5 rows, m_position 0, a rowset of 3
    // and chunks of 2, it sends rows 0-1 and then 2, and m_position becomes 3; the next call gets
    // 2 rows.
    uint64_t DoBulkFetch(uint64_t in_rowsetSize, const std::vector<IBulkProcessor*>& in_processors) override
    {
        ++TypedTestResult::s_bulkFetches;
        const uint64_t first = m_position;
        // The inner min keeps the subtraction from wrapping when m_position is already past the
        // end: a row count of 3 with m_position 4 gives 0 rows.
        const uint64_t rows = std::min<uint64_t>(in_rowsetSize, RowCount() - std::min<uint64_t>(first, RowCount()));
        if (0 == rows)
        {
            // Places the cursor past the end, where MoveToNextRow leaves it after its first false.
            m_position = RowCount() + 1;
            return 0;
        }
        for (IBulkProcessor* processor : in_processors)
        {
            const TypedTestColumn& column = m_spec->m_columns.at(processor->GetColumn());
            const Support::SqlTypeMetadata& metadata = *m_columns.GetColumn(processor->GetColumn())->GetMetadata();
            const bool variable = metadata.IsAnyCharacterType() || metadata.IsBinaryType();
            // Advances by the count Convert returns, so rows it did not take are offered again at
            // the start of the next chunk.
            for (uint64_t done = 0; done < rows;)
            {
                const uint64_t count =
                    (0 == m_spec->m_chunkRows) ? (rows - done) : std::min(m_spec->m_chunkRows, rows - done);
                std::vector<int64_t> lengths(count);
                std::vector<Support::BulkCell> cells(count);
                // width is the longest cell in this chunk, with NULL counted as 0: cells of 4,
                // NULL and 4 bytes give a width of 4 and a 12-byte value array, plus one byte so
                // the array is never empty.
                std::size_t width = 0;
                for (uint64_t i = 0; i < count; ++i)
                {
                    const auto& cell = column.m_cells.at(first + done + i);
                    width = std::max(width, cell ? cell->size() : 0);
                }
                // Fixed-width values side by side, as a decoder lays them out.
                std::vector<uint8_t> values(width * count + 1);
                for (uint64_t i = 0; i < count; ++i)
                {
                    const auto& cell = column.m_cells.at(first + done + i);
                    // A NULL cell gets the BULK_NULL_LENGTH sentinel in place of a byte count.
                    lengths[i] = cell ? static_cast<int64_t>(cell->size()) : Support::BULK_NULL_LENGTH;
                    // Cells point straight into the spec's storage; only fixed-width values are
                    // copied.
                    cells[i] = Support::BulkCell{cell ? cell->data() : nullptr, lengths[i]};
                    if (cell && !variable)
                    {
                        // A cell shorter than width leaves the zero bytes at the end of its slot.
                        std::memcpy(values.data() + i * width, cell->data(), cell->size());
                    }
                }
                // Text and binary columns get (pointer, length) cells; the rest get values spaced
                // width bytes apart, with lengths read every sizeof(int64_t) bytes.
                const Support::BulkColumnChunk chunk =
                    variable ? Support::BulkColumnChunk::Cells(count, cells.data())
                             : Support::BulkColumnChunk::Strided(count, values.data(), static_cast<int64_t>(width),
                                                                 lengths.data(), sizeof(int64_t));
                done += processor->Convert(chunk);
            }
        }
        // Moves past the fetched rows, so the next bulk fetch or MoveToNextRow carries on from
        // there.
        m_position = first + rows;
        return rows;
    }

private:
    // 0 rows when there are no columns; otherwise the cell count of the first column.
    uint64_t RowCount() const { return m_spec->m_columns.empty() ? 0 : m_spec->m_columns.front().m_cells.size(); }

    std::shared_ptr<const TypedTestResult> m_spec;
    DSIResultSetColumns m_columns;
    uint64_t m_position = 0;
};

// Built at prepare time from the full statement text. Exact comparisons decide the kind of
// statement, except SELECT and "INSERT ", which match as prefixes.
class TestQueryExecutor : public IQueryExecutor
{
public:
    TestQueryExecutor(IConnection* in_connection, std::u16string in_sql)
        : m_connection(in_connection), m_sql(std::move(in_sql))
    {
        // Counts every '?' in the text, including any inside quotes: "SELECT ?, ?" gives 2.
        for (char16_t c : m_sql)
        {
            m_parameterCount = static_cast<uint16_t>(m_parameterCount + (u'?' == c ? 1 : 0));
        }
        // The results added here let column metadata be read after prepare and before any Execute;
        // Execute clears and rebuilds them.
        if (u"SELECT TYPED" == m_sql)
        {
            m_results.AddResult(std::make_unique<TypedTestResultSet>(m_connection, TypedTestResult::s_current));
        }
        else if (IsSelect())
        {
            // The columns are known once prepared.
            m_results.AddResult(std::make_unique<TestResultSet>(m_connection));
        }
    }

    // Only sets the flag; the WAIT loop polls it on the executing thread.
    void CancelExecute() override { m_isCanceled = true; }
    void ClearCancel() override { m_isCanceled = false; }
    // Parameters are counted but never registered or read, and pushed parameter data is dropped.
    void PopulateParameters(IParameterRegistrar*) override {}
    void PushParamData(uint64_t, IParameterSource*) override {}
    void FinalizePushedParamData() override {}
    IResults* GetResults() override { return &m_results; }
    uint16_t GetNumParams() override { return m_parameterCount; }

    // Clears the earlier results first, so each execution's results stand alone. The parameter
    // iterators are ignored, and only status slot 1 is ever set.
    void Execute(IDiagnosticSink* in_listener, IParameterSetIter*, IParameterSetIter*,
                 IParameterSetStatusSet* io_statuses) override
    {
        m_results.RemoveAllResults();
        // Sets the status of parameter set 1 to whatever value it is given; when no status set was
        // passed, it does nothing.
        const auto succeed = [io_statuses](ParameterSetStatus in_status) {
            if (nullptr != io_statuses)
            {
                io_statuses->SetStatus(1, in_status);
            }
        };
        if (u"SELECT TYPED" == m_sql)
        {
            m_results.AddResult(std::make_unique<TypedTestResultSet>(m_connection, TypedTestResult::s_current));
        }
        else if (IsSelect())
        {
            m_results.AddResult(std::make_unique<TestResultSet>(m_connection));
        }
        else if (0 == m_sql.rfind(u"INSERT ", 0))
        {
            // Parses the text after the 7 characters of "INSERT ": "INSERT 42" gives 42. Each
            // UTF-16 unit is narrowed to a char, and stoull throws std::invalid_argument when no
            // digits lead the text.
            m_results.AddResult(
                std::make_unique<DSIMutableRowCountResult>(std::stoull(std::string(m_sql.begin() + 7, m_sql.end()))));
        }
        else if (u"UPDATE" == m_sql)
        {
            // A count the driver reports as unknown rather than as a number.
            m_results.AddResult(std::make_unique<DSIMutableRowCountResult>(DSI_ROWCOUNT_UNKNOWN));
        }
        else if (u"FAIL" == m_sql)
        {
            // The status is set before the throw, so the caller sees an error status, and the
            // results stay empty.
            succeed(PARAM_SET_ERROR);
            throw DSIException(Support::DIAG_GENERAL_ERROR, corvo_wstring(u"GenErr1"),
                               std::vector<corvo_wstring>{corvo_wstring(u"FAIL")});
        }
        else if (u"POST ERROR" == m_sql)
        {
            // in_listener must not be null here, because unlike io_statuses it is not checked.
            // Execute returns normally, so the error arrives only through the listener and the
            // error status.
            in_listener->PostError(Support::DIAG_GENERAL_ERROR, Support::DSI_ERROR, corvo_wstring(u"GenErr1"),
                                   std::vector<corvo_wstring>{corvo_wstring(u"posted")}, -1, -1);
            succeed(PARAM_SET_ERROR);
            m_results.AddResult(std::make_unique<DSIMutableRowCountResult>(0));
            return;
        }
        else if (u"POST WARNING" == m_sql)
        {
            // The warning goes through the listener, and the status is success-with-info after the
            // row count result is added.
            in_listener->PostWarning(Support::DIAG_GENERAL_ERROR, Support::DSI_ERROR, corvo_wstring(u"GenErr1"),
                                     std::vector<corvo_wstring>{corvo_wstring(u"warned")}, -1, -1);
            m_results.AddResult(std::make_unique<DSIMutableRowCountResult>(1));
            succeed(PARAM_SET_SUCCESS_WITH_INFO);
            return;
        }
        else if (u"WAIT" == m_sql)
        {
            // Polls every 2 ms, and only CancelExecute ends the loop. A cancel made before Execute
            // leaves the flag set, so WAIT throws at once unless ClearCancel ran first.
            while (!m_isCanceled)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            // HY008: the ODBC layer's operation-canceled state.
            throw DSIException(static_cast<Support::DiagState>(68), Support::ODBC_ERROR,
                               corvo_wstring(u"OperationCanceled"));
        }
        else if (u"TWO RESULTS" == m_sql)
        {
            // Added in order, so the first result has a count of 1 and the next a count of 2.
            m_results.AddResult(std::make_unique<DSIMutableRowCountResult>(1));
            m_results.AddResult(std::make_unique<DSIMutableRowCountResult>(2));
        }
        // Reached by every statement except FAIL, POST ERROR, POST WARNING and WAIT. Text that
        // matches no statement ends with no results but still succeeds.
        succeed(PARAM_SET_SUCCESS);
    }

    // Lets tests read the flag after a WAIT statement has ended.
    bool IsCanceled() const { return m_isCanceled; }

private:
    // A case-sensitive prefix match: "select 1" is not a select and gets no result, and "SELECT
    // TYPED" is tested before this.
    bool IsSelect() const { return 0 == m_sql.rfind(u"SELECT", 0); }

    IConnection* m_connection;
    std::u16string m_sql;
    uint16_t m_parameterCount = 0;
    // Set by SQLCancel on another thread.
    std::atomic<bool> m_isCanceled{false};
    // Owns the results that GetResults exposes, replaced on each Execute.
    DSIResults m_results;
};

class TestDataEngine : public DSIDataEngine
{
public:
    using DSIDataEngine::DSIDataEngine;
    using DSIDataEngine::IsDirectExecute;

    // The bool argument is ignored. A null buffer becomes empty text, which matches no statement
    // and counts no parameters.
    std::unique_ptr<IQueryExecutor> Prepare(const corvo_wstring& in_sqlText, bool) override
    {
        const char16_t* units = in_sqlText.GetConstBuffer();
        return std::make_unique<TestQueryExecutor>(
            GetStatement()->GetParentConnection(),
            std::u16string(units ? units : u"", static_cast<std::size_t>(in_sqlText.GetLength())));
    }

    // Returns null for every metadata table request.
    std::unique_ptr<DSIMetadataSource> MakeNewMetadataTable(int32_t, DSIMetadataRestrictions&, DSIMetadataFilterList&,
                                                            const corvo_wstring&, const corvo_wstring&, bool) override
    {
        return nullptr;
    }
};

class TestStatement : public DSIStatement
{
public:
    explicit TestStatement(IConnection* in_connection) : DSIStatement(in_connection, true)
    {
        ++TestDriverCounters::s_liveStatements;
    }
    // Balances the raise in the constructor, so s_liveStatements returns to 0 once every statement
    // is destroyed.
    ~TestStatement() override { --TestDriverCounters::s_liveStatements; }
    // Each engine gets this statement, which Prepare uses to reach the parent connection.
    std::unique_ptr<IDataEngine> CreateDataEngine() override { return std::make_unique<TestDataEngine>(this); }
};

class TestConnection : public DSIConnection
{
public:
    explicit TestConnection(IEnvironment* in_environment) : DSIConnection(in_environment, true) {}

    // Stores whatever settings it is given and marks the connection as open, with no further
    // checks.
    void Connect(const DSIConnSettingRequestMap& in_settings) override
    {
        StoreConnectionSettings(in_settings);
        m_isConnected = true;
    }
    // Host is the only setting passed to VerifyRequiredSetting; no other setting is checked here.
    void UpdateConnectionSettings(const DSIConnSettingRequestMap& in_settings,
                                  DSIConnSettingResponseMap& out_missing) override
    {
        VerifyRequiredSetting(corvo_wstring(u"Host"), in_settings, out_missing, false);
    }
    std::unique_ptr<IStatement> CreateStatement() override { return std::make_unique<TestStatement>(this); }
    void Disconnect() override { m_isConnected = false; }
    // Only counts resets; tests read m_resetCount.
    void DoReset() override { ++m_resetCount; }
    // A null catalog is valid. Among other names, only "missing" is rejected, compared as UTF-8
    // text with case significant.
    bool IsValidCatalog(const corvo_wstring& in_catalog) override
    {
        return in_catalog.IsNull() || ("missing" != in_catalog.GetAsUTF8());
    }

    // Reachable for tests that check the base's own bookkeeping.
    using DSIConnection::SetDefaultPropertyValues;

    bool m_isConnected = false;
    int m_resetCount = 0;
};

class TestEnvironment : public DSIEnvironment
{
public:
    using DSIEnvironment::CreateConnection;
    using DSIEnvironment::DSIEnvironment;
    // Passes itself as the parent of each connection.
    std::unique_ptr<IConnection> CreateConnection() override { return std::make_unique<TestConnection>(this); }
};

class TestDriver : public DSIDriver
{
public:
    TestDriver()
    {
        // A fixed version, 7.8.9, and a fixed driver name give tests known values to look for.
        SetDefaultDriverVersion(7, 8, 9);
        SetProperty(DSI_DRIVER_DRIVER_NAME,
                    Support::AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"libtestdriver.so")));
        ++TestDriverCounters::s_liveDrivers;
        ++TestDriverCounters::s_createdDrivers;
    }
    // Balances the raise in the constructor, so s_liveDrivers shows how many drivers are alive.
    ~TestDriver() override { --TestDriverCounters::s_liveDrivers; }
    std::unique_ptr<IEnvironment> CreateEnvironment() override { return std::make_unique<TestEnvironment>(this); }
};

// A warning listener that keeps the message keys of what is posted into it.
class RecordingSink : public IDiagnosticSink
{
public:
    // Keeps, in the order posted and as UTF-8, each message key, or for preformatted posts the
    // text itself.
    std::vector<std::string> m_errors;
    std::vector<std::string> m_warnings;

    // The locale is fixed, and SetLocale is ignored.
    std::string GetLocale() const override { return "en-US"; }
    void SetLocale(const std::string&) override {}
    // Every PostError overload keeps only the key, whatever its state or parameters; message
    // parameters are dropped.
    void PostError(const Support::ErrorException& in_error) override { Error(in_error.GetMessageKey()); }
    void PostError(const Support::SQLState&, int32_t, const corvo_wstring& in_key, int64_t, int32_t) override
    {
        Error(in_key);
    }
    void PostError(const Support::SQLState&, int32_t, const corvo_wstring& in_key, const std::vector<corvo_wstring>&,
                   int64_t, int32_t) override
    {
        Error(in_key);
    }
    void PostError(Support::DiagState, int32_t, const corvo_wstring& in_key, int64_t, int32_t) override
    {
        Error(in_key);
    }
    void PostError(Support::DiagState, int32_t, const corvo_wstring& in_key, const std::vector<corvo_wstring>&, int64_t,
                   int32_t) override
    {
        Error(in_key);
    }
    // Preformatted posts carry no key, so their text is kept in its place.
    void PostError(Support::PreformattedTag, const Support::SQLState&, int32_t, const corvo_wstring& in_text, int64_t,
                   int32_t) override
    {
        Error(in_text);
    }
    void PostError(Support::PreformattedTag, Support::DiagState, int32_t, const corvo_wstring& in_text, int64_t,
                   int32_t) override
    {
        Error(in_text);
    }
    // Preformatted warnings likewise keep their text.
    void PostWarning(Support::PreformattedTag, const Support::SQLState&, int32_t, const corvo_wstring& in_text, int64_t,
                     int32_t) override
    {
        Warning(in_text);
    }
    void PostWarning(Support::PreformattedTag, Support::DiagState, int32_t, const corvo_wstring& in_text, int64_t,
                     int32_t) override
    {
        Warning(in_text);
    }
    // Both ErrorException warning overloads keep the exception's message key and ignore the state
    // or number.
    void PostWarning(const Support::ErrorException& in_warning, const Support::SQLState&) override
    {
        Warning(in_warning.GetMessageKey());
    }
    void PostWarning(const Support::ErrorException& in_warning, int32_t) override
    {
        Warning(in_warning.GetMessageKey());
    }
    void PostWarning(const Support::SQLState&, int32_t, const corvo_wstring& in_key, const std::vector<corvo_wstring>&,
                     int64_t, int32_t) override
    {
        Warning(in_key);
    }
    void PostWarning(Support::DiagState, int32_t, const corvo_wstring& in_key, const std::vector<corvo_wstring>&,
                     int64_t, int32_t) override
    {
        Warning(in_key);
    }
    void PostWarning(const Support::SQLState&, int32_t, const corvo_wstring& in_key, int64_t, int32_t) override
    {
        Warning(in_key);
    }
    void PostWarning(Support::DiagState, int32_t, const corvo_wstring& in_key, int64_t, int32_t) override
    {
        Warning(in_key);
    }

private:
    // Converted to UTF-8 so tests compare against plain strings.
    void Error(const corvo_wstring& in_key) { m_errors.push_back(in_key.GetAsUTF8()); }
    void Warning(const corvo_wstring& in_key) { m_warnings.push_back(in_key.GetAsUTF8()); }
};

// The platform layer for the life of a test that does not start the shared singletons.
struct PlatformScope
{
    // Starts the platform in the constructor and stops it in the destructor; copying is deleted,
    // so each start has exactly one stop.
    PlatformScope() { Support::Platform::InitializePlatform(false, Support::DRIVER); }
    ~PlatformScope() { Support::Platform::UninitializePlatform(); }
    PlatformScope(const PlatformScope&) = delete;
    PlatformScope& operator=(const PlatformScope&) = delete;
};

// A ready environment, connection and statement over a driver the caller owns.
struct TestHandles
{
    // Members are built in declaration order, so environment, connection and statement are made in
    // that order, which the initializer list depends on. They are destroyed in reverse, so the
    // statement goes first.
    explicit TestHandles(IDriver& in_driver)
        : m_environment(in_driver.CreateEnvironment()), m_connection(PrepareEnvironment(*m_environment)),
          m_statement(m_connection->CreateStatement())
    {}

    // Static, so it can run in the member initializer list before m_connection exists.
    static std::unique_ptr<IConnection> PrepareEnvironment(IEnvironment& io_environment)
    {
        // What the ODBC layer stores right after creating an environment.
        io_environment.SetProperty(DSI_ENV_CLIENT_INTERFACE, Support::AttributeData::MakeNewInt32AttributeData(0));
        return io_environment.CreateConnection();
    }

    std::unique_ptr<IEnvironment> m_environment;
    std::unique_ptr<IConnection> m_connection;
    std::unique_ptr<IStatement> m_statement;
};
} // namespace Corvo::DSI::Test

// The process's driver factory: a new TestDriver (or a failure when the test asks for one).
#define CORVO_DEFINE_TEST_DRIVER_FACTORY()                                                                             \
    Corvo::DSI::IDriver* Corvo::Presto::DriverFactory(void*& out_moduleHandle)                                         \
    {                                                                                                                  \
        out_moduleHandle = nullptr;                                                                                    \
        if (Corvo::DSI::Test::TestDriverCounters::s_failNextFactory.exchange(false))                                   \
        {                                                                                                              \
            throw Corvo::DSI::DSIException(Corvo::Support::DIAG_GENERAL_ERROR,                                         \
                                           Corvo::Support::corvo_wstring(u"DSINoDriverFactory"));                      \
        }                                                                                                              \
        return new Corvo::DSI::Test::TestDriver();                                                                     \
    }
