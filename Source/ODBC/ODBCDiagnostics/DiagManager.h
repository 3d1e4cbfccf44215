// The diagnostics of one ODBC handle: its header fields and its records, with message texts loaded
// in the handle's locale from the message source of the data store object behind the handle.
// Every layer posts into it as an IDiagnosticSink; SQLGetDiagRec and SQLGetDiagField read it.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "CriticalSection.h"
#include "IDiagnosticSink.h"
#include "IMessageSource.h"
#include "SharedPtr.h"

namespace Corvo::ODBC {
using Corvo::Support::corvo_wstring;
using Corvo::Support::DiagState;
using Corvo::Support::ErrorException;
using Corvo::Support::PreformattedTag;
using Corvo::Support::SQLState;

class DataWarningOrError;

// Maps the data engine's parameter-set numbers to the application's row numbers while a
// parameter array executes (the statement's parameter sets implement it).
class IParameterSetMapper
{
public:
    virtual ~IParameterSetMapper() = default;
    virtual corvo_int64 MapDSIIParameterSetToApplicationParameterSet(corvo_int64 in_parameterSet) = 0;
};

// One truncated cell of a fetch.
struct TruncatedCell
{
    corvo_int64 m_row;
    corvo_uint16 m_column;
};

struct DiagRecord
{
    corvo_wstring m_ownText;
    // The shared truncation text, or null when the record's own text is reported.
    std::shared_ptr<const corvo_wstring> m_sharedText;
    corvo_int64 m_row = -1;
    corvo_int32 m_column = -1;
    DiagState m_diagState = Corvo::Support::DIAG_GENERAL_ERROR;
    SQLState m_sqlState;
    corvo_int32 m_rank = 0;
    corvo_int32 m_nativeError = 0;

    const corvo_wstring& GetMessage() const { return m_sharedText ? *m_sharedText : m_ownText; }
};

class DiagManager : public Corvo::DSI::IDiagnosticSink
{
private:
    // A list of records with its flags: the handle's, or a call's own while the call runs.
    struct RecordList
    {
        std::vector<std::unique_ptr<DiagRecord>> m_records;
        // Atomic so that the checks every ODBC call makes (and the clear of an empty list) take no
        // lock: SQLGetData runs them for every cell. Written under m_lock.
        std::atomic<bool> m_hasError = false;
        std::atomic<bool> m_hasWarning = false;
        std::atomic<bool> m_isEmpty = true;
    };

public:
    DiagManager(Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> in_messageSource,
                const corvo_wstring& in_serverName = corvo_wstring(""),
                const corvo_wstring& in_connectionName = corvo_wstring(""));
    ~DiagManager() override;
    DiagManager(const DiagManager&) = delete;
    DiagManager& operator=(const DiagManager&) = delete;

    // IDiagnosticSink.
    std::string GetLocale() const override;
    void PostError(const ErrorException& in_error) override;
    void PostError(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key, corvo_int64 in_row,
                   corvo_int32 in_column) override;
    void PostError(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                   const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row, corvo_int32 in_column) override;
    void PostError(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key, corvo_int64 in_row,
                   corvo_int32 in_column) override;
    void PostError(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                   const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row, corvo_int32 in_column) override;
    void PostError(PreformattedTag, const SQLState& in_state, corvo_int32 in_nativeError, const corvo_wstring& in_text,
                   corvo_int64 in_row, corvo_int32 in_column) override;
    void PostError(PreformattedTag, DiagState in_state, corvo_int32 in_nativeError, const corvo_wstring& in_text,
                   corvo_int64 in_row, corvo_int32 in_column) override;
    void PostWarning(PreformattedTag, const SQLState& in_state, corvo_int32 in_nativeError,
                     const corvo_wstring& in_text, corvo_int64 in_row, corvo_int32 in_column) override;
    void PostWarning(PreformattedTag, DiagState in_state, corvo_int32 in_nativeError, const corvo_wstring& in_text,
                     corvo_int64 in_row, corvo_int32 in_column) override;
    // The exception's text under the exception's diagnostic state and the given SQLSTATE.
    void PostWarning(const ErrorException& in_warning, const SQLState& in_state) override;
    // The exception's text and custom SQLSTATE under the given diagnostic state.
    void PostWarning(const ErrorException& in_warning, corvo_int32 in_diagState) override;
    void PostWarning(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                     const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row,
                     corvo_int32 in_column) override;
    void PostWarning(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                     const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row,
                     corvo_int32 in_column) override;
    void PostWarning(const SQLState& in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                     corvo_int64 in_row, corvo_int32 in_column) override;
    void PostWarning(DiagState in_state, corvo_int32 in_component, const corvo_wstring& in_key, corvo_int64 in_row,
                     corvo_int32 in_column) override;
    void SetLocale(const std::string& in_locale) override;

    // The ODBC functions; buffer lengths in characters for the record, in bytes for a field.
    SQLRETURN SQLGetDiagRecW(SQLSMALLINT in_recNumber, SQLWCHAR* out_sqlState, SQLINTEGER* out_nativeError,
                             SQLWCHAR* out_messageText, SQLSMALLINT in_bufferLength, SQLSMALLINT* out_textLength);
    SQLRETURN SQLGetDiagFieldW(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier, SQLPOINTER out_diagInfo,
                               SQLSMALLINT in_bufferLength, SQLSMALLINT* out_stringLength);

    // Moves the records into the pool and resets the error and warning flags; the header stays.
    // Inside a call of this thread (CallScope) it clears the call's own records; otherwise the
    // handle's, except on a thread inside a KeepRecordsScope. An empty list, the case of nearly
    // every call, is left alone here without the lock; the flags are read before the thread-local
    // mark, which costs a call in a shared library.
    void Clear()
    {
        if ((0 != m_openCalls.load(std::memory_order_relaxed)) || !m_handle.m_isEmpty || m_handle.m_hasError ||
            m_handle.m_hasWarning)
            ClearRecords();
    }

    // While it lives, Clear on this thread keeps the records: a pool task's handle was cleared when
    // the task started, and calls refused while the task runs post their records beside its own.
    class KeepRecordsScope
    {
    public:
        KeepRecordsScope();
        ~KeepRecordsScope();
        KeepRecordsScope(const KeepRecordsScope&) = delete;
        KeepRecordsScope& operator=(const KeepRecordsScope&) = delete;

    private:
        bool m_previous;
    };

    // One call on the handle, from its start to its return. While it lives, what its thread posts to
    // the manager goes into the call's own records, and what the thread asks (HasError, HasWarning,
    // HasSQLState, GetRecordCount) concerns those records only: a return code comes from the call's
    // own outcome, never from what another thread's call on the same handle posted or cleared
    // meanwhile. When it ends, the call's records become the handle's records, whole (inside a
    // KeepRecordsScope they join the records already there), so SQLGetDiagRec reads the records of
    // one call, intact: the last that ended. A scope opened on a thread that already has one open on
    // the same manager (an entry inside an entry) leaves the work to the outer one.
    class CallScope
    {
    public:
        explicit CallScope(DiagManager& io_manager);
        ~CallScope();
        CallScope(const CallScope&) = delete;
        CallScope& operator=(const CallScope&) = delete;

    private:
        friend class DiagManager;
        // Null when an outer scope of this thread collects for the same manager.
        DiagManager* m_manager = nullptr;
        CallScope* m_outer = nullptr;
        bool m_joins = false;
        RecordList m_list;
    };

    void ResetHeaderFields();
    // The header of a new result: the statement kind, and the row count of a row-count result
    // (in_isRowCountResult) or the cursor row count of a result set; a count that does not fit
    // a signed 64-bit integer, or none (in_hasRowCount false), reads -1.
    void SetResultHeader(corvo_int16 in_functionCode, const corvo_wstring& in_functionName, bool in_isRowCountResult,
                         bool in_hasRowCount, corvo_uint64 in_rowCount);

    // Only for ODBC 2 applications: the 01S05 warning that SQLCancel closed the cursor.
    void OnCancelTreatedAsCloseCursor();

    // 2, 3 and 380; anything else is refused with HY024.
    void SetODBCVersion(corvo_int32 in_version);
    corvo_int32 GetODBCVersion() const;
    bool IsODBCVersion(corvo_int32 in_version) const;
    // 2 is met by 2, 3 and 380; 3 by 3 and 380; 380 only by 380.
    bool IsODBCVersionAtLeast(corvo_int32 in_version) const;

    void RegisterParameterSetMapper(IParameterSetMapper* in_mapper);
    void UnregisterParameterSetMapper(IParameterSetMapper* in_mapper);

    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> GetMessageSource() const { return m_messageSource; }

    // The text of "StrRightTruncWarn", loaded once per locale.
    std::shared_ptr<const corvo_wstring> GetTruncationMessage();
    void PostTruncationWarnings(const TruncatedCell* in_cells, std::size_t in_count);
    void PostDataWarningOrError(const DataWarningOrError& in_diagnostic);

    // Whether a posted record carries the state (mapped to 2.x for an ODBC 2 application).
    bool HasSQLState(const SQLState& in_state);

    // Of the calling thread's call when one is open (CallScope), else of the handle's records.
    bool HasError() const;
    bool HasWarning() const
    {
        return (0 == m_openCalls.load(std::memory_order_relaxed)) ? m_handle.m_hasWarning.load()
                                                                  : ListOfThisThread().m_hasWarning.load();
    }
    // The number of records posted.
    std::size_t GetRecordCount() const;

private:
    void ClearRecords();
    // The list that posts of the calling thread go to: its open call's, or the handle's.
    RecordList& ListOfThisThread();
    const RecordList& ListOfThisThread() const;
    void PostDiagnostic(corvo_int64 in_row, corvo_int32 in_column, DiagState in_diagState, SQLState in_state,
                        corvo_int32 in_nativeError, const corvo_wstring& in_text,
                        std::shared_ptr<const corvo_wstring> in_sharedText, bool in_isError);
    DiagRecord& TakeRecord(RecordList& io_list);
    void ReturnLastRecord(RecordList& io_list);
    // Moves the records into the pool and empties the list; under m_lock.
    void ReleaseRecords(RecordList& io_list);
    // The end of an open call: its records become the handle's, or join them.
    void EndCall(CallScope& io_call) noexcept;
    void PostException(const ErrorException& in_error, DiagState in_diagState, SQLState in_state, bool in_isError);
    void PostKeyed(DiagState in_diagState, SQLState in_state, corvo_int32 in_component, const corvo_wstring& in_key,
                   const std::vector<corvo_wstring>& in_parameters, corvo_int64 in_row, corvo_int32 in_column,
                   bool in_isError);
    void PostSharedTruncation(corvo_int64 in_row, corvo_int32 in_column, DiagState in_diagState);
    void SortRecords();
    void GetField(SQLSMALLINT in_recNumber, SQLSMALLINT in_diagIdentifier, corvo_int64 in_bufferLength,
                  bool in_lengthInBytes, SQLPOINTER out_value, bool& out_truncated, corvo_int64& out_length);
    static void GetStringField(const corvo_wstring& in_value, corvo_int64 in_bufferLength, bool in_lengthInBytes,
                               SQLPOINTER out_value, bool& out_truncated, corvo_int64& out_length);
    corvo_int32 GetReportedCount() const;

    // Header.
    corvo_int64 m_rowCount = 0;
    corvo_int64 m_cursorRowCount = 0;
    corvo_wstring m_dynamicFunction;
    corvo_int32 m_dynamicFunctionCode = 0;
    corvo_wstring m_serverName;
    corvo_wstring m_connectionName;

    std::string m_locale;
    mutable Corvo::Support::CriticalSection m_lock;
    std::vector<std::unique_ptr<DiagRecord>> m_pool;
    // What SQLGetDiagRec and SQLGetDiagField read: the records of the last call that ended.
    RecordList m_handle;
    // The CallScopes open on this manager, on any thread: none, the case of every statement call,
    // spares the thread-local look-up.
    std::atomic<int> m_openCalls = 0;
    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> m_messageSource;
    IParameterSetMapper* m_parameterSetMapper = nullptr;
    std::shared_ptr<const corvo_wstring> m_truncationMessage;
    corvo_int32 m_truncationNativeError = -1;
    // Whether m_handle's records are in the order SQLGetDiagRec reports them.
    bool m_isSorted = false;
    corvo_int32 m_odbcVersion = SQL_OV_ODBC3_80;
};
} // namespace Corvo::ODBC
