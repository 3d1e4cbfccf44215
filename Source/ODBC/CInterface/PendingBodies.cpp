// Bodies that wait for the handle classes (environment, connection, statement, descriptor): until
// they are built no handle of those kinds can exist, so every call on one finds its handle absent.
#include "CInterface/Handlers.h"
#include "Driver/Driver.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "Platform.h"
#include "Task/DoTask.h"

namespace Corvo::ODBC {
namespace CInterface {
#define CORVO_PENDING_HANDLER_BODY_HANDLER(target, params)                                                             \
    SQLRETURN target params                                                                                            \
    {                                                                                                                  \
        return SQL_INVALID_HANDLE;                                                                                     \
    }
#define CORVO_PENDING_HANDLER_BODY_TASK(target, params)
#define CORVO_PENDING_HANDLER_BODY_OWN(target, params)
#define CORVO_PENDING_HANDLER(name, ordinal, frame, body, target, params, args)                                        \
    CORVO_PENDING_HANDLER_##body(target, params)
CORVO_ODBC_EXPORTS(CORVO_PENDING_HANDLER)

SQLRETURN HandleFreeStmt(SQLHSTMT, SQLUSMALLINT)
{
    return SQL_INVALID_HANDLE;
}

SQLRETURN DoSQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
{
    if (nullptr != out_outputHandle)
    {
        *out_outputHandle = nullptr;
    }
    Support::Platform::LogToStdErr("[ODBC] Failed to allocate environment handle: the environment is not built yet.");
    return SQL_ERROR;
}

SQLRETURN DoSQLFreeHandle(SQLSMALLINT, SQLHANDLE)
{
    return SQL_INVALID_HANDLE;
}
} // namespace CInterface

template <typename T>
SQLRETURN DoTask(const char*, SQLHANDLE, const typename T::TaskParameters&)
{
    return SQL_INVALID_HANDLE;
}

#define CORVO_DO_TASK_INSTANCE(...)                                                                                    \
    template SQLRETURN DoTask<__VA_ARGS__>(const char*, SQLHANDLE, const __VA_ARGS__::TaskParameters&);
CORVO_ODBC_TASK_CLASSES(CORVO_DO_TASK_INSTANCE)
} // namespace Corvo::ODBC
