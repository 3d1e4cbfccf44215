// The one string type at every interface: UTF-16 text in an ICU UnicodeString, with a NULL state
// (SQL NULL) that differs from the empty string. Lengths, indexes and counts are signed 32-bit
// numbers of UTF-16 code units; buffer lengths are bytes of the buffer's encoding; searches
// answer -1 for not found.
#pragma once

#include "CorvoTypes.h"
#include "EncodingType.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class UnicodeString;
U_NAMESPACE_END

namespace Corvo {
namespace Support {
class SqlData;

/// How a case-insensitive comparison folds.
enum CaseInsensitiveBehaviour
{
    /// ICU's comparison, with the Turkic dotless-i rule under a Turkish or Azeri locale.
    CASE_INSENSITIVE_LOCALE = 0,
    /// Locale-free folding; a dotted capital I folds to plain i.
    CASE_INSENSITIVE_FOLDED = 1
};

/// The locale of ToLower and ToUpper.
enum CaseMappingLocale
{
    CASE_LOCALE_DEFAULT = 0,
    CASE_LOCALE_US = 1
};

/// ICU's case-insensitive, comments, multi-line and dot-all flags.
inline constexpr std::uint32_t CORVO_REGEX_VALID_FLAGS = 0x2E;
/// RegexReplace only: replace the first match alone.
inline constexpr std::uint32_t CORVO_REGEX_REPLACE_FIRST = 0x1;

/// Code unit of a buffer in the database's wide encoding (a type of its own so that the
/// constructor taking it stays apart from the narrow and UTF-16 ones).
enum class DatabaseWChar : std::uint16_t
{};

class corvo_wstring
{
public:
    // ---- Construction ----------------------------------------------------------------------

    /// The NULL string.
    corvo_wstring() noexcept : m_string(nullptr) {}

    corvo_wstring(const corvo_wstring& in_other);

    /// The other string becomes NULL.
    corvo_wstring(corvo_wstring&& io_other) noexcept : m_string(io_other.m_string) { io_other.m_string = nullptr; }

    /// A buffer in any encoding; in_length in bytes or CORVO_NTS. Null buffer: NULL.
    corvo_wstring(const void* in_buffer, corvo_int32 in_length, EncodingType in_encoding);

    /// Narrow text in the application encoding. Null pointer: NULL.
    corvo_wstring(const char* in_string);
    corvo_wstring(const char* in_string, corvo_int32 in_length);

    /// Narrow text in the application encoding; never NULL.
    corvo_wstring(const std::string& in_string);

    /// UTF-16 text. Null pointer: NULL; in_length in code units or CORVO_NTS.
    corvo_wstring(const char16_t* in_string);
    corvo_wstring(const char16_t* in_string, corvo_int32 in_length);
    corvo_wstring(const std::u16string& in_string);

    /// The platform's wide text (UTF-32). Null pointer: NULL.
    corvo_wstring(const wchar_t* in_string);
    corvo_wstring(const std::wstring& in_string);

    /// in_count copies of one code unit, the character widened as a signed byte.
    corvo_wstring(char in_char, corvo_int32 in_count);

    /// Text in the given encoding. Null data: NULL.
    corvo_wstring(std::string_view in_buffer, EncodingType in_encoding);

    /// A character-typed data value in its type's encoding; SQL NULL (and a null pointer)
    /// gives NULL.
    explicit corvo_wstring(SqlData* in_data);

    /// A buffer in the database's wide encoding (SetDatabaseWCharEncoding must have run).
    corvo_wstring(const DatabaseWChar* in_buffer, corvo_int32 in_lengthInBytes);

    ~corvo_wstring();

    /// The UTF-16 constructor under another name.
    static corvo_wstring FromLiteral(const char16_t* in_literal) { return corvo_wstring(in_literal); }

    /// Move-constructs io_source into raw memory and ends io_source's lifetime.
    static corvo_wstring* MoveInto(void* out_memory, corvo_wstring& io_source);

    // ---- Assignment ------------------------------------------------------------------------

    corvo_wstring& operator=(const corvo_wstring& in_other);
    corvo_wstring& operator=(corvo_wstring&& io_other) noexcept;
    corvo_wstring& operator=(const std::string& in_string);
    corvo_wstring& operator=(const std::u16string& in_string);
    corvo_wstring& operator=(const std::wstring& in_string);
    corvo_wstring& operator=(const char* in_string);

    /// UTF-16 text; null gives NULL.
    corvo_wstring& AssignWide(const char16_t* in_string);

    /// Replaces the text by the buffer's, decoded from the encoding. Null buffer: NULL.
    corvo_wstring& Assign(const void* in_buffer, corvo_int32 in_length, EncodingType in_encoding);

    void SetNull();

    /// Takes ownership of the given object (allocated with ICU's new); null gives NULL.
    void SetInternalString(icu::UnicodeString* in_string);

    void Swap(corvo_wstring& io_other) noexcept;

    // ---- Access ----------------------------------------------------------------------------

    bool IsNull() const { return nullptr == m_string; }
    corvo_int32 GetLength() const;
    corvo_int32 GetLengthInBytes() const { return GetLength() * 2; }
    corvo_int32 GetNumCodePoints() const;
    corvo_int32 GetCapacityInBytes() const;

    /// The UTF-16 code units; null for NULL and while the writable buffer is open.
    const char16_t* GetConstBuffer() const;

    char16_t CodeUnitAt(corvo_int32 in_index) const;
    char32_t Char32At(corvo_int32 in_index) const;
    corvo_int32 MoveIndex32(corvo_int32 in_index, corvo_int32 in_delta) const;

    bool IsAlphaAt(corvo_int32 in_index) const;
    bool IsAlphaNumericAt(corvo_int32 in_index) const;
    bool IsDigitAt(corvo_int32 in_index) const;
    bool IsWhitespaceAt(corvo_int32 in_index) const;

    /// The ICU string itself (null for NULL), for code that calls ICU directly.
    const icu::UnicodeString* GetInternalString() const { return m_string; }

    static EncodingType GetInternalEncoding() { return ENC_UTF16_LE; }
    static const corvo_wstring& GetEmptyInternalString();

    // ---- Comparison by code units ----------------------------------------------------------

    corvo_int32 Compare(const corvo_wstring& in_other, bool in_caseSensitive = true) const;
    corvo_int32 Compare(const corvo_wstring& in_other, corvo_int32 in_length) const;
    corvo_int32 Compare(const corvo_wstring& in_other, corvo_int32 in_length, bool in_caseSensitive) const;
    corvo_int32 CompareRange(const corvo_wstring& in_other, corvo_int32 in_start, corvo_int32 in_length) const;
    bool IsEqual(const corvo_wstring& in_other, bool in_caseSensitive = true) const;

    // ---- Case rules and patterns -----------------------------------------------------------

    corvo_int32 DoCaseInsensitiveCompare(const corvo_wstring& in_string, CaseInsensitiveBehaviour in_behaviour) const;
    corvo_int32 DoCaseInsensitiveCompare(const corvo_wstring& in_string, corvo_int32 in_length,
                                         CaseInsensitiveBehaviour in_behaviour) const;
    corvo_int32 CaseInsensitiveCompare(const corvo_wstring& in_string,
                                       CaseInsensitiveBehaviour in_behaviour = CASE_INSENSITIVE_LOCALE) const;
    corvo_int32 CaseInsensitiveCompare(const corvo_wstring& in_string, corvo_int32 in_length,
                                       CaseInsensitiveBehaviour in_behaviour = CASE_INSENSITIVE_LOCALE) const;
    bool IsEqualCaseInsensitive(const corvo_wstring& in_string,
                                CaseInsensitiveBehaviour in_behaviour = CASE_INSENSITIVE_LOCALE) const;

    corvo_wstring& ToLower(CaseMappingLocale in_locale = CASE_LOCALE_DEFAULT);
    corvo_wstring& ToUpper(CaseMappingLocale in_locale = CASE_LOCALE_DEFAULT);

    /// Finds the pattern from io_start; on a match io_start and out_length give its range.
    bool RegexMatch(const corvo_wstring& in_pattern, corvo_int32& io_start, corvo_int32& out_length,
                    std::uint32_t in_flags = 0) const;

    /// Replaces every match (the first alone with CORVO_REGEX_REPLACE_FIRST) by the
    /// replacement, in ICU's replacement syntax.
    corvo_wstring& RegexReplace(const corvo_wstring& in_pattern, const corvo_wstring& in_replacement,
                                std::uint32_t in_flags = 0);

    // ---- Search ----------------------------------------------------------------------------

    corvo_int32 IndexOf(const corvo_wstring& in_other, corvo_int32 in_start = 0) const;
    corvo_int32 LastIndexOf(const corvo_wstring& in_other, corvo_int32 in_start = 0) const;
    corvo_int32 FindFirstNotOf(const corvo_wstring& in_set, corvo_int32 in_start = 0) const;
    bool StartsWith(const corvo_wstring& in_other) const;

    // ---- Editing ---------------------------------------------------------------------------

    corvo_wstring& operator+=(const corvo_wstring& in_other);
    corvo_wstring& Insert(corvo_int32 in_position, const corvo_wstring& in_other);
    corvo_wstring& Replace(corvo_int32 in_start, corvo_int32 in_length, char16_t in_unit);
    corvo_wstring& ReplaceAll(const corvo_wstring& in_find, const corvo_wstring& in_replacement);
    corvo_wstring& Remove(corvo_int32 in_start, corvo_int32 in_length);
    corvo_wstring& TruncateAtNul(corvo_int32 in_start = 0);
    corvo_wstring& Trim();
    corvo_wstring& TrimLeft();
    corvo_wstring& TrimRight();
    bool PadTrailing(corvo_int32 in_targetLength, char16_t in_unit);

    corvo_wstring Substr(corvo_int32 in_start) const;
    corvo_wstring Substr(corvo_int32 in_start, corvo_int32 in_length) const;
    corvo_wstring Repeat(std::size_t in_repeatCount) const;

    /// The next token from io_position up to the delimiter (a whole string); a backslash
    /// right before the delimiter keeps the delimiter in the token. NULL and -1 at the end.
    corvo_wstring Tokenize(corvo_int32& io_position, const corvo_wstring& in_delimiter) const;

    // ---- Writable buffer -------------------------------------------------------------------

    /// At least in_capacityInBytes / 2 writable code units; a NULL string becomes empty first.
    char16_t* GetWritableBuffer(corvo_int32 in_capacityInBytes);
    /// The present capacity; null for a NULL string.
    char16_t* GetWritableBuffer();
    /// Ends the writing: the length becomes in_lengthInBytes / 2, or up to the first NUL for
    /// CORVO_NTS.
    void ReleaseWritableBuffer(corvo_int32 in_lengthInBytes);

    template <typename IteratorT>
    static corvo_wstring Join(IteratorT in_first, IteratorT in_last, const corvo_wstring& in_separator);

    template <typename IteratorT>
    static corvo_size_t GetCombinedSize(IteratorT in_first, IteratorT in_last, corvo_size_t& out_count);

    // ---- Process encodings and conversion --------------------------------------------------

    /// Reads the application encoding from the settings; from then on narrow text may hold
    /// any byte (until then it must be ASCII).
    static void InitializeAppCharEncoding();
    static void SetDriverManagerEncoding(EncodingType in_encoding);
    static void SetDatabaseWCharEncoding(EncodingType in_encoding);
    static void SetDatabaseCharEncoding(EncodingType in_encoding);

    static EncodingType GetAppCharEncoding();
    static EncodingType GetDriverManagerEncoding();
    static EncodingType GetDatabaseWCharEncoding();
    static EncodingType GetDatabaseCharEncoding();

    /// The text in an encoding with one-byte code units; NULL and empty give "".
    std::string GetAsAnsiString(EncodingType in_encoding) const;
    std::string GetAsUTF8() const;
    /// The text in the application encoding.
    std::string GetAsPlatformString() const;
    /// The platform's wide form (UTF-32 here).
    std::wstring GetAsPlatformWString() const;

    /// Always ICU, never NULL; bad bytes become U+FFFD. A null pointer gives the empty string.
    void SetFromUTF8(const std::string& in_string);
    void SetFromUTF8(const char* in_string, corvo_int32 in_length);

    /// Through the encoded-buffer constructor: a null pointer gives NULL.
    static corvo_wstring CreateFromUTF8(const char* in_string, corvo_int32 in_length);
    static corvo_wstring CreateFromUTF8(const std::string& in_string);

private:
    struct EmptyString;

    void AssignNarrow(const char* in_string, corvo_int32 in_length);

    icu::UnicodeString* m_string;
};

static_assert(sizeof(corvo_wstring) == sizeof(void*));

bool operator==(const corvo_wstring& in_left, const corvo_wstring& in_right);
bool operator!=(const corvo_wstring& in_left, const corvo_wstring& in_right);
bool operator<(const corvo_wstring& in_left, const corvo_wstring& in_right);
bool operator<=(const corvo_wstring& in_left, const corvo_wstring& in_right);
bool operator>(const corvo_wstring& in_left, const corvo_wstring& in_right);
bool operator>=(const corvo_wstring& in_left, const corvo_wstring& in_right);

corvo_wstring operator+(const corvo_wstring& in_left, const corvo_wstring& in_right);
corvo_wstring operator+(const std::string& in_left, const corvo_wstring& in_right);
corvo_wstring operator+(const char* in_left, const corvo_wstring& in_right);
corvo_wstring operator+(const char16_t* in_left, const corvo_wstring& in_right);

namespace Internal {
[[noreturn]] void AbortJoinOverflow(const char* in_reason);
}

template <typename IteratorT>
corvo_size_t corvo_wstring::GetCombinedSize(IteratorT in_first, IteratorT in_last, corvo_size_t& out_count)
{
    corvo_size_t combinedSize = 0;
    out_count = 0;
    for (; in_first != in_last; ++in_first, ++out_count)
    {
        if (!((CORVO_SIZE_MAX - combinedSize) >= static_cast<corvo_size_t>(in_first->GetLength())))
        {
            Internal::AbortJoinOverflow(
                "(CORVO_SIZE_MAX - combinedSize) >= static_cast<corvo_size_t>(in_first->GetLength())");
        }
        combinedSize += static_cast<corvo_size_t>(in_first->GetLength());
    }
    return combinedSize;
}

template <typename IteratorT>
corvo_wstring corvo_wstring::Join(IteratorT in_first, IteratorT in_last, const corvo_wstring& in_separator)
{
    if (in_first == in_last)
    {
        return corvo_wstring();
    }
    corvo_size_t numElements = 0;
    const corvo_size_t combinedStrSize = GetCombinedSize(in_first, in_last, numElements);
    const corvo_size_t separatorLength = static_cast<corvo_size_t>(in_separator.GetLength());
    if (!((numElements == 0) || ((CORVO_SIZE_MAX / numElements) >= separatorLength)))
    {
        Internal::AbortJoinOverflow("(numElements == 0) || ((CORVO_SIZE_MAX / numElements) >= "
                                    "static_cast<corvo_size_t>(in_separator.GetLength()))");
    }
    const corvo_size_t combinedSepSize = (numElements - 1) * separatorLength;
    if (!((CORVO_SIZE_MAX - combinedStrSize) >= combinedSepSize))
    {
        Internal::AbortJoinOverflow("(CORVO_SIZE_MAX - combinedStrSize) >= combinedSepSize");
    }
    const corvo_size_t resultSize = combinedStrSize + combinedSepSize;
    if (!((CORVO_SIZE_MAX / 2) >= resultSize))
    {
        Internal::AbortJoinOverflow("(CORVO_SIZE_MAX / 2) >= resultSize");
    }
    const corvo_size_t resultSizeInBytes = resultSize * 2;
    if (!(resultSizeInBytes <= CORVO_INT32_MAX))
    {
        Internal::AbortJoinOverflow("resultSizeInBytes <= CORVO_INT32_MAX");
    }

    corvo_wstring result;
    char16_t* out = result.GetWritableBuffer(static_cast<corvo_int32>(resultSizeInBytes));
    const char16_t* separator = in_separator.GetConstBuffer();
    for (bool first = true; in_first != in_last; ++in_first, first = false)
    {
        if (!first && (0 != separatorLength))
        {
            out = std::copy(separator, separator + separatorLength, out);
        }
        const char16_t* text = in_first->GetConstBuffer();
        if (nullptr != text)
        {
            out = std::copy(text, text + in_first->GetLength(), out);
        }
    }
    result.ReleaseWritableBuffer(static_cast<corvo_int32>(resultSizeInBytes));
    return result;
}
} // namespace Support
} // namespace Corvo
