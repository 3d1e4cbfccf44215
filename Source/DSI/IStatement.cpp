/*
 * Runs a batch of SQL texts one by one, each through a fresh direct-execute data engine, and
 * records one entry per text: a known row count, an unknown row count, or the errors that text
 * raised. While ExecuteBatch runs, an InterceptingWarningListener stands in as the statement's
 * warning listener. It holds errors back so each can be attached to its entry, while warnings
 * still pass straight through. Attach comes before the loop and Detach after it, on the exception
 * path too. The filled BatchResult is finished and handed to the caller, who walks it with
 * MoveNext and reads each entry with GetCurrentRowCount or GetCurrentErrors.
 */
#include "IStatement.h"

#include "Corvo.h"
#include "DSIConnProperties.h"
#include "DSIDriverProperties.h"
#include "DSIException.h"
#include "DSIStmtProperties.h"
#include "IConnection.h"
#include "IDataEngine.h"
#include "IDriver.h"
#include "IEnvironment.h"
#include "InterceptingWarningListener.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// The kinds of the entries of a batch result.
namespace Entry {
// Stored as the first member of each BatchResult entry; ExecuteStatementForBatch returns one of
// these for each statement.
enum Kind : int32_t
{
    KNOWN_ROWCOUNT = 0,
    UNKNOWN_ROWCOUNT = 1,
    ERRORS = 2,
};
} // namespace Entry

// Gives the name used in the debug log; any other value aborts.
const char* KindName(int32_t in_kind)
{
    switch (in_kind)
    {
        case Entry::KNOWN_ROWCOUNT:
            return "KNOWN_ROWCOUNT";
        case Entry::UNKNOWN_ROWCOUNT:
            return "UNKNOWN_ROWCOUNT";
        case Entry::ERRORS:
            return "ERRORS";
        default:
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_kind));
    }
}

// Entries sit in m_results in execution order, and each ERRORS entry has its own error list in
// m_errors, kept in the same order. For that reason m_errorItr advances only when MoveNext steps
// past an ERRORS entry. The object is filled while ADDING, frozen by Finish, and only read
// afterwards.
class BatchResult : public IBatchResult
{
public:
    explicit BatchResult(std::size_t in_capacity) { m_results.reserve(in_capacity); }

    // An unknown count is stored as 0 and never handed out, since GetCurrentRowCount returns false
    // for it.
    void AddRowCount(uint64_t in_rowCount, bool in_isKnown)
    {
        CORVO_ASSERT(ADDING == m_addState);
        m_results.emplace_back(in_isKnown ? Entry::KNOWN_ROWCOUNT : Entry::UNKNOWN_ROWCOUNT,
                               in_isKnown ? in_rowCount : 0);
    }

    void AddErrors(std::vector<ErrorException>&& io_errors)
    {
        CORVO_ASSERT(ADDING == m_addState);
        m_results.emplace_back(Entry::ERRORS, 0);
        m_errors.push_back(std::move(io_errors));
    }

    // Taking iterators here works only because nothing is added after Finish, which the ADDING
    // assertions enforce; a later push_back could move the vectors.
    void Finish()
    {
        CORVO_ASSERT(ADDING == m_addState);
        m_addState = FINISHED;
        m_resultItr = m_results.begin();
        m_errorItr = m_errors.begin();
    }

    // The first call after Finish moves to RETURNING and reports the first entry without
    // advancing; later calls advance first. For entries [KNOWN 5, ERRORS, UNKNOWN], the calls
    // return ROW_COUNT, ERRORS, ROW_COUNT, then NO_MORE_ENTRIES, and m_errorItr moves once, on the
    // third call. An empty result returns NO_MORE_ENTRIES at once.
    MoveResult MoveNext() override
    {
        CORVO_ASSERT(ADDING != m_addState);
        if (m_results.end() == m_resultItr)
        {
            m_addState = FINISHED;
            return NO_MORE_ENTRIES;
        }
        if (FINISHED == m_addState)
        {
            m_addState = RETURNING;
        }
        else
        {
            if (Entry::ERRORS == m_resultItr->first)
            {
                CORVO_ASSERT(m_errorItr != m_errors.end());
                ++m_errorItr;
            }
            ++m_resultItr;
            if (m_results.end() == m_resultItr)
            {
                m_addState = FINISHED;
                return NO_MORE_ENTRIES;
            }
        }
        if (Entry::ERRORS == m_resultItr->first)
        {
            CORVO_ASSERT(m_errorItr != m_errors.end());
            return IBatchResult::ERRORS;
        }
        CORVO_ASSERT((Entry::KNOWN_ROWCOUNT == m_resultItr->first) || (Entry::UNKNOWN_ROWCOUNT == m_resultItr->first));
        return ROW_COUNT;
    }

    // Valid only on a row-count entry after MoveNext: it returns true with the count for a known
    // entry and false for an unknown one.
    bool GetCurrentRowCount(uint64_t& out_rowCount) override
    {
        CORVO_ASSERT(RETURNING == m_addState);
        CORVO_ASSERT(m_results.end() != m_resultItr);
        if (Entry::KNOWN_ROWCOUNT == m_resultItr->first)
        {
            out_rowCount = m_resultItr->second;
            return true;
        }
        CORVO_ASSERT(Entry::UNKNOWN_ROWCOUNT == m_resultItr->first);
        return false;
    }

    const std::vector<ErrorException>& GetCurrentErrors() override
    {
        // Row-count entries yield this shared empty list, so the returned reference stays valid.
        static const std::vector<ErrorException> s_none;
        CORVO_ASSERT(RETURNING == m_addState);
        CORVO_ASSERT(m_results.end() != m_resultItr);
        return (Entry::ERRORS == m_resultItr->first) ? *m_errorItr : s_none;
    }

private:
    enum AddState
    {
        ADDING = 0,
        FINISHED = 1,
        RETURNING = 2,
    };

    std::vector<std::pair<int32_t, uint64_t>> m_results;
    std::vector<std::vector<ErrorException>> m_errors;
    std::vector<std::pair<int32_t, uint64_t>>::iterator m_resultItr;
    std::vector<std::vector<ErrorException>>::iterator m_errorItr;
    AddState m_addState = ADDING;
};

// The key names the message. The thrown DSIException is caught by ExecuteStatementForBatch and
// becomes the statement's ERRORS entry.
[[noreturn]] void ThrowBatchError(const char16_t* in_key)
{
    CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(in_key)));
}

// A batch statement must yield exactly one result, and it must be a row count; no result, a result
// set or a second result each throw. Errors already captured by the listener make the kind ERRORS
// whatever the count.
int32_t ProcessResults(IQueryExecutor& in_executor, IParameterSetStatusSet& in_statuses,
                       InterceptingWarningListener& in_listener, uint64_t& out_rowCount)
{
    std::unique_ptr<DSIResultsIterator> results;
    int32_t flag = 0;
    in_executor.GetResultsIterator(results, flag);
    CORVO_ASSERT(results);
    IResult* result = results->NextResult();
    if (nullptr == result)
    {
        ThrowBatchError(u"ExecuteBatchNoResults");
    }
    if (ROW_COUNT != result->GetResultType())
    {
        ThrowBatchError(u"ExecuteBatchResultSet");
    }
    int32_t kind = Entry::ERRORS;
    if (!in_listener.HasErrors())
    {
        kind = result->GetRowCount(out_rowCount) ? Entry::KNOWN_ROWCOUNT : Entry::UNKNOWN_ROWCOUNT;
    }
    if (nullptr != results->NextResult())
    {
        ThrowBatchError(u"ExecuteBatchMultipleResults");
    }
    // A failed status with no captured error would otherwise be reported as a row count; throwing
    // makes the caller record an ERRORS entry with a generic error.
    const ParameterSetStatus status = in_statuses.GetStatus(1);
    CORVO_TRACE(3, "Status of the batch statement: %d", static_cast<int>(status));
    if ((PARAM_SET_ERROR == status) && !in_listener.HasErrors())
    {
        ThrowBatchError(u"ExecuteBatchUnknownError");
    }
    return kind;
}

int32_t ExecuteStatementForBatch(IStatement& in_statement, const corvo_wstring& in_sql,
                                 InterceptingWarningListener& in_listener, uint64_t& out_rowCount)
{
    try
    {
        // Each statement gets its own engine set to direct execution; a missing executor or any
        // parameter marker turns the statement into an error entry.
        std::unique_ptr<IDataEngine> engine = in_statement.CreateDataEngine();
        engine->SetDirectExecute();
        std::unique_ptr<IQueryExecutor> executor = engine->Prepare(in_sql, false);
        if (!executor)
        {
            ThrowBatchError(u"ExecuteBatchNoResults");
        }
        if (0 != executor->GetNumParams())
        {
            ThrowBatchError(u"ExecuteBatchParameters");
        }
        EmptyParamSetStatusSet statuses;
        EmptyParameterSetIterator inputs;
        EmptyParameterSetIterator outputs;
        // Pushed parameter data is finalized before Execute, unless the executor takes it during
        // execution; in that case it is finalized afterwards, and with no parameters no request
        // may be pending.
        const int32_t pushMode = executor->GetDataPushMode();
        if (DATA_PUSH_DURING_EXECUTE != pushMode)
        {
            executor->FinalizePushedParamData();
        }
        executor->Execute(&in_listener, &inputs, &outputs, &statuses);
        if (DATA_PUSH_DURING_EXECUTE == pushMode)
        {
            uint64_t parameterSet = 0;
            uint16_t parameter = 0;
            if (executor->GetNextPushedParamRequested(parameterSet, parameter))
            {
                CORVO_ABORT("%s", "A query without parameters may not return true from "
                                  "IQueryExecutor::GetNextPushedParamRequested()");
            }
            executor->FinalizePushedParamData();
        }
        const int32_t kind = ProcessResults(*executor, statuses, in_listener, out_rowCount);
        // The executor is released before the engine that created it.
        executor.reset();
        engine.reset();
        return kind;
    }
    catch (...)
    {
        // Every exception, including the batch errors thrown above, is captured in the listener
        // rather than passed on, so one failing statement leaves the loop running.
        in_listener.Capture(ErrorException::GetCurrentExceptionAsErrorException());
        return Entry::ERRORS;
    }
}

// A failed log line must not end the batch.
template <typename Write>
void LogSafely(IStatement& in_statement, const char* in_what, Write&& in_write)
{
    try
    {
        in_write(in_statement.GetStatementLog());
    }
    catch (...)
    {
        // If the write throws, the failure is traced and then logged as an error through the same
        // log; a throw from that is swallowed too.
        CORVO_TRACE(1, "Exception thrown during %s", in_what);
        try
        {
            ErrorException error = ErrorException::GetCurrentExceptionAsErrorException();
            in_statement.GetStatementLog()->LogError("Corvo::DSI", "IStatement", "ExecuteBatch", error);
        }
        catch (...)
        {}
    }
}
} // namespace

IStatement::IStatement() = default;

IStatement::~IStatement() = default;

std::unique_ptr<IBatchResult> IStatement::ExecuteBatch(const std::vector<corvo_wstring>& in_sqlTexts)
{
    // Capacity is the number of texts, the most entries the batch can add.
    auto result = std::make_unique<BatchResult>(in_sqlTexts.size());
    IConnection* connection = GetParentConnection();
    // Only bit 0 of the connection's stop-on-error property is read.
    const bool stopOnError = 0 != (connection->GetProperty(DSI_CONN_STOP_ON_ERROR)->GetUInt32Value() & 1);
    IDriver* driver = connection->GetParentEnvironment()->GetParentDriver();
    const AttributeData* noScan = GetProperty(DSI_STMT_NOSCAN);
    // The application's SQL_ATTR_NOSCAN turns the escape scan off.
    const int32_t useNativeSql = ((nullptr != noScan) && (1 == noScan->GetUIntNativeValue()))
                                     ? 0
                                     : driver->GetProperty(DSI_DRIVER_USE_NATIVE_SQL)->GetInt32Value();
    // At 4, each statement's final SQL is logged at info level before it runs.
    const int32_t queryLogLevel = driver->GetProperty(DSI_DRIVER_QUERY_LOG_LEVEL)->GetInt32Value();

    // Created on the first batch and reused by later batches on this statement.
    if (!m_interceptingListener)
    {
        m_interceptingListener = std::make_unique<InterceptingWarningListener>(this);
    }
    InterceptingWarningListener& listener = *m_interceptingListener;
    // From here until Detach, errors posted on the statement are collected in the listener instead
    // of reaching the application.
    listener.Attach();
    try
    {
        for (std::size_t index = 0; index < in_sqlTexts.size(); ++index)
        {
            corvo_wstring sql = in_sqlTexts[index];
            // Escape conversion through ToNativeSql happens only when the resolved value is
            // exactly 1.
            if (1 == useNativeSql)
            {
                LogSafely(*this, "DEBUG_LOG", [&](ILogger* in_log) {
                    in_log->LogDebug("Corvo::DSI", "IStatement", "ExecuteBatch",
                                     "Query before IConnection::ToNativeSql: %s", sql.GetAsUTF8().c_str());
                });
                corvo_wstring nativeSql;
                connection->ToNativeSql(sql, nativeSql);
                sql = nativeSql;
            }
            if (4 == queryLogLevel)
            {
                LogSafely(*this, "INFO_LOG", [&](ILogger* in_log) {
                    in_log->LogInfo("Corvo::DSI", "IStatement", "ExecuteBatch", "Executing query: %s",
                                    sql.GetAsUTF8().c_str());
                });
            }
            uint64_t rowCount = 0;
            // A statement failure does not throw here; its errors come back as the ERRORS kind.
            const int32_t kind = ExecuteStatementForBatch(*this, sql, listener, rowCount);
            LogSafely(*this, "DEBUG_LOG", [&](ILogger* in_log) {
                in_log->LogDebug("Corvo::DSI", "IStatement", "ExecuteBatch", "Result for statement %d is %s(%llu)",
                                 static_cast<int>(index), KindName(kind), static_cast<unsigned long long>(rowCount));
            });
            if (Entry::ERRORS == kind)
            {
                // TakeErrors empties the listener, so the next statement starts with no errors.
                result->AddErrors(listener.TakeErrors());
            }
            else
            {
                result->AddRowCount(rowCount, Entry::KNOWN_ROWCOUNT == kind);
            }
            // Errors posted after the entry's kind was decided belong to the application.
            listener.FlushErrors();
            // With stop-on-error, only the entries so far are kept, and the remaining texts get no
            // entry.
            if ((Entry::ERRORS == kind) && stopOnError)
            {
                break;
            }
        }
    }
    catch (...)
    {
        // An exception outside a statement's execution, such as one from ToNativeSql, ends the
        // batch. Detach flushes pending errors to the application's listener, and the partial
        // result is dropped.
        listener.Detach();
        throw;
    }
    listener.Detach();
    // Finish comes after Detach and before the result is returned, because MoveNext asserts the
    // result is no longer ADDING.
    result->Finish();
    return result;
}

// InterceptingWarningListener

void InterceptingWarningListener::Attach()
{
    // Remembers the statement's current listener and installs this one in its place; attaching
    // twice without Detach asserts.
    CriticalSectionLock lock(m_lock);
    CORVO_ASSERT(!m_wrapped);
    m_wrapped = m_statement->GetWarningListener();
    CORVO_ASSERT(m_wrapped);
    m_statement->SetWarningListener(this);
}

void InterceptingWarningListener::Detach()
{
    CriticalSectionLock lock(m_lock);
    CORVO_ASSERT(m_wrapped);
    // Errors still held are posted to the application's listener before that listener is restored.
    FlushErrorsLocked();
    m_statement->SetWarningListener(m_wrapped);
    m_wrapped = nullptr;
}

bool InterceptingWarningListener::HasErrors()
{
    CriticalSectionLock lock(m_lock);
    return !m_errors.empty();
}

std::vector<ErrorException> InterceptingWarningListener::TakeErrors()
{
    CriticalSectionLock lock(m_lock);
    std::vector<ErrorException> errors;
    // Swapping hands over every held error and leaves the list empty.
    errors.swap(m_errors);
    return errors;
}

void InterceptingWarningListener::FlushErrors()
{
    CriticalSectionLock lock(m_lock);
    FlushErrorsLocked();
}

void InterceptingWarningListener::FlushErrorsLocked()
{
    if (nullptr != m_wrapped)
    {
        // Errors are posted newest first; when not attached, the held errors are dropped.
        for (auto it = m_errors.rbegin(); it != m_errors.rend(); ++it)
        {
            m_wrapped->PostError(*it);
        }
    }
    m_errors.clear();
}

void InterceptingWarningListener::Capture(const ErrorException& in_error)
{
    CriticalSectionLock lock(m_lock);
    m_errors.push_back(in_error);
}

IDiagnosticSink* InterceptingWarningListener::Target()
{
    // While attached this is the application's listener; otherwise it is whatever listener the
    // statement now holds.
    return (nullptr != m_wrapped) ? m_wrapped : m_statement->GetWarningListener();
}

std::string InterceptingWarningListener::GetLocale() const
{
    CriticalSectionLock lock(m_lock);
    // Gives "en-US" when not attached.
    return (nullptr != m_wrapped) ? m_wrapped->GetLocale() : std::string("en-US");
}

void InterceptingWarningListener::SetLocale(const std::string& in_locale)
{
    CriticalSectionLock lock(m_lock);
    // The locale cannot change during a batch: a different value while attached aborts. The same
    // value, or any value when not attached, is ignored.
    if ((nullptr != m_wrapped) && (m_wrapped->GetLocale() != in_locale))
    {
        CORVO_ABORT("Attempting to change statement WarningListener locale from \"%s\" to \"%s\" during "
                    "IStatement::ExecuteBatch().",
                    m_wrapped->GetLocale().c_str(), in_locale.c_str());
    }
}

// While attached an error is captured; otherwise it goes where the statement posts.
#define CORVO_INTERCEPT_ERROR(make, forward)                                                                           \
    CriticalSectionLock lock(m_lock);                                                                                  \
    if (nullptr != m_wrapped)                                                                                          \
    {                                                                                                                  \
        m_errors.push_back(make);                                                                                      \
        return;                                                                                                        \
    }                                                                                                                  \
    Target()->forward;

void InterceptingWarningListener::PostError(const ErrorException& in_error)
{
    CORVO_INTERCEPT_ERROR(in_error, PostError(in_error))
}

void InterceptingWarningListener::PostError(const SQLState& in_state, int32_t in_component, const corvo_wstring& in_key,
                                            int64_t in_row, int32_t in_column)
{
    // The pieces are built into an ErrorException so every captured error can later be handed out
    // in one list by TakeErrors.
    CORVO_INTERCEPT_ERROR(ErrorException(in_state, in_component, in_key, in_row, in_column),
                          PostError(in_state, in_component, in_key, in_row, in_column))
}

void InterceptingWarningListener::PostError(const SQLState& in_state, int32_t in_component, const corvo_wstring& in_key,
                                            const std::vector<corvo_wstring>& in_parameters, int64_t in_row,
                                            int32_t in_column)
{
    CORVO_INTERCEPT_ERROR(ErrorException(in_state, in_component, in_key, in_parameters, in_row, in_column),
                          PostError(in_state, in_component, in_key, in_parameters, in_row, in_column))
}

void InterceptingWarningListener::PostError(DiagState in_state, int32_t in_component, const corvo_wstring& in_key,
                                            int64_t in_row, int32_t in_column)
{
    CORVO_INTERCEPT_ERROR(ErrorException(in_state, in_component, in_key, in_row, in_column),
                          PostError(in_state, in_component, in_key, in_row, in_column))
}

void InterceptingWarningListener::PostError(DiagState in_state, int32_t in_component, const corvo_wstring& in_key,
                                            const std::vector<corvo_wstring>& in_parameters, int64_t in_row,
                                            int32_t in_column)
{
    CORVO_INTERCEPT_ERROR(ErrorException(in_state, in_component, in_key, in_parameters, in_row, in_column),
                          PostError(in_state, in_component, in_key, in_parameters, in_row, in_column))
}

void InterceptingWarningListener::PostError(PreformattedTag in_tag, const SQLState& in_state, int32_t in_nativeError,
                                            const corvo_wstring& in_text, int64_t in_row, int32_t in_column)
{
    CORVO_INTERCEPT_ERROR(ErrorException(in_tag, in_state, in_nativeError, in_text, in_row, in_column),
                          PostError(in_tag, in_state, in_nativeError, in_text, in_row, in_column))
}

void InterceptingWarningListener::PostError(PreformattedTag in_tag, DiagState in_state, int32_t in_nativeError,
                                            const corvo_wstring& in_text, int64_t in_row, int32_t in_column)
{
    CORVO_INTERCEPT_ERROR(ErrorException(in_tag, in_state, in_nativeError, in_text, in_row, in_column),
                          PostError(in_tag, in_state, in_nativeError, in_text, in_row, in_column))
}
#undef CORVO_INTERCEPT_ERROR

// Warnings reach the application's listener at once, batch or not.
#define CORVO_FORWARD_WARNING(call)                                                                                    \
    CriticalSectionLock lock(m_lock);                                                                                  \
    Target()->call;

void InterceptingWarningListener::PostWarning(PreformattedTag in_tag, const SQLState& in_state, int32_t in_nativeError,
                                              const corvo_wstring& in_text, int64_t in_row, int32_t in_column)
{
    // The lock is held across the forward, so a warning cannot race with Attach or Detach swapping
    // the listener.
    CORVO_FORWARD_WARNING(PostWarning(in_tag, in_state, in_nativeError, in_text, in_row, in_column))
}

void InterceptingWarningListener::PostWarning(PreformattedTag in_tag, DiagState in_state, int32_t in_nativeError,
                                              const corvo_wstring& in_text, int64_t in_row, int32_t in_column)
{
    CORVO_FORWARD_WARNING(PostWarning(in_tag, in_state, in_nativeError, in_text, in_row, in_column))
}

void InterceptingWarningListener::PostWarning(const ErrorException& in_warning, const SQLState& in_state)
{
    CORVO_FORWARD_WARNING(PostWarning(in_warning, in_state))
}

void InterceptingWarningListener::PostWarning(const ErrorException& in_warning, int32_t in_column)
{
    CORVO_FORWARD_WARNING(PostWarning(in_warning, in_column))
}

void InterceptingWarningListener::PostWarning(const SQLState& in_state, int32_t in_component,
                                              const corvo_wstring& in_key,
                                              const std::vector<corvo_wstring>& in_parameters, int64_t in_row,
                                              int32_t in_column)
{
    CORVO_FORWARD_WARNING(PostWarning(in_state, in_component, in_key, in_parameters, in_row, in_column))
}

void InterceptingWarningListener::PostWarning(DiagState in_state, int32_t in_component, const corvo_wstring& in_key,
                                              const std::vector<corvo_wstring>& in_parameters, int64_t in_row,
                                              int32_t in_column)
{
    CORVO_FORWARD_WARNING(PostWarning(in_state, in_component, in_key, in_parameters, in_row, in_column))
}

void InterceptingWarningListener::PostWarning(const SQLState& in_state, int32_t in_component,
                                              const corvo_wstring& in_key, int64_t in_row, int32_t in_column)
{
    CORVO_FORWARD_WARNING(PostWarning(in_state, in_component, in_key, in_row, in_column))
}

void InterceptingWarningListener::PostWarning(DiagState in_state, int32_t in_component, const corvo_wstring& in_key,
                                              int64_t in_row, int32_t in_column)
{
    CORVO_FORWARD_WARNING(PostWarning(in_state, in_component, in_key, in_row, in_column))
}
#undef CORVO_FORWARD_WARNING
