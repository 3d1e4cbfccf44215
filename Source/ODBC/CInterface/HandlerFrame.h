// The common shape of the direct handlers: entry and exit lines, the call's events, the lookup of
// the handle (an absent one is logged, its reset outputs written, SQL_INVALID_HANDLE returned) and
// the boundary's catch clauses, which leave one diagnostic record on the handle and SQL_ERROR.
#pragma once

#include <sql.h>

#include "CInterface/BoundaryErrors.h"
#include "CInterface/EntryFrame.h"
#include "CInterface/EventHandlerHelper.h"
#include "Task/HandleAccess.h"

namespace Corvo::ODBC::CInterface {
struct NoReset
{
    void operator()() const {}
};

// in_body takes the handle's object and returns the call's SQLRETURN. The export's frame holds the
// handle for the whole call (EntryFrame.h): the boundary's catch clauses, which post on the
// handle, and the exit trace, which reads the driver's log, come before it lets go.
template <typename T, typename Body, typename Reset = NoReset>
SQLRETURN RunHandler(const char* in_logName, uintptr_t in_functionId, SQLHANDLE in_handle, Body&& in_body,
                     Reset&& in_reset = Reset())
{
    if (HeldHandles::IsRefusedHere())
    {
        in_reset();
        return SQL_INVALID_HANDLE;
    }
    ProfileLogger profile(in_logName);
    EventHandlerHelper events(in_functionId);
    return GuardBoundary<T>(in_handle, in_logName, [&]() -> SQLRETURN {
        T* object = GetHandleObject<T>(in_handle, in_logName);
        if (nullptr == object)
        {
            in_reset();
            return SQL_INVALID_HANDLE;
        }
        StartFunctionEvent(events, object);
        return in_body(object);
    });
}
} // namespace Corvo::ODBC::CInterface
