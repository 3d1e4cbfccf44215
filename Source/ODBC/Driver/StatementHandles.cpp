// The Driver's statements and what the C interface and the dispatcher need of them.
#include "CInterface/EventHandlerHelper.h"
#include "Connection/Connection.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"
#include "Statement/Statement.h"
#include "Task/HandleAccess.h"

namespace Corvo::ODBC {
SQLHANDLE Driver::RegisterStatement(Statement* in_statement)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "RegisterStatement");
    // The handle comes from the statement table's GenerateHandle and is only returned here; this
    // function sets nothing on the statement.
    return m_statements->GenerateHandle(in_statement);
}

DiagManager* GetDiagManagerOf(Statement* in_statement)
{
    return &in_statement->GetDiagManager();
}

ODBCTaskContainer& GetTaskContainerOf(Statement* in_statement)
{
    // The Statement itself is returned, converted to its ODBCTaskContainer type.
    return *in_statement;
}

Connection* GetParentConnectionOf(Statement* in_statement)
{
    // dynamic_cast gives null when the parent is not a Connection, and GetAppCharEncodingOf below
    // relies on that.
    return dynamic_cast<Connection*>(in_statement->GetParent());
}

void StartFunctionEvent(EventHandlerHelper& io_helper, Statement* in_statement)
{
    io_helper.StartStatementFunction(in_statement->GetDSIStatement());
}

void EndStatementCallsForFree(Statement* in_statement, std::vector<WithdrawnHandle>& io_withdrawn)
{
    in_statement->EndCallsForFree(io_withdrawn);
}

Support::EncodingType GetAppCharEncodingOf(Statement* in_statement)
{
    Connection* connection = GetParentConnectionOf(in_statement);
    // Without a parent connection the process-wide application encoding is used; with one, the
    // connection's own overload decides.
    return (nullptr != connection) ? GetAppCharEncodingOf(connection) : Support::corvo_wstring::GetAppCharEncoding();
}
} // namespace Corvo::ODBC
