// Bodies that wait for the handle classes (environment, connection, statement, descriptor): until
// they are built no handle of those kinds can exist, so every call on one finds its handle absent
// and the first environment allocation fails cleanly.
#include "CInterface/Handlers.h"
#include "Driver/Driver.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "Platform.h"
#include "Task/DoTask.h"
#include "Task/HandleAccess.h"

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
#define HandleGetDiagRec HandleGetDiagRec_Pending
#define HandleGetDiagRecW HandleGetDiagRecW_Pending
#define HandleGetDiagField HandleGetDiagField_Pending
#define HandleGetDiagFieldW HandleGetDiagFieldW_Pending
CORVO_ODBC_EXPORTS(CORVO_PENDING_HANDLER)
#undef HandleGetDiagRec
#undef HandleGetDiagRecW
#undef HandleGetDiagField
#undef HandleGetDiagFieldW

SQLRETURN HandleFreeStmt(SQLHSTMT, SQLUSMALLINT)
{
    return SQL_INVALID_HANDLE;
}
} // namespace CInterface

SQLRETURN Driver::CreateEnvironment(SQLHANDLE*)
{
    CORVO_LOG_ERROR(m_driverLog, "Corvo::ODBC", "Driver", "CreateEnvironment", "%s",
                    "The environment of the ODBC layer is not built yet.");
    return SQL_ERROR;
}

SQLRETURN Driver::FreeEnvironment(SQLHANDLE, std::unique_ptr<Driver>&)
{
    return SQL_INVALID_HANDLE;
}

DiagManager* GetDiagManagerOf(Environment*)
{
    return nullptr;
}
DiagManager* GetDiagManagerOf(Connection*)
{
    return nullptr;
}
DiagManager* GetDiagManagerOf(Statement*)
{
    return nullptr;
}
DiagManager* GetDiagManagerOf(Descriptor*)
{
    return nullptr;
}
Environment* GetParentEnvironmentOf(Connection*)
{
    return nullptr;
}
Connection* GetParentConnectionOf(Statement*)
{
    return nullptr;
}
Connection* GetParentConnectionOf(Descriptor*)
{
    return nullptr;
}
void StartFunctionEvent(EventHandlerHelper&, Environment*)
{}
void StartFunctionEvent(EventHandlerHelper&, Connection*)
{}
void StartFunctionEvent(EventHandlerHelper&, Statement*)
{}
void StartFunctionEvent(EventHandlerHelper&, Descriptor*)
{}
SQLRETURN AllocateOn(Environment*, SQLSMALLINT, SQLHANDLE, SQLHANDLE*)
{
    return SQL_ERROR;
}
SQLRETURN AllocateOn(Connection*, SQLSMALLINT, SQLHANDLE, SQLHANDLE*)
{
    return SQL_ERROR;
}
SQLRETURN FreeOn(Environment*, SQLSMALLINT, SQLHANDLE)
{
    return SQL_ERROR;
}
SQLRETURN FreeOn(Connection*, SQLSMALLINT, SQLHANDLE)
{
    return SQL_ERROR;
}
Support::EncodingType GetHandleAppCharEncoding(SQLSMALLINT, SQLHANDLE, const char*)
{
    return Support::corvo_wstring::GetAppCharEncoding();
}

template <typename T>
SQLRETURN DoTask(const char*, SQLHANDLE, const typename T::TaskParameters&)
{
    return SQL_INVALID_HANDLE;
}

#define CORVO_DO_TASK_INSTANCE(...)                                                                                    \
    template SQLRETURN DoTask<__VA_ARGS__>(const char*, SQLHANDLE, const __VA_ARGS__::TaskParameters&);
CORVO_ODBC_TASK_CLASSES(CORVO_DO_TASK_INSTANCE)
} // namespace Corvo::ODBC
