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

#define CORVO_EXPORT_FRAME_STANDARD_BODY_HANDLER(name, target, params, args)                                           \
    SQLRETURN SQL_API name params                                                                                      \
    {                                                                                                                  \
        return RunInFrame(__FILE__, #name, __LINE__, [&]() -> SQLRETURN { return CInterface::target args; });          \
    }
#define CORVO_EXPORT_FRAME_STANDARD_BODY_TASK(name, target, params, args)                                              \
    SQLRETURN SQL_API name params                                                                                      \
    {                                                                                                                  \
        return RunInFrame(__FILE__, #name, __LINE__,                                                                   \
                          [&]() -> SQLRETURN { return DispatchTask<target>(#name, CORVO_UNPAREN args); });             \
    }
#define CORVO_EXPORT_FRAME_RELAXED_BODY_TASK(name, target, params, args)                                               \
    SQLRETURN SQL_API name params                                                                                      \
    {                                                                                                                  \
        return RunInRelaxedFrame(__FILE__, #name, __LINE__,                                                            \
                                 [&]() -> SQLRETURN { return DispatchTask<target>(#name, CORVO_UNPAREN args); });      \
    }
#define CORVO_EXPORT_FRAME_OWN_BODY_OWN(name, target, params, args)
#define CORVO_EXPORT(name, ordinal, frame, body, target, params, args)                                                 \
    CORVO_EXPORT_##frame##_##body(name, target, params, args)

extern "C" {
CORVO_ODBC_EXPORTS(CORVO_EXPORT)

// The only way in while the driver is not initialized: the first environment allocation, unless
// the library is being unloaded or was torn down.
SQLRETURN SQL_API SQLAllocHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE* OutputHandle)
{
    const int32_t state = s_driverState.load(std::memory_order_acquire);
    if ((DRIVER_INITIALIZED == state) ||
        ((SQL_HANDLE_ENV == HandleType) && !s_staticDestructionStarted.load() && (DRIVER_DESTROYED != state)))
    {
        FPExceptionDisabler fpGuard;
        try
        {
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

// Also the body of SQLFreeStmt with SQL_DROP.
static SQLRETURN SQLFreeHandle_IMPL(SQLSMALLINT HandleType, SQLHANDLE Handle)
{
    return RunInRelaxedFrame(__FILE__, "SQLFreeHandle_IMPL", __LINE__, [&]() -> SQLRETURN {
        if (SQL_HANDLE_ENV == HandleType)
        {
            Corvo::Support::CriticalSectionLock lock(GetEnvironmentLock());
            return DoSQLFreeHandle(HandleType, Handle);
        }
        return DoSQLFreeHandle(HandleType, Handle);
    });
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
    return RunInFrame(__FILE__, "SQLFreeStmt", __LINE__,
                      [&]() -> SQLRETURN { return CInterface::HandleFreeStmt(StatementHandle, Option); });
}
}
