/*
 * Keeps one atomic flag per task function, indexed by its id and filled from the allowed column of
 * CORVO_ODBC_TASK_FUNCTIONS, so any thread reads or changes a flag without a lock.
 */
#include "Task/AsyncConfig.h"

#include <atomic>

#include "Corvo.h"

namespace Corvo::ODBC {
namespace {
std::atomic<bool> s_allowed[] = {
#define CORVO_TASK_ALLOWED(id, name, handle, apiId, allowed) allowed,
    CORVO_ODBC_TASK_FUNCTIONS(CORVO_TASK_ALLOWED)
#undef CORVO_TASK_ALLOWED
};
} // namespace

bool AsyncConfig::IsAsyncAllowed(int32_t in_functionID)
{
    CORVO_ASSERT((MIN_ID <= in_functionID) && (in_functionID <= MAX_ID));
    // Relaxed ordering is enough because the flag is read on its own, with no other data published
    // alongside it.
    return s_allowed[in_functionID].load(std::memory_order_relaxed);
}

void AsyncConfig::AllowAsync(int32_t in_functionID, bool in_allow)
{
    CORVO_ASSERT((MIN_ID <= in_functionID) && (in_functionID <= MAX_ID));
    s_allowed[in_functionID].store(in_allow, std::memory_order_relaxed);
}
} // namespace Corvo::ODBC
