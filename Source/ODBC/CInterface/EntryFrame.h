// The frame every exported ODBC function runs its body in: the driver life-state check, the
// floating-point guard, the refusal line when the driver is not initialized, and the hold on the
// handles the call works on.
#pragma once

#include <atomic>
#include <cstdint>
#include <fenv.h>

#include <sql.h>

#include "Driver/HandleSlot.h"
#include "ProcessExit.h"

namespace Corvo::Support {
class CriticalSection;
class ILogger;
} // namespace Corvo::Support

namespace Corvo::ODBC::CInterface {
enum DriverState : int32_t
{
    DRIVER_NOT_INITIALIZED = 0,
    DRIVER_INITIALIZED = 1,
    DRIVER_DESTROYED = 2
};

// The process-wide state of the C interface.
extern std::atomic<int32_t> s_driverState;
extern std::atomic<bool> s_staticDestructionStarted;
extern std::atomic<bool> s_fakeCleanupDuringStaticDestruction;
extern std::atomic<bool> s_fpExceptionDisablingEnabled;

// Held around every allocation and freeing of an environment and so around the creation and the
// destruction of the Driver.
Support::CriticalSection& GetEnvironmentLock();

// The exit hook: from then on every export refuses to work.
void MarkDriverDestroyed();

// Reads RelaxedErrorReportingDuringUnload into s_fakeCleanupDuringStaticDestruction; true when the
// setting could not be read.
bool SetFakeCleanupDuringStaticDestruction(Support::ILogger* in_log);

// Disables every floating-point trap of the calling thread for one call and gives the caller its
// own traps back afterwards, with no exception left pending. A thread that traps nothing, or a
// process with SkipFPExceptionDisable, is left alone.
class FPExceptionDisabler
{
public:
    // Runs around every call: reads the traps and changes nothing when none is enabled.
    FPExceptionDisabler() noexcept
    {
        if (s_fpExceptionDisablingEnabled.load(std::memory_order_relaxed))
        {
            m_oldTraps = fegetexcept();
            if (0 != m_oldTraps)
                Disable();
        }
    }
    ~FPExceptionDisabler() noexcept
    {
        if (m_disabled)
            Restore();
    }
    FPExceptionDisabler(const FPExceptionDisabler&) = delete;
    FPExceptionDisabler& operator=(const FPExceptionDisabler&) = delete;

private:
    void Disable() noexcept;
    void Restore() noexcept;

    int m_oldTraps = 0;
    bool m_disabled = false;
};

// The entrance and exit trace lines of a C-interface function, when the Driver exists and its log
// or the trace is at its most detailed level. Never throws.
class ProfileLogger
{
public:
    explicit ProfileLogger(const char* in_functionName) noexcept;
    ~ProfileLogger() noexcept;
    // Writes the exit line now and returns in_result; the destructor then writes nothing. For a
    // call that lets go of its handle before it returns: once it has, another thread's disconnect
    // may free the driver's objects, its log among them.
    SQLRETURN Leave(SQLRETURN in_result) noexcept;
    ProfileLogger(const ProfileLogger&) = delete;
    ProfileLogger& operator=(const ProfileLogger&) = delete;

private:
    const char* m_functionName;
    Support::ILogger* m_log = nullptr;
};

// Writes "<file>:<function>:<line>: Driver already destroyed!" (or "not yet initialized") to the
// standard error stream; the call then returns SQL_ERROR without touching anything.
SQLRETURN RefuseCall(const char* in_file, const char* in_function, int in_line, int32_t in_state) noexcept;

// For an exception that got past a body's own handlers: traced, and the call fails. Nothing thrown
// may leave an export: the driver manager and the application are C, and the process would end.
SQLRETURN FailEscapedCall(const char* in_function) noexcept;

// Runs the body when the driver is initialized, holding the call's handles (in_hold, the arguments
// of HeldHandles) from before the body to after it: the body reads an object only through a
// handle held here, and a free on another thread destroys it only once the call has left. The
// body is a closure over the export's parameters, so nothing is allocated.
template <typename Body, typename... Hold>
inline SQLRETURN RunInFrame(const char* in_file, const char* in_function, int in_line, Body&& in_body,
                            Hold... in_hold) noexcept
{
    const int32_t state = s_driverState.load(std::memory_order_acquire);
    if (DRIVER_INITIALIZED != state)
    {
        return RefuseCall(in_file, in_function, in_line, state);
    }
    // The process's exit waits for the call, or holds it for good (ProcessExit.h).
    const Support::ProcessExit::Call call;
    FPExceptionDisabler fpGuard;
    try
    {
        const HeldHandles held(in_hold...);
        return in_body();
    }
    catch (...)
    {
        return FailEscapedCall(in_function);
    }
}

// For SQLDisconnect and SQLFreeHandle: while the driver is down and the relaxed-unload setting is
// on, they succeed quietly, so that clean-up code of a process being unloaded sees no error.
template <typename Body, typename... Hold>
inline SQLRETURN RunInRelaxedFrame(const char* in_file, const char* in_function, int in_line, Body&& in_body,
                                   Hold... in_hold) noexcept
{
    const int32_t state = s_driverState.load(std::memory_order_acquire);
    if ((DRIVER_INITIALIZED != state) && s_fakeCleanupDuringStaticDestruction.load(std::memory_order_relaxed))
    {
        return SQL_SUCCESS;
    }
    return RunInFrame(in_file, in_function, in_line, static_cast<Body&&>(in_body), in_hold...);
}
} // namespace Corvo::ODBC::CInterface
