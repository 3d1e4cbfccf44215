// Bodies that wait for the statement and descriptor classes: until they are built no handle of
// those kinds can exist, so every call on one finds its handle absent.
#include "CInterface/Handlers.h"
#include "Driver/Driver.h"
#include "Task/DoTask.h"
#include "Task/HandleAccess.h"

namespace Corvo::ODBC {
namespace CInterface {
// For an export whose body kind is BODY_HANDLER, defines the handler with the export's own name
// and parameters and makes it return SQL_INVALID_HANDLE without reading any argument.
#define CORVO_PENDING_HANDLER_BODY_HANDLER(target, params)                                                             \
    SQLRETURN target params                                                                                            \
    {                                                                                                                  \
        return SQL_INVALID_HANDLE;                                                                                     \
    }
// Exports of the TASK and OWN kinds get no definition from this file.
#define CORVO_PENDING_HANDLER_BODY_TASK(target, params)
#define CORVO_PENDING_HANDLER_BODY_OWN(target, params)
// Pastes the body kind onto CORVO_PENDING_HANDLER_ to pick one of the three macros above; name,
// ordinal, frame and args are dropped.
#define CORVO_PENDING_HANDLER(name, ordinal, frame, body, target, params, args)                                        \
    CORVO_PENDING_HANDLER_##body(target, params)
// Built already: renamed out of the way.
#define HandleGetDiagRec HandleGetDiagRec_Pending
#define HandleGetDiagRecW HandleGetDiagRecW_Pending
#define HandleGetDiagField HandleGetDiagField_Pending
#define HandleGetDiagFieldW HandleGetDiagFieldW_Pending
#define HandleSetEnvAttr HandleSetEnvAttr_Pending
#define HandleGetEnvAttr HandleGetEnvAttr_Pending
#define HandleEndTran HandleEndTran_Pending
#define HandleGetInfo HandleGetInfo_Pending
#define HandleGetInfoW HandleGetInfoW_Pending
#define HandleGetFunctions HandleGetFunctions_Pending
#define HandleGetConnectAttr HandleGetConnectAttr_Pending
#define HandleGetConnectAttrW HandleGetConnectAttrW_Pending
#define HandleNativeSql HandleNativeSql_Pending
#define HandleNativeSqlW HandleNativeSqlW_Pending
#define HandleCancelHandle HandleCancelHandle_Pending
// Expands the export list once. The renames above apply to this expansion, so the bodies generated
// for those handlers are defined under _Pending names and do not clash with the built ones.
CORVO_ODBC_EXPORTS(CORVO_PENDING_HANDLER)

SQLRETURN HandleFreeStmt(SQLHSTMT, SQLUSMALLINT)
{
    return SQL_INVALID_HANDLE;
}
} // namespace CInterface

// With no statement or descriptor object to consult, these give no diagnostics, no parent
// connection and no event.
DiagManager* GetDiagManagerOf(Statement*)
{
    return nullptr;
}
DiagManager* GetDiagManagerOf(Descriptor*)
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
void StartFunctionEvent(EventHandlerHelper&, Statement*) {}
void StartFunctionEvent(EventHandlerHelper&, Descriptor*) {}
// Falls back to the process-wide application encoding, since there is no object to ask.
Support::EncodingType GetAppCharEncodingOf(Statement*)
{
    return Support::corvo_wstring::GetAppCharEncoding();
}
Support::EncodingType GetAppCharEncodingOf(Descriptor*)
{
    return Support::corvo_wstring::GetAppCharEncoding();
}

// Every statement task fails the same way.
template <typename T>
SQLRETURN DoTask(const char*, SQLHANDLE, const typename T::TaskParameters&)
{
    return SQL_INVALID_HANDLE;
}

#define CORVO_DO_TASK_INSTANCE(...)                                                                                    \
    template SQLRETURN DoTask<__VA_ARGS__>(const char*, SQLHANDLE, const __VA_ARGS__::TaskParameters&);
// Explicitly instantiates DoTask for each statement task class in the list, so calls from other
// files link against these bodies.
CORVO_ODBC_STATEMENT_TASK_CLASSES(CORVO_DO_TASK_INSTANCE)
} // namespace Corvo::ODBC
