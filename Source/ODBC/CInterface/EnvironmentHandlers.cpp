// The handlers on environment handles: SQLSetEnvAttr, SQLGetEnvAttr and SQLEndTran.
#include "CInterface/HandlerFrame.h"
#include "CInterface/Handlers.h"
#include "Environment/Environment.h"
#include "Task/DoTask.h"

namespace Corvo::ODBC::CInterface {
// Passes the attribute, value and length to the Environment unchanged.
SQLRETURN HandleSetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength)
{
    return RunHandler<Environment>(
        "SQLSetEnvAttr", SQL_API_SQLSETENVATTR, EnvironmentHandle,
        [&](Environment* in_environment) { return in_environment->SQLSetEnvAttr(Attribute, Value, StringLength); });
}

// Passes the caller's buffer and length pointer straight to the Environment.
SQLRETURN HandleGetEnvAttr(SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,
                           SQLINTEGER* StringLength)
{
    return RunHandler<Environment>(
        "SQLGetEnvAttr", SQL_API_SQLGETENVATTR, EnvironmentHandle, [&](Environment* in_environment) {
            return in_environment->SQLGetEnvAttr(Attribute, Value, BufferLength, StringLength);
        });
}

// Dispatches on the handle type: a connection's transaction runs as an SQLEndTranTask, an
// environment's goes to Environment::SQLEndTran, and any other type is logged and refused.
SQLRETURN HandleEndTran(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType)
{
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    if (SQL_HANDLE_DBC == HandleType)
    {
        ProfileLogger profile("SQLEndTran");
        // The connection handle is not resolved here; DispatchTask gets it as given, with the
        // completion type.
        return DispatchTask<SQLEndTranTask>("SQLEndTran", Handle, CompletionType);
    }
    if (SQL_HANDLE_ENV == HandleType)
    {
        return RunHandler<Environment>("SQLEndTran", SQL_API_SQLENDTRAN, Handle, [&](Environment* in_environment) {
            return in_environment->SQLEndTran(CompletionType);
        });
    }
    ProfileLogger profile("SQLEndTran");
    // Neither a connection nor an environment, so the handle type cannot end a transaction.
    CORVO_LOG_ERROR(Driver::GetInstanceUnlocked()->GetDriverLog(), "", "CInterface", "SQLEndTran", "%s",
                    "Invalid handle.");
    return SQL_INVALID_HANDLE;
}
} // namespace Corvo::ODBC::CInterface
