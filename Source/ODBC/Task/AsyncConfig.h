// Which dispatched functions may run as tasks on the thread pool: one flag per function, set when
// the library loads (everything but SQLNumParams and SQLNumResultCols) and read without a lock.
#pragma once

#include <cstdint>
#include <iterator>

#include "Task/TaskTable.h"

namespace Corvo::ODBC {
// The functions' slots in AsyncConfig: TASK_ID_SQLColumnsTask and so on.
enum TaskFunctionId : int32_t
{
#define CORVO_TASK_ENUM(id, name, handle, apiId, allowed) TASK_ID_##name = id,
    CORVO_ODBC_TASK_FUNCTIONS(CORVO_TASK_ENUM)
#undef CORVO_TASK_ENUM
};

// The ODBC SQL_API number and the task name of each slot.
#define CORVO_TASK_API_ID(id, name, handle, apiId, allowed) apiId,
inline constexpr uint16_t TASK_API_IDS[] = {CORVO_ODBC_TASK_FUNCTIONS(CORVO_TASK_API_ID)};
#undef CORVO_TASK_API_ID
#define CORVO_TASK_NAME(id, name, handle, apiId, allowed) #name,
inline constexpr const char* TASK_NAMES[] = {CORVO_ODBC_TASK_FUNCTIONS(CORVO_TASK_NAME)};
#undef CORVO_TASK_NAME

class AsyncConfig
{
public:
    static constexpr int32_t MIN_ID = 0;
    static constexpr int32_t MAX_ID = 31;

    static bool IsAsyncAllowed(int32_t in_functionID);
    static void AllowAsync(int32_t in_functionID, bool in_allow);
};

static_assert(std::size(TASK_API_IDS) == AsyncConfig::MAX_ID + 1);
} // namespace Corvo::ODBC
