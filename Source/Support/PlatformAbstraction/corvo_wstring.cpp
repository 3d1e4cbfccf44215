/*
 * Implements corvo_wstring, which owns a heap icu::UnicodeString through m_string. A nullptr there
 * means a null value, which is kept apart from an empty string. Text comes in through Assign,
 * which uses the platform's pooled IStringConverter while a Platform exists and otherwise decodes
 * with ICU directly through Decode and Converter. Process-wide encodings are kept in file statics.
 * Until InitializeAppCharEncoding runs, narrow input is read as UTF-8 and may only contain ASCII.
 * SetDatabaseWCharEncoding must be called before any DatabaseWChar buffer is constructed.
 * Comparison and search treat null values explicitly, and case-insensitive work follows the
 * Turkish or default case rules.
 */
#include "corvo_wstring.h"

#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "Platform.h"
#include "EncodingInfo.h"
#include "ICUUtils.h"
#include "IStringConverter.h"
#include "Exceptions/SupportErrors.h"
#include "TypedDataWrapper/SqlData.h"

#include <unicode/locid.h>
#include <unicode/regex.h>
#include <unicode/uchar.h>
#include <unicode/ucnv.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <stdexcept>

using namespace Corvo::Support;

namespace {
// ---- Process encodings ---------------------------------------------------------------------

EncodingType s_appCharEncoding = ENC_UTF8;
// Every encoding starts as UTF-8 until its setter runs.
EncodingType s_driverManagerEncoding = ENC_UTF8;
EncodingType s_databaseWCharEncoding = ENC_UTF8;
EncodingType s_databaseCharEncoding = ENC_UTF8;
// Becomes true only at the end of InitializeAppCharEncoding. It is read by the ASCII check and by
// NarrowDiagnosticText.
bool s_appCharEncodingInitialized = false;
// Records that the database wide-character encoding was set explicitly, because its default value
// alone is not trusted.
bool s_databaseWCharEncodingSet = false;

// Throws until SetDatabaseWCharEncoding has run. The public getter GetDatabaseWCharEncoding does
// not check this.
EncodingType GetDataBaseWCharEncoding()
{
    if (!s_databaseWCharEncodingSet)
    {
        CORVO_THROW(std::runtime_error("corvo_wstring::SetDatabaseWCharEncoding() not yet called!"));
    }
    return s_databaseWCharEncoding;
}

// Until the application encoding is known narrow text is read as UTF-8, which only ASCII
// text is sure to share with whatever the encoding turns out to be.
void CheckOnlyAsciiUsedForAppCharEncodingDataBeforeInitialization(const char* in_string, corvo_int32 in_length)
{
    if (s_appCharEncodingInitialized)
    {
        return;
    }
    // The bytes are read as unsigned so that values of 0x80 and above are not negative.
    const unsigned char* p = reinterpret_cast<const unsigned char*>(in_string);
    const bool terminated = (CORVO_NTS == in_length);
    // The loop stops at a NUL for CORVO_NTS and at in_length otherwise. Any byte of 0x80 or above
    // throws.
    for (corvo_int32 i = 0; terminated ? (0 != p[i]) : (i < in_length); ++i)
    {
        if (p[i] >= 0x80)
        {
            CORVO_THROW(std::runtime_error("corvo_wstring::InitializeAppCharEncoding() not yet called!"));
        }
    }
}

template <typename T>
corvo_int32 CheckedInt32(T in_value, const char* in_site)
{
    // Narrows to corvo_int32 through NumericCast and passes the calling site's name along with
    // this file and line.
    return NumericCast<corvo_int32>(in_value, in_site, __FILE__, __LINE__);
}

// Turns a count of UTF-16 units into bytes, and passes CORVO_NTS through unchanged. For example, 5
// units become 10 bytes.
corvo_int32 GetBufferLength(corvo_int32 in_length)
{
    if (CORVO_NTS == in_length)
    {
        return CORVO_NTS;
    }
    CORVO_ASSERT(in_length >= 0);
    // The product is formed in 64 bits, so a large count reaches the checked cast instead of
    // wrapping.
    return CheckedInt32(static_cast<std::int64_t>(in_length) * 2, "`anonymous-namespace'::GetBufferLength");
}

EncodingType GetEncoding(const SqlData& in_data)
{
    const SqlTypeMetadata* typeMeta = in_data.GetMetadata();
    // Only character-typed data carries an encoding. Any other type trips the assertion.
    CORVO_ASSERT(typeMeta && typeMeta->IsAnyCharacterType());
    return static_cast<EncodingType>(typeMeta->GetEncoding());
}

// An ICU converter for the encoding, closed with the holder. A converter the ICU data does
// not provide is "EncodingNotRecog", not a silently unusable string.
class Converter
{
public:
    // Opens the ICU converter named for the encoding. An allocation failure becomes
    // std::bad_alloc, and any other failure becomes EncodingNotRecog.
    explicit Converter(EncodingType in_encoding)
    {
        UErrorCode status = U_ZERO_ERROR;
        m_converter = ucnv_open(ICUUtils::GetEncoding(in_encoding), &status);
        if (U_MEMORY_ALLOCATION_ERROR == status)
        {
            CORVO_THROW(std::bad_alloc());
        }
        if (U_FAILURE(status))
        {
            Errors::ThrowEncodingNotRecog();
        }
    }
    // Closing in the destructor releases the converter on every path, including one that throws
    // between open and use.
    ~Converter() { ucnv_close(m_converter); }
    // Copying is deleted because two holders would close the same converter twice.
    Converter(const Converter&) = delete;
    Converter& operator=(const Converter&) = delete;
    UConverter* Get() const { return m_converter; }

private:
    UConverter* m_converter;
};

// While the platform exists its pooled converters do the work; before and after, ICU directly.
IStringConverter* PlatformConverter()
{
    // Returns null when no Platform exists, and callers then fall back to ICU.
    Platform* platform = Platform::GetPlatform();
    return (nullptr == platform) ? nullptr : platform->GetWStringConverter();
}

icu::UnicodeString* NewString(icu::UnicodeString&& io_text)
{
    // The new string is bogus when ICU could not allocate its buffer. It is deleted before the
    // throw so that it does not leak.
    icu::UnicodeString* result = corvo_check_alloc(new icu::UnicodeString(std::move(io_text)));
    if (result->isBogus())
    {
        delete result;
        CORVO_THROW(std::bad_alloc());
    }
    return result;
}

icu::UnicodeString* Decode(const void* in_buffer, corvo_int32 in_length, EncodingType in_encoding)
{
    EncodingInfo::CheckEncodingType(in_encoding);
    if (CORVO_NTS == in_length)
    {
        // CORVO_NTS is resolved with the encoding's own terminator width, so a UTF-16 string stops
        // at a two-byte NUL.
        in_length = CheckedInt32(EncodingInfo::GetNullTerminatedStringLength(in_buffer, in_encoding),
                                 "Corvo::Support::corvo_wstring::Assign");
    }
    CORVO_ASSERT(in_length >= 0);
    // UTF-8 is read without opening a converter.
    if (ENC_UTF8 == in_encoding)
    {
        // ICU's UTF-8 reader substitutes U+FFFD exactly as its converter does, without
        // opening one.
        return NewString(
            icu::UnicodeString::fromUTF8(icu::StringPiece(static_cast<const char*>(in_buffer), in_length)));
    }
    Converter converter(in_encoding);
    UErrorCode status = U_ZERO_ERROR;
    // in_length is a byte count. The converter turns those bytes into UTF-16 units.
    icu::UnicodeString text(static_cast<const char*>(in_buffer), in_length, converter.Get(), status);
    // Only an allocation failure is turned into an exception at this point.
    if (U_MEMORY_ALLOCATION_ERROR == status)
    {
        CORVO_THROW(std::bad_alloc());
    }
    return NewString(std::move(text));
}

// ---- Case rules ----------------------------------------------------------------------------

enum LocaleLanguage : std::uint8_t
{
    LOCALE_LANGUAGE_UNSET = 0,
    LOCALE_LANGUAGE_TURKEY = 1,
    LOCALE_LANGUAGE_OTHER = 2
};

// Caches the answer of IsTurkishLocale. UNSET means the default locale has not been examined yet.
std::atomic<std::uint8_t> g_localeLanguage{LOCALE_LANGUAGE_UNSET};

bool IsTurkishLocale()
{
    // The default locale is examined once. Relaxed ordering is enough because racing threads store
    // the same answer, and a later change of the default locale is not seen.
    if (LOCALE_LANGUAGE_UNSET == g_localeLanguage.load(std::memory_order_relaxed))
    {
        const char* language = icu::Locale::getDefault().getLanguage();
        const bool turkic = (0 == std::strcmp(language, "tr")) || (0 == std::strcmp(language, "az"));
        g_localeLanguage.store(turkic ? LOCALE_LANGUAGE_TURKEY : LOCALE_LANGUAGE_OTHER, std::memory_order_relaxed);
    }
    const std::uint8_t value = g_localeLanguage.load(std::memory_order_relaxed);
    CORVO_ASSERT((LOCALE_LANGUAGE_TURKEY == value) || (LOCALE_LANGUAGE_OTHER == value));
    return LOCALE_LANGUAGE_TURKEY == value;
}

// DEFAULT follows ICU's process locale and US gives fixed rules. Any other value aborts.
const icu::Locale& GetLocale(CaseMappingLocale in_locale)
{
    switch (in_locale)
    {
        case CASE_LOCALE_DEFAULT:
            return icu::Locale::getDefault();
        case CASE_LOCALE_US:
            return icu::Locale::getUS();
        default:
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_locale));
    }
}

// The dotted form a capital I with dot above folds to, and its replacement.
const corvo_wstring s_dottedI("\x69\xCC\x87", 3, ENC_UTF8);
// Replacement for s_dottedI. Both are built from literals.
const corvo_wstring s_plainI(u"i");

// Copies the first in_length units, and ICU clamps a longer length. The copy is folded by default
// rules, which turn U+0130 into i followed by a combining dot, and that pair then becomes a plain
// i. As a result "İ", "I" and "i" all compare equal, and an i already followed by a combining dot
// loses the dot.
icu::UnicodeString Folded(const icu::UnicodeString& in_text, corvo_int32 in_length)
{
    icu::UnicodeString folded(in_text, 0, in_length);
    folded.foldCase(U_FOLD_CASE_DEFAULT);
    folded.findAndReplace(*s_dottedI.GetInternalString(), *s_plainI.GetInternalString());
    return folded;
}

// Called only when at least one side is null. A null sorts before any non-null string, and two
// nulls are equal, so null sorts before "".
corvo_int32 NullOrder(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    if (in_left.IsNull())
    {
        return in_right.IsNull() ? 0 : -1;
    }
    return 1;
}

// ---- Patterns ------------------------------------------------------------------------------

void CheckForICUError(UErrorCode in_status, const corvo_wstring& in_pattern)
{
    // Allocation failures become std::bad_alloc. Any other ICU failure is traced by name and
    // reported as a regex error that carries the pattern.
    if (U_MEMORY_ALLOCATION_ERROR == in_status)
    {
        CORVO_THROW(std::bad_alloc());
    }
    if (U_FAILURE(in_status))
    {
        CORVO_TRACE(1, "ICURegexError = %s", u_errorName(in_status));
        Errors::ThrowICURegexError(in_pattern);
    }
}

// Only space and tab count here. Trim instead uses ICU's own rule for both ends.
bool IsTrimmedByTrimLeftRight(char16_t in_unit)
{
    return (u' ' == in_unit) || (u'\t' == in_unit);
}
} // namespace

// ---- The shared empty string -------------------------------------------------------------------

struct corvo_wstring::EmptyString
{
    // A real text that the shared string points at, so the shared empty value is non-null but has
    // length 0.
    icu::UnicodeString m_text;
    // The corvo_wstring handed out by GetEmptyInternalString.
    corvo_wstring m_string;

    // Points the string at the member text rather than at heap memory.
    EmptyString() { m_string.m_string = &m_text; }
    // The text is not on the heap: detach it before the string's destructor runs.
    ~EmptyString() { m_string.m_string = nullptr; }
};

// Built on first use as a function-local static. Repeat returns it for empty results.
const corvo_wstring& corvo_wstring::GetEmptyInternalString()
{
    static EmptyString s_empty;
    return s_empty.m_string;
}

// ---- Construction ------------------------------------------------------------------------------

corvo_wstring::corvo_wstring(const corvo_wstring& in_other) : m_string(nullptr)
{
    // A null source gives a null copy. Anything else is copied deeply into a new heap string.
    if (nullptr != in_other.m_string)
    {
        m_string = NewString(icu::UnicodeString(*in_other.m_string));
    }
}

// The length is in bytes, or CORVO_NTS to stop at a terminator of the encoding's width.
corvo_wstring::corvo_wstring(const void* in_buffer, corvo_int32 in_length, EncodingType in_encoding) : m_string(nullptr)
{
    Assign(in_buffer, in_length, in_encoding);
}

// A null pointer leaves the string null. Otherwise the length comes from strlen and the text goes
// through the ASCII-before-initialization check.
corvo_wstring::corvo_wstring(const char* in_string) : m_string(nullptr)
{
    if (nullptr != in_string)
    {
        AssignNarrow(in_string, CheckedInt32(std::strlen(in_string), "Corvo::Support::corvo_wstring::corvo_wstring"));
    }
}

// in_length may be CORVO_NTS, in which case AssignNarrow scans to the NUL.
corvo_wstring::corvo_wstring(const char* in_string, corvo_int32 in_length) : m_string(nullptr)
{
    if (nullptr != in_string)
    {
        CORVO_ASSERT((in_length >= 0) || (CORVO_NTS == in_length));
        AssignNarrow(in_string, in_length);
    }
}

corvo_wstring::corvo_wstring(const std::string& in_string) : m_string(nullptr)
{
    // A std::string is never null, so an empty one gives an empty value rather than a null one.
    AssignNarrow(in_string.data(), CheckedInt32(in_string.size(), "Corvo::Support::corvo_wstring::corvo_wstring"));
}

// A null pointer reaches Assign, which sets the string to null.
corvo_wstring::corvo_wstring(const char16_t* in_string) : m_string(nullptr)
{
    Assign(in_string, CORVO_NTS, ENC_UTF16_LE);
}

corvo_wstring::corvo_wstring(const char16_t* in_string, corvo_int32 in_length) : m_string(nullptr)
{
    if (nullptr != in_string)
    {
        // in_length counts char16_t units and is doubled into bytes, or kept as CORVO_NTS.
        Assign(in_string, GetBufferLength(in_length), ENC_UTF16_LE);
    }
}

corvo_wstring::corvo_wstring(const std::u16string& in_string) : m_string(nullptr)
{
    // The unit count is doubled into bytes in 64 bits before the checked narrowing.
    Assign(
        in_string.data(),
        CheckedInt32(static_cast<std::uint64_t>(in_string.size()) * 2u, "Corvo::Support::corvo_wstring::corvo_wstring"),
        ENC_UTF16_LE);
}

corvo_wstring::corvo_wstring(const wchar_t* in_string) : m_string(nullptr)
{
    // wchar_t text is read as UTF-32LE.
    Assign(in_string, CORVO_NTS, ENC_UTF32_LE);
}

corvo_wstring::corvo_wstring(const std::wstring& in_string) : m_string(nullptr)
{
    Assign(in_string.data(),
           CheckedInt32(static_cast<std::uint64_t>(in_string.size()) * sizeof(wchar_t),
                        "Corvo::Support::corvo_wstring::corvo_wstring"),
           ENC_UTF32_LE);
}

corvo_wstring::corvo_wstring(char in_char, corvo_int32 in_count) : m_string(nullptr)
{
    // The character is widened as a signed byte: 0xE9 becomes U+FFE9.
    const char16_t unit = static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(in_char)));
    // A negative count is clamped to 0, which gives an empty but non-null string. For example,
    // ('a', 3) gives "aaa".
    m_string = NewString(icu::UnicodeString(std::max<corvo_int32>(in_count, 0), static_cast<UChar32>(unit),
                                            std::max<corvo_int32>(in_count, 0)));
}

corvo_wstring::corvo_wstring(std::string_view in_buffer, EncodingType in_encoding) : m_string(nullptr)
{
    // A view with null data gives a null string, while an empty view with real data gives an empty
    // one.
    if (nullptr != in_buffer.data())
    {
        Assign(in_buffer.data(), CheckedInt32(in_buffer.size(), "Corvo::Support::corvo_wstring::corvo_wstring"),
               in_encoding);
    }
}

corvo_wstring::corvo_wstring(SqlData* in_data) : m_string(nullptr)
{
    if (nullptr == in_data)
    {
        return;
    }
    // The encoding and length are read before the null check, so the character-type assertion
    // applies even to null data.
    const EncodingType encoding = GetEncoding(*in_data);
    const corvo_int32 length = CheckedInt32(in_data->GetLength(), "Corvo::Support::corvo_wstring::corvo_wstring");
    if (!in_data->IsNull())
    {
        Assign(in_data->GetBuffer(), length, encoding);
    }
}

corvo_wstring::corvo_wstring(const DatabaseWChar* in_buffer, corvo_int32 in_lengthInBytes) : m_string(nullptr)
{
    // Read before the null test, so this constructor throws until SetDatabaseWCharEncoding has
    // run, even for a null buffer.
    const EncodingType encoding = GetDataBaseWCharEncoding();
    if (nullptr != in_buffer)
    {
        Assign(in_buffer, in_lengthInBytes, encoding);
    }
}

corvo_wstring::~corvo_wstring()
{
    delete m_string;
}

// Move-constructs into caller-provided raw storage and then ends the source's lifetime. The source
// object must not be used or destroyed again afterwards.
corvo_wstring* corvo_wstring::MoveInto(void* out_memory, corvo_wstring& io_source)
{
    corvo_wstring* result = new (out_memory) corvo_wstring(std::move(io_source));
    io_source.~corvo_wstring();
    return result;
}

// ---- Assignment --------------------------------------------------------------------------------

corvo_wstring& corvo_wstring::operator=(const corvo_wstring& in_other)
{
    if (this == &in_other)
    {
        return *this;
    }
    // A null source makes the target null. A null target gets a new heap copy. Otherwise the
    // existing ICU string is reused.
    if (nullptr == in_other.m_string)
    {
        SetNull();
    }
    else if (nullptr == m_string)
    {
        m_string = NewString(icu::UnicodeString(*in_other.m_string));
    }
    else
    {
        *m_string = *in_other.m_string;
        // ICU marks the string bogus instead of throwing when the copy cannot allocate.
        if (m_string->isBogus())
        {
            CORVO_THROW(std::bad_alloc());
        }
    }
    return *this;
}

corvo_wstring& corvo_wstring::operator=(corvo_wstring&& io_other) noexcept
{
    if (this != &io_other)
    {
        // Takes over the source's pointer and leaves the source null, which makes the move
        // noexcept.
        delete m_string;
        m_string = io_other.m_string;
        io_other.m_string = nullptr;
    }
    return *this;
}

corvo_wstring& corvo_wstring::operator=(const std::string& in_string)
{
    // Goes through AssignNarrow, so non-ASCII input throws until the application encoding is
    // known.
    AssignNarrow(in_string.data(), CheckedInt32(in_string.size(), "Corvo::Support::corvo_wstring::operator ="));
    return *this;
}

corvo_wstring& corvo_wstring::operator=(const std::u16string& in_string)
{
    return Assign(
        in_string.data(),
        CheckedInt32(static_cast<std::uint64_t>(in_string.size()) * 2u, "Corvo::Support::corvo_wstring::operator ="),
        ENC_UTF16_LE);
}

corvo_wstring& corvo_wstring::operator=(const std::wstring& in_string)
{
    return Assign(in_string.data(),
                  CheckedInt32(static_cast<std::uint64_t>(in_string.size()) * sizeof(wchar_t),
                               "Corvo::Support::corvo_wstring::operator ="),
                  ENC_UTF32_LE);
}

corvo_wstring& corvo_wstring::operator=(const char* in_string)
{
    // Assigning a null pointer makes the string null rather than empty.
    if (nullptr == in_string)
    {
        SetNull();
    }
    else
    {
        AssignNarrow(in_string, CheckedInt32(std::strlen(in_string), "Corvo::Support::corvo_wstring::operator ="));
    }
    return *this;
}

corvo_wstring& corvo_wstring::AssignWide(const char16_t* in_string)
{
    return Assign(in_string, CORVO_NTS, ENC_UTF16_LE);
}

corvo_wstring& corvo_wstring::Assign(const void* in_buffer, corvo_int32 in_length, EncodingType in_encoding)
{
    // A null buffer always produces a null string, whatever the length and encoding.
    if (nullptr == in_buffer)
    {
        SetNull();
        return *this;
    }
    if (IStringConverter* converter = PlatformConverter())
    {
        // The platform converter writes its result into *this directly.
        converter->ConvertToWString(in_buffer, in_length, in_encoding, *this);
        return *this;
    }
    // The text is decoded before the old one is deleted, so an exception from Decode leaves the
    // previous value in place.
    icu::UnicodeString* text = Decode(in_buffer, in_length, in_encoding);
    delete m_string;
    m_string = text;
    return *this;
}

void corvo_wstring::AssignNarrow(const char* in_string, corvo_int32 in_length)
{
    // Looked at before anything changes, so a refused assignment leaves the target as it was.
    CheckOnlyAsciiUsedForAppCharEncodingDataBeforeInitialization(in_string, in_length);
    // After the check, narrow text is decoded with the application encoding, which stays UTF-8
    // before initialization.
    Assign(in_string, in_length, s_appCharEncoding);
}

void corvo_wstring::SetNull()
{
    delete m_string;
    m_string = nullptr;
}

// Takes ownership of in_string. Passing the current pointer does nothing, which keeps the string
// from deleting itself.
void corvo_wstring::SetInternalString(icu::UnicodeString* in_string)
{
    if (in_string != m_string)
    {
        delete m_string;
        m_string = in_string;
    }
}

void corvo_wstring::Swap(corvo_wstring& io_other) noexcept
{
    // Swaps only the pointers, so no text is copied and nothing can throw.
    std::swap(m_string, io_other.m_string);
}

// ---- Access ------------------------------------------------------------------------------------

corvo_int32 corvo_wstring::GetLength() const
{
    // Counts UTF-16 units, and a null string reports 0 just as an empty one does.
    return (nullptr == m_string) ? 0 : m_string->length();
}

// A surrogate pair counts as one code point, so a single emoji gives 1 here and 2 from GetLength.
corvo_int32 corvo_wstring::GetNumCodePoints() const
{
    return (nullptr == m_string) ? 0 : m_string->countChar32();
}

// ICU capacity is in UTF-16 units, and doubling it gives bytes.
corvo_int32 corvo_wstring::GetCapacityInBytes() const
{
    return (nullptr == m_string) ? 0 : m_string->getCapacity() * 2;
}

const char16_t* corvo_wstring::GetConstBuffer() const
{
    // Returns nullptr for a null string. ICU's buffer is not guaranteed to end in a NUL.
    return (nullptr == m_string) ? nullptr : m_string->getBuffer();
}

// Aborts on a null string or on an index outside [0, length).
#define CORVO_CHECK_INDEX(in_index)                                                                                    \
    do                                                                                                                 \
    {                                                                                                                  \
        if (nullptr == m_string)                                                                                       \
        {                                                                                                              \
            CORVO_ABORT("Object is NULL");                                                                             \
        }                                                                                                              \
        if (((in_index) < 0) || ((in_index) >= m_string->length()))                                                    \
        {                                                                                                              \
            CORVO_ABORT("Index %d not in valid range [0, %d)", (in_index), m_string->length());                        \
        }                                                                                                              \
    } while (0)

char16_t corvo_wstring::CodeUnitAt(corvo_int32 in_index) const
{
    CORVO_CHECK_INDEX(in_index);
    return m_string->charAt(in_index);
}

char32_t corvo_wstring::Char32At(corvo_int32 in_index) const
{
    CORVO_CHECK_INDEX(in_index);
    // On either half of a surrogate pair ICU returns the whole code point.
    return static_cast<char32_t>(m_string->char32At(in_index));
}

corvo_int32 corvo_wstring::MoveIndex32(corvo_int32 in_index, corvo_int32 in_delta) const
{
    CORVO_CHECK_INDEX(in_index);
    // Moves by code points, so a step of 1 from a lead surrogate advances 2 units.
    return m_string->moveIndex32(in_index, in_delta);
}

#undef CORVO_CHECK_INDEX

bool corvo_wstring::IsAlphaAt(corvo_int32 in_index) const
{
    // There is no index check here. A null string gives false.
    return (nullptr != m_string) && u_isalpha(m_string->char32At(in_index));
}

bool corvo_wstring::IsAlphaNumericAt(corvo_int32 in_index) const
{
    return (nullptr != m_string) && u_isalnum(m_string->char32At(in_index));
}

bool corvo_wstring::IsDigitAt(corvo_int32 in_index) const
{
    return (nullptr != m_string) && u_isdigit(m_string->char32At(in_index));
}

bool corvo_wstring::IsWhitespaceAt(corvo_int32 in_index) const
{
    return (nullptr != m_string) && u_isWhitespace(m_string->char32At(in_index));
}

// ---- Comparison --------------------------------------------------------------------------------

corvo_int32 corvo_wstring::Compare(const corvo_wstring& in_other, bool in_caseSensitive) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        // Nulls are ordered before any content is compared. Only the sign of the result is
        // meaningful.
        return NullOrder(*this, in_other);
    }
    return in_caseSensitive ? m_string->compare(*in_other.m_string)
                            : DoCaseInsensitiveCompare(in_other, CASE_INSENSITIVE_LOCALE);
}

corvo_int32 corvo_wstring::Compare(const corvo_wstring& in_other, corvo_int32 in_length) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        return NullOrder(*this, in_other);
    }
    // Compares the first in_length units of this string with the whole of the other. "abcdef"
    // against "abc" with length 3 gives 0, but "abc" against "abcdef" does not.
    return m_string->compare(0, in_length, *in_other.m_string);
}

corvo_int32 corvo_wstring::Compare(const corvo_wstring& in_other, corvo_int32 in_length, bool in_caseSensitive) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        return NullOrder(*this, in_other);
    }
    // The case-insensitive branch limits both sides to in_length, unlike the case-sensitive
    // branch.
    return in_caseSensitive ? m_string->compare(0, in_length, *in_other.m_string)
                            : DoCaseInsensitiveCompare(in_other, in_length, CASE_INSENSITIVE_LOCALE);
}

corvo_int32 corvo_wstring::CompareRange(const corvo_wstring& in_other, corvo_int32 in_start,
                                        corvo_int32 in_length) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        return NullOrder(*this, in_other);
    }
    // Compares the range [in_start, in_start + in_length) of this string with the whole of the
    // other.
    return m_string->compare(in_start, in_length, *in_other.m_string);
}

bool corvo_wstring::IsEqual(const corvo_wstring& in_other, bool in_caseSensitive) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        // Two nulls are equal, but null and empty are not.
        return (nullptr == m_string) && (nullptr == in_other.m_string);
    }
    return 0 == Compare(in_other, in_caseSensitive);
}

bool Corvo::Support::operator==(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    return in_left.IsEqual(in_right, true);
}

bool Corvo::Support::operator!=(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    return !in_left.IsEqual(in_right, true);
}

bool Corvo::Support::operator<(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    // The relational operators go through Compare, so null sorts before "".
    return in_left.Compare(in_right, true) < 0;
}

bool Corvo::Support::operator<=(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    return in_left.Compare(in_right, true) <= 0;
}

bool Corvo::Support::operator>(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    return in_left.Compare(in_right, true) > 0;
}

bool Corvo::Support::operator>=(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    return in_left.Compare(in_right, true) >= 0;
}

// ---- Case rules and patterns -------------------------------------------------------------------

corvo_int32 corvo_wstring::DoCaseInsensitiveCompare(const corvo_wstring& in_string,
                                                    CaseInsensitiveBehaviour in_behaviour) const
{
    CORVO_ASSERT(m_string);
    CORVO_ASSERT(in_string.m_string);
    // Using the longer length makes the comparison cover both whole strings.
    return DoCaseInsensitiveCompare(in_string, std::max(m_string->length(), in_string.m_string->length()),
                                    in_behaviour);
}

corvo_int32 corvo_wstring::DoCaseInsensitiveCompare(const corvo_wstring& in_string, corvo_int32 in_length,
                                                    CaseInsensitiveBehaviour in_behaviour) const
{
    CORVO_ASSERT(m_string);
    CORVO_ASSERT(in_string.m_string);
    switch (in_behaviour)
    {
        case CASE_INSENSITIVE_LOCALE:
            return m_string->caseCompare(0, in_length, *in_string.m_string, 0, in_length,
                                         IsTurkishLocale() ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT);
        case CASE_INSENSITIVE_FOLDED:
            return Folded(*m_string, in_length).compare(Folded(*in_string.m_string, in_length));
        default:
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_behaviour));
    }
}

corvo_int32 corvo_wstring::CaseInsensitiveCompare(const corvo_wstring& in_string,
                                                  CaseInsensitiveBehaviour in_behaviour) const
{
    if ((nullptr == m_string) || (nullptr == in_string.m_string))
    {
        return NullOrder(*this, in_string);
    }
    return DoCaseInsensitiveCompare(in_string, in_behaviour);
}

corvo_int32 corvo_wstring::CaseInsensitiveCompare(const corvo_wstring& in_string, corvo_int32 in_length,
                                                  CaseInsensitiveBehaviour in_behaviour) const
{
    if ((nullptr == m_string) || (nullptr == in_string.m_string))
    {
        return NullOrder(*this, in_string);
    }
    return DoCaseInsensitiveCompare(in_string, in_length, in_behaviour);
}

bool corvo_wstring::IsEqualCaseInsensitive(const corvo_wstring& in_string, CaseInsensitiveBehaviour in_behaviour) const
{
    if ((nullptr == m_string) || (nullptr == in_string.m_string))
    {
        return (nullptr == m_string) && (nullptr == in_string.m_string);
    }
    return 0 == DoCaseInsensitiveCompare(in_string, in_behaviour);
}

corvo_wstring& corvo_wstring::ToLower(CaseMappingLocale in_locale)
{
    if (nullptr != m_string)
    {
        // Under a Turkish default locale "I" lowers to a dotless i. CASE_LOCALE_US gives "i".
        m_string->toLower(GetLocale(in_locale));
    }
    return *this;
}

corvo_wstring& corvo_wstring::ToUpper(CaseMappingLocale in_locale)
{
    if (nullptr != m_string)
    {
        m_string->toUpper(GetLocale(in_locale));
    }
    return *this;
}

bool corvo_wstring::RegexMatch(const corvo_wstring& in_pattern, corvo_int32& io_start, corvo_int32& out_length,
                               std::uint32_t in_flags) const
{
    // Flags outside CORVO_REGEX_VALID_FLAGS are a caller error here, while RegexReplace masks them
    // off.
    CORVO_ASSERT(!(in_flags & (~CORVO_REGEX_VALID_FLAGS)));
    CORVO_ASSERT(m_string);
    CORVO_ASSERT(in_pattern.m_string);

    UErrorCode status = U_ZERO_ERROR;
    // The pattern is compiled again on each call.
    icu::RegexMatcher matcher(*in_pattern.m_string, in_flags, status);
    CheckForICUError(status, in_pattern);
    matcher.reset(*m_string);
    // io_start is a UTF-16 index. ICU checks that it is in range and reports a bad one through
    // status.
    const bool found = matcher.find(io_start, status);
    CheckForICUError(status, in_pattern);
    if (!found)
    {
        return false;
    }
    const corvo_int32 start = matcher.start(status);
    CheckForICUError(status, in_pattern);
    const corvo_int32 end = matcher.end(status);
    CheckForICUError(status, in_pattern);
    // For "abc123" with pattern "[0-9]+" from index 0, io_start becomes 3 and out_length 3. When
    // nothing is found, both are left unchanged.
    io_start = start;
    out_length = end - start;
    return true;
}

corvo_wstring& corvo_wstring::RegexReplace(const corvo_wstring& in_pattern, const corvo_wstring& in_replacement,
                                           std::uint32_t in_flags)
{
    CORVO_ASSERT(m_string);
    CORVO_ASSERT(in_pattern.m_string);
    CORVO_ASSERT(in_replacement.m_string);

    UErrorCode status = U_ZERO_ERROR;
    // Only valid flags reach ICU, while CORVO_REGEX_REPLACE_FIRST is read from the unmasked value
    // below.
    icu::RegexMatcher matcher(*in_pattern.m_string, in_flags & CORVO_REGEX_VALID_FLAGS, status);
    CheckForICUError(status, in_pattern);
    matcher.reset(*m_string);
    // The result is built apart from m_string, so a failure throws before the string changes.
    icu::UnicodeString result = (in_flags & CORVO_REGEX_REPLACE_FIRST)
                                    ? matcher.replaceFirst(*in_replacement.m_string, status)
                                    : matcher.replaceAll(*in_replacement.m_string, status);
    CheckForICUError(status, in_pattern);
    *m_string = std::move(result);
    return *this;
}

// ---- Search ------------------------------------------------------------------------------------

corvo_int32 corvo_wstring::IndexOf(const corvo_wstring& in_other, corvo_int32 in_start) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        return -1;
    }
    // in_start is a unit index. A null on either side gives -1.
    return m_string->indexOf(*in_other.m_string, in_start);
}

corvo_int32 corvo_wstring::LastIndexOf(const corvo_wstring& in_other, corvo_int32 in_start) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        return -1;
    }
    return m_string->lastIndexOf(*in_other.m_string, in_start);
}

corvo_int32 corvo_wstring::FindFirstNotOf(const corvo_wstring& in_set, corvo_int32 in_start) const
{
    if ((nullptr == m_string) || (nullptr == in_set.m_string))
    {
        return -1;
    }
    const corvo_int32 length = m_string->length();
    const char16_t* text = m_string->getBuffer();
    const char16_t* set = in_set.m_string->getBuffer();
    const char16_t* setEnd = set + in_set.m_string->length();
    // The start is clamped into range. For "  ab" with the set " ", the result is 2. An empty set
    // matches at the clamped start.
    for (corvo_int32 i = std::clamp(in_start, 0, length); i < length; ++i)
    {
        if (setEnd == std::find(set, setEnd, text[i]))
        {
            return i;
        }
    }
    return -1;
}

bool corvo_wstring::StartsWith(const corvo_wstring& in_other) const
{
    if ((nullptr == m_string) || (nullptr == in_other.m_string))
    {
        return false;
    }
    return m_string->startsWith(*in_other.m_string);
}

// ---- Editing -----------------------------------------------------------------------------------

corvo_wstring& corvo_wstring::operator+=(const corvo_wstring& in_other)
{
    // Appending a null does nothing, and appending to a null target makes a copy.
    if (nullptr == in_other.m_string)
    {
        return *this;
    }
    if (nullptr == m_string)
    {
        return *this = in_other;
    }
    m_string->append(*in_other.m_string);
    // A failed allocation leaves ICU's string bogus, and that is turned into std::bad_alloc.
    if (m_string->isBogus())
    {
        CORVO_THROW(std::bad_alloc());
    }
    return *this;
}

corvo_wstring Corvo::Support::operator+(const corvo_wstring& in_left, const corvo_wstring& in_right)
{
    // null + null stays null, and null + "x" gives "x".
    corvo_wstring result(in_left);
    result += in_right;
    return result;
}

corvo_wstring Corvo::Support::operator+(const std::string& in_left, const corvo_wstring& in_right)
{
    // The narrow left side is decoded with the application encoding and is subject to the
    // ASCII-before-initialization check.
    return corvo_wstring(in_left) + in_right;
}

corvo_wstring Corvo::Support::operator+(const char* in_left, const corvo_wstring& in_right)
{
    return corvo_wstring(in_left) + in_right;
}

corvo_wstring Corvo::Support::operator+(const char16_t* in_left, const corvo_wstring& in_right)
{
    return corvo_wstring(in_left) + in_right;
}

corvo_wstring& corvo_wstring::Insert(corvo_int32 in_position, const corvo_wstring& in_other)
{
    // A null target stays null. The inserted text must not be null.
    if (nullptr != m_string)
    {
        CORVO_ASSERT(in_other.m_string);
        m_string->insert(in_position, *in_other.m_string);
    }
    return *this;
}

corvo_wstring& corvo_wstring::Replace(corvo_int32 in_start, corvo_int32 in_length, char16_t in_unit)
{
    if (nullptr != m_string)
    {
        // Replaces the given range with the single unit, and ICU clamps the range.
        m_string->replace(in_start, in_length, in_unit);
    }
    return *this;
}

corvo_wstring& corvo_wstring::ReplaceAll(const corvo_wstring& in_find, const corvo_wstring& in_replacement)
{
    // Replaces every occurrence. A null on any side makes this a no-op.
    if ((nullptr != m_string) && (nullptr != in_find.m_string) && (nullptr != in_replacement.m_string))
    {
        m_string->findAndReplace(*in_find.m_string, *in_replacement.m_string);
    }
    return *this;
}

corvo_wstring& corvo_wstring::Remove(corvo_int32 in_start, corvo_int32 in_length)
{
    if (nullptr != m_string)
    {
        m_string->remove(in_start, in_length);
    }
    return *this;
}

corvo_wstring& corvo_wstring::TruncateAtNul(corvo_int32 in_start)
{
    if (nullptr != m_string)
    {
        // Cuts at the first U+0000 at or after in_start. For example, "ab\0cd" becomes "ab".
        const corvo_int32 nul = m_string->indexOf(static_cast<char16_t>(0), in_start);
        if (nul >= 0)
        {
            m_string->truncate(nul);
        }
    }
    return *this;
}

corvo_wstring& corvo_wstring::Trim()
{
    if (nullptr != m_string)
    {
        m_string->trim();
    }
    return *this;
}

corvo_wstring& corvo_wstring::TrimLeft()
{
    if (nullptr != m_string)
    {
        corvo_int32 count = 0;
        while ((count < m_string->length()) && IsTrimmedByTrimLeftRight(m_string->charAt(count)))
        {
            ++count;
        }
        m_string->remove(0, count);
    }
    return *this;
}

corvo_wstring& corvo_wstring::TrimRight()
{
    if (nullptr != m_string)
    {
        corvo_int32 length = m_string->length();
        while ((length > 0) && IsTrimmedByTrimLeftRight(m_string->charAt(length - 1)))
        {
            --length;
        }
        m_string->truncate(length);
    }
    return *this;
}

bool corvo_wstring::PadTrailing(corvo_int32 in_targetLength, char16_t in_unit)
{
    if (nullptr == m_string)
    {
        m_string = NewString(icu::UnicodeString());
    }
    // A null string becomes empty before padding. ICU's result is returned.
    return m_string->padTrailing(in_targetLength, in_unit);
}

corvo_wstring corvo_wstring::Substr(corvo_int32 in_start) const
{
    return Substr(in_start, std::numeric_limits<corvo_int32>::max());
}

corvo_wstring corvo_wstring::Substr(corvo_int32 in_start, corvo_int32 in_length) const
{
    corvo_wstring result;
    if (nullptr != m_string)
    {
        // ICU clamps the start and length. A null string gives a null result.
        result.m_string = NewString(icu::UnicodeString(*m_string, in_start, in_length));
    }
    return result;
}

corvo_wstring corvo_wstring::Repeat(std::size_t in_repeatCount) const
{
    if (nullptr == m_string)
    {
        // A null source gives a null result.
        return corvo_wstring();
    }
    const corvo_int32 toRepeatbytes = GetLengthInBytes();
    if ((0 == toRepeatbytes) || (0 == in_repeatCount))
    {
        // A zero count or an empty source gives the shared empty value, not null.
        return GetEmptyInternalString();
    }
    // Aborts before the byte total could overflow. For 3 units (6 bytes) the count must stay below
    // 357913941.
    if (!(static_cast<std::size_t>(CORVO_INT32_MAX / (toRepeatbytes)) > in_repeatCount))
    {
        CORVO_ABORT("Assertion Failed: %s", "CORVO_INT32_MAX/(toRepeatbytes) > in_repeatCount");
    }

    const corvo_int32 totalBytes = toRepeatbytes * static_cast<corvo_int32>(in_repeatCount);
    corvo_wstring result;
    // For "ab" repeated 3 times the buffer holds 12 bytes and ends as "ababab".
    char16_t* out = result.GetWritableBuffer(totalBytes);
    const char16_t* text = m_string->getBuffer();
    for (std::size_t i = 0; i < in_repeatCount; ++i)
    {
        out = std::copy(text, text + m_string->length(), out);
    }
    // Must follow GetWritableBuffer. The byte count is halved into units on release.
    result.ReleaseWritableBuffer(totalBytes);
    return result;
}

corvo_wstring corvo_wstring::Tokenize(corvo_int32& io_position, const corvo_wstring& in_delimiter) const
{
    CORVO_ASSERT(in_delimiter.m_string);
    // A position of -1 means the string is used up, so a caller loops until it sees -1.
    if ((nullptr == m_string) || (io_position < 0) || (io_position >= m_string->length()))
    {
        io_position = -1;
        return corvo_wstring();
    }
    // A backslash right before the delimiter escapes it: the backslash is dropped, the
    // delimiter's first unit kept, and the token runs on into the next piece. A loop, not a
    // recursion per escape: the stack and the cost stay linear in the input.
    corvo_wstring token(u"");
    corvo_int32 start = io_position;
    for (;;)
    {
        const corvo_int32 found = IndexOf(in_delimiter, start);
        const corvo_int32 end = (-1 == found) ? m_string->length() : found;
        // The start must lie before the backslash, so a backslash at the start of this piece
        // belongs to the earlier text and does not count.
        const bool escaped = (-1 != found) && (end > start) && (u'\\' == m_string->charAt(end - 1));
        // For "a\,b,c" with "," from 0, the first piece adds "a" and a ",", and the next adds "b".
        // The token "a,b" is returned with position 5, and the following call returns "c" and -1.
        token.m_string->append(*m_string, start, (escaped ? end - 1 : end) - start);
        if (!escaped)
        {
            io_position = (-1 == found) ? -1 : found + in_delimiter.GetLength();
            return token;
        }
        token.m_string->append(in_delimiter.m_string->charAt(0));
        start = found + in_delimiter.GetLength();
        if (start >= m_string->length())
        {
            io_position = -1;
            return token;
        }
    }
}

// ---- Writable buffer ---------------------------------------------------------------------------

char16_t* corvo_wstring::GetWritableBuffer(corvo_int32 in_capacityInBytes)
{
    if (nullptr == m_string)
    {
        // A null string gets an empty ICU string whose capacity rounds up to whole units. For
        // example, 7 bytes gives 4 units.
        m_string = NewString(icu::UnicodeString((in_capacityInBytes + 1) / 2, static_cast<UChar32>(0), 0));
    }
    // ICU returns null when a buffer is already open or the string is bogus. Each successful call
    // must be followed by ReleaseWritableBuffer.
    char16_t* buffer = m_string->getBuffer(in_capacityInBytes / 2);
    if (nullptr == buffer)
    {
        if (m_string->isBogus())
        {
            CORVO_THROW(std::bad_alloc());
        }
        CORVO_THROW(std::logic_error("corvo_wstring already open for writing."));
    }
    return buffer;
}

char16_t* corvo_wstring::GetWritableBuffer()
{
    if (nullptr == m_string)
    {
        return nullptr;
    }
    // Asks for the current capacity, so a null string returns nullptr instead of allocating.
    return GetWritableBuffer(m_string->getCapacity() * 2);
}

void corvo_wstring::ReleaseWritableBuffer(corvo_int32 in_lengthInBytes)
{
    CORVO_ASSERT(m_string);
    // CORVO_NTS passes -1, which makes ICU take the length up to the first NUL. Any other value is
    // a byte count halved to units.
    m_string->releaseBuffer((CORVO_NTS == in_lengthInBytes) ? -1 : (in_lengthInBytes / 2));
}

corvo_wstring Corvo::Support::Errors::NarrowDiagnosticText(const char* in_text, std::size_t in_length)
{
    const corvo_int32 length = CheckedInt32(in_length, "Corvo::Support::Errors::NarrowDiagnosticText");
    // Uses UTF-8 before initialization and goes through the raw-buffer constructor, so diagnostics
    // skip the ASCII check that AssignNarrow enforces.
    return corvo_wstring(in_text, length, s_appCharEncodingInitialized ? s_appCharEncoding : ENC_UTF8);
}

void Corvo::Support::Internal::AbortJoinOverflow(const char* in_reason)
{
    CORVO_ABORT("Assertion Failed: %s", in_reason);
}

// ---- Process encodings and conversion ----------------------------------------------------------

void corvo_wstring::InitializeAppCharEncoding()
{
    EncodingType encoding = CorvoSettingReader::GetAppCharEncoding();
    // Narrow text is one byte per code unit everywhere it is handled; a UTF-16 or UTF-32
    // setting would only fail later, deep inside a conversion. Refuse it while starting up.
    if ((ENC_INVALID != encoding) && (1 != EncodingInfo::GetNumBytesInCodeUnit(encoding)))
    {
        Errors::ThrowStartupInit(
            CORVO_THROW_SITE("StartupInitException(message)"),
            std::string("The application character encoding (ANSIENCODING or CORVO_APP_ANSI_ENCODING) "
                        "cannot be ") +
                ICUUtils::GetEncoding(encoding) +
                ": narrow text needs an encoding with one-byte code units, such as UTF-8.");
    }
    // An explicit setting is kept as it is. ENC_INVALID means nothing was set and is replaced
    // below.
    s_appCharEncoding = encoding;
    if (ENC_INVALID == encoding)
    {
        encoding = ICUUtils::GetDefaultEncoding();
        // An unset or "C" locale must not narrow the application to ASCII.
        if (ENC_US_ASCII == encoding)
        {
            encoding = ENC_UTF8;
        }
        s_appCharEncoding = encoding;
    }
    Platform::LogToStdErr(std::string("corvo_wstring::InitializeAppCharEncoding(): ") +
                          ICUUtils::GetEncoding(encoding));
    // Set last, so a throw earlier in this method leaves the ASCII-only rule in force.
    s_appCharEncodingInitialized = true;
}

void corvo_wstring::SetDriverManagerEncoding(EncodingType in_encoding)
{
    Platform::LogToStdErr(std::string("corvo_wstring::SetDriverManagerEncoding(") + ICUUtils::GetEncoding(in_encoding) +
                          ")");
    // Only recorded and logged here.
    s_driverManagerEncoding = in_encoding;
}

void corvo_wstring::SetDatabaseWCharEncoding(EncodingType in_encoding)
{
    s_databaseWCharEncoding = in_encoding;
    // From here on GetDataBaseWCharEncoding stops throwing.
    s_databaseWCharEncodingSet = true;
}

void corvo_wstring::SetDatabaseCharEncoding(EncodingType in_encoding)
{
    s_databaseCharEncoding = in_encoding;
}

EncodingType corvo_wstring::GetAppCharEncoding()
{
    return s_appCharEncoding;
}

EncodingType corvo_wstring::GetDriverManagerEncoding()
{
    return s_driverManagerEncoding;
}

EncodingType corvo_wstring::GetDatabaseWCharEncoding()
{
    return s_databaseWCharEncoding;
}

EncodingType corvo_wstring::GetDatabaseCharEncoding()
{
    return s_databaseCharEncoding;
}

std::string corvo_wstring::GetAsAnsiString(EncodingType in_encoding) const
{
    // Only encodings with one-byte code units can fill a std::string.
    CORVO_ASSERT(EncodingInfo::GetNumBytesInCodeUnit(in_encoding) == 1);
    // A null string and an empty one both give an empty result, so the caller cannot tell them
    // apart.
    if ((nullptr == m_string) || m_string->isEmpty())
    {
        return std::string();
    }
    if (IStringConverter* platformConverter = PlatformConverter())
    {
        // Sized to the converter's upper bound, then cut to the bytes actually written.
        const corvo_int32 byteLength = platformConverter->GetUpperBoundLengthAsEncoding(*this, in_encoding);
        CORVO_ASSERT(byteLength);
        std::string result(static_cast<std::size_t>(byteLength), '\0');
        bool isTruncated = false;
        const corvo_int32 written =
            platformConverter->ConvertFromWString(*this, result.data(), byteLength, in_encoding, isTruncated);
        CORVO_ASSERT(!isTruncated);
        result.resize(static_cast<std::size_t>(written));
        return result;
    }
    if (ENC_UTF8 == in_encoding)
    {
        std::string result;
        m_string->toUTF8String(result);
        return result;
    }
    Converter converter(in_encoding);
    UErrorCode status = U_ZERO_ERROR;
    // A first extract with no buffer measures the output. Buffer overflow is its normal result and
    // is the only status not checked.
    const corvo_int32 size = m_string->extract(nullptr, 0, converter.Get(), status);
    if (U_BUFFER_OVERFLOW_ERROR != status)
    {
        Errors::CheckICUStatus(status, "ucnv_fromUnicode");
    }
    std::string result(static_cast<std::size_t>(size), '\0');
    status = U_ZERO_ERROR;
    // The measuring pass leaves converter state behind, so the converter is reset before the real
    // extract.
    ucnv_reset(converter.Get());
    m_string->extract(result.data(), size, converter.Get(), status);
    Errors::CheckICUStatus(status, "ucnv_fromUnicode");
    return result;
}

std::string corvo_wstring::GetAsUTF8() const
{
    return GetAsAnsiString(ENC_UTF8);
}

std::string corvo_wstring::GetAsPlatformString() const
{
    return GetAsAnsiString(GetAppCharEncoding());
}

std::wstring corvo_wstring::GetAsPlatformWString() const
{
    if ((nullptr == m_string) || m_string->isEmpty())
    {
        return std::wstring();
    }
    // The result stores ICU code points directly in wchar_t, which needs 4-byte wchar_t.
    static_assert(sizeof(wchar_t) == sizeof(UChar32));
    if (IStringConverter* converter = PlatformConverter())
    {
        const corvo_int32 byteLength = converter->GetUpperBoundLengthAsEncoding(*this, ENC_UTF32_LE);
        CORVO_ASSERT(byteLength);
        CORVO_ASSERT(byteLength % sizeof(wchar_t) == 0);
        std::wstring result(static_cast<std::size_t>(byteLength) / sizeof(wchar_t), L'\0');
        bool isTruncated = false;
        const corvo_int32 written =
            converter->ConvertFromWString(*this, result.data(), byteLength, ENC_UTF32_LE, isTruncated);
        CORVO_ASSERT(!isTruncated);
        result.resize(static_cast<std::size_t>(written) / sizeof(wchar_t));
        return result;
    }
    UErrorCode status = U_ZERO_ERROR;
    // Measures the code point count first, then converts into a wstring of exactly that size.
    const corvo_int32 size = m_string->toUTF32(nullptr, 0, status);
    std::wstring result(static_cast<std::size_t>(size), L'\0');
    status = U_ZERO_ERROR;
    m_string->toUTF32(reinterpret_cast<UChar32*>(result.data()), size, status);
    Errors::CheckICUStatus(status, "ucnv_fromUnicode");
    return result;
}

void corvo_wstring::SetFromUTF8(const std::string& in_string)
{
    SetFromUTF8(in_string.data(), CheckedInt32(in_string.size(), "Corvo::Support::corvo_wstring::SetFromUTF8"));
}

void corvo_wstring::SetFromUTF8(const char* in_string, corvo_int32 in_length)
{
    if (nullptr == in_string)
    {
        // A null pointer gives an empty string, not a null one.
        in_length = 0;
    }
    else if (CORVO_NTS == in_length)
    {
        in_length = CheckedInt32(std::strlen(in_string), "Corvo::Support::corvo_wstring::SetFromUTF8");
    }
    // Decodes through ICU's codepage constructor and never uses the platform converter.
    icu::UnicodeString* text = (0 == in_length) ? NewString(icu::UnicodeString())
                                                : NewString(icu::UnicodeString(in_string, in_length, "UTF-8"));
    delete m_string;
    m_string = text;
}

corvo_wstring corvo_wstring::CreateFromUTF8(const char* in_string, corvo_int32 in_length)
{
    // Goes through the raw-buffer constructor, so a null pointer gives a null string, unlike
    // SetFromUTF8.
    return corvo_wstring(in_string, in_length, ENC_UTF8);
}

corvo_wstring corvo_wstring::CreateFromUTF8(const std::string& in_string)
{
    return corvo_wstring(in_string.data(),
                         CheckedInt32(in_string.size(), "Corvo::Support::corvo_wstring::CreateFromUTF8"), ENC_UTF8);
}
