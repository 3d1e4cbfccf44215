/*
 * Supplies default behaviour for the result interfaces and several simple result classes.
 * DSIResults owns an ordered list of records, each a result plus an opaque attachment, with
 * m_current as its cursor; DSIResultsIterator walks that list through NextResult and deletes it
 * only when it owns it. Row-count results reject cursor and data operations by throwing.
 * DSISimpleResultSet keeps a forward-only row counter around the hooks MoveToNextRow, DoBulkFetch
 * and DoCloseCursor. The IQueryExecutor defaults build prepare metadata and an iterator from
 * GetResults, whose base version aborts.
 */
#include <string>

#include "Corvo.h"
#include "DSIException.h"
#include "DSIRowCountResult.h"
#include "DSISimpleResultSet.h"
#include "IQueryExecutor.h"
#include "IResults.h"
#include "NumberConverter.h"
#include "SupportException.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
[[noreturn]] void ThrowKey(const char16_t* in_key)
{
    // Throws a general-error DSIException whose message key is in_key.
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(in_key)));
}

[[noreturn]] void ThrowCursorOnRowCount()
{
    ThrowKey(u"CannotPerformCursorOrDataRetrievalOperationOnRowCountResult");
}

[[noreturn]] void FailInvalidOperation(const char* in_what, int in_line)
{
    // The exception parameters are the operation name, this source file and the line number as
    // text.
    const std::vector<corvo_wstring> parameters{corvo_wstring(in_what), corvo_wstring(__FILE__),
                                                NumberConverter::ConvertInt32ToWString(in_line)};
    CORVO_THROW(InvalidOperationException(SI_ERR_INVALID_OPR, parameters));
}
} // namespace

// IResult

int64_t IResult::RetrieveData(uint16_t in_column, SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
{
    // A negative offset is rejected as a failed numeric cast before it is converted to unsigned.
    if (in_offset < 0)
    {
        ThrowNumberCastError("Corvo::DSI::IResult::RetrieveData", __LINE__, std::to_string(in_offset).c_str(), "long",
                             "unsigned long", __FILE__, "due to being outside the maximum bound of the new type.");
    }
    // Delegates to the unsigned-offset overload. A true result reports DSI_NO_TOTAL; otherwise the
    // retrieved length is returned, or 0 for null data.
    if (RetrieveData(in_column, io_data, static_cast<uint64_t>(in_offset), in_maxSize))
    {
        return DSI_NO_TOTAL;
    }
    return io_data->IsNull() ? 0 : static_cast<int64_t>(io_data->GetLength());
}

bool IResult::RetrieveData(uint16_t in_column, SqlData* io_data, uint64_t in_offset, int64_t in_maxSize)
{
    // The base version calls CORVO_ABORT, so every result reached through either RetrieveData
    // overload must override this one.
    CORVO_ABORT("%s", "Not implemented!");
}

bool IResult::GetRowCount(uint64_t& out_rowCount)
{
    // Returns false, leaving out_rowCount untouched, when there is no row count or it equals
    // DSI_ROWCOUNT_UNKNOWN.
    if (!HasRowCount())
    {
        return false;
    }
    const uint64_t count = GetRowCount();
    if (DSI_ROWCOUNT_UNKNOWN == count)
    {
        return false;
    }
    out_rowCount = count;
    return true;
}

uint64_t IResult::GetRowCount()
{
    // The base version throws an invalid-operation exception; results that report HasRowCount need
    // to override it.
    FailInvalidOperation("Corvo::DSI::IResult::GetRowCount", __LINE__);
}

const DSIDynamicFunction& IResult::GetDynamicFunction()
{
    // A single shared default with id 0 and an empty name.
    static const DSIDynamicFunction s_default(0, corvo_wstring(u""));
    return s_default;
}

// DSIResults

DSIResults::DSIResults(const std::vector<IResult*>& in_results)
{
    AddResults(in_results);
}

DSIResults::DSIResults(std::vector<Record>&& io_records) : m_results(std::move(io_records))
{
    for (const Record& record : m_results)
    {
        // Every moved-in record must hold a result.
        CORVO_ASSERT(record.m_result);
    }
}

IResult* DSIResults::GetCurrentResult()
{
    // Returns null once the cursor has moved past the last record.
    return (m_current < m_results.size()) ? m_results[m_current].m_result.get() : nullptr;
}

bool DSIResults::GetCurrentAttachment(void*& out_attachment)
{
    if (m_results.size() <= m_current)
    {
        return false;
    }
    out_attachment = m_results[m_current].m_attachment;
    // Also returns false when the current record has a null attachment.
    return nullptr != out_attachment;
}

bool DSIResults::MoveToNextResult()
{
    // Once past the end, the cursor is not moved further, so m_current never exceeds the size.
    // Example: with two results, 0 to 1 returns true, 1 to 2 returns false, and 2 stays at 2.
    if (m_results.size() <= m_current)
    {
        return false;
    }
    ++m_current;
    return m_current < m_results.size();
}

void DSIResults::AddResult(IResult* in_result)
{
    // The raw pointer is adopted, so this object deletes the result.
    AddResult(std::unique_ptr<IResult>(in_result), nullptr);
}

void DSIResults::AddResult(std::unique_ptr<IResult> in_result, void* in_attachment)
{
    CORVO_ASSERT(in_result);
    m_results.push_back(Record{std::move(in_result), in_attachment});
}

void DSIResults::AddResults(const std::vector<IResult*>& in_results)
{
    for (IResult* result : in_results)
    {
        AddResult(result);
    }
}

void DSIResults::RemoveAllResults()
{
    m_results.clear();
    m_current = 0;
}

void DSIResults::KeepFirstResults(size_t in_count)
{
    // Dropped results are destroyed with their records, and the cursor returns to the first result
    // even when nothing was removed.
    if (m_results.size() > in_count)
    {
        m_results.resize(in_count);
    }
    m_current = 0;
}

// DSIRowCountResult

uint64_t DSIRowCountResult::BulkFetch(uint64_t, const std::vector<IBulkProcessor*>&)
{
    // Row-count results throw on every cursor and data call. The non-void ones rely on the
    // [[noreturn]] throw helpers instead of returning a value.
    ThrowKey(u"FuncNotSupported");
}

void DSIRowCountResult::CloseCursor()
{
    ThrowCursorOnRowCount();
}

void DSIRowCountResult::SetDataNeeded(uint16_t, bool)
{
    ThrowCursorOnRowCount();
}

bool DSIRowCountResult::GetDataNeeded(uint16_t)
{
    ThrowCursorOnRowCount();
}

bool DSIRowCountResult::RetrieveData(uint16_t, SqlData*, uint64_t, int64_t)
{
    ThrowCursorOnRowCount();
}

void DSIRowCountResult::SetCursorType(int32_t)
{
    ThrowCursorOnRowCount();
}

void DSIRowCountResult::SetFetchRowsetSize(uint64_t)
{
    ThrowCursorOnRowCount();
}

bool DSIRowCountResult::Move(int32_t, int64_t)
{
    ThrowCursorOnRowCount();
}

void DSIRowCountResult::MarkCell(uint16_t, const void*)
{
    ThrowKey(u"CellmarkingNotSupported");
}

bool DSIMutableRowCountResult::GetRowCount(uint64_t& out_rowCount)
{
    // An unknown count returns false and leaves out_rowCount untouched.
    if (!m_isKnown)
    {
        return false;
    }
    out_rowCount = m_rowCount;
    return true;
}

void DSIMutableRowCountResult::SetRowCount(uint64_t in_rowCount, bool in_isKnown)
{
    m_rowCount = in_rowCount;
    m_isKnown = in_isKnown;
}

void DSIMutableRowCountResult::SetRowCount(uint64_t in_rowCount)
{
    // Passing DSI_ROWCOUNT_UNKNOWN itself marks the count as unknown.
    SetRowCount(in_rowCount, DSI_ROWCOUNT_UNKNOWN != in_rowCount);
}

// DSISimpleResultSet

void DSISimpleResultSet::StepRowCounter()
{
    // The first fetch after start or CloseCursor sets the row to 0, and each later fetch adds one,
    // so three Move calls give rows 0, 1 and 2.
    if (m_hasStartedFetch)
    {
        ++m_currentRow;
    }
    else
    {
        m_hasStartedFetch = true;
        m_currentRow = 0;
    }
}

bool DSISimpleResultSet::Move(int32_t in_direction, int64_t in_offset)
{
    if (DSI_DIR_NEXT != in_direction)
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"ResultSetTraverseDirNotSupported"),
                                 std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_direction)}));
    }
    StepRowCounter();
    return MoveToNextRow();
}

uint64_t DSISimpleResultSet::BulkFetch(uint64_t in_rowsetSize, const std::vector<IBulkProcessor*>& in_bulkProcessors)
{
    StepRowCounter();
    const uint64_t rows = DoBulkFetch(in_rowsetSize, in_bulkProcessors);
    if (0 != rows)
    {
        // Leaves the counter on the last row fetched. Example: a fresh fetch of 10 rows steps to 0
        // and then adds 9, giving 9. With zero rows, the counter stays at its stepped value.
        m_currentRow += static_cast<int64_t>(rows - 1);
    }
    return rows;
}

uint64_t DSISimpleResultSet::DoBulkFetch(uint64_t, const std::vector<IBulkProcessor*>&)
{
    ThrowKey(u"FuncNotSupported");
}

void DSISimpleResultSet::CloseCursor()
{
    // The counter is reset before the hook runs, so the next fetch starts again at row 0.
    m_hasStartedFetch = false;
    m_currentRow = 0;
    DoCloseCursor();
}

void DSISimpleResultSet::SetDataNeeded(uint16_t in_column, bool in_isNeeded)
{
    if (m_dataNeededColumns.size() <= in_column)
    {
        // The flags grow lazily to the column count. A column index at or beyond that count still
        // fails the assertion below.
        m_dataNeededColumns.resize(GetSelectColumns()->GetColumnCount(), 0);
    }
    CORVO_ASSERT(m_dataNeededColumns.size() > in_column);
    m_dataNeededColumns[in_column] = in_isNeeded ? 1 : 0;
}

bool DSISimpleResultSet::GetDataNeeded(uint16_t in_column)
{
    // Columns never set report false.
    return (in_column < m_dataNeededColumns.size()) && (0 != m_dataNeededColumns[in_column]);
}

void DSISimpleResultSet::MarkCell(uint16_t, const void*)
{
    ThrowKey(u"CellmarkingNotSupported");
}

void DSISimpleResultSet::SetCursorType(int32_t in_cursorType)
{
    // Only forward-only cursors are accepted; any other type throws with the type as a parameter.
    if (DSI_FORWARD_ONLY != in_cursorType)
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"CursorTypeNotSupported"),
                                 std::vector<corvo_wstring>{NumberConverter::ConvertInt32ToWString(in_cursorType)}));
    }
}

// DSIResultsIterator and the IQueryExecutor defaults

DSIResultsIterator::~DSIResultsIterator()
{
    // The results are deleted only when this iterator owns them.
    if (m_ownsResults)
    {
        delete m_results;
    }
}

bool DSIResultsIterator::GetResultCount(uint64_t& out_count)
{
    if (nullptr == m_results)
    {
        return false;
    }
    out_count = m_results->GetResultCount();
    return true;
}

bool DSIResultsIterator::GetCurrentAttachment(void*& out_attachment)
{
    return (nullptr != m_results) && m_results->GetCurrentAttachment(out_attachment);
}

IResult* DSIResultsIterator::NextResult()
{
    if (nullptr == m_results)
    {
        return nullptr;
    }
    // The first call returns the current result without advancing; each later call advances first
    // and returns null once the list is exhausted.
    if (m_isStarted && !m_results->MoveToNextResult())
    {
        return nullptr;
    }
    m_isStarted = true;
    return m_results->GetCurrentResult();
}

IColumns* IQueryExecutor::GetPrepareMetadata()
{
    IResults* results = GetResults();
    if (nullptr == results)
    {
        CORVO_TRACE(2, "%s", "GetResults() returned NULL!");
        return nullptr;
    }
    IResult* current = results->GetCurrentResult();
    if (nullptr == current)
    {
        CORVO_TRACE(2, "%s", "GetResults()->GetCurrentResult() returned NULL!");
        return nullptr;
    }
    // Only a result set yields columns; a row-count result gives null.
    return (RESULT_SET == current->GetResultType()) ? current->GetSelectColumns() : nullptr;
}

void IQueryExecutor::GetResultsIterator(std::unique_ptr<DSIResultsIterator>& out_iterator, int32_t& out_flag)
{
    out_flag = 0;
    // The flag is always 0, and the iterator wraps whatever GetResults returns, null included.
    out_iterator = std::make_unique<DSIResultsIterator>(GetResults());
}

IResults* IQueryExecutor::GetResults()
{
    CORVO_ABORT("%s", "Corvo::DSI::IQueryExecutor::GetResults() not overriden!");
}

bool IQueryExecutor::GetNextPushedParamRequested(uint64_t&, uint16_t&)
{
    FailInvalidOperation("GetNextPushedParamRequested", __LINE__);
}

// The empty parameter sets of the batch path

ParameterSetStatus EmptyParamSetStatusSet::GetStatus(uint64_t in_statusIndex)
{
    // Exactly one status is held, and it is reached only through index 1.
    CORVO_ASSERT(in_statusIndex == 1);
    return m_status;
}

void EmptyParamSetStatusSet::SetStatus(uint64_t in_statusIndex, ParameterSetStatus in_status)
{
    CORVO_ASSERT(in_statusIndex == 1);
    m_status = in_status;
}

bool EmptyParameterSetIterator::Next()
{
    // Returns true on the first call only, so the batch path sees exactly one parameter set.
    const bool isFirst = !m_isStarted;
    m_isStarted = true;
    return isFirst;
}
