/*
 * Thin wrappers over fopen, getenv, vsnprintf, strnlen and strerror_r that report a cut or missing
 * result as -1 or null rather than as a partial value.
 */
#include "tools/crt.h"

#include <cstdlib>
#include <cstring>

namespace Corvo {

FILE* corvo_fopen(FILE** out_file, const char* in_path, const char* in_mode)
{
    FILE* file = fopen(in_path, in_mode);
    if (out_file)
        *out_file = file;
    return file;
}

char* corvo_getenv(const char* in_name)
{
    const char* value = getenv(in_name);
    return value ? strdup(value) : nullptr;
}

int corvo_snprintf(char* out_buffer, size_t in_size, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    // Passing in_size - 1 as the need means only a size of 0 is refused up front; that test comes
    // first, so the wrap of 0 - 1 is never used.
    int result = corvo_vsnprintf(out_buffer, in_size, in_size - 1, in_format, args);
    va_end(args);
    return result;
}

int corvo_vsnprintf(char* out_buffer, size_t in_size, size_t in_needed, const char* in_format, va_list in_args)
{
    if (in_size == 0 || in_needed >= in_size)
        return -1;
    int result = vsnprintf(out_buffer, in_size, in_format, in_args);
    // A result of in_size or more means the text was cut: size 8 and a 10-character text give -1.
    if (result < 0 || static_cast<size_t>(result) >= in_size)
        return -1;
    return result;
}

char* corvo_strncpy(char* out_dest, size_t in_size, const char* in_source, size_t in_count)
{
    if (!out_dest || in_size == 0)
        return nullptr;
    if (!in_source)
    {
        out_dest[0] = '\0';
        return nullptr;
    }
    size_t length = strnlen(in_source, in_count);
    // A source too long for the destination plus its terminator empties the destination instead of
    // cutting it: size 4 with "abcd" gives an empty text and null.
    if (length >= in_size)
    {
        out_dest[0] = '\0';
        return nullptr;
    }
    memcpy(out_dest, in_source, length);
    out_dest[length] = '\0';
    return out_dest;
}

std::string corvo_strerror(int in_error)
{
    char buffer[256];
    // The GNU form may return a static text instead of filling the buffer.
    return strerror_r(in_error, buffer, sizeof(buffer));
}

} // namespace Corvo
