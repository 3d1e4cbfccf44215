/*
 * Converts between corvo_wstring and the application's SQLWCHAR and SQLCHAR buffers in one fixed
 * encoding, handing the transcoding itself to the wide IStringConverter it is given. The
 * constructor refuses an encoding ICU cannot open cleanly, then caches the code unit size and
 * per-character maxima used by every length computation. Writes that reach a buffer end with one
 * zero code unit, and when cut short they keep only whole characters through WholeCharacterPrefix.
 * Reads accept lengths in bytes or in code units, or CORVO_NTS for a terminated buffer.
 */
#include "ODBCStringConverter.h"

#include "Corvo.h"
#include "EncodingInfo.h"
#include "ICUUtils.h"
#include "IStringConverter.h"
#include "Exceptions/SupportErrors.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>

#include <cstring>

namespace Corvo {
namespace Support {

ODBCStringConverter::ODBCStringConverter(IStringConverter& in_wide, EncodingType in_encoding)
    : m_wide(in_wide), m_encoding(in_encoding), m_codeUnitSize(EncodingInfo::GetNumBytesInCodeUnit(in_encoding)),
      m_maxCodeUnitsPerChar(EncodingInfo::GetMaxCodeUnitsPerCharacter(in_encoding)),
      m_maxBytesPerChar(m_codeUnitSize * m_maxCodeUnitsPerChar)
{
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ICUUtils::GetEncoding(in_encoding);
    UConverter* probe = ucnv_open(name, &status);
    if (probe)
        ucnv_close(probe);
    // Any status other than success or an ambiguous-alias warning is refused, even when a
    // converter did open.
    if (!probe || (status != U_ZERO_ERROR && status != U_AMBIGUOUS_ALIAS_WARNING))
        Errors::ThrowGeneral(CORVO_THROW_SITE("ICUCreateUConverterErr"), "ICUCreateUConverterErr", {name});
}

ODBCStringConverter::~ODBCStringConverter() = default;

corvo_int32 ODBCStringConverter::GetSQLWCHARStringLength(const void* in_buffer)
{
    return NumericCast<corvo_int32>(m_wide.GetNullTerminatedStringLength(in_buffer, m_encoding), __PRETTY_FUNCTION__,
                                    __FILE__, __LINE__);
}

// Encodes into a buffer sized to the upper bound, then shrinks it to the bytes written; the bound
// must cover the whole conversion, as the assertion checks.
std::string ODBCStringConverter::Encode(const char16_t* in_units, corvo_int32 in_count)
{
    const corvo_int32 bound = m_wide.GetUpperBoundLengthAsEncoding(in_units, in_count, m_encoding);
    std::string encoded(static_cast<size_t>(bound), '\0');
    bool truncated = false;
    const corvo_int32 n = m_wide.ConvertFromWString(in_units, in_count, encoded.data(), bound, m_encoding, truncated);
    CORVO_ASSERT(!truncated && n <= bound);
    encoded.resize(static_cast<size_t>(n));
    return encoded;
}

// Returns how many leading bytes of in_encoded fit in in_limit without splitting a character, or
// the whole size when everything fits.
size_t ODBCStringConverter::WholeCharacterPrefix(const char16_t* in_units, corvo_int32 in_count,
                                                 const std::string& in_encoded, size_t in_limit)
{
    if (in_encoded.size() <= in_limit)
        return in_encoded.size();
    const auto* e = reinterpret_cast<const unsigned char*>(in_encoded.data());
    size_t n = in_limit;
    switch (m_encoding)
    {
        case ENC_UTF8:
            // e[n] is the first byte left out. While it is a continuation byte the cut lies inside
            // a character, so the cut moves back to that character's lead byte.
            while (n > 0 && (e[n] & 0xC0) == 0x80)
                --n;
            return n;
        case ENC_UTF16_LE:
        case ENC_UTF16_BE:
        {
            // The cut is rounded down to whole units, and then a lead surrogate left last is
            // dropped. Its high byte, e[n-1] in little endian and e[n-2] in big endian, lies in
            // 0xD8..0xDB.
            n &= ~size_t(1);
            // Never half a surrogate pair.
            if (n >= 2 && ((m_encoding == ENC_UTF16_LE ? e[n - 1] : e[n - 2]) & 0xFC) == 0xD8)
                n -= 2;
            return n;
        }
        case ENC_UTF32_LE:
        case ENC_UTF32_BE:
            return n & ~size_t(3);
        default:
            break;
    }
    if (m_maxBytesPerChar == 1)
        return n;
    // Other multi-byte encodings: the longest source prefix of whole code points that fits.
    corvo_int32 lo = 0, hi = in_count;
    // Binary search over source unit counts. lo always fits, as 0 does, and mid rounds up so the
    // range shrinks. A mid that falls between a lead and its trail surrogate steps back one unit.
    while (lo < hi)
    {
        corvo_int32 mid = lo + (hi - lo + 1) / 2;
        if (mid < in_count && U16_IS_TRAIL(in_units[mid]) && U16_IS_LEAD(in_units[mid - 1]))
            --mid;
        // After stepping off a trail surrogate, mid can fall back to lo; the search stops there
        // and keeps lo.
        if (mid <= lo)
            break;
        if (static_cast<size_t>(m_wide.GetLengthAsEncoding(in_units, mid, m_encoding)) <= in_limit)
            lo = mid;
        else
            hi = mid - 1;
    }
    // The byte length of the first lo units is what the caller copies from encoded.
    return static_cast<size_t>(m_wide.GetLengthAsEncoding(in_units, lo, m_encoding));
}

// Returns the code units or bytes written, terminator excluded; out_truncated tells whether any
// text was left out.
corvo_int32 ODBCStringConverter::ConvertWStringToSQLWCHARString(const corvo_wstring& in_source, void* out_buffer,
                                                                corvo_int32 in_bufferLength, bool in_lengthInBytes,
                                                                bool& out_truncated)
{
    // With no room at all, nothing is written and the result counts as truncated.
    if (in_bufferLength == 0)
    {
        out_truncated = true;
        return 0;
    }
    // SQL_NTS is no capacity: reading the application's buffer for one would trust whatever it
    // happens to hold.
    if (in_bufferLength < 0)
        Errors::ThrowInvalidLength(CORVO_THROW_SITE("ThrowInvalidLength"));
    // capacity is in bytes, so 5 code units of UTF-16 give 10.
    corvo_int64 capacity =
        in_lengthInBytes ? in_bufferLength : static_cast<corvo_int64>(in_bufferLength) * m_codeUnitSize;
    // Capped at what the longest encoding of the text plus a terminator could need, so a huge
    // buffer length does not enter the sums below.
    const corvo_int64 most = (static_cast<corvo_int64>(in_source.GetLength()) + 1) * m_maxBytesPerChar;
    if (capacity >= most)
        capacity = most;
    // With no room for a terminator, or no buffer, nothing is written; a missing buffer counts as
    // truncation only when there is text.
    if (capacity < m_codeUnitSize || !out_buffer)
    {
        out_truncated = !out_buffer ? in_source.GetLength() > 0 : true;
        return 0;
    }
    auto* out = static_cast<unsigned char*>(out_buffer);
    if (in_source.IsNull())
    {
        memset(out, 0, static_cast<size_t>(m_codeUnitSize));
        out_truncated = false;
        return 0;
    }
    // Text that surely fits goes straight into the application's buffer.
    const corvo_int32 bound = m_wide.GetUpperBoundLengthAsEncoding(in_source, m_encoding);
    // Text whose upper bound fits before the terminator converts in place. For example, a 10-byte
    // UTF-16 capacity takes a bound of up to 8 bytes.
    if (bound <= capacity - m_codeUnitSize)
    {
        bool cut = false;
        const corvo_int32 n = m_wide.ConvertFromWString(in_source, out, bound, m_encoding, cut);
        CORVO_ASSERT(!cut && n <= bound);
        memset(out + n, 0, static_cast<size_t>(m_codeUnitSize));
        out_truncated = false;
        return in_lengthInBytes ? n : n / m_codeUnitSize;
    }
    // Otherwise the full encoding is built aside, and the longest whole-character prefix that
    // still leaves room for the terminator is copied.
    const std::string encoded = Encode(in_source.GetConstBuffer(), in_source.GetLength());
    const size_t n = WholeCharacterPrefix(in_source.GetConstBuffer(), in_source.GetLength(), encoded,
                                          static_cast<size_t>(capacity - m_codeUnitSize));
    memcpy(out, encoded.data(), n);
    memset(out + n, 0, static_cast<size_t>(m_codeUnitSize));
    out_truncated = n < encoded.size();
    return static_cast<corvo_int32>(in_lengthInBytes ? n : n / static_cast<size_t>(m_codeUnitSize));
}

corvo_int32 ODBCStringConverter::GetLengthAsSQLWCHARString(const corvo_wstring& in_source, bool in_lengthInBytes)
{
    if (in_source.IsNull())
        return 0;
    const corvo_int32 bytes = m_wide.GetLengthAsEncoding(in_source, m_encoding);
    // A byte count that is not a whole number of code units throws StrByteAlignErr.
    if (bytes % m_codeUnitSize)
        Errors::ThrowGeneral(CORVO_THROW_SITE("StrByteAlignErr"), "StrByteAlignErr");
    return in_lengthInBytes ? bytes : bytes / m_codeUnitSize;
}

void ODBCStringConverter::ConvertSQLWCHARCharsToWString(const void* in_buffer, corvo_int32 in_length,
                                                        bool in_lengthInBytes, corvo_wstring& out_target,
                                                        bool in_keepEmbeddedNul)
{
    // A null buffer gives a null string, and a zero length gives the empty string.
    if (!in_buffer)
    {
        out_target.SetNull();
        return;
    }
    if (in_length == 0)
    {
        out_target = corvo_wstring::GetEmptyInternalString();
        return;
    }
    corvo_int64 bytes;
    if (in_length == CORVO_NTS)
        bytes = GetSQLWCHARStringLength(in_buffer);
    else if (in_length < 0)
        Errors::ThrowInvalidLength(CORVO_THROW_SITE("ThrowInvalidLength"));
    else
        bytes = in_lengthInBytes ? in_length : static_cast<corvo_int64>(in_length) * m_codeUnitSize;
    if (bytes % m_codeUnitSize)
        Errors::ThrowGeneral(CORVO_THROW_SITE("StrByteAlignErr"), "StrByteAlignErr");
    if (!in_keepEmbeddedNul)
    {
        // Without in_keepEmbeddedNul the text ends at the first all-zero code unit, so UTF-16
        // bytes 41 00 00 00 42 00 keep only the first unit.
        const auto* b = static_cast<const unsigned char*>(in_buffer);
        for (corvo_int64 at = 0; at < bytes; at += m_codeUnitSize)
        {
            bool zero = true;
            for (corvo_int32 k = 0; k < m_codeUnitSize; ++k)
                zero = zero && b[at + k] == 0;
            if (zero)
            {
                bytes = at;
                break;
            }
        }
    }
    // NumericCast narrows the byte count to corvo_int32 for m_wide.
    m_wide.ConvertToWString(in_buffer, NumericCast<corvo_int32>(bytes, __PRETTY_FUNCTION__, __FILE__, __LINE__),
                            m_encoding, out_target);
}

void ODBCStringConverter::ConvertSQLCHARCharsToWString(const void* in_buffer, EncodingType in_encoding,
                                                       corvo_int32 in_length, bool, corvo_wstring& out_target)
{
    if (!in_buffer)
    {
        out_target.SetNull();
        return;
    }
    // For CORVO_NTS, strlen stops at the first zero byte whatever in_encoding is.
    if (in_length == CORVO_NTS)
        in_length = NumericCast<corvo_int32>(strlen(static_cast<const char*>(in_buffer)), __PRETTY_FUNCTION__, __FILE__,
                                             __LINE__);
    if (in_length == 0)
    {
        out_target = corvo_wstring::GetEmptyInternalString();
        return;
    }
    if (in_length < 0)
        Errors::ThrowInvalidLength(CORVO_THROW_SITE("ThrowInvalidLength"));
    m_wide.ConvertToWString(in_buffer, in_length, in_encoding, out_target);
}

// Worst-case size of the SQLWCHAR form of a SQLCHAR buffer: the source byte count, plus one for a
// terminator when asked, times the maximum bytes or code units per character. With 10 bytes, a
// terminator and 4 bytes per character the result is 44. A null buffer throws InvalidNullParam,
// and a negative length other than CORVO_NTS throws InvalidLength.
corvo_int64 ODBCStringConverter::GetSQLCHARToSQLWCHARMaxBufferLength(const void* in_buffer, corvo_int32 in_length,
                                                                     bool in_lengthInBytes, bool in_includeTerminator)
{
    if (!in_buffer)
        Errors::ThrowGeneral(CORVO_THROW_SITE("InvalidNullParam"), "InvalidNullParam");
    corvo_int64 n;
    if (in_length == CORVO_NTS)
        n = static_cast<corvo_int64>(strlen(static_cast<const char*>(in_buffer)));
    else if (in_length >= 0)
        n = in_length;
    else
        Errors::ThrowInvalidLength(CORVO_THROW_SITE("ThrowInvalidLength"));
    if (in_includeTerminator)
        ++n;
    return n * (in_lengthInBytes ? m_maxBytesPerChar : m_maxCodeUnitsPerChar);
}

} // namespace Support
} // namespace Corvo
