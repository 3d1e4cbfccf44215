// The Driver's environments and what the C interface needs of them.
#include <algorithm>

#include "CInterface/EventHandlerHelper.h"
#include "Corvo.h"
#include "Driver/Driver.h"
#include "Environment/Environment.h"
#include "IEnvironment.h"
#include "LogAndTrace.h"
#include "Task/HandleAccess.h"
#include "Variant.h"

namespace Corvo::ODBC {
SQLRETURN Driver::CreateEnvironment(SQLHANDLE* out_handle)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "CreateEnvironment");
    // The driver lock is held from creation through registration, so the environment pushed last
    // is still this one when the catch block pops it.
    Support::CriticalSectionLock lock(m_lock);
    std::unique_ptr<Environment> environment;
    bool listed = false;
    try
    {
        // The unique_ptr owns the environment until registration succeeds, so any throw before
        // release() deletes it during unwinding.
        environment = std::make_unique<Environment>(m_dsiDriver->CreateEnvironment());
        DSI::IEnvironment* dsiEnvironment = environment->GetDSIEnvironment();
        dsiEnvironment->SetWarningListener(&environment->GetDiagManager());
        dsiEnvironment->SetProperty(4, Support::AttributeData::MakeNewInt32AttributeData(0));
        m_environments.push_back(environment.get());
        // The flag tells the catch block whether the list already holds the pointer, so a failed
        // registration leaves the list as it was.
        listed = true;
        *out_handle = RegisterEnvironment(environment.get());
        // From here the driver's list owns the environment, and FreeEnvironment deletes it.
        environment.release();
        return SQL_SUCCESS;
    }
    catch (...)
    {
        if (listed)
        {
            m_environments.pop_back();
        }
        CORVO_LOG_CURRENT_EXCEPTION(m_driverLog, "Corvo::ODBC", "Driver", "CreateEnvironment");
        return SQL_ERROR;
    }
}

SQLRETURN Driver::FreeEnvironment(SQLHANDLE in_handle, std::unique_ptr<Driver>& io_taken)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "FreeEnvironment");
    Support::CriticalSectionLock lock(m_lock);
    Environment* environment = GetEnvironment(in_handle);
    // An unknown handle changes nothing and returns SQL_INVALID_HANDLE.
    if (nullptr == environment)
    {
        return SQL_INVALID_HANDLE;
    }
    // Every copy of the pointer leaves the list before the handle is unregistered and the object
    // is deleted.
    m_environments.erase(std::remove(m_environments.begin(), m_environments.end(), environment), m_environments.end());
    UnregisterEnvironment(in_handle);
    delete environment;
    // Freeing the last environment hands the Driver over to io_taken through TakeDriver; otherwise
    // io_taken is left as it was.
    if (m_environments.empty())
    {
        io_taken = TakeDriver();
    }
    return SQL_SUCCESS;
}

SQLHANDLE Driver::RegisterEnvironment(Environment* in_environment)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_driverLog, "Corvo::ODBC", "Driver", "RegisterEnvironment");
    return m_environmentMap->GenerateHandle(in_environment);
}

// The helpers below forward to the environment for the C interface, and none of them checks the
// pointer for null.
DiagManager* GetDiagManagerOf(Environment* in_environment)
{
    return &in_environment->GetDiagManager();
}

void StartFunctionEvent(EventHandlerHelper& io_helper, Environment* in_environment)
{
    io_helper.StartEnvironmentFunction(in_environment->GetDSIEnvironment());
}

SQLRETURN AllocateOn(Environment* in_environment, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                     SQLHANDLE* out_outputHandle)
{
    return in_environment->SQLAllocHandle(in_handleType, in_inputHandle, out_outputHandle);
}

SQLHANDLE HandleOf(Environment* in_environment)
{
    return in_environment->GetHandle();
}

bool HasConnections(Environment* in_environment)
{
    // True for any nonzero connection count.
    return 0 != in_environment->GetConnectionCount();
}

SQLRETURN FreeOn(Environment* in_environment, SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    return in_environment->SQLFreeHandle(in_handleType, in_handle);
}
} // namespace Corvo::ODBC
