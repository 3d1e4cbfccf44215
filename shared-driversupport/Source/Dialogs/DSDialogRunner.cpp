/*
 * Picks the runner that shows set-up windows: a test runner when one is set, otherwise a single
 * LibraryRunner. LibraryRunner loads the window library from the driver's directory on first use,
 * under a mutex, and keeps its two entry points. IsAvailable and Run both go through Load, so each
 * can report in out_reason why no window can be shown.
 */
#include "Dialogs/DSDialogRunner.h"

#include "Product/DSProductHelper.h"

#include <dlfcn.h>
#include <mutex>

namespace Corvo::DriverSupport {
namespace {
class LibraryRunner : public IDSDialogRunner
{
public:
    bool IsAvailable(std::string& out_reason) override
    {
        DSSetupIsAvailableFunction isAvailable = nullptr;
        DSSetupRunDialogFunction run = nullptr;
        if (!Load(isAvailable, run, out_reason))
        {
            return false;
        }
        // Zero-filled so the reason is empty and NUL-terminated if the library writes nothing into
        // it.
        char reason[512] = {};
        if (0 == isAvailable(reason, sizeof(reason)))
        {
            out_reason = reason;
            return false;
        }
        return true;
    }

    std::int32_t Run(IDSDialog& io_dialog, void* in_parentWindow, std::string& out_reason) override
    {
        DSSetupIsAvailableFunction isAvailable = nullptr;
        DSSetupRunDialogFunction run = nullptr;
        if (!Load(isAvailable, run, out_reason))
        {
            return DS_DIALOG_FAILED;
        }
        char reason[512] = {};
        const std::int32_t result = run(&io_dialog, in_parentWindow, reason, sizeof(reason));
        if (DS_DIALOG_FAILED == result)
        {
            out_reason = reason;
        }
        return result;
    }

private:
    bool Load(DSSetupIsAvailableFunction& out_isAvailable, DSSetupRunDialogFunction& out_run, std::string& out_reason)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Only the first successful call loads; a failed dlopen leaves m_library null, so the next
        // call tries again.
        if (nullptr == m_library)
        {
            const std::string path = DSDriverModule::GetDriverDirectory() + DS_SETUP_LIBRARY_NAME;
            // Never unloaded: a toolkit that is unloaded and loaded again does not start twice.
            m_library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
            if (nullptr == m_library)
            {
                const char* error = dlerror();
                out_reason = "The set-up windows library " + path +
                             " cannot be loaded: " + ((nullptr == error) ? "unknown error" : error);
                return false;
            }
            m_isAvailable = reinterpret_cast<DSSetupIsAvailableFunction>(dlsym(m_library, DS_SETUP_IS_AVAILABLE));
            m_run = reinterpret_cast<DSSetupRunDialogFunction>(dlsym(m_library, DS_SETUP_RUN_DIALOG));
        }
        // Checked on every call: once loaded, a library lacking an entry point keeps failing with
        // this reason and is not loaded again.
        if ((nullptr == m_isAvailable) || (nullptr == m_run))
        {
            out_reason = "The set-up windows library does not export its entry points.";
            return false;
        }
        out_isAvailable = m_isAvailable;
        out_run = m_run;
        return true;
    }

    std::mutex m_mutex;
    void* m_library = nullptr;
    DSSetupIsAvailableFunction m_isAvailable = nullptr;
    DSSetupRunDialogFunction m_run = nullptr;
};

LibraryRunner& Library()
{
    // Function-local static: built once, on first use, with thread-safe initialization.
    static LibraryRunner runner;
    return runner;
}

IDSDialogRunner*& TestRunner()
{
    // Returned by reference so SetForTesting can replace the pointer that Get reads.
    static IDSDialogRunner* runner = nullptr;
    return runner;
}
} // namespace

IDSDialogRunner& DSDialogRunner::Get()
{
    IDSDialogRunner* runner = TestRunner();
    return (nullptr != runner) ? *runner : Library();
}

void DSDialogRunner::SetForTesting(IDSDialogRunner* in_runner)
{
    TestRunner() = in_runner;
}
} // namespace Corvo::DriverSupport
