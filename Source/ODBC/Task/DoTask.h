// The task dispatcher: one instance per task class, defined where the handle classes are complete
// (Task/DoTask.cpp) and instantiated for every class of Tasks.h.
#pragma once

#include <sql.h>

#include "Task/Tasks.h"

namespace Corvo::ODBC {
// Looks the handle up (SQL_INVALID_HANDLE when it is not registered), runs the call at once, after
// a running synchronous call, or collects a finished task, and turns every exception into one
// diagnostic record on the handle and SQL_ERROR. in_functionName names the export in the log.
template <typename T>
SQLRETURN DoTask(const char* in_functionName, SQLHANDLE in_handle, const typename T::TaskParameters& in_params);

#define CORVO_DO_TASK_EXTERN(...)                                                                                      \
    extern template SQLRETURN DoTask<__VA_ARGS__>(const char*, SQLHANDLE, const __VA_ARGS__::TaskParameters&);
CORVO_ODBC_TASK_CLASSES(CORVO_DO_TASK_EXTERN)
#undef CORVO_DO_TASK_EXTERN

// The export's arguments after the handle, packed in prototype order.
template <typename T, typename... Args>
inline SQLRETURN DispatchTask(const char* in_functionName, SQLHANDLE in_handle, Args... in_args)
{
    const typename T::TaskParameters params{in_args...};
    return DoTask<T>(in_functionName, in_handle, params);
}
} // namespace Corvo::ODBC
