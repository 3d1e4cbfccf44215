// The process's exit as the driver's threads see it. When a program returns from main while the
// driver's threads (the pool's workers, the fetch workers, the clean-up of cancelled queries)
// still run its calls, the exiting thread destroys the static objects of the driver and of the
// libraries it uses (OpenSSL's clean-up among them) while those threads would go on using them.
// So each of them does its work inside a Work scope, and the exit hook, which runs before any of
// those objects goes, calls Begin: it stops every wait of the driver's own threads on the server
// (HasBegun), waits until no scope is open (the work under way ends, with the cancels it sends),
// and closes: from then on a thread that would open a scope waits for the process's end instead.
// The application's threads inside a call (a Call scope, opened by every export) never wake into
// that end: a call that waits on the server, or that returns, once the exit has begun, waits for
// the process's end where it is (ParkApplicationCall), and the exit waits for the others as for
// work. A child of fork() starts with no scope of its parent's other threads.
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

// For a wait on the server once HasBegun: on an application's thread inside a Call (and in no
// Work scope), it waits for the process's end, holding whatever the call holds; on the driver's
// own threads it returns, and their wait ends as a cancel.
void ParkApplicationCall() noexcept;

// Marks the exit, waits at most in_wait until no Work scope is open and no Call runs on another
// thread, and closes; true when they ended in time. Calls after the first return at once.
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

// An application's call into the driver. Once the exit has begun, it does not return: it waits
// for the process's end at its end, as at its waits on the server; opened once the exit has begun,
// it waits at once.
class Call
{
public:
    Call() noexcept;
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
};

} // namespace ProcessExit
} // namespace Support
} // namespace Corvo
