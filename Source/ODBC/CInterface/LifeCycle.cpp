// SQLAllocHandle and SQLFreeHandle: the handle life cycle and, with the first and the last
// environment, the life cycle of the Driver.
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "CInterface/BoundaryErrors.h"
#include "CInterface/EntryFrame.h"
#include "CInterface/EventHandlerHelper.h"
#include "CInterface/Handlers.h"
#include "CorvoSettingReader.h"
#include "CriticalSection.h"
#include "Driver/Driver.h"
#include "Driver/HandleSlot.h"
#include "LogAndTrace.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Platform.h"
#include "ProcessExit.h"
#include "Statement/Statement.h"
#include "Task/HandleAccess.h"
#include "Task/ODBCTaskContainer.h"
#include "corvo_wstring.h"

namespace Corvo::ODBC::CInterface {
namespace {
// How long the exit waits for the driver's threads to leave their work: their waits on the server
// end within a step of the transfer (a tenth of a second), the rest is local work.
constexpr std::chrono::milliseconds EXIT_WAIT{5000};

// Destroys a Driver created for an allocation that then failed.
class DriverCreationGuard
{
public:
    explicit DriverCreationGuard(bool in_created) : m_created(in_created) {}
    ~DriverCreationGuard()
    {
        if (m_created && !m_committed && Driver::HasInstance())
        {
            Driver::TakeDriver();
        }
    }
    void Commit() { m_committed = true; }

private:
    bool m_created;
    bool m_committed = false;
};

// The process's exit: every export refuses to work from now on, and the queries of asynchronous
// fetches that no pool thread may take any more are cancelled (the exit waits for the cancels).
void EndForProcessExit()
{
    MarkDriverDestroyed();
    Statement::CancelPendingFetchesForExit();
}

void ReportAllocationFailure(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle) noexcept
{
    try
    {
        const Support::ErrorException error = Support::ErrorException::GetCurrentExceptionAsErrorException();
        if (DRIVER_INITIALIZED != s_driverState.load())
        {
            if (SQL_HANDLE_ENV == in_handleType)
            {
                Support::corvo_wstring message;
                error.GetMessage(message, nullptr, "en-US");
                Support::Platform::LogToStdErr("[ODBC] Failed to allocate environment handle: " +
                                               message.GetAsAnsiString(Support::corvo_wstring::GetAppCharEncoding()));
            }
            return;
        }
        Driver* driver = Driver::GetInstanceUnlocked();
        CORVO_LOG_ERROR(driver->GetDriverLog(), "", "CInterface", "SQLAllocHandle", "%s", error.what());
        DiagManager* diagnostics = nullptr;
        if (SQL_HANDLE_DBC == in_handleType)
        {
            if (Environment* environment = GetHandleObject<Environment>(in_inputHandle, "SQLAllocHandle"))
            {
                diagnostics = GetDiagManagerOf(environment);
            }
        }
        else if ((SQL_HANDLE_STMT == in_handleType) || (SQL_HANDLE_DESC == in_handleType))
        {
            if (Connection* connection = GetHandleObject<Connection>(in_inputHandle, "SQLAllocHandle"))
            {
                diagnostics = GetDiagManagerOf(connection);
            }
        }
        if (nullptr != diagnostics)
        {
            PostAsOnlyRecord(*diagnostics, error, false);
        }
    }
    catch (...)
    {
        Support::Platform::LogToStdErr("[ODBC] Unknown error.");
    }
}

SQLRETURN AllocateChild(Driver* in_driver, SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle,
                        SQLHANDLE* out_outputHandle, EventHandlerHelper& io_events)
{
    Support::ILogger* log = in_driver->GetDriverLog();
    SQLRETURN result = SQL_ERROR;
    switch (in_handleType)
    {
        case SQL_HANDLE_DBC:
        {
            CORVO_LOG_INFO(log, "", "CInterface", "SQLAllocHandle", "%s", "Allocating connection handle.");
            Environment* environment = GetHandleObject<Environment>(in_inputHandle, "SQLAllocHandle");
            if (nullptr == environment)
            {
                return SQL_INVALID_HANDLE;
            }
            StartFunctionEvent(io_events, environment);
            result = AllocateOn(environment, in_handleType, in_inputHandle, out_outputHandle);
            break;
        }
        case SQL_HANDLE_STMT:
        case SQL_HANDLE_DESC:
        {
            if (SQL_HANDLE_STMT == in_handleType)
            {
                CORVO_LOG_INFO(log, "", "CInterface", "SQLAllocHandle", "%s", "Allocating statement handle.");
            }
            Connection* connection = GetHandleObject<Connection>(in_inputHandle, "SQLAllocHandle");
            if (nullptr == connection)
            {
                return SQL_INVALID_HANDLE;
            }
            StartFunctionEvent(io_events, connection);
            result = AllocateOn(connection, in_handleType, in_inputHandle, out_outputHandle);
            break;
        }
        default:
            return SQL_ERROR;
    }
    if ((SQL_ERROR == result) && (nullptr != out_outputHandle))
    {
        *out_outputHandle = nullptr;
    }
    return result;
}

SQLRETURN AllocateEnvironment(Driver* in_driver, bool in_first, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle,
                              DriverCreationGuard& io_guard)
{
    Support::ILogger* log = in_driver->GetDriverLog();
    CORVO_LOG_INFO(log, "", "CInterface", "SQLAllocHandle", "%s", "Allocating environment handle.");
    if (nullptr != in_inputHandle)
    {
        CORVO_LOG_ERROR(log, "", "CInterface", "SQLAllocHandle", "%s", "Invalid non-null handle.");
        return SQL_INVALID_HANDLE;
    }
    if (nullptr == out_outputHandle)
    {
        // Nowhere to put the handle: nothing is allocated.
        return SQL_ERROR;
    }
    const SQLRETURN result = in_driver->CreateEnvironment(out_outputHandle);
    if (!SQL_SUCCEEDED(result))
    {
        return result;
    }
    io_guard.Commit();
    if (DRIVER_NOT_INITIALIZED != s_driverState.load())
    {
        return result;
    }
    if (!SetFakeCleanupDuringStaticDestruction(log))
    {
        // At the process's exit (and the library's unload) every export refuses to work, and the
        // driver's threads stop before any static object goes: a program may return from main
        // while the pool still runs its calls.
        if (Support::ProcessExit::Arm(&EndForProcessExit, EXIT_WAIT))
        {
            s_driverState.store(DRIVER_INITIALIZED, std::memory_order_release);
            return result;
        }
        CORVO_LOG_ERROR(log, "", "CInterface", "SQLAllocHandle", "%s", "atexit() failed:");
    }
    // The only environment: freeing it destroys the Driver again. The free works on a handle its
    // call holds.
    const HeldHandles own(HANDLE_ENVIRONMENT, *out_outputHandle);
    const SQLRETURN freed = DoSQLFreeHandle(SQL_HANDLE_ENV, *out_outputHandle);
    CORVO_ASSERT(SQL_SUCCEEDED(freed));
    *out_outputHandle = nullptr;
    return SQL_ERROR;
}

// A free that ODBC's state table refuses: HY010.
[[noreturn]] void RefuseFree()
{
    CORVO_THROW(Support::ErrorException(Support::DIAG_FUNC_SQNCE_ERR, Support::ODBC_ERROR, u"FuncSeqErr"));
}

// A worker still runs a call on the handle: the application polls it to the end (or cancels it)
// before freeing the handle.
template <typename H>
void RefuseWhileTaskRuns(H* in_handle)
{
    if (!Driver::IsAsyncExecutionDisabled() && GetTaskContainerOf(in_handle).HasRunningTask())
    {
        RefuseFree();
    }
}
} // namespace

SQLRETURN DoSQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle)
{
    if (nullptr != out_outputHandle)
    {
        *out_outputHandle = nullptr;
    }
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    std::unique_ptr<Support::CriticalSectionLock> environmentLock;
    if (SQL_HANDLE_ENV == in_handleType)
    {
        environmentLock = std::make_unique<Support::CriticalSectionLock>(GetEnvironmentLock());
    }
    try
    {
        const bool first = (DRIVER_NOT_INITIALIZED == s_driverState.load(std::memory_order_acquire));
        Driver* driver = first ? Driver::GetInstance() : Driver::GetInstanceUnlocked();
        DriverCreationGuard guard(first);
        if (nullptr == driver->GetDriverLog())
        {
            Support::Platform::LogToStdErr("[ODBC] Failed to initialize IDriver log, check that a non-null log is "
                                           "being returned for your IDriver instance.");
            return SQL_ERROR;
        }
        if (first)
        {
            const bool skip = Driver::ReadBooleanSetting("SkipFPExceptionDisable");
            s_fpExceptionDisablingEnabled.store(!skip);
            if (skip)
            {
                CORVO_LOG_INFO(driver->GetDriverLog(), "", "CInterface", "SQLAllocHandle", "%s",
                               "FPExceptionDisabler disabled by config.");
            }
        }
        ProfileLogger profile("SQLAllocHandle");
        EventHandlerHelper events(SQL_API_SQLALLOCHANDLE);
        if (SQL_HANDLE_ENV == in_handleType)
        {
            return AllocateEnvironment(driver, first, in_inputHandle, out_outputHandle, guard);
        }
        return AllocateChild(driver, in_handleType, in_inputHandle, out_outputHandle, events);
    }
    catch (...)
    {
        if (nullptr != out_outputHandle)
        {
            *out_outputHandle = nullptr;
        }
        ReportAllocationFailure(in_handleType, in_inputHandle);
        return SQL_ERROR;
    }
}

SQLRETURN DoSQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    std::optional<Support::CriticalSectionLock> environmentLock;
    std::unique_ptr<Driver> taken;
    SQLRETURN result = SQL_ERROR;
    {
        ProfileLogger profile("SQLFreeHandle");
        EventHandlerHelper events(SQL_API_SQLFREEHANDLE);
        Driver* driver = Driver::GetInstanceUnlocked();
        Support::ILogger* log = driver->GetDriverLog();
        // The export's frame holds the handle. Once the free is sure, it closes the handle to
        // other calls (a call that comes later answers SQL_INVALID_HANDLE), waits for the calls
        // inside, and destroys the object; its slot goes back only then. Another free that closed
        // it first frees it instead.
        HeldHandles& held = *HeldHandles::OfThisCall();
        try
        {
            switch (in_handleType)
            {
                case SQL_HANDLE_ENV:
                {
                    CORVO_LOG_INFO(log, "", "CInterface", "SQLFreeHandle", "%s", "Freeing environment handle.");
                    Environment* environment = GetHandleObject<Environment>(in_handle, "SQLFreeHandle");
                    if (nullptr == environment)
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    StartFunctionEvent(events, environment);
                    // A connection still allocated on it is freed first (ODBC's state table). Once
                    // the free is decided it is made: a connection that a call inside allocated
                    // meanwhile goes with the environment (its handle then answers
                    // SQL_INVALID_HANDLE), so allocations beside it never keep it from its end.
                    if (HasConnections(environment))
                    {
                        RefuseFree();
                    }
                    if (!held.Withdraw())
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    held.WaitForOtherCalls();
                    // The lock of the Driver's creation and end, held until a Driver taken here is
                    // destroyed, and taken only once the calls on the environment have left: one
                    // waiting for it may be such a call.
                    environmentLock.emplace(GetEnvironmentLock());
                    result = driver->FreeEnvironment(in_handle, taken);
                    if (taken)
                    {
                        s_driverState.store(DRIVER_NOT_INITIALIZED, std::memory_order_release);
                    }
                    break;
                }
                case SQL_HANDLE_DBC:
                {
                    CORVO_LOG_INFO(log, "", "CInterface", "SQLFreeHandle", "%s", "Freeing connection handle.");
                    Connection* connection = GetHandleObject<Connection>(in_handle, "SQLFreeHandle");
                    if (nullptr == connection)
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    StartFunctionEvent(events, connection);
                    // A statement running on the pool holds the connection until it ends; a
                    // connected connection is disconnected first (ODBC's state table).
                    RefuseWhileTaskRuns(connection);
                    if (HasStatementsRunningAsync(connection) || IsConnectionOpen(connection))
                    {
                        RefuseFree();
                    }
                    // The free ends in the environment's list of connections: it holds the environment
                    // too, whose own free waits only for the calls on it. An environment being freed
                    // ends the connection itself.
                    Environment* environment = GetParentEnvironmentOf(connection);
                    const HeldHandles parent(HANDLE_ENVIRONMENT, HandleOf(environment));
                    if (HeldHandles::IsRefusedHere() || !held.Withdraw())
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    // Calls on other threads that found it (the driver manager frees it within
                    // SQLDisconnect, beside the application's read-only calls) return first; a
                    // connect among them leaves it connected, and its end disconnects it. The
                    // explicit descriptors go with it, once the calls inside them, which use the
                    // connection, have left.
                    held.WaitForOtherCalls();
                    EndDescriptorCalls(connection);
                    result = FreeOn(environment, SQL_HANDLE_DBC, in_handle);
                    break;
                }
                case SQL_HANDLE_STMT:
                {
                    CORVO_LOG_INFO(log, "", "CInterface", "SQLFreeHandle", "%s", "Freeing statement handle.");
                    Statement* statement = GetHandleObject<Statement>(in_handle, "SQLFreeHandle");
                    if (nullptr == statement)
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    StartFunctionEvent(events, statement);
                    RefuseWhileTaskRuns(statement);
                    // The free ends in the connection, after the statement's slot is given back:
                    // it holds the connection too, which a statement of it keeps connected.
                    Connection* connection = GetParentConnectionOf(statement);
                    const HeldHandles parent(HANDLE_CONNECTION, HandleOf(connection));
                    if (HeldHandles::IsRefusedHere() || !held.Withdraw())
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    // A call inside it (an execution, a fetch, a wait at the connection's gate) is
                    // cancelled, as SQLCancel cancels it, and the free waits for it to return.
                    std::vector<WithdrawnHandle> descriptors;
                    EndStatementCallsForFree(statement, descriptors);
                    held.WaitForOtherCalls();
                    for (const WithdrawnHandle& descriptor : descriptors)
                    {
                        descriptor.WaitForCalls();
                    }
                    result = FreeOn(connection, SQL_HANDLE_STMT, in_handle);
                    break;
                }
                case SQL_HANDLE_DESC:
                {
                    CORVO_LOG_INFO(log, "", "CInterface", "SQLFreeHandle", "%s", "Freeing descriptor handle.");
                    Descriptor* descriptor = GetHandleObject<Descriptor>(in_handle, "SQLFreeHandle");
                    if (nullptr == descriptor)
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    StartFunctionEvent(events, descriptor);
                    Connection* connection = GetParentConnectionOf(descriptor);
                    // The free ends in the connection, after the descriptor's slot is given back: it
                    // holds the connection too. A connection being freed ends the descriptor itself.
                    const HeldHandles parent(HANDLE_CONNECTION, HandleOf(connection));
                    if (HeldHandles::IsRefusedHere())
                    {
                        return SQL_INVALID_HANDLE;
                    }
                    // A statement's own descriptor is not freed (the connection refuses it, HY017):
                    // it stays open to calls.
                    if (IsExplicitDescriptorOf(connection, in_handle))
                    {
                        if (!held.Withdraw())
                        {
                            return SQL_INVALID_HANDLE;
                        }
                        held.WaitForOtherCalls();
                    }
                    result = FreeOn(connection, SQL_HANDLE_DESC, in_handle);
                    break;
                }
                default:
                    return SQL_ERROR;
            }
        }
        catch (...)
        {
            CORVO_LOG_CURRENT_EXCEPTION(log, "", "CInterface", "SQLFreeHandle");
            switch (in_handleType)
            {
                case SQL_HANDLE_ENV:
                    HandleException<Environment>(in_handle, "SQLFreeHandle");
                    break;
                case SQL_HANDLE_DBC:
                    HandleException<Connection>(in_handle, "SQLFreeHandle");
                    break;
                case SQL_HANDLE_STMT:
                    HandleException<Statement>(in_handle, "SQLFreeHandle");
                    break;
                default:
                    HandleException<Descriptor>(in_handle, "SQLFreeHandle");
                    break;
            }
            result = SQL_ERROR;
        }
    }
    // A Driver handed over by the last environment is destroyed here, after the exit line.
    taken.reset();
    return result;
}
} // namespace Corvo::ODBC::CInterface
