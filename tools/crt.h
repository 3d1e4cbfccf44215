// Bounded wrappers over the C run time used by the tools library and the file classes.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <string>

namespace Corvo {

FILE* corvo_fopen(FILE** out_file, const char* in_path, const char* in_mode);
// A heap copy of the variable's value (free it), or null when unset.
char* corvo_getenv(const char* in_name);
// The formatted length, or -1 when the size is 0, the text was cut or formatting failed.
int corvo_snprintf(char* out_buffer, size_t in_size, const char* in_format, ...) __attribute__((format(printf, 3, 4)));
int corvo_vsnprintf(char* out_buffer, size_t in_size, size_t in_needed, const char* in_format, va_list in_args);
char* corvo_strncpy(char* out_dest, size_t in_size, const char* in_source, size_t in_count);
std::string corvo_strerror(int in_error);

} // namespace Corvo
