// The process's exit as the driver's own threads see it. When a program returns from main while
// the driver's threads (the pool's workers, the fetch workers, the clean-up of cancelled queries)
// still run its calls, the exiting thread destroys the static objects of the driver and of the
// libraries it uses (OpenSSL's clean-up among them) while those threads would go on using them.
// So each of them does its work inside a Work scope, and the exit hook, which runs before any of
// those objects goes, calls Begin: it stops every wait on the server (HasBegun), waits until no
// scope is open (the work under way ends, with the cancels it sends), and closes: from then on a
// thread that would open a scope waits for the process's end instead.
#pragma once

#include <chrono>

namespace Corvo {
namespace Support {
namespace ProcessExit {

// Registers the exit hook, once the start-up made its objects: at the process's exit (and at the
// library's unload) it calls in_first (the driver's mark that refuses every further call), then
// Begin(in_wait). Code linked with the Support layer is linked with --wrap=__cxa_atexit: the hook
// goes in again after every static object registered later (a function's static made on first use),
// so it runs before any of them is destroyed. False when the C library refused the registration.
bool Arm(void (*in_first)(), std::chrono::milliseconds in_wait) noexcept;

// True once Begin was called: the waits of the driver's work on the server end (as a cancel).
bool HasBegun() noexcept;

// Marks the exit, waits at most in_wait until no Work scope is open on another thread, and closes;
// true when the work ended in time. Calls after the first return at once.
bool Begin(std::chrono::milliseconds in_wait) noexcept;

// A driver thread at work, which may touch static objects. Opened once Begin has closed, it never
// returns.
class Work
{
public:
    Work() noexcept;
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;
};

} // namespace ProcessExit
} // namespace Support
} // namespace Corvo
