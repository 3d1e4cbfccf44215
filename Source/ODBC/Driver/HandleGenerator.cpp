/*
 * Hands out handle values under a lock. Fresh values count up from 1 to the bound, and values
 * given back are queued and reused, oldest first, before any fresh one.
 */
#include "Driver/HandleGenerator.h"

#include <algorithm>
#include <limits>

#include "Corvo.h"

namespace Corvo::ODBC {
HandleGenerator::HandleGenerator(uint64_t in_bound)
    : m_inputVec(&m_vectors[0]), m_outputVec(&m_vectors[1]),
      m_bound((0 == in_bound) ? std::numeric_limits<uint64_t>::max() : in_bound)
{}

uint64_t HandleGenerator::GenerateHandle()
{
    Support::CriticalSectionLock lock(m_lock);
    if (m_inputVec->empty() && m_outputVec->empty())
    {
        // The unbounded generator stores its bound as the largest value, so bound + 1 wraps to 0
        // and the comparison below stays correct.
        if (m_nextHandle == m_bound + 1)
        {
            // With a bound of 3, values 1, 2 and 3 go out and m_nextHandle reaches 4. Every later
            // call returns 0 until a value comes back.
            return 0;
        }
        return m_nextHandle++;
    }
    if (m_outputVec->empty())
    {
        std::swap(m_inputVec, m_outputVec);
        CORVO_ASSERT(!m_outputVec->empty());
        // If 5 and then 7 were freed, the input holds [5, 7]. After the swap and reverse the
        // output is [7, 5], so back() yields 5 first.
        std::reverse(m_outputVec->begin(), m_outputVec->end());
    }
    const uint64_t result = m_outputVec->back();
    m_outputVec->pop_back();
    CORVO_ASSERT(result);
    return result;
}

void HandleGenerator::RemoveHandle(uint64_t in_handle)
{
    CORVO_ASSERT(in_handle);
    Support::CriticalSectionLock lock(m_lock);
    if (in_handle >= m_nextHandle)
    {
        CORVO_ABORT("Freeing handle %p that was never generated", reinterpret_cast<void*>(in_handle));
    }
    m_inputVec->push_back(in_handle);
}
} // namespace Corvo::ODBC
