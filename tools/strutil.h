// Small text routines of the tools library: formatting into std::string, byte-wise
// case-insensitive comparison, in-place editing, splitting, and the C-text helpers.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvo {

namespace Support {
std::string FormatString(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
} // namespace Support

std::string StringVPrintf(const char* in_format, va_list in_args);
std::string StringVPrintf(const std::string& in_format, va_list in_args);
std::string StringPrintf(const char* in_format, ...) __attribute__((format(printf, 1, 2)));

// Byte-wise, ASCII-only case-insensitive comparisons.
bool StartsWithIgnoreCase(std::string_view in_string, std::string_view in_prefix);
bool StartsWithIgnoreCase(const std::string& in_string, const char* in_prefix, size_t in_prefixLength);
bool StartsWithIgnoreCase(const char* in_string, size_t in_length, const char* in_prefix, size_t in_prefixLength);
bool StartsWithIgnoreCase(const char* in_string, size_t in_length, const std::string& in_prefix);
bool EqualsIgnoreCase(std::string_view in_left, std::string_view in_right);
bool EqualsIgnoreCase(const std::string& in_left, const char* in_right, size_t in_rightLength);
bool EqualsIgnoreCase(const char* in_left, size_t in_leftLength, const char* in_right, size_t in_rightLength);
bool EqualsIgnoreCase(const char* in_left, size_t in_leftLength, const std::string& in_right);
bool EndsWithIgnoreCase(const std::string& in_string, const char* in_suffix);

// The blank set of the trims: " \v\n\t\r\f".
void TrimLeft(std::string& io_string);
void TrimRight(std::string& io_string);
void RemoveAll(std::string& io_string, char in_char);
void RemoveAll(std::string& io_string, std::string_view in_text);
void ReplaceAll(std::string& io_string, char in_from, char in_to);
void ReplaceAll(std::string& io_string, char in_from, std::string_view in_to);
void ReplaceAll(std::string& io_string, std::string_view in_from, std::string_view in_to);
void ReplaceAll(std::string& io_string, std::string_view in_from, char in_to);
void StringToLower(std::string& io_string);
void StringToUpper(std::string& io_string);
void EnsureLogExtension(std::string& out_string, const std::string& in_text);

// n separators give n + 1 pieces (empty ones included); an empty string gives none.
void Split(const std::string& in_string, char in_separator, std::vector<std::string>& out_pieces);
// Maximal runs of non-delimiters; never an empty piece.
void Tokenize(const std::string& in_string, const char* in_delimiters, std::vector<std::string>& out_pieces);

// C texts: every returned text is a heap block the caller frees with free().
char* strsub(const char* in_text, const char* in_find, const char* in_replace);
char* corvo_quote(const char* in_text);
char* corvo_unquote(const char* in_text, char* out_buffer, size_t in_bufferSize);
void corvo_kv_add(char* io_list, const char* in_key, const char* in_value, size_t in_listSize);
// The value of the first token key=value as (address, *out_length); null and -1 when absent.
const char* corvo_kv_find(const char* in_list, const char* in_key, ptrdiff_t* out_length);
void corvo_kv_remove(char* io_list, const char* in_key);
char** corvo_split(char in_separator, const char* in_text, unsigned* out_count);
char* corvo_join(char in_separator, const char* const* in_texts, int in_count);
const char* corvo_match_bracket(const char* in_p);
unsigned corvo_prefix_len(const char* in_a, const char* in_b, unsigned in_count);
int corvo_count_char(const char* in_text, char in_char, int in_length);
char* corvo_strlower(char* io_text);
inline char corvo_printable(unsigned char in_byte)
{
    return (in_byte >= 0x20 && in_byte < 0x7F) ? static_cast<char>(in_byte) : '.';
}

// An (address, length) pair; a negative length marks a null value.
struct corvo_sized
{
    const char* data;
    ptrdiff_t length;
};
// Nulls are equal to each other and sort after any value.
int corvo_sized_cmp(const corvo_sized& in_a, const corvo_sized& in_b);
// Bit i of in_flags makes a null part i sort before values instead of after them.
int corvo_keycmp(int in_count, unsigned in_flags, const corvo_sized* in_a, const corvo_sized* in_b);
size_t corvo_keylen(const corvo_sized* in_parts, int in_count);
int corvo_format_thousands(char* out_buffer, uint64_t in_value);
int corvo_format_thousands32(char* out_buffer, uint32_t in_value);
const char* corvo_sock_opt_name(int in_index);

} // namespace Corvo
