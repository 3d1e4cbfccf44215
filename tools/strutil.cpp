/*
 * String helpers in three groups: printf-style formatting into std::string, std::string and
 * string_view editing, and routines over NUL-terminated C texts. Both variadic formatters go
 * through VFormat into StringVPrintf, which formats into a stack-backed buffer and copies the
 * result out. The case-insensitive overloads only wrap their arguments as string_views and forward
 * to Ascii. A key=value list lives in a caller-owned char buffer with blank-separated tokens:
 * corvo_kv_add appends, and corvo_kv_find and corvo_kv_remove both locate tokens through
 * FindKeyToken. corvo_sized values with negative lengths act as nulls in the key comparisons.
 */
#include "tools/strutil.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "tools/ascii.h"
#include "tools/buf.h"
#include "tools/memory.h"
#include "tools/trace.h"

namespace Corvo {

namespace {

// Only double and single quotes count here; the backtick that corvo_match_bracket skips over does
// not.
bool IsQuote(char in_c)
{
    return in_c == '"' || in_c == '\'';
}

using Ascii::IsBlank;

constexpr const char* BLANKS = " \v\n\t\r\f";

} // namespace

namespace {
// Shared by FormatString and StringPrintf. It consumes in_args but leaves va_end to the caller. On
// any exception it traces only when a function name is given, then rethrows the same exception.
std::string VFormat(const char* in_format, va_list in_args, const char* in_tracedFunction)
{
    try
    {
        return StringVPrintf(in_format, in_args);
    }
    catch (...)
    {
        if (in_tracedFunction)
            corvo_trace(1, in_tracedFunction, __FILE__, __LINE__, "Rethrowing current exception");
        throw;
    }
}
} // namespace

namespace Support {
std::string FormatString(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    // A guard so va_end runs whether VFormat returns or throws.
    struct End
    {
        va_list& args;
        ~End() { va_end(args); }
    } end{args};
    // Passing its own qualified name makes a formatting failure traced; StringPrintf passes null
    // and stays silent.
    return VFormat(in_format, args, "Corvo::Support::FormatString");
}
} // namespace Support

// Formats into a stack-backed buffer and copies exactly buf_len bytes, starting at offset get,
// into the result. The buffer is released on both the normal and the exception path.
std::string StringVPrintf(const char* in_format, va_list in_args)
{
    CORVO_STACK_BUF(buffer);
    try
    {
        buf_vprintf(&buffer, in_format, in_args);
        std::string result(buffer.base + buffer.get, buf_len(&buffer));
        corvo_free(&buffer);
        return result;
    }
    catch (...)
    {
        corvo_free(&buffer);
        throw;
    }
}

std::string StringVPrintf(const std::string& in_format, va_list in_args)
{
    return StringVPrintf(in_format.c_str(), in_args);
}

std::string StringPrintf(const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    struct End
    {
        va_list& args;
        ~End() { va_end(args); }
    } end{args};
    // A null function name: failures are rethrown without a trace.
    return VFormat(in_format, args, nullptr);
}

bool StartsWithIgnoreCase(std::string_view in_string, std::string_view in_prefix)
{
    return Ascii::StartsWithIgnoreCase(in_string, in_prefix);
}

// These overloads only adapt their arguments: a pointer with an explicit length needs no
// terminating NUL, because only that many bytes become the view.
bool StartsWithIgnoreCase(const std::string& in_string, const char* in_prefix, size_t in_prefixLength)
{
    return StartsWithIgnoreCase(std::string_view(in_string), std::string_view(in_prefix, in_prefixLength));
}

bool StartsWithIgnoreCase(const char* in_string, size_t in_length, const char* in_prefix, size_t in_prefixLength)
{
    return StartsWithIgnoreCase(std::string_view(in_string, in_length), std::string_view(in_prefix, in_prefixLength));
}

bool StartsWithIgnoreCase(const char* in_string, size_t in_length, const std::string& in_prefix)
{
    return StartsWithIgnoreCase(std::string_view(in_string, in_length), std::string_view(in_prefix));
}

bool EqualsIgnoreCase(std::string_view in_left, std::string_view in_right)
{
    return Ascii::EqualsIgnoreCase(in_left, in_right);
}

bool EqualsIgnoreCase(const std::string& in_left, const char* in_right, size_t in_rightLength)
{
    return EqualsIgnoreCase(std::string_view(in_left), std::string_view(in_right, in_rightLength));
}

bool EqualsIgnoreCase(const char* in_left, size_t in_leftLength, const char* in_right, size_t in_rightLength)
{
    return EqualsIgnoreCase(std::string_view(in_left, in_leftLength), std::string_view(in_right, in_rightLength));
}

bool EqualsIgnoreCase(const char* in_left, size_t in_leftLength, const std::string& in_right)
{
    return EqualsIgnoreCase(std::string_view(in_left, in_leftLength), std::string_view(in_right));
}

bool EndsWithIgnoreCase(const std::string& in_string, const char* in_suffix)
{
    return Ascii::EndsWithIgnoreCase(in_string, in_suffix);
}

void TrimLeft(std::string& io_string)
{
    // When the string is all blanks, find_first_not_of gives npos and erase(0, npos) empties it; "
    // ab" loses its first 2 characters.
    io_string.erase(0, io_string.find_first_not_of(BLANKS));
}

void TrimRight(std::string& io_string)
{
    size_t last = io_string.find_last_not_of(BLANKS);
    // npos means nothing but blanks, so erase(0) clears the string; for "ab \n", last is 1 and
    // erase(2) drops the tail.
    io_string.erase(last == std::string::npos ? 0 : last + 1);
}

void RemoveAll(std::string& io_string, char in_char)
{
    io_string.erase(std::remove(io_string.begin(), io_string.end(), in_char), io_string.end());
}

void RemoveAll(std::string& io_string, std::string_view in_text)
{
    // An empty text would match at the same position forever while erasing nothing.
    if (in_text.empty())
        return;
    // The search resumes at the erased position, so text that slides into place is searched again;
    // a match that begins before that position is not, e.g. removing "ab" from "aabb" leaves "ab".
    for (size_t at = io_string.find(in_text); at != std::string::npos; at = io_string.find(in_text, at))
        io_string.erase(at, in_text.size());
}

void ReplaceAll(std::string& io_string, char in_from, char in_to)
{
    std::replace(io_string.begin(), io_string.end(), in_from, in_to);
}

void ReplaceAll(std::string& io_string, char in_from, std::string_view in_to)
{
    // The one-character view points at the parameter, which lives for the whole call.
    ReplaceAll(io_string, std::string_view(&in_from, 1), in_to);
}

void ReplaceAll(std::string& io_string, std::string_view in_from, std::string_view in_to)
{
    // An empty pattern would be found at every position, and the loop would never advance.
    if (in_from.empty())
        return;
    // Copy first: either text may point into the string being edited.
    const std::string from(in_from), to(in_to);
    // The search resumes past the inserted text, so the replacement is never rescanned: replacing
    // "a" with "aa" in "a" gives "aa" and stops.
    for (size_t at = io_string.find(from); at != std::string::npos; at = io_string.find(from, at + to.size()))
        io_string.replace(at, from.size(), to);
}

void ReplaceAll(std::string& io_string, std::string_view in_from, char in_to)
{
    ReplaceAll(io_string, in_from, std::string_view(&in_to, 1));
}

void StringToLower(std::string& io_string)
{
    for (char& c : io_string)
        c = Ascii::ToLower(c);
}

void StringToUpper(std::string& io_string)
{
    for (char& c : io_string)
        c = Ascii::ToUpper(c);
}

void EnsureLogExtension(std::string& out_string, const std::string& in_text)
{
    out_string = in_text;
    // The comparison ignores case, so "x.LOG" is kept as is, while "x" becomes "x.log" and "log"
    // becomes "log.log".
    if (!(out_string.size() > 3 && EndsWithIgnoreCase(out_string, ".log")))
        out_string += ".log";
}

// Appends to out_pieces without clearing it first.
void Split(const std::string& in_string, char in_separator, std::vector<std::string>& out_pieces)
{
    if (in_string.empty())
        return;
    size_t start = 0;
    // Each separator closes one piece, so "a,,b" gives "a", "", "b" and "a," gives "a", ""; the
    // final emplace_back adds the piece after the last separator.
    for (size_t at = in_string.find(in_separator); at != std::string::npos; at = in_string.find(in_separator, start))
    {
        out_pieces.emplace_back(in_string, start, at - start);
        start = at + 1;
    }
    out_pieces.emplace_back(in_string, start);
}

// Appends to out_pieces; a string made only of delimiters adds nothing.
void Tokenize(const std::string& in_string, const char* in_delimiters, std::vector<std::string>& out_pieces)
{
    size_t start = in_string.find_first_not_of(in_delimiters);
    while (start != std::string::npos)
    {
        size_t end = in_string.find_first_of(in_delimiters, start);
        // Without a further delimiter, the count npos takes the rest of the string; " a  b" with "
        // " gives "a" and then "b".
        out_pieces.emplace_back(in_string, start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? end : in_string.find_first_not_of(in_delimiters, end);
    }
}

// Works in two passes: it counts the matches to size the block exactly, then copies the pieces and
// replacements into it. A null result means malloc failed.
char* strsub(const char* in_text, const char* in_find, const char* in_replace)
{
    size_t findlen = strlen(in_find);
    if (findlen == 0)
        TABORT("Assertion failed: %s", "findlen > 0");
    size_t replaceLength = strlen(in_replace);
    size_t count = 0;
    // Stepping past each match counts only non-overlapping matches, the same way the copy loop
    // advances. "aaa" with "aa" counts 1.
    for (const char* p = strstr(in_text, in_find); p; p = strstr(p + findlen, in_find))
        ++count;
    // This is unsigned arithmetic, but the true length is never negative, so any wrap in the
    // middle cancels. For "abc", replacing "b" with "", it is 3 + 0 - 1 = 2.
    size_t length = strlen(in_text) + count * replaceLength - count * findlen;
    char* result = static_cast<char*>(malloc(length + 1));
    if (!result)
        return nullptr;
    char* out = result;
    const char* from = in_text;
    for (const char* p = strstr(from, in_find); p; p = strstr(from, in_find))
    {
        memcpy(out, from, static_cast<size_t>(p - from));
        out += p - from;
        memcpy(out, in_replace, replaceLength);
        out += replaceLength;
        from = p + findlen;
    }
    // strcpy copies the tail after the last match and the terminator.
    strcpy(out, from);
    return result;
}

// Returns a copy unchanged when the text is already wrapped in a matching quote pair, or has no
// blank or quote. The empty text needs quotes, so it becomes a pair of double quotes.
char* corvo_quote(const char* in_text)
{
    if (!in_text)
        return nullptr;
    size_t length = strlen(in_text);
    bool alreadyQuoted = length >= 2 && IsQuote(in_text[0]) && in_text[length - 1] == in_text[0];
    bool needsQuotes = length == 0 || strpbrk(in_text, " '\"") != nullptr;
    if (alreadyQuoted || !needsQuotes)
        return STRDUP(in_text);
    const char* firstQuote = strpbrk(in_text, "'\"");
    // The wrapping quote is the opposite of the first quote in the text: "it's here" is wrapped in
    // double quotes. A text whose first quote is a double quote gets single quotes.
    char quote = (firstQuote && *firstQuote == '"') ? '\'' : '"';
    // If the chosen quote also occurs in the text, no wrapping can hold it, and the text comes
    // back as an unchanged copy.
    if (length > 0 && strchr(in_text + 1, quote))
        return STRDUP(in_text);
    // Room for two quotes and the terminator.
    char* result = static_cast<char*>(MALLOC(length + 3));
    result[0] = quote;
    memcpy(result + 1, in_text, length);
    result[length + 1] = quote;
    result[length + 2] = '\0';
    return result;
}

// Copies the whole text with its terminator into out_buffer. It strips one matching outer quote
// pair by ending the copy at its last quote and returning a pointer one byte in, so the result may
// differ from out_buffer: 'ab' yields a pointer to ab.
char* corvo_unquote(const char* in_text, char* out_buffer, size_t in_bufferSize)
{
    size_t length = strlen(in_text);
    corvo_memcpy(out_buffer, in_bufferSize, in_text, length + 1);
    if (length >= 2 && IsQuote(out_buffer[0]) && out_buffer[length - 1] == out_buffer[0])
    {
        out_buffer[length - 1] = '\0';
        return out_buffer + 1;
    }
    return out_buffer;
}

// in_listSize is the capacity of the whole buffer, so the remaining room is in_listSize - used.
// Keys are not checked for duplicates: "a=1" plus b, 2 becomes "a=1 b=2", and a repeated key is
// later found at its first token.
void corvo_kv_add(char* io_list, const char* in_key, const char* in_value, size_t in_listSize)
{
    size_t used = strlen(io_list);
    std::string entry = std::string(used ? " " : "") + in_key + "=" + in_value;
    corvo_memcpy(io_list + used, in_listSize - used, entry.c_str(), entry.size() + 1);
}

namespace {
// The token key=value of the list: its start, and the start of its value.
const char* FindKeyToken(const char* in_list, const char* in_key, const char** out_value)
{
    // Scans blank-separated tokens from the left and stops at the first match.
    size_t keyLength = strlen(in_key);
    const char* p = in_list;
    while (*p)
    {
        while (IsBlank(*p))
            ++p;
        if (!*p)
            break;
        const char* token = p;
        while (*p && !IsBlank(*p))
            ++p;
        // The token must be longer than the key and carry '=' right after it. With key "ab",
        // "abc=1" does not match, while "ab=" matches with an empty value.
        if (static_cast<size_t>(p - token) > keyLength && strncmp(token, in_key, keyLength) == 0 &&
            token[keyLength] == '=')
        {
            *out_value = token + keyLength + 1;
            return token;
        }
    }
    return nullptr;
}
} // namespace

const char* corvo_kv_find(const char* in_list, const char* in_key, ptrdiff_t* out_length)
{
    const char* value = nullptr;
    if (!FindKeyToken(in_list, in_key, &value))
    {
        if (out_length)
            *out_length = -1;
        return nullptr;
    }
    const char* end = value;
    // A value ends at the next blank, so it can't contain blanks. The returned pointer is not
    // terminated there, so the caller must use *out_length.
    while (*end && !IsBlank(*end))
        ++end;
    if (out_length)
        *out_length = end - value;
    return value;
}

// Only the first matching token goes. memmove, which allows overlap, shifts the rest of the list
// left over the token and the blanks after it: removing a from "a=1 b=2" leaves "b=2".
void corvo_kv_remove(char* io_list, const char* in_key)
{
    const char* value = nullptr;
    char* token = const_cast<char*>(FindKeyToken(io_list, in_key, &value));
    if (!token)
        return;
    char* end = token;
    while (*end && !IsBlank(*end))
        ++end;
    while (IsBlank(*end))
        ++end;
    memmove(token, end, strlen(end) + 1);
}

// One block holds the null-terminated pointer array, followed by a copy of the text that the
// pointers refer to. A null text gives an array with only the null entry and a count of 0. An
// empty text gives one empty piece.
char** corvo_split(char in_separator, const char* in_text, unsigned* out_count)
{
    if (!in_text)
    {
        char** result = static_cast<char**>(CALLOC(1, sizeof(char*)));
        if (out_count)
            *out_count = 0;
        return result;
    }
    size_t length = strlen(in_text);
    // n separators give n + 1 pieces: "a:b" has 2 pieces and an array of 3 pointers.
    unsigned pieces = 1;
    for (const char* p = in_text; *p; ++p)
        pieces += (*p == in_separator);
    size_t arrayBytes = (pieces + 1) * sizeof(char*);
    char** result = static_cast<char**>(MALLOC(arrayBytes + length + 1));
    char* copy = reinterpret_cast<char*>(result) + arrayBytes;
    memcpy(copy, in_text, length + 1);
    unsigned index = 0;
    result[index++] = copy;
    for (char* p = copy; *p; ++p)
    {
        if (*p == in_separator)
        {
            *p = '\0';
            result[index++] = p + 1;
        }
    }
    result[index] = nullptr;
    if (out_count)
        *out_count = pieces;
    return result;
}

// A negative in_count means in_texts ends with a null entry. A count of 0 yields an empty text.
char* corvo_join(char in_separator, const char* const* in_texts, int in_count)
{
    size_t count = 0;
    if (in_count < 0)
    {
        while (in_texts && in_texts[count])
            ++count;
    }
    else
    {
        count = static_cast<size_t>(in_count);
    }
    size_t length = 0;
    for (size_t i = 0; i < count; ++i)
        length += strlen(in_texts[i]) + 1;
    char* result = static_cast<char*>(malloc(length + 1));
    if (!result)
        return nullptr;
    char* out = result;
    for (size_t i = 0; i < count; ++i)
    {
        if (i)
            *out++ = in_separator;
        size_t n = strlen(in_texts[i]);
        memcpy(out, in_texts[i], n);
        out += n;
    }
    *out = '\0';
    return result;
}

// Expects in_p at an opening bracket and returns its matching closer. It returns in_p itself for a
// non-opener, a missing closer, or an unterminated quote. Only brackets of the same kind nest, so
// in "(a[)" the ")" matches.
const char* corvo_match_bracket(const char* in_p)
{
    static constexpr const char OPEN[] = "([{";
    static constexpr const char CLOSE[] = ")]}";
    if (!in_p || !*in_p)
        return in_p;
    const char* kind = strchr(OPEN, *in_p);
    if (!kind)
        return in_p;
    // The closer sits at the same index in CLOSE as the opener in OPEN.
    char open = *in_p, close = CLOSE[kind - OPEN];
    int depth = 0;
    for (const char* p = in_p; *p; ++p)
    {
        // A quoted span ends at the next identical quote character with no escapes, and brackets
        // inside it are ignored.
        if (*p == '\'' || *p == '"' || *p == '`')
        {
            const char* end = strchr(p + 1, *p);
            if (!end)
                return in_p;
            p = end;
        }
        else if (*p == open)
        {
            ++depth;
        }
        else if (*p == close && --depth == 0)
        {
            return p;
        }
    }
    return in_p;
}

// Counts leading equal bytes, stopping at the first difference or at in_count.
unsigned corvo_prefix_len(const char* in_a, const char* in_b, unsigned in_count)
{
    unsigned n = 0;
    while (n < in_count && in_a[n] == in_b[n])
        ++n;
    return n;
}

int corvo_count_char(const char* in_text, char in_char, int in_length)
{
    // A negative in_length means the text is NUL-terminated.
    size_t length = in_length < 0 ? strlen(in_text) : static_cast<size_t>(in_length);
    return static_cast<int>(std::count(in_text, in_text + length, in_char));
}

char* corvo_strlower(char* io_text)
{
    for (char* p = io_text; *p; ++p)
        *p = Ascii::ToLower(*p);
    return io_text;
}

namespace {
// memcmp decides over the common prefix, normalized to -1 or 1; when the prefix is equal, the
// shorter value sorts first, so "ab" before "abc" gives -1. memcmp is skipped when either length
// is zero.
int CompareValues(const corvo_sized& in_a, const corvo_sized& in_b)
{
    size_t common = static_cast<size_t>(std::min(in_a.length, in_b.length));
    int result = common ? memcmp(in_a.data, in_b.data, common) : 0;
    if (result != 0)
        return result < 0 ? -1 : 1;
    return in_a.length == in_b.length ? 0 : (in_a.length < in_b.length ? -1 : 1);
}
} // namespace

int corvo_sized_cmp(const corvo_sized& in_a, const corvo_sized& in_b)
{
    bool aNull = in_a.length < 0, bNull = in_b.length < 0;
    if (aNull || bNull)
        return aNull == bNull ? 0 : (aNull ? 1 : -1);
    // Both lengths are non-negative here, so the std::min in CompareValues sees only real lengths.
    return CompareValues(in_a, in_b);
}

int corvo_keycmp(int in_count, unsigned in_flags, const corvo_sized* in_a, const corvo_sized* in_b)
{
    for (int i = 0; i < in_count; ++i)
    {
        int result = corvo_sized_cmp(in_a[i], in_b[i]);
        // The sign flips only when that part involved a null and its flag bit is set. With flags
        // 1, a null part 0 against a value turns 1 into -1. Parts from 32 on reuse bits from 0.
        if (result != 0 && (in_a[i].length < 0 || in_b[i].length < 0) && (in_flags & (1u << (i & 31))))
            result = -result;
        if (result != 0)
            return result;
    }
    return 0;
}

// Null and empty parts add nothing to the total.
size_t corvo_keylen(const corvo_sized* in_parts, int in_count)
{
    size_t total = 0;
    for (int i = 0; i < in_count; ++i)
        if (in_parts[i].length > 0)
            total += static_cast<size_t>(in_parts[i].length);
    return total;
}

// Writes the decimal digits and puts a comma before each digit whose remaining count is a multiple
// of 3. For 1234567 (n = 7), commas go before i = 1 and i = 4, giving "1,234,567". Returns the
// length without the terminator. The largest value has 20 digits and 6 commas, so it needs 27
// bytes.
int corvo_format_thousands(char* out_buffer, uint64_t in_value)
{
    char digits[24];
    int n = snprintf(digits, sizeof(digits), "%llu", static_cast<unsigned long long>(in_value));
    int out = 0;
    for (int i = 0; i < n; ++i)
    {
        if (i > 0 && (n - i) % 3 == 0)
            out_buffer[out++] = ',';
        out_buffer[out++] = digits[i];
    }
    out_buffer[out] = '\0';
    return out;
}

int corvo_format_thousands32(char* out_buffer, uint32_t in_value)
{
    return corvo_format_thousands(out_buffer, in_value);
}

const char* corvo_sock_opt_name(int in_index)
{
    static constexpr const char* NAMES[] = {"KEEPALIVE", "NODELAY",  "CORK",        "NOWAIT",     "EXCLOSE",
                                            "RCVSIZE",   "SNDSIZE",  "ERRNO",       "LINGER",     "QUACK",
                                            "REUSEADDR", "IPV6ONLY", "MUCAST_LOOP", "MUCAST_TTL", "LOOPBACK_FAST_PATH"};
    // An out-of-range index returns fixed text rather than failing.
    if (in_index < 0 || in_index >= static_cast<int>(std::size(NAMES)))
        return "invalid sock_opt";
    return NAMES[in_index];
}

} // namespace Corvo
