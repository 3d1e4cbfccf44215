// The handlers on statement handles that run on the calling thread.
#include <algorithm>
#include <cstdio>
#include <optional>

#include "CInterface/AnsiConversion.h"
#include "CInterface/HandlerFrame.h"
#include "CInterface/Handlers.h"
#include "Connection/Connection.h"
#include "NumberConverter.h"
#include "Statement/Statement.h"
#include "Statement/StatementAttributes.h"
#include "Task/DoTask.h"
#include "Variant.h"

namespace Corvo::ODBC::CInterface {
namespace {
// The value kind of a statement attribute; an attribute nobody knows is refused with HY092.
int32_t StatementAttributeKind(SQLINTEGER in_attribute)
{
    // Looks the attribute up in the shared attribute table. The kind it returns decides below
    // whether a value needs ANSI-to-wide conversion; only Support::ATTR_WSTRING does.
    if (const StatementAttributeInfo* info = StatementAttributesInfo::Find(in_attribute))
    {
        return info->m_type;
    }
    // The message's single argument is the attribute number as decimal text, so the record names
    // the rejected value.
    CORVO_THROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR,
                                        u"OdbcErrInvalidAttrIdent",
                                        {Support::NumberConverter::ConvertInt32ToWString(in_attribute)}));
}

// Shorthand for RunHandler with only the body. Handlers that must clear output arguments pass
// RunHandler a second lambda themselves.
template <typename Body>
SQLRETURN RunStatement(const char* in_logName, uintptr_t in_functionId, SQLHSTMT in_handle, Body&& in_body)
{
    return RunHandler<Statement>(in_logName, in_functionId, in_handle, static_cast<Body&&>(in_body));
}
} // namespace

SQLRETURN HandleBindCol(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                        SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    return RunStatement("SQLBindCol", SQL_API_SQLBINDCOL, StatementHandle, [&](Statement* in_statement) {
        return in_statement->SQLBindCol(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
    });
}

SQLRETURN HandleBindParameter(SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber, SQLSMALLINT InputOutputType,
                              SQLSMALLINT ValueType, SQLSMALLINT ParameterType, SQLULEN ColumnSize,
                              SQLSMALLINT DecimalDigits, SQLPOINTER ParameterValue, SQLLEN BufferLength,
                              SQLLEN* StrLen_or_Ind)
{
    return RunStatement("SQLBindParameter", SQL_API_SQLBINDPARAMETER, StatementHandle, [&](Statement* in_statement) {
        // Works on a copy so the caller's BufferLength is never changed; only this local length
        // reaches the statement.
        SQLLEN length = BufferLength;
        if (SQL_SETPARAM_VALUE_MAX == length)
        {
            CORVO_LOG_INFO(in_statement->GetLog(), "", "CInterface", "SQLBindParameter", "%s",
                           "BufferLength was SQL_SETPARAM_VALUE_MAX, assuming it covers the entire remaining address "
                           "space (up to INT32_MAX bytes).");
            // The bitwise complement of the address is the count of bytes from it to the top of
            // the 64-bit space, less one. For a buffer at 0xFFFFFFFFFFFFFF00 that is 255, so
            // length becomes 255. For an ordinary address the count exceeds INT32_MAX, so length
            // becomes 2147483647.
            const uint64_t remaining = ~static_cast<uint64_t>(reinterpret_cast<uintptr_t>(ParameterValue));
            length = static_cast<SQLLEN>(std::min<uint64_t>(INT32_MAX, remaining));
        }
        else if (length < 0)
        {
            // HY090 whatever the types, as ODBC lists it for a BufferLength below 0.
            CORVO_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                                                u"InvalidStrOrBuffLen"));
        }
        // Here length is 0 or more, either as given or as derived above.
        return in_statement->SQLBindParameter(ParameterNumber, InputOutputType, ValueType, ParameterType, ColumnSize,
                                              DecimalDigits, ParameterValue, length, StrLen_or_Ind);
    });
}

SQLRETURN HandleCancel(SQLHSTMT StatementHandle)
{
    // Takes no lock of its own: it runs beside a function executing on the statement.
    return RunStatement("SQLCancel", SQL_API_SQLCANCEL, StatementHandle, [&](Statement* in_statement) {
        // With asynchronous execution disabled this step is skipped, and only the statement's own
        // cancel runs.
        if (!Driver::IsAsyncExecutionDisabled())
        {
            // A task still waiting for a worker would miss the statement's own cancel.
            GetTaskContainerOf(in_statement).CancelPendingTask();
        }
        // Runs whether or not a pending task was cancelled.
        return in_statement->SQLCancel();
    });
}

SQLRETURN HandleCloseCursor(SQLHSTMT StatementHandle)
{
    return RunStatement("SQLCloseCursor", SQL_API_SQLCLOSECURSOR, StatementHandle,
                        [&](Statement* in_statement) { return in_statement->SQLCloseCursor(); });
}

SQLRETURN HandleExtendedFetch(SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation, SQLLEN FetchOffset,
                              SQLULEN* RowCountPtr, SQLUSMALLINT* RowStatusArray)
{
    // Calls RunHandler directly so that a second lambda can reset the outputs. It writes 0 to the
    // row count and to the first element of the status array, each only when its pointer is not
    // null.
    return RunHandler<Statement>(
        "SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH, StatementHandle,
        [&](Statement* in_statement) {
            return in_statement->SQLExtendedFetch(FetchOrientation, FetchOffset, RowCountPtr, RowStatusArray);
        },
        [&]() {
            if (nullptr != RowCountPtr)
            {
                *RowCountPtr = 0;
            }
            if (nullptr != RowStatusArray)
            {
                *RowStatusArray = 0;
            }
        });
}

SQLRETURN HandleFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    return RunStatement("SQLFreeStmt", SQL_API_SQLFREESTMT, StatementHandle,
                        [&](Statement* in_statement) { return in_statement->SQLFreeStmt(Option); });
}

SQLRETURN HandleGetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName, SQLSMALLINT BufferLength,
                              SQLSMALLINT* NameLength)
{
    return RunHandler<Statement>(
        "SQLGetCursorName", SQL_API_SQLGETCURSORNAME, StatementHandle,
        [&](Statement* in_statement) {
            // The statement writes the name in wide characters into a buffer that AnsiOutput
            // supplies. AnsiOutput then converts it into the caller's SQLCHAR buffer in the
            // application's character encoding. The second lambda resets NameLength to 0 when it
            // is given.
            return AnsiOutput<SQLSMALLINT>(
                &in_statement->GetDiagManager(), CursorName, BufferLength, NameLength, false, INT16_MAX,
                GetAppCharEncodingOf(in_statement), [&](void* in_wide, SQLSMALLINT in_length, SQLSMALLINT* io_length) {
                    return in_statement->SQLGetCursorNameW(static_cast<SQLWCHAR*>(in_wide), in_length, io_length);
                });
        },
        [&]() {
            if (nullptr != NameLength)
            {
                *NameLength = 0;
            }
        });
}

SQLRETURN HandleGetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName, SQLSMALLINT BufferLength,
                               SQLSMALLINT* NameLength)
{
    // The wide variant skips conversion but clears NameLength through its second lambda in the
    // same way.
    return RunHandler<Statement>(
        "SQLGetCursorNameW", SQL_API_SQLGETCURSORNAME, StatementHandle,
        [&](Statement* in_statement) { return in_statement->SQLGetCursorNameW(CursorName, BufferLength, NameLength); },
        [&]() {
            if (nullptr != NameLength)
            {
                *NameLength = 0;
            }
        });
}

SQLRETURN HandleGetData(SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType,
                        SQLPOINTER TargetValue, SQLLEN BufferLength, SQLLEN* StrLen_or_Ind)
{
    // When the driver makes SQLGetData cancelable or asynchronous, the call becomes a task sent
    // through DispatchTask instead of running on this thread.
    if (Driver::IsSqlGetDataCancelableOrAsync())
    {
        return DispatchTask<SQLGetDataTask>("SQLGetData", StatementHandle, ColumnNumber, TargetType, TargetValue,
                                            BufferLength, StrLen_or_Ind);
    }
    // No entry and exit lines: SQLGetData is called once per cell.
    return GuardBoundary<Statement>(StatementHandle, "SQLGetData", [&]() -> SQLRETURN {
        Statement* statement = GetHandleObjectPerCell<Statement>(StatementHandle, "SQLGetData");
        if (nullptr == statement)
        {
            return SQL_INVALID_HANDLE;
        }
        // Runs for every cell. On an idle statement it claims nothing: the statement's lock, or the
        // reading thread's pass of it, keeps out every other function that reads or changes what
        // it reads (a call that claims the statement meanwhile waits for the lock, and the lock's
        // entry for a read in progress). Another thread's call on the statement is waited for, as
        // every other function waits; an asynchronous call still pending is a sequence error.
        std::optional<SynchronousOperationGuard> busy;
        // busy stays empty on an idle container. When filled, it holds the synchronous claim until
        // the lambda returns, after SQLGetData has finished.
        if (!Driver::IsAsyncExecutionDisabled())
        {
            ODBCTaskContainer& container = *statement;
            // The idle check comes before the task lock, so the common idle case takes no lock
            // here.
            if (!container.IsIdle())
            {
                Support::CriticalSectionLock taskLock(container.GetTaskLock());
                // Loops under the task lock. A pending asynchronous task fails at once with a
                // sequence error; otherwise the thread waits for the current user to finish and
                // tries the claim again.
                while (!container.TryBeginSynchronousLocked())
                {
                    if (nullptr != container.GetTask())
                    {
                        corvo_trace(2, "SQLGetData", __FILE__, __LINE__, "%s",
                                    "An asynchronous call is pending on this statement.");
                        CORVO_THROW(
                            Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, u"FuncSeqErr"));
                    }
                    container.WaitWhileBusy();
                }
                // Built only after TryBeginSynchronousLocked has succeeded, so the guard always
                // releases a claim it actually holds.
                busy.emplace(container);
            }
        }
        EventHandlerHelper events(SQL_API_SQLGETDATA);
        // The event is started only when events are wanted.
        if (EventHandlerHelper::IsWanted())
            StartFunctionEvent(events, statement);
        return statement->SQLGetData(ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind);
    });
}

SQLRETURN HandleGetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,
                            SQLINTEGER* StringLength)
{
    return RunStatement("SQLGetStmtAttr", SQL_API_SQLGETSTMTATTR, StatementHandle, [&](Statement* in_statement) {
        // Numbers and pointers need no conversion and go straight to the wide function; only
        // wide-string attributes are converted for the ANSI caller.
        if (Support::ATTR_WSTRING != StatementAttributeKind(Attribute))
        {
            return in_statement->SQLGetStmtAttrW(Attribute, Value, BufferLength, StringLength);
        }
        // AnsiOutput lends a wide buffer to SQLGetStmtAttrW and converts the result into Value in
        // the application's encoding, reporting the length through StringLength.
        return AnsiOutput<SQLINTEGER>(
            &in_statement->GetDiagManager(), Value, BufferLength, StringLength, true, INT16_MAX,
            GetAppCharEncodingOf(in_statement), [&](void* in_wide, SQLINTEGER in_length, SQLINTEGER* io_length) {
                return in_statement->SQLGetStmtAttrW(Attribute, in_wide, in_length, io_length);
            });
    });
}

SQLRETURN HandleGetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,
                             SQLINTEGER* StringLength)
{
    return RunStatement("SQLGetStmtAttrW", SQL_API_SQLGETSTMTATTR, StatementHandle, [&](Statement* in_statement) {
        return in_statement->SQLGetStmtAttrW(Attribute, Value, BufferLength, StringLength);
    });
}

SQLRETURN HandleRowCount(SQLHSTMT StatementHandle, SQLLEN* RowCount)
{
    return RunStatement("SQLRowCount", SQL_API_SQLROWCOUNT, StatementHandle,
                        [&](Statement* in_statement) { return in_statement->SQLRowCount(RowCount); });
}

SQLRETURN HandleSetCursorName(SQLHSTMT StatementHandle, SQLCHAR* CursorName, SQLSMALLINT NameLength)
{
    return RunStatement("SQLSetCursorName", SQL_API_SQLSETCURSORNAME, StatementHandle, [&](Statement* in_statement) {
        // AnsiInput converts the caller's text into a wide buffer before the lambda runs.
        // CORVO_NUMERIC_CAST narrows the converted length to the SQLSMALLINT that the wide
        // function takes.
        return AnsiInput(CursorName, NameLength, false, INT32_MAX, [&](void* in_wide, int32_t in_length) {
            return in_statement->SQLSetCursorNameW(static_cast<SQLWCHAR*>(in_wide),
                                                   CORVO_NUMERIC_CAST(SQLSMALLINT, in_length));
        });
    });
}

SQLRETURN HandleSetCursorNameW(SQLHSTMT StatementHandle, SQLWCHAR* CursorName, SQLSMALLINT NameLength)
{
    return RunStatement("SQLSetCursorNameW", SQL_API_SQLSETCURSORNAME, StatementHandle, [&](Statement* in_statement) {
        return in_statement->SQLSetCursorNameW(CursorName, NameLength);
    });
}

SQLRETURN HandleSetStmtAttr(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength)
{
    return RunStatement("SQLSetStmtAttr", SQL_API_SQLSETSTMTATTR, StatementHandle, [&](Statement* in_statement) {
        // Same split as HandleGetStmtAttr: non-string values pass through unchanged, and string
        // values are converted by AnsiInput first. An unknown attribute throws HY092 before either
        // path.
        if (Support::ATTR_WSTRING != StatementAttributeKind(Attribute))
        {
            return in_statement->SQLSetStmtAttrW(Attribute, Value, StringLength);
        }
        return AnsiInput(Value, StringLength, true, INT32_MAX, [&](void* in_wide, int32_t in_length) {
            return in_statement->SQLSetStmtAttrW(Attribute, in_wide, in_length);
        });
    });
}

SQLRETURN HandleSetStmtAttrW(SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength)
{
    return RunStatement("SQLSetStmtAttrW", SQL_API_SQLSETSTMTATTR, StatementHandle, [&](Statement* in_statement) {
        // The task lock covers only the check. It is released at the end of this block, before the
        // attribute is set.
        if (!Driver::IsAsyncExecutionDisabled())
        {
            ODBCTaskContainer& container = GetTaskContainerOf(in_statement);
            Support::CriticalSectionLock lock(container.GetTaskLock());
            // Only a statement that is asynchronous and has a task outstanding is refused.
            if (container.IsAsynchronous() && (nullptr != container.GetTask()))
            {
                // For the six attributes that shape a cursor, a prepared statement reports the
                // attribute-cannot-be-set-now state instead of the sequence error. Every other
                // attribute, and any statement that is not prepared, gets the sequence error.
                const bool cursorAttribute =
                    (SQL_ATTR_CURSOR_SCROLLABLE == Attribute) || (SQL_ATTR_CURSOR_SENSITIVITY == Attribute) ||
                    (SQL_ATTR_CURSOR_TYPE == Attribute) || (SQL_ATTR_CONCURRENCY == Attribute) ||
                    (SQL_ATTR_SIMULATE_CURSOR == Attribute) || (SQL_ATTR_USE_BOOKMARKS == Attribute);
                if (cursorAttribute && in_statement->IsPrepared())
                {
                    CORVO_THROW(Support::ErrorException(STATE_ATTRIBUTE_CANNOT_BE_SET_NOW, Support::ODBC_ERROR,
                                                        u"AttrCantBeSetNow"));
                }
                CORVO_THROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, u"FuncSeqErr"));
            }
        }
        // Reached when asynchronous execution is disabled or no asynchronous task is outstanding.
        return in_statement->SQLSetStmtAttrW(Attribute, Value, StringLength);
    });
}

SQLRETURN HandleSetStmtOption(SQLHSTMT StatementHandle, SQLUSMALLINT Option, SQLULEN Value)
{
    return RunStatement("SQLSetStmtOption", SQL_API_SQLSETSTMTOPTION, StatementHandle, [&](Statement* in_statement) {
        // The old option call carries its value in an integer, which is passed on as a pointer. A
        // wide-string option gets SQL_NTS as its length and any other option gets 0; an unknown
        // option throws HY092 here.
        const bool isString = (Support::ATTR_WSTRING == StatementAttributeKind(Option));
        return in_statement->SQLSetStmtAttrW(Option, reinterpret_cast<SQLPOINTER>(Value), isString ? SQL_NTS : 0);
    });
}
} // namespace Corvo::ODBC::CInterface
