/*
 * Defines the process-wide state that the entry frame reads, together with the out-of-line parts
 * of its helpers. These are the environment lock, the exit hooks, the reading of the
 * relaxed-unload setting, the masking and restoring of floating-point traps, the entrance and exit
 * trace lines, and the refusal and escaped-exception paths. MarkDriverDestroyed writes
 * s_driverState with release order, and RunInFrame reads it with acquire order. The atexit hook
 * registered at load only sets s_staticDestructionStarted.
 */
#include "CInterface/EntryFrame.h"

#include <cstdio>
#include <cstdlib>

#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "CriticalSection.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"
#include "Variant.h"

namespace Corvo::ODBC::CInterface {
// Starts as DRIVER_NOT_INITIALIZED; in this file only MarkDriverDestroyed writes it.
std::atomic<int32_t> s_driverState{DRIVER_NOT_INITIALIZED};
std::atomic<bool> s_staticDestructionStarted{false};
std::atomic<bool> s_fakeCleanupDuringStaticDestruction{false};
std::atomic<bool> s_fpExceptionDisablingEnabled{true};

namespace {
std::atomic<bool> s_fpAnnounced{false};

// The lock lives as long as the process: it must outlast every exit hook that could reach it.
Support::CriticalSection* const s_environmentLock = new Support::CriticalSection();

// Registered when the library loads, so it runs after every MarkDriverDestroyed registered later.
void MarkStaticDestructionStarted()
{
    s_staticDestructionStarted.store(true);
}

// Registered during static initialization; the bool records whether atexit accepted the hook,
// since 0 means it was registered.
const bool s_staticDestructionHook = (0 == std::atexit(&MarkStaticDestructionStarted));
} // namespace

Support::CriticalSection& GetEnvironmentLock()
{
    return *s_environmentLock;
}

void MarkDriverDestroyed()
{
    s_driverState.store(DRIVER_DESTROYED, std::memory_order_release);
}

bool SetFakeCleanupDuringStaticDestruction(Support::ILogger* in_log)
{
    try
    {
        const std::string value = Support::CorvoSettingReader::ReadSetting("RelaxedErrorReportingDuringUnload");
        // An empty or unset setting leaves the flag false; otherwise Variant's bool reading of the
        // text decides.
        s_fakeCleanupDuringStaticDestruction.store(!value.empty() && Support::Variant(value).GetBoolValue());
        return false;
    }
    catch (...)
    {
        CORVO_LOG_CURRENT_EXCEPTION(in_log, "<ANONYMOUS NAMESPACE>", "<NAMESPACE SCOPE>",
                                    "SetFakeCleanupDuringStaticDestruction");
        // A failed read is logged and reported as true; the flag keeps its earlier value.
        return true;
    }
}

void FPExceptionDisabler::Disable() noexcept
{
    const int result = fedisableexcept(FE_ALL_EXCEPT);
    CORVO_ASSERT(-1 != result && "fedisableexcept(FE_ALL_EXCEPT)");
    // Set even when fedisableexcept failed, so the destructor still restores the saved traps.
    m_disabled = true;
    // The exchange lets only the first thread that ever disables traps write the trace line.
    if (!s_fpAnnounced.exchange(true, std::memory_order_relaxed))
    {
        corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "%s", "FPExceptionDisabler enabled.");
    }
}

void FPExceptionDisabler::Restore() noexcept
{
    // Exceptions raised while masked must not fire once the caller's traps are back.
    feclearexcept(FE_ALL_EXCEPT);
    // m_oldTraps is the mask the constructor read with fegetexcept before disabling.
    const int result = feenableexcept(m_oldTraps);
    CORVO_ASSERT(-1 != result && "feenableexcept(m_oldTraps)");
}

ProfileLogger::ProfileLogger(const char* in_functionName) noexcept : m_functionName(in_functionName)
{
    if (Driver::HasInstance())
    {
        m_log = Driver::GetInstanceUnlocked()->GetDriverLog();
    }
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, "", "CInterface", m_functionName);
}

ProfileLogger::~ProfileLogger() noexcept
{
    // After Leave, m_functionName is null and no second exit line is written.
    if (nullptr != m_functionName)
    {
        CORVO_LOG_TRACE(m_log, "", "CInterface", m_functionName, "%s", "----- exit -----");
    }
}

SQLRETURN ProfileLogger::Leave(SQLRETURN in_result) noexcept
{
    CORVO_LOG_TRACE(m_log, "", "CInterface", m_functionName, "%s", "----- exit -----");
    // Cleared so that nothing after Leave touches a log that may already be freed.
    m_log = nullptr;
    m_functionName = nullptr;
    return in_result;
}

SQLRETURN RefuseCall(const char* in_file, const char* in_function, int in_line, int32_t in_state) noexcept
{
    // Written to stderr because in neither state can a driver log be assumed to exist.
    std::fprintf(stderr,
                 (DRIVER_DESTROYED == in_state) ? "%s:%s:%d: Driver already destroyed!\n"
                                                : "%s:%s:%d: Driver not yet initialized!\n",
                 in_file, in_function, in_line);
    std::fflush(stderr);
    return SQL_ERROR;
}

SQLRETURN FailEscapedCall(const char* in_function) noexcept
{
    // Traces the exception currently being handled, so this must be called from inside a catch
    // block, as RunInFrame does.
    Support::Impl::TraceCurrentException(in_function, __FILE__, __LINE__);
    return SQL_ERROR;
}
} // namespace Corvo::ODBC::CInterface
