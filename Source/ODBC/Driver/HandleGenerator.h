// Small-integer handle values for the validating handle maps: new values count up from 1, freed
// values are reused oldest first. One generator serves every map of a Driver.
#pragma once

#include <cstdint>
#include <vector>

#include "CriticalSection.h"

namespace Corvo::ODBC {
class HandleGenerator
{
public:
    // A bound of 0 means no bound.
    explicit HandleGenerator(uint64_t in_bound = 0);
    HandleGenerator(const HandleGenerator&) = delete;
    HandleGenerator& operator=(const HandleGenerator&) = delete;

    // The next handle value; 0 when the generator is exhausted.
    uint64_t GenerateHandle();

    // Gives a value back for reuse; it must have been generated and not given back since.
    void RemoveHandle(uint64_t in_handle);

private:
    Support::CriticalSection m_lock;
    // Freed values: appended to the input vector, taken from the end of the output vector; when
    // the output runs dry the two swap and the new output is reversed, so the oldest goes first.
    std::vector<uint64_t> m_vectors[2];
    std::vector<uint64_t>* m_inputVec;
    std::vector<uint64_t>* m_outputVec;
    uint64_t m_bound;
    uint64_t m_nextHandle = 1;
};
} // namespace Corvo::ODBC
