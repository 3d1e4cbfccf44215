// The failures the string and number code raises, gathered so each has one home.
#pragma once

#include <cstdint>

namespace Corvo
{
namespace Support
{
    /// "EncodingNotRecog": an encoding value or name nothing resolves.
    [[noreturn]] void ThrowEncodingNotRecog();

    /// A negative count given where an unsigned one is needed.
    [[noreturn]] void ThrowNegativeToUnsignedCast(const char* in_site, std::int64_t in_value);

    /// Programming error: ends the process with the formatted reason.
    [[noreturn]] void StringsAbort(const char* in_function, const char* in_file, int in_line, const char* in_format, ...);
}
}

#define CORVO_STR_ASSERT(cond) \
    do { if (!(cond)) ::Corvo::Support::StringsAbort(__func__, __FILE__, __LINE__, "Assertion Failed: %s", #cond); } while (0)

// Trace line at the given level; the tools trace takes it once it is in the tree.
#define CORVO_STR_TRACE(level, ...) ((void)0)
