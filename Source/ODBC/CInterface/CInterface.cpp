// The exported ODBC functions: each row of the export table becomes a thin C function that runs its
// body through the entry frame. The ODBC headers are read with default visibility so that exactly
// these definitions leave the library (the linker version script lists the same names).
#pragma GCC visibility push(default)
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#pragma GCC visibility pop

#include "CInterface/EntryFrame.h"
#include "CInterface/ExportTable.h"
#include "CInterface/Handlers.h"
#include "CriticalSection.h"
#include "Task/DoTask.h"

using namespace Corvo::ODBC;
using namespace Corvo::ODBC::CInterface;

#define CORVO_UNPAREN(...) __VA_ARGS__
#define CORVO_ARG1(first, ...) first
#define CORVO_ARG2(first, second, ...) second
#define CORVO_CAT_(a, b) a##b
#define CORVO_CAT(a, b) CORVO_CAT_(a, b)

// The handles an export holds (HeldHandles' arguments), named by its first parameter as ODBC names
// it: one handle of a kind, SQLCopyDesc's two descriptors, or a handle of the type its first
// argument gives.
#define CORVO_HOLD_StatementHandle(args) HANDLE_STATEMENT, CORVO_ARG1 args
#define CORVO_HOLD_ConnectionHandle(args) HANDLE_CONNECTION, CORVO_ARG1 args
#define CORVO_HOLD_EnvironmentHandle(args) HANDLE_ENVIRONMENT, CORVO_ARG1 args
#define CORVO_HOLD_DescriptorHandle(args) HANDLE_DESCRIPTOR, CORVO_ARG1 args
#define CORVO_HOLD_SourceDescHandle(args) HANDLE_DESCRIPTOR, CORVO_ARG1 args, HANDLE_DESCRIPTOR, CORVO_ARG2 args
#define CORVO_HOLD_HandleType(args) HeldHandles::OF_TYPE, CORVO_ARG1 args, CORVO_ARG2 args
#define CORVO_HOLD(args) CORVO_CAT(CORVO_HOLD_, CORVO_ARG1 args)(args)

#define CORVO_EXPORT_FRAME_STANDARD_BODY_HANDLER(name, target, params, args)                                           \
    SQLRETURN SQL_API name params                                                                                      \
    {                                                                                                                  \
        return RunInFrame(                                                                                             \
            __FILE__, #name, __LINE__, [&]() -> SQLRETURN { return CInterface::target args; }, CORVO_HOLD(args));      \
    }
#define CORVO_EXPORT_FRAME_STANDARD_BODY_TASK(name, target, params, args)                                              \
    SQLRETURN SQL_API name params                                                                                      \
    {                                                                                                                  \
        return RunInFrame(                                                                                             \
            __FILE__, #name, __LINE__, [&]() -> SQLRETURN { return DispatchTask<target>(#name, CORVO_UNPAREN args); }, \
            CORVO_HOLD(args));                                                                                         \
    }
#define CORVO_EXPORT_FRAME_RELAXED_BODY_TASK(name, target, params, args)                                               \
    SQLRETURN SQL_API name params                                                                                      \
    {                                                                                                                  \
        return RunInRelaxedFrame(                                                                                      \
            __FILE__, #name, __LINE__, [&]() -> SQLRETURN { return DispatchTask<target>(#name, CORVO_UNPAREN args); }, \
            CORVO_HOLD(args));                                                                                         \
    }
#define CORVO_EXPORT_FRAME_OWN_BODY_OWN(name, target, params, args)
#define CORVO_EXPORT(name, ordinal, frame, body, target, params, args)                                                 \
    CORVO_EXPORT_##frame##_##body(name, target, params, args)

// The type of the handle a child of the type is allocated on; 0 (none) for an environment or an
// unknown type, which the allocation answers itself.
static SQLSMALLINT ParentType(SQLSMALLINT in_handleType)
{
    switch (in_handleType)
    {
        case SQL_HANDLE_DBC:
            return SQL_HANDLE_ENV;
        case SQL_HANDLE_STMT:
        case SQL_HANDLE_DESC:
            return SQL_HANDLE_DBC;
        default:
            return 0;
    }
}

extern "C" {
CORVO_ODBC_EXPORTS(CORVO_EXPORT)

// The only way in while the driver is not initialized: the first environment allocation, unless
// the library is being unloaded or was torn down. A child's allocation holds its parent.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE* OutputHandle)
{
    const int32_t state = s_driverState.load(std::memory_order_acquire);
    if ((DRIVER_INITIALIZED == state) ||
        ((SQL_HANDLE_ENV == HandleType) && !s_staticDestructionStarted.load() && (DRIVER_DESTROYED != state)))
    {
        const Corvo::Support::ProcessExit::Call call;
        FPExceptionDisabler fpGuard;
        try
        {
            const HeldHandles parent(HeldHandles::OF_TYPE, ParentType(HandleType), InputHandle);
            return DoSQLAllocHandle(HandleType, InputHandle, OutputHandle);
        }
        catch (...)
        {
            return FailEscapedCall("SQLAllocHandle");
        }
    }
    return RefuseCall(__FILE__, "SQLAllocHandle", __LINE__, state);
}
}

// Also the body of SQLFreeStmt with SQL_DROP. It holds the handle it frees: the free closes it to
// other calls and waits for those inside (DoSQLFreeHandle).
static SQLRETURN SQLFreeHandle_IMPL(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    return RunInRelaxedFrame(
        __FILE__, "SQLFreeHandle_IMPL", __LINE__, [&]() -> SQLRETURN { return DoSQLFreeHandle(HandleType, Handle); },
        HeldHandles::OF_TYPE, HandleType, Handle);
}

extern "C" {
SQLRETURN SQL_API SQLFreeHandle(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    return SQLFreeHandle_IMPL(HandleType, Handle);
}

SQLRETURN SQL_API SQLFreeStmt(SQLHSTMT StatementHandle, SQLUSMALLINT Option)
{
    if (SQL_DROP == Option)
    {
        return SQLFreeHandle_IMPL(SQL_HANDLE_STMT, StatementHandle);
    }
    return RunInFrame(
        __FILE__, "SQLFreeStmt", __LINE__,
        [&]() -> SQLRETURN { return CInterface::HandleFreeStmt(StatementHandle, Option); }, HANDLE_STATEMENT,
        StatementHandle);
}
}
