/*
 * Collects the diagnostic records of one handle and serves SQLGetDiagFieldW and SQLGetDiagRecW.
 * While a CallScope for this manager is open on the posting thread, records go into that call's
 * list; otherwise they go into m_handle. When the call's scope ends, EndCall either replaces the
 * handle's records with the call's or, under a KeepRecordsScope, appends them. DiagRecord objects
 * are recycled through m_pool instead of being freed. Readers sort m_handle by row and rank before
 * indexing. Locked methods call other locked methods, so the code relies on m_lock being
 * re-entrant.
 */
#include "ODBCDiagnostics/DiagManager.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include <sqlucode.h>

#include "Attributes/StringExtract.h"
#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "LocalizableDiagnostic.h"
#include "NumberConverter.h"
#include "ODBCDiagnostics/DataWarningOrError.h"
#include "ODBCDiagnostics/ODBCStateMapping.h"
#include "LogAndTrace.h"
#include "tools/trace.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

namespace {
constexpr DiagState DIAG_GENERAL_WARNING = static_cast<DiagState>(0);
constexpr DiagState DIAG_STR_RIGHT_TRUNC_WARN = static_cast<DiagState>(4);
constexpr DiagState DIAG_CANCEL_TREATED_AS_CLOSE = static_cast<DiagState>(10);
constexpr DiagState DIAG_MEMORY_ALLOCATION_ERROR = static_cast<DiagState>(64);
// SQL_DIAG_NUMBER never exceeds this, so every reported record number fits a SQLSMALLINT.
constexpr corvo_int32 MAX_REPORTED_RECORDS = 32766;
// Warnings posted with this key under the ODBC component share one cached text instead of loading
// it for each cell.
const corvo_wstring TRUNCATION_KEY = "StrRightTruncWarn";

// Transaction-related states rank above the other errors of a row.
bool IsTransactionState(const SQLState& in_state)
{
    // Only the first five characters are compared, so the SQLSTATE need not be terminated.
    static constexpr const char* STATES[] = {"08007", "25000", "25S01", "25S02", "25S03",
                                             "40001", "40002", "40003", "HY012"};
    for (const char* state : STATES)
    {
        if (0 == std::strncmp(state, in_state.GetChars(), 5))
            return true;
    }
    return false;
}

// A higher rank sorts first among records of the same row. A class 01 record whose diagnostic
// state is not an ODBC-defined subclass ranks 1, and any class 02 record ranks 100. Everything
// else ranks 250 for a transaction state or 200 otherwise, plus 1 when not ODBC-defined. An
// ODBC-defined 01 warning therefore ranks level with errors.
corvo_int32 Rank(const DiagRecord& in_record)
{
    const char* chars = in_record.m_sqlState.GetChars();
    const bool odbcDefined = IsODBCDefinedSubclass(in_record.m_diagState);
    if ('0' == chars[0] && '1' == chars[1] && !odbcDefined)
        return 1;
    if ('0' == chars[0] && '2' == chars[1])
        return 100;
    // Transaction states are told apart by their diagnostic state's SQLSTATE, not a mapped one.
    const bool transaction = (in_record.m_diagState >= FIRST_WARNING && in_record.m_diagState <= LAST_ERROR) &&
                             IsTransactionState(SQLState(in_record.m_diagState));
    // The range check keeps SQLState() from being built from a number outside the diagnostic
    // states.
    return (transaction ? 250 : 200) + (odbcDefined ? 0 : 1);
}

// A null target writes nothing, and memcpy lets the caller's buffer be unaligned.
void WriteInt32(SQLPOINTER out_value, corvo_int32 in_value)
{
    if (nullptr != out_value)
        std::memcpy(out_value, &in_value, sizeof(in_value));
}

void WriteInt64(SQLPOINTER out_value, corvo_int64 in_value)
{
    if (nullptr != out_value)
        std::memcpy(out_value, &in_value, sizeof(in_value));
}

// These read manager-level header values and take no record number, so callers skip the record
// range checks for them.
bool IsHeaderField(SQLSMALLINT in_identifier)
{
    switch (in_identifier)
    {
        case SQL_DIAG_CURSOR_ROW_COUNT:
        case SQL_DIAG_NUMBER:
        case SQL_DIAG_ROW_COUNT:
        case SQL_DIAG_DYNAMIC_FUNCTION:
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            return true;
        default:
            return false;
    }
}

// A text that cannot be converted traces as empty, so tracing never throws out of the posting
// path.
std::string TraceText(const corvo_wstring& in_text)
{
    try
    {
        return in_text.GetAsUTF8();
    }
    catch (...)
    {
        return std::string();
    }
}
} // namespace

DiagManager::DiagManager(SharedPtr<IMessageSource> in_messageSource, const corvo_wstring& in_serverName,
                         const corvo_wstring& in_connectionName)
    : m_serverName(in_serverName), m_connectionName(in_connectionName), m_locale(CorvoSettingReader::GetDriverLocale()),
      m_messageSource(std::move(in_messageSource))
{
    // With no configured locale, messages are loaded for en-US.
    if (m_locale.empty())
        m_locale = "en-US";
}

DiagManager::~DiagManager() = default;

std::string DiagManager::GetLocale() const
{
    CriticalSectionLock lock(m_lock);
    return m_locale;
}

void DiagManager::SetLocale(const std::string& in_locale)
{
    CriticalSectionLock lock(m_lock);
    // A changed locale drops the cached truncation text, so the next truncation warning loads it
    // in the new locale.
    if (in_locale != m_locale)
    {
        m_locale = in_locale;
        m_truncationMessage.reset();
    }
}

// An empty list facing a pool of exactly one record takes the pool's vector by swap, without
// allocating. An empty pool allocates a new record; otherwise the pool's last record moves over. A
// reused record keeps its old field values, so callers assign each field they use. Any take may
// change what readers see, so m_isSorted is cleared.
DiagRecord& DiagManager::TakeRecord(RecordList& io_list)
{
    std::vector<std::unique_ptr<DiagRecord>>& records = io_list.m_records;
    if (records.empty() && (1 == m_pool.size()))
    {
        records.swap(m_pool);
    }
    else if (m_pool.empty())
    {
        records.push_back(std::make_unique<DiagRecord>());
    }
    else
    {
        records.push_back(std::move(m_pool.back()));
        m_pool.pop_back();
    }
    io_list.m_isEmpty = false;
    m_isSorted = false;
    return *records.back();
}

// Undoes the latest TakeRecord when filling the record fails; the record goes back to the pool.
void DiagManager::ReturnLastRecord(RecordList& io_list)
{
    m_pool.push_back(std::move(io_list.m_records.back()));
    io_list.m_records.pop_back();
    io_list.m_isEmpty = io_list.m_records.empty();
}

void DiagManager::PostDiagnostic(corvo_int64 in_row, corvo_int32 in_column, DiagState in_diagState, SQLState in_state,
                                 corvo_int32 in_nativeError, const corvo_wstring& in_text,
                                 std::shared_ptr<const corvo_wstring> in_sharedText, bool in_isError)
{
    CriticalSectionLock lock(m_lock);
    RecordList& list = ListOfThisThread();
    // With no explicit SQLSTATE, the diagnostic state's own SQLSTATE is used. Under ODBC 2 the
    // result is then mapped to its ODBC 2 form before it is traced and stored.
    if (!in_state.IsSet())
        in_state = SQLState(in_diagState);
    if (SQL_OV_ODBC2 == m_odbcVersion)
        in_state = MapToODBC2SQLState(in_state);
    CORVO_TRACE(3, "Row=%lld Column=%d DiagState=%d SQLState=%.5s NativeErrorCode=%d Message=%s",
                static_cast<long long>(in_row), in_column, static_cast<int>(in_diagState), in_state.GetChars(),
                in_nativeError, TraceText(in_sharedText ? *in_sharedText : in_text).c_str());
    DiagRecord& record = TakeRecord(list);
    try
    {
        // While a mapper is registered, row numbers from the data engine's parameter sets are
        // turned into the application's row numbers.
        if (nullptr != m_parameterSetMapper)
            in_row = m_parameterSetMapper->MapDSIIParameterSetToApplicationParameterSet(in_row);
        record.m_row = in_row;
        record.m_column = in_column;
        record.m_diagState = in_diagState;
        record.m_sqlState = in_state;
        record.m_nativeError = in_nativeError;
        record.m_sharedText = std::move(in_sharedText);
        if (!record.m_sharedText)
            record.m_ownText = in_text;
    }
    catch (...)
    {
        // A throw while filling hands the record back and rethrows, so the list never keeps a
        // half-filled record and no error or warning flag is raised.
        ReturnLastRecord(list);
        CORVO_RETHROW();
    }
    (in_isError ? list.m_hasError : list.m_hasWarning) = true;
}

void DiagManager::PostException(const ErrorException& in_error, DiagState in_diagState, SQLState in_state,
                                bool in_isError)
{
    CriticalSectionLock lock(m_lock);
    // The text is loaded before a record is taken, so a failing message source adds nothing.
    corvo_wstring text;
    in_error.GetMessage(text, m_messageSource, m_locale);
    const corvo_int32 nativeError = in_error.GetNativeErrorCode(m_messageSource, m_locale);
    PostDiagnostic(in_error.GetRowNumber(), in_error.GetColumnNumber(), in_diagState, in_state, nativeError, text,
                   nullptr, in_isError);
}

// Without a message source, the key itself becomes the text and the native error stays 0.
void DiagManager::PostKeyed(DiagState in_diagState, SQLState in_state, corvo_int32 in_component,
                            const corvo_wstring& in_key, const std::vector<corvo_wstring>& in_parameters,
                            corvo_int64 in_row, corvo_int32 in_column, bool in_isError)
{
    CriticalSectionLock lock(m_lock);
    corvo_wstring text;
    corvo_int32 nativeError = 0;
    if (nullptr == m_messageSource.Get())
    {
        text = in_key;
    }
    else
    {
        m_messageSource->LoadMessage(m_locale, in_key, in_component, in_parameters, text, nativeError);
    }
    PostDiagnostic(in_row, in_column, in_diagState, in_state, nativeError, text, nullptr, in_isError);
}

void DiagManager::PostError(const ErrorException& in_error)
{
    // When the custom state is unset, PostDiagnostic derives the SQLSTATE from the exception's
    // diagnostic state.
    PostException(in_error, in_error.GetDiagState(), in_error.GetCustomState(), true);
}

void DiagManager::PostError(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                            corvo_int64 in_row, corvo_int32 in_column)
{
    PostError(ErrorException(in_state, in_component, in_key, in_row, in_column));
}

void DiagManager::PostError(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                            const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row, corvo_int32 in_column)
{
    PostError(ErrorException(in_state, in_component, in_key, in_parameters, in_row, in_column));
}

void DiagManager::PostError(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                            corvo_int64 in_row, corvo_int32 in_column)
{
    PostError(ErrorException(in_state, in_component, in_key, in_row, in_column));
}

void DiagManager::PostError(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                            const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row, corvo_int32 in_column)
{
    PostError(ErrorException(in_state, in_component, in_key, in_parameters, in_row, in_column));
}

// The text is stored as given. The diagnostic state is DIAG_GENERAL_ERROR here, and Rank reads
// that state, not in_state, for its ODBC-defined and transaction tests.
void DiagManager::PostError(PreformattedTag, const SQLState& in_state, corvo_int32 in_nativeError,
                            const corvo_wstring& in_text, corvo_int64 in_row, corvo_int32 in_column)
{
    PostDiagnostic(in_row, in_column, DIAG_GENERAL_ERROR, in_state, in_nativeError, in_text, nullptr, true);
}

void DiagManager::PostError(PreformattedTag, DiagState in_state, corvo_int32 in_nativeError,
                            const corvo_wstring& in_text, corvo_int64 in_row, corvo_int32 in_column)
{
    PostDiagnostic(in_row, in_column, in_state, SQLState(), in_nativeError, in_text, nullptr, true);
}

void DiagManager::PostWarning(PreformattedTag, const SQLState& in_state, corvo_int32 in_nativeError,
                              const corvo_wstring& in_text, corvo_int64 in_row, corvo_int32 in_column)
{
    // The record gets DIAG_GENERAL_WARNING as its diagnostic state, whatever in_state is.
    PostDiagnostic(in_row, in_column, DIAG_GENERAL_WARNING, in_state, in_nativeError, in_text, nullptr, false);
}

void DiagManager::PostWarning(PreformattedTag, DiagState in_state, corvo_int32 in_nativeError,
                              const corvo_wstring& in_text, corvo_int64 in_row, corvo_int32 in_column)
{
    PostDiagnostic(in_row, in_column, in_state, SQLState(), in_nativeError, in_text, nullptr, false);
}

void DiagManager::PostWarning(const ErrorException& in_warning, const SQLState& in_state)
{
    PostException(in_warning, in_warning.GetDiagState(), in_state, false);
}

void DiagManager::PostWarning(const ErrorException& in_warning, corvo_int32 in_diagState)
{
    // A number that is no diagnostic state leaves the exception's own state in force.
    const bool isState = ((in_diagState >= FIRST_WARNING) && (in_diagState <= LAST_ERROR));
    PostException(in_warning, isState ? static_cast<DiagState>(in_diagState) : in_warning.GetDiagState(),
                  in_warning.GetCustomState(), false);
}

void DiagManager::PostWarning(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                              const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row,
                              corvo_int32 in_column)
{
    PostKeyed(DIAG_GENERAL_WARNING, in_state, in_component, in_key, in_parameters, in_row, in_column, false);
}

void DiagManager::PostWarning(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                              const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row,
                              corvo_int32 in_column)
{
    // Truncation warnings of the ODBC component skip message loading and use the shared cached
    // text; in_parameters go unused on that path.
    if ((ODBC_ERROR == in_component) && (TRUNCATION_KEY == in_key))
    {
        PostSharedTruncation(in_row, in_column, in_state);
        return;
    }
    PostKeyed(in_state, SQLState(), in_component, in_key, in_parameters, in_row, in_column, false);
}

void DiagManager::PostWarning(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                              corvo_int64 in_row, corvo_int32 in_column)
{
    PostKeyed(DIAG_GENERAL_WARNING, in_state, in_component, in_key, {}, in_row, in_column, false);
}

void DiagManager::PostWarning(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                              corvo_int64 in_row, corvo_int32 in_column)
{
    PostKeyed(in_state, SQLState(), in_component, in_key, {}, in_row, in_column, false);
}

// All truncation records share one string, together with the native error remembered when it was
// loaded.
void DiagManager::PostSharedTruncation(corvo_int64 in_row, corvo_int32 in_column, DiagState in_diagState)
{
    CriticalSectionLock lock(m_lock);
    std::shared_ptr<const corvo_wstring> message = GetTruncationMessage();
    PostDiagnostic(in_row, in_column, in_diagState, SQLState(), m_truncationNativeError, corvo_wstring(), message,
                   false);
}

// Loads the text once per locale. The native error starts at -1. If there is no message source, or
// loading leaves it at -1, the text is a fallback, and one general warning carrying it is posted
// to the current list ahead of the record that asked for it.
std::shared_ptr<const corvo_wstring> DiagManager::GetTruncationMessage()
{
    CriticalSectionLock lock(m_lock);
    if (!m_truncationMessage)
    {
        corvo_wstring text;
        corvo_int32 nativeError = -1;
        if (nullptr == m_messageSource.Get())
        {
            text = TRUNCATION_KEY;
        }
        else
        {
            m_messageSource->LoadMessage(m_locale, TRUNCATION_KEY, ODBC_ERROR, text, nativeError);
        }
        m_truncationMessage = std::make_shared<const corvo_wstring>(text);
        m_truncationNativeError = nativeError;
        if (-1 == nativeError)
        {
            // A fallback text: say so once, in the handle's own records.
            PostDiagnostic(-1, -1, DIAG_GENERAL_WARNING, SQLState(), -1, text, nullptr, false);
        }
    }
    return m_truncationMessage;
}

void DiagManager::PostTruncationWarnings(const TruncatedCell* in_cells, std::size_t in_count)
{
    // A count of 0 returns before the pointer is checked, so null with no cells is accepted.
    if (0 == in_count)
        return;
    CORVO_ASSERT(in_cells);
    CriticalSectionLock lock(m_lock);
    std::shared_ptr<const corvo_wstring> message = GetTruncationMessage();
    const SQLState truncationState("01004");
    RecordList& list = ListOfThisThread();
    // One lock and one text serve the whole batch. Records are filled directly, without the trace
    // line or row mapping of PostDiagnostic.
    for (std::size_t i = 0; i < in_count; ++i)
    {
        DiagRecord& record = TakeRecord(list);
        record.m_row = in_cells[i].m_row;
        record.m_column = in_cells[i].m_column;
        record.m_diagState = DIAG_STR_RIGHT_TRUNC_WARN;
        record.m_sqlState = truncationState;
        record.m_nativeError = m_truncationNativeError;
        record.m_sharedText = message;
    }
    list.m_hasWarning = true;
}

// Errors go through PostError. A warning with preformatted text is posted as it stands; otherwise
// it is posted by key through PostWarning, which sends the truncation key to the shared text.
void DiagManager::PostDataWarningOrError(const DataWarningOrError& in_diagnostic)
{
    if (in_diagnostic.IsError())
    {
        PostError(in_diagnostic);
        return;
    }
    CriticalSectionLock lock(m_lock);
    const LocalizableDiagnostic& diagnostic = in_diagnostic.GetDiagnostic();
    if (diagnostic.IsPreformatted())
    {
        PostDiagnostic(in_diagnostic.GetRowNumber(), in_diagnostic.GetColumnNumber(), in_diagnostic.GetDiagState(),
                       SQLState(), diagnostic.GetNativeErrorCode(), diagnostic.ToString(), nullptr, false);
        return;
    }
    PostWarning(in_diagnostic.GetDiagState(), diagnostic.GetComponentId(), diagnostic.GetMessageKey(),
                in_diagnostic.GetMessageParameters(), in_diagnostic.GetRowNumber(), in_diagnostic.GetColumnNumber());
}

void DiagManager::OnCancelTreatedAsCloseCursor()
{
    // Asserts ODBC 2; the warning is posted with no row or column (-1).
    CORVO_ASSERT(IsODBCVersion(SQL_OV_ODBC2));
    PostWarning(DIAG_CANCEL_TREATED_AS_CLOSE, ODBC_ERROR, corvo_wstring("CancelTreatedAsCloseWarn"), -1, -1);
}

namespace {
// Set by KeepRecordsScope. A CallScope opened while this is true appends its records to the
// handle's instead of replacing them, and ClearRecords then spares the handle's list.
thread_local bool t_keepRecords = false;
// The calls open on this thread, innermost first (DiagManager::CallScope).
thread_local DiagManager::CallScope* t_openCalls = nullptr;
} // namespace

// Saves the previous flag and restores it in the destructor, so scopes nest.
DiagManager::KeepRecordsScope::KeepRecordsScope() : m_previous(t_keepRecords)
{
    t_keepRecords = true;
}

DiagManager::KeepRecordsScope::~KeepRecordsScope()
{
    t_keepRecords = m_previous;
}

// If this thread already has an open call on the same manager, this scope stays inert and nested
// posts go to the outer call's list; the destructor recognises an inert scope by its null
// m_manager. Otherwise the scope is pushed on the thread's chain, records whether a
// KeepRecordsScope was active, and counts itself in m_openCalls.
DiagManager::CallScope::CallScope(DiagManager& io_manager)
{
    for (CallScope* open = t_openCalls; nullptr != open; open = open->m_outer)
    {
        if (open->m_manager == &io_manager)
            return;
    }
    m_manager = &io_manager;
    m_outer = t_openCalls;
    m_joins = t_keepRecords;
    t_openCalls = this;
    io_manager.m_openCalls.fetch_add(1, std::memory_order_relaxed);
}

DiagManager::CallScope::~CallScope()
{
    if (nullptr == m_manager)
        return;
    // Scopes must end in the reverse order of opening on each thread.
    CORVO_ASSERT(this == t_openCalls);
    t_openCalls = m_outer;
    // The call's records reach m_handle before this scope leaves m_openCalls.
    m_manager->EndCall(*this);
    m_manager->m_openCalls.fetch_sub(1, std::memory_order_relaxed);
}

// The count lets threads skip the walk when no call is open anywhere. A thread with no open call
// on this manager falls through to m_handle even while another thread's call is open.
DiagManager::RecordList& DiagManager::ListOfThisThread()
{
    if (0 != m_openCalls.load(std::memory_order_relaxed))
    {
        for (CallScope* open = t_openCalls; nullptr != open; open = open->m_outer)
        {
            if (open->m_manager == this)
                return open->m_list;
        }
    }
    return m_handle;
}

const DiagManager::RecordList& DiagManager::ListOfThisThread() const
{
    return const_cast<DiagManager*>(this)->ListOfThisThread();
}

// An empty pool takes the list's whole vector by swap, avoiding per-record moves; the list's flags
// are cleared either way.
void DiagManager::ReleaseRecords(RecordList& io_list)
{
    if (m_pool.empty())
    {
        m_pool.swap(io_list.m_records);
    }
    else
    {
        for (auto& record : io_list.m_records)
            m_pool.push_back(std::move(record));
        io_list.m_records.clear();
    }
    io_list.m_hasError = false;
    io_list.m_hasWarning = false;
    io_list.m_isEmpty = true;
}

void DiagManager::EndCall(CallScope& io_call) noexcept
{
    RecordList& call = io_call.m_list;
    // A call that posted nothing on a handle without records changes nothing: no lock.
    if (call.m_isEmpty && (io_call.m_joins || (m_handle.m_isEmpty && !m_handle.m_hasError && !m_handle.m_hasWarning)))
        return;
    try
    {
        CriticalSectionLock lock(m_lock);
        // In a joined call, the call's records follow the handle's and the flags are combined, so
        // earlier diagnostics survive.
        if (io_call.m_joins)
        {
            for (auto& record : call.m_records)
                m_handle.m_records.push_back(std::move(record));
            call.m_records.clear();
            m_handle.m_hasError = m_handle.m_hasError || call.m_hasError;
            m_handle.m_hasWarning = m_handle.m_hasWarning || call.m_hasWarning;
            m_handle.m_isEmpty = m_handle.m_records.empty();
        }
        else
        {
            // Suppose the handle holds two records from an earlier call and this call posted one
            // error. After the swap the handle has that one record with m_hasError true, and the
            // two old records pass to the pool.
            m_handle.m_records.swap(call.m_records);
            m_handle.m_hasError = call.m_hasError.load();
            m_handle.m_hasWarning = call.m_hasWarning.load();
            m_handle.m_isEmpty = m_handle.m_records.empty();
            // The records the call replaced go back to the pool.
            ReleaseRecords(call);
        }
        // Either branch changes m_handle, so readers must sort again.
        m_isSorted = false;
    }
    catch (...)
    {
        // No memory for the pool: the replaced records go with the call.
        Impl::TraceCurrentException("Corvo::ODBC::DiagManager::EndCall", __FILE__, __LINE__);
    }
}

void DiagManager::ClearRecords()
{
    // Inside an open call this empties only the call's list, and the handle's records stay until
    // EndCall. With no call open and a KeepRecordsScope active, nothing is cleared.
    RecordList& list = ListOfThisThread();
    if ((&list == &m_handle) && t_keepRecords)
    {
        return;
    }
    CriticalSectionLock lock(m_lock);
    ReleaseRecords(list);
}

void DiagManager::ResetHeaderFields()
{
    CriticalSectionLock lock(m_lock);
    m_rowCount = 0;
    m_cursorRowCount = 0;
    m_dynamicFunctionCode = 0;
    m_dynamicFunction = corvo_wstring();
}

// in_isRowCountResult picks which header field gets the count, and the other gets -1. For example,
// true with a count of 5 gives SQL_DIAG_ROW_COUNT 5 and SQL_DIAG_CURSOR_ROW_COUNT -1. No count, or
// a count above INT64_MAX, is reported as -1.
void DiagManager::SetResultHeader(corvo_int16 in_functionCode, const corvo_wstring& in_functionName,
                                  bool in_isRowCountResult, bool in_hasRowCount, corvo_uint64 in_rowCount)
{
    CriticalSectionLock lock(m_lock);
    m_dynamicFunctionCode = in_functionCode;
    m_dynamicFunction = in_functionName;
    corvo_int64 count = -1;
    if (in_hasRowCount)
    {
        if (in_rowCount > static_cast<corvo_uint64>(INT64_MAX))
            CORVO_TRACE(3, "Rowcount truncated, originally %llu", static_cast<unsigned long long>(in_rowCount));
        else
            count = static_cast<corvo_int64>(in_rowCount);
    }
    m_rowCount = in_isRowCountResult ? count : -1;
    m_cursorRowCount = in_isRowCountResult ? -1 : count;
}

void DiagManager::SetODBCVersion(corvo_int32 in_version)
{
    // Checked before locking, so an invalid value leaves the stored version unchanged.
    if ((SQL_OV_ODBC2 != in_version) && (SQL_OV_ODBC3 != in_version) && (SQL_OV_ODBC3_80 != in_version))
    {
        CORVO_THROW(ErrorException(DIAG_INVALID_ATTR_VAL, ODBC_ERROR, "InvalidAttrVal"));
    }
    CriticalSectionLock lock(m_lock);
    m_odbcVersion = in_version;
}

corvo_int32 DiagManager::GetODBCVersion() const
{
    CriticalSectionLock lock(m_lock);
    return m_odbcVersion;
}

bool DiagManager::IsODBCVersion(corvo_int32 in_version) const
{
    return GetODBCVersion() == in_version;
}

// Orders the versions by case rather than by their numbers. Every version is at least ODBC 2, all
// but ODBC 2 are at least ODBC 3, and only 3.80 is at least 3.80. An unknown request answers
// false.
bool DiagManager::IsODBCVersionAtLeast(corvo_int32 in_version) const
{
    const corvo_int32 version = GetODBCVersion();
    switch (in_version)
    {
        case SQL_OV_ODBC2:
            return true;
        case SQL_OV_ODBC3:
            return version != SQL_OV_ODBC2;
        case SQL_OV_ODBC3_80:
            return version == SQL_OV_ODBC3_80;
        default:
            return false;
    }
}

// Only one mapper may be registered at a time; a second registration, or unregistering a different
// pointer, aborts.
void DiagManager::RegisterParameterSetMapper(IParameterSetMapper* in_mapper)
{
    CriticalSectionLock lock(m_lock);
    if (nullptr != m_parameterSetMapper)
        CORVO_ABORT("%s", "Calling RegisterParameterSetMapper() when a mapper is already registered!");
    m_parameterSetMapper = in_mapper;
}

void DiagManager::UnregisterParameterSetMapper(IParameterSetMapper* in_mapper)
{
    CriticalSectionLock lock(m_lock);
    if (in_mapper != m_parameterSetMapper)
        CORVO_ABORT("%s", "Unregistering mapper which wasn't registered!");
    m_parameterSetMapper = nullptr;
}

bool DiagManager::HasSQLState(const SQLState& in_state)
{
    CriticalSectionLock lock(m_lock);
    // The query is mapped like posted records, so under ODBC 2 an ODBC 3 SQLSTATE still matches
    // its stored ODBC 2 form. Only the current thread's list is searched.
    const SQLState state = (SQL_OV_ODBC2 == m_odbcVersion) ? MapToODBC2SQLState(in_state) : in_state;
    const std::vector<std::unique_ptr<DiagRecord>>& records = ListOfThisThread().m_records;
    return std::any_of(records.begin(), records.end(), [&](const std::unique_ptr<DiagRecord>& in_record) {
        return 0 == std::memcmp(in_record->m_sqlState.GetChars(), state.GetChars(), 5);
    });
}

bool DiagManager::HasError() const
{
    // Reads atomic flags without the lock. While a call is open, it answers for this thread's
    // call, not for the handle.
    return (0 == m_openCalls.load(std::memory_order_relaxed)) ? m_handle.m_hasError.load()
                                                              : ListOfThisThread().m_hasError.load();
}

std::size_t DiagManager::GetRecordCount() const
{
    CriticalSectionLock lock(m_lock);
    return ListOfThisThread().m_records.size();
}

// Takes no lock; the diagnostic readers call it while holding m_lock.
corvo_int32 DiagManager::GetReportedCount() const
{
    if (m_handle.m_records.size() > static_cast<std::size_t>(MAX_REPORTED_RECORDS))
    {
        CORVO_TRACE(3, "Reporting %d records", MAX_REPORTED_RECORDS);
        return MAX_REPORTED_RECORDS;
    }
    return static_cast<corvo_int32>(m_handle.m_records.size());
}

// Sorts only m_handle: by row ascending, so records with row -1 come first, then by rank
// descending. Ranks are computed once per sort into m_rank. std::sort is not stable, so records
// equal in row and rank may change order.
void DiagManager::SortRecords()
{
    if (m_isSorted)
        return;
    std::vector<std::unique_ptr<DiagRecord>>& records = m_handle.m_records;
    if (records.size() > 1)
    {
        for (auto& record : records)
            record->m_rank = Rank(*record);
        std::sort(records.begin(), records.end(),
                  [](const std::unique_ptr<DiagRecord>& a, const std::unique_ptr<DiagRecord>& b) {
                      if (a->m_row != b->m_row)
                          return a->m_row < b->m_row;
                      return a->m_rank > b->m_rank;
                  });
    }
    m_isSorted = true;
}

void DiagManager::GetStringField(const corvo_wstring& in_value, corvo_int64 in_bufferLength, bool in_lengthInBytes,
                                 SQLPOINTER out_value, bool& out_truncated, corvo_int64& out_length)
{
    // A negative length is refused with NoBinaryDiagFields. ExtractWString writes the text and
    // reports truncation and the full length.
    if (in_bufferLength < 0)
    {
        CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, "NoBinaryDiagFields"));
    }
    out_truncated = ExtractWString(in_value, out_value, in_bufferLength, in_lengthInBytes, out_length);
}

void DiagManager::GetField(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier, corvo_int64 in_bufferLength,
                           bool in_lengthInBytes, SQLPOINTER out_value, bool& out_truncated, corvo_int64& out_length)
{
    out_truncated = false;
    out_length = 0;
    const DiagRecord* record = nullptr;
    // Record fields index the sorted handle records, and the readers have already range-checked
    // in_recNumber. The connection and server names need no record, so record stays null for them.
    if (!IsHeaderField(in_diagIdentifier))
    {
        SortRecords();
        CORVO_ASSERT((in_recNumber >= 1) && (in_recNumber <= GetReportedCount()));
        if ((in_diagIdentifier == SQL_DIAG_SQLSTATE) || (in_diagIdentifier == SQL_DIAG_NATIVE) ||
            (in_diagIdentifier == SQL_DIAG_MESSAGE_TEXT) || (in_diagIdentifier == SQL_DIAG_CLASS_ORIGIN) ||
            (in_diagIdentifier == SQL_DIAG_SUBCLASS_ORIGIN) || (in_diagIdentifier == SQL_DIAG_ROW_NUMBER) ||
            (in_diagIdentifier == SQL_DIAG_COLUMN_NUMBER))
        {
            record = m_handle.m_records[static_cast<std::size_t>(in_recNumber - 1)].get();
        }
    }
    switch (in_diagIdentifier)
    {
        case SQL_DIAG_NUMBER:
            WriteInt32(out_value, GetReportedCount());
            return;
        case SQL_DIAG_ROW_COUNT:
            WriteInt64(out_value, m_rowCount);
            return;
        case SQL_DIAG_CURSOR_ROW_COUNT:
            WriteInt64(out_value, m_cursorRowCount);
            return;
        case SQL_DIAG_DYNAMIC_FUNCTION_CODE:
            WriteInt32(out_value, m_dynamicFunctionCode);
            return;
        case SQL_DIAG_DYNAMIC_FUNCTION:
            GetStringField(m_dynamicFunction, in_bufferLength, in_lengthInBytes, out_value, out_truncated, out_length);
            return;
        case SQL_DIAG_SQLSTATE:
            // Exactly five characters are taken, whatever follows them.
            GetStringField(corvo_wstring(std::string(record->m_sqlState.GetChars(), 5)), in_bufferLength,
                           in_lengthInBytes, out_value, out_truncated, out_length);
            return;
        case SQL_DIAG_NATIVE:
            WriteInt32(out_value, record->m_nativeError);
            return;
        case SQL_DIAG_MESSAGE_TEXT:
            GetStringField(record->GetMessage(), in_bufferLength, in_lengthInBytes, out_value, out_truncated,
                           out_length);
            return;
        case SQL_DIAG_CLASS_ORIGIN:
            GetStringField(corvo_wstring(GetClassOrigin(record->m_sqlState)), in_bufferLength, in_lengthInBytes,
                           out_value, out_truncated, out_length);
            return;
        case SQL_DIAG_SUBCLASS_ORIGIN:
            GetStringField(corvo_wstring(GetSubclassOrigin(record->m_diagState)), in_bufferLength, in_lengthInBytes,
                           out_value, out_truncated, out_length);
            return;
        case SQL_DIAG_CONNECTION_NAME:
            GetStringField(m_connectionName, in_bufferLength, in_lengthInBytes, out_value, out_truncated, out_length);
            return;
        case SQL_DIAG_SERVER_NAME:
            GetStringField(m_serverName, in_bufferLength, in_lengthInBytes, out_value, out_truncated, out_length);
            return;
        case SQL_DIAG_ROW_NUMBER:
            WriteInt64(out_value, record->m_row);
            return;
        case SQL_DIAG_COLUMN_NUMBER:
            WriteInt32(out_value, record->m_column);
            return;
        // An unknown identifier throws, with its number as the message parameter.
        default:
            CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, ODBC_ERROR, "InvalidDiagIdent",
                                       std::vector<corvo_wstring>{NumberConverter::ConvertInt16ToWString(
                                           static_cast<corvo_int16>(in_diagIdentifier))}));
    }
}

SQLRETURN DiagManager::SQLGetDiagFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier,
                                        SQLPOINTER out_diagInfo, SQLSMALLINT in_bufferLength,
                                        SQLSMALLINT* out_stringLength)
{
    try
    {
        CriticalSectionLock lock(m_lock);
        // Record numbers are checked only for record fields: 0 or a negative number gives
        // SQL_ERROR, and any number beyond the reported count gives SQL_NO_DATA.
        if (!IsHeaderField(in_diagIdentifier))
        {
            if (in_recNumber <= 0)
                return SQL_ERROR;
            if (in_recNumber > GetReportedCount())
                return SQL_NO_DATA;
        }
        bool truncated = false;
        corvo_int64 length = 0;
        // Lengths are in bytes here. The reported length is clamped to SHRT_MAX, and truncation
        // gives SQL_SUCCESS_WITH_INFO.
        GetField(in_recNumber, in_diagIdentifier, in_bufferLength, true, out_diagInfo, truncated, length);
        if (nullptr != out_stringLength)
            *out_stringLength = static_cast<SQLSMALLINT>(std::min<corvo_int64>(length, SHRT_MAX));
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
    catch (...)
    {
        // Any exception, such as one for an unknown identifier, is traced and turned into
        // SQL_ERROR; nothing is posted.
        Impl::TraceCurrentException("Corvo::ODBC::DiagManager::SQLGetDiagFieldW", __FILE__, __LINE__);
        return SQL_ERROR;
    }
}

SQLRETURN DiagManager::SQLGetDiagRecW(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState, SQLINTEGER* out_nativeError,
                                      SQLWCHAR* out_messageText, SQLSMALLINT in_bufferLength,
                                      SQLSMALLINT* out_textLength)
{
    try
    {
        CriticalSectionLock lock(m_lock);
        if (in_recNumber <= 0)
        {
            CORVO_TRACE(3, "RecNumber == %d <= 0", in_recNumber);
            return SQL_ERROR;
        }
        const corvo_int32 count = GetReportedCount();
        if (in_recNumber > count)
        {
            // Asking for the record at count + 1 returns SQL_NO_DATA without a trace, while
            // anything further is also traced. For example, with 2 records, record 3 is silent and
            // record 5 is traced.
            if (in_recNumber > count + 1)
                CORVO_TRACE(3, "Attempted to retrieve (1-based) record %d even though only %d reported", in_recNumber,
                            count);
            return SQL_NO_DATA;
        }
        CORVO_TRACE(3, "RecNumber == %d", in_recNumber);
        bool truncated = false;
        corvo_int64 length = 0;
        if (nullptr != out_nativeError)
            GetField(in_recNumber, SQL_DIAG_NATIVE, 0, false, out_nativeError, truncated, length);
        // The SQLSTATE buffer length of 6 is in characters: five plus the terminator.
        if (nullptr != out_sqlState)
            GetField(in_recNumber, SQL_DIAG_SQLSTATE, 6, false, out_sqlState, truncated, length);
        // Only truncation of the message text makes the result SQL_SUCCESS_WITH_INFO.
        truncated = false;
        if ((nullptr != out_messageText) || (nullptr != out_textLength))
        {
            // Lengths here are counted in characters rather than bytes.
            GetField(in_recNumber, SQL_DIAG_MESSAGE_TEXT, in_bufferLength, false, out_messageText, truncated, length);
            if (nullptr != out_textLength)
                *out_textLength = static_cast<SQLSMALLINT>(std::min<corvo_int64>(length, SHRT_MAX));
        }
        return truncated ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
    }
    catch (...)
    {
        Impl::TraceCurrentException("Corvo::ODBC::DiagManager::SQLGetDiagRecW", __FILE__, __LINE__);
        return SQL_ERROR;
    }
}
} // namespace Corvo::ODBC
