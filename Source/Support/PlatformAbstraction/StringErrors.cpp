#include "StringErrors.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>

namespace Corvo
{
namespace Support
{
    void ThrowEncodingNotRecog()
    {
        throw std::runtime_error("EncodingNotRecog");
    }

    void ThrowNegativeToUnsignedCast(const char* in_site, std::int64_t in_value)
    {
        throw std::range_error(std::string(in_site) + ": trying to assign a negative number to an unsigned type.");
    }

    void StringsAbort(const char* in_function, const char* in_file, int in_line, const char* in_format, ...)
    {
        va_list args;
        va_start(args, in_format);
        std::vfprintf(stderr, in_format, args);
        va_end(args);
        std::fprintf(stderr, " (%s, %s:%d)\n", in_function, in_file, in_line);
        std::fflush(nullptr);
        std::abort();
    }
}
}
