/*
 * Converts text between 16-bit little-endian code units held in corvo_wstring and byte buffers in
 * other encodings, and measures how many bytes such text needs. ConvertToWString and
 * ConvertFromWString try three paths in order: a plain copy for UTF-16LE, a siconv memory
 * converter when siconv has one for the encoding pair and can bound the output, and finally an ICU
 * UConverter. ICU converters are borrowed through AutoPoolConverter from a per-encoding pool in
 * m_pools, each pool guarded by its own lock, and go back to that pool when the borrower's scope
 * ends. Idle converters are closed only when the WideStringConverter is destroyed. The ASCII
 * helpers use neither library and place each byte in the character byte of a fixed-size code unit.
 */
#include "WideStringConverter.h"

#include "Corvo.h"
#include "EncodingInfo.h"
#include "ICUUtils.h"
#include "Exceptions/SupportErrors.h"
#include "corvo_wstring.h"
#include "tools/buf.h"
#include "tools/siconv.h"

#include <cstring>
#include <unicode/unistr.h>

namespace Corvo {
namespace Support {

namespace {

// Strict decoding gives the same text as the ICU path for any input, so the result never
// depends on which path a buffer happened to take.
constexpr int FAST_FLAGS = SICONV_FINAL | SICONV_STRICT;

// Clears any partial state that a failed or truncated conversion left in the converter, so the
// next borrower of the pooled converter starts clean.
void ResetAfterFailure(UConverter* io_converter)
{
    ucnv_reset(io_converter);
}

} // namespace

// One ConverterPool per EncodingType value, indexed by the encoding itself; there are ENC_COUNT
// entries and all start empty.
WideStringConverter::WideStringConverter() : m_pools(new ConverterPool[ENC_COUNT])
{}

WideStringConverter::~WideStringConverter()
{
    // Only idle converters are closed here, and AutoPoolConverter destructors push into these
    // pools, so every borrow must end before this object is destroyed.
    for (corvo_int32 i = 0; i < ENC_COUNT; ++i)
    {
        for (UConverter* c : m_pools[i].idle)
            ucnv_close(c);
    }
    delete[] m_pools;
}

// Reuses the most recently returned idle converter when there is one; otherwise it opens a new
// one. The lock covers only the idle list, so ucnv_open runs outside it and two threads may each
// open a converter, both of which join the pool later.
WideStringConverter::AutoPoolConverter::AutoPoolConverter(EncodingType in_encoding, ConverterPool* in_pools)
    : m_pool(in_pools[in_encoding]), m_converter(nullptr)
{
    {
        CriticalSectionLock lock(m_pool.lock);
        if (!m_pool.idle.empty())
        {
            m_converter = m_pool.idle.back();
            m_pool.idle.pop_back();
            return;
        }
    }
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ICUUtils::GetEncoding(in_encoding);
    m_converter = ucnv_open(name, &status);
    // U_AMBIGUOUS_ALIAS_WARNING counts as success, and any other non-zero status, warnings
    // included, counts as failure. The constructor then throws, so the destructor never runs and
    // the converter is closed here instead.
    if (!m_converter || (status != U_ZERO_ERROR && status != U_AMBIGUOUS_ALIAS_WARNING))
    {
        if (m_converter)
            ucnv_close(m_converter);
        CORVO_TRACE(1, "ucnv_open() failed with %s", u_errorName(status));
        Errors::ThrowGeneral(CORVO_THROW_SITE("ICUCreateUConverterErr"), "ICUCreateUConverterErr", {name});
    }
}

// Returns the converter to its pool rather than closing it, so each pool grows to the largest
// number used at once for that encoding. If push_back cannot grow the vector, the converter is
// closed so no exception leaves the destructor.
WideStringConverter::AutoPoolConverter::~AutoPoolConverter()
{
    CriticalSectionLock lock(m_pool.lock);
    try
    {
        m_pool.idle.push_back(m_converter);
    }
    catch (...)
    {
        ucnv_close(m_converter);
    }
}

corvo_int64 WideStringConverter::GetNullTerminatedStringLength(const void* in_buffer, EncodingType in_encoding)
{
    return EncodingInfo::GetNullTerminatedStringLength(in_buffer, in_encoding);
}

void WideStringConverter::ConvertToWString(const void* in_buffer, corvo_int32 in_lengthInBytes,
                                           EncodingType in_encoding, corvo_wstring& out_target)
{
    // A null buffer yields a null string, which differs from the empty string produced for zero
    // length.
    if (!in_buffer)
    {
        out_target.SetNull();
        return;
    }
    // CORVO_NTS asks for the length to be measured up to the terminator in the given encoding, and
    // NumericCast narrows the 64-bit result to 32 bits.
    if (in_lengthInBytes == CORVO_NTS)
    {
        in_lengthInBytes = NumericCast<corvo_int32>(GetNullTerminatedStringLength(in_buffer, in_encoding),
                                                    __PRETTY_FUNCTION__, __FILE__, __LINE__);
    }
    CORVO_ASSERT(in_lengthInBytes >= 0);
    if (in_lengthInBytes == 0)
    {
        out_target = corvo_wstring::GetEmptyInternalString();
        return;
    }
    // The source already has the target layout, so its bytes are copied unchanged.
    if (in_encoding == ENC_UTF16_LE)
    {
        // Masking with ~1 drops an odd trailing byte: 7 bytes copy as 6, which is three code
        // units.
        const corvo_int32 bytes = in_lengthInBytes & ~1;
        char16_t* out = out_target.GetWritableBuffer(bytes);
        memcpy(out, in_buffer, static_cast<size_t>(bytes));
        out_target.ReleaseWritableBuffer(bytes);
        return;
    }
    const int type = siconv_type_of_encoding(in_encoding);
    // A null function means siconv has no direct converter for this pair, and a negative bound
    // means it cannot size the output. Either case falls through to ICU.
    if (siconv_mem_fn fn = siconv_mem_func(type, SICONV_UTF16LE))
    {
        const int32_t bound = siconv_size(type, SICONV_UTF16LE, static_cast<uint64_t>(in_lengthInBytes));
        if (bound >= 0)
        {
            // The buffer is sized to the worst-case bound, and the real output length io.dstPos is
            // applied afterwards through ReleaseWritableBuffer.
            char16_t* out = out_target.GetWritableBuffer(bound);
            siconv_io io{static_cast<const unsigned char*>(in_buffer),
                         static_cast<size_t>(in_lengthInBytes),
                         0,
                         reinterpret_cast<unsigned char*>(out),
                         static_cast<size_t>(bound),
                         0};
            if (fn(io, FAST_FLAGS) == SICONV_OK)
            {
                CORVO_ASSERT(io.dstPos <= static_cast<size_t>(bound));
                out_target.ReleaseWritableBuffer(static_cast<corvo_int32>(io.dstPos));
                return;
            }
            // The string is shrunk to empty before the fallback, so no partial fast-path output
            // survives into the ICU result.
            out_target.ReleaseWritableBuffer(0);
        }
    }
    AutoPoolConverter converter(in_encoding, m_pools);
    UErrorCode status = U_ZERO_ERROR;
    // ICU decodes the whole byte range with the borrowed converter into a heap UnicodeString, and
    // out_target takes ownership of it on success.
    auto* text = new icu::UnicodeString(static_cast<const char*>(in_buffer), in_lengthInBytes, converter.Get(), status);
    corvo_check_alloc(text);
    // Any non-zero status, warnings included, is a failure. The string is freed and the converter
    // reset before the throw, so the converter returns to the pool clean.
    if (U_FAILURE(status) || status != U_ZERO_ERROR)
    {
        delete text;
        ResetAfterFailure(converter.Get());
        Errors::ThrowICUConversionError(CORVO_THROW_SITE("ICUConvError"), status);
    }
    out_target.SetInternalString(text);
}

// Returns the byte count written to out_buffer, or on an ICU overflow the count the full text
// needs; out_truncated reports whether the text failed to fit. A null in_units writes nothing and
// returns 0.
corvo_int32 WideStringConverter::ConvertFromWString(const char16_t* in_units, corvo_int32 in_count, void* out_buffer,
                                                    corvo_int32 in_bufferLength, EncodingType in_encoding,
                                                    bool& out_truncated)
{
    CORVO_ASSERT(in_bufferLength >= 0);
    CORVO_ASSERT(out_buffer);
    // The doubling happens in 64 bits so that NumericCast sees a count too large for corvo_int32
    // before it wraps.
    const corvo_int32 sourceBytes =
        NumericCast<corvo_int32>(static_cast<corvo_int64>(in_count) * 2, __PRETTY_FUNCTION__, __FILE__, __LINE__);
    if (!in_units)
    {
        out_truncated = false;
        return 0;
    }
    if (in_encoding == ENC_UTF16_LE)
    {
        // Copies as many whole units as fit: a 5-byte buffer with 4 units (8 bytes) gets 4 bytes
        // and truncation is reported.
        const corvo_int32 n = std::min(in_bufferLength, sourceBytes) & ~1;
        Corvo::corvo_memcpy(out_buffer, static_cast<size_t>(in_bufferLength), in_units, static_cast<size_t>(n));
        out_truncated = n < sourceBytes;
        return n;
    }
    const int type = siconv_type_of_encoding(in_encoding);
    if (siconv_mem_fn fn = siconv_mem_func(SICONV_UTF16LE, type))
    {
        const int32_t bound = siconv_size(SICONV_UTF16LE, type, static_cast<uint64_t>(sourceBytes));
        // The fast path runs only when the buffer holds the worst-case output, so it never has to
        // truncate. Smaller buffers go to ICU, which handles truncation.
        if (bound >= 0 && in_bufferLength >= bound)
        {
            siconv_io io{reinterpret_cast<const unsigned char*>(in_units), static_cast<size_t>(sourceBytes), 0,
                         static_cast<unsigned char*>(out_buffer),          static_cast<size_t>(bound),       0};
            if (fn(io, FAST_FLAGS) == SICONV_OK)
            {
                CORVO_ASSERT(io.dstPos <= static_cast<size_t>(bound));
                out_truncated = false;
                return static_cast<corvo_int32>(io.dstPos);
            }
        }
    }
    AutoPoolConverter converter(in_encoding, m_pools);
    UErrorCode status = U_ZERO_ERROR;
    const corvo_int32 n =
        ucnv_fromUChars(converter.Get(), static_cast<char*>(out_buffer), in_bufferLength, in_units, in_count, &status);
    // This warning means the output filled the buffer exactly, with no room for a NUL. All text
    // was written, so this is not truncation, but the converter is still reset.
    if (status == U_STRING_NOT_TERMINATED_WARNING)
    {
        ResetAfterFailure(converter.Get());
        out_truncated = false;
    }
    else if (status == U_ZERO_ERROR)
    {
        out_truncated = false;
    }
    else if (status == U_BUFFER_OVERFLOW_ERROR)
    {
        // On overflow ICU writes what fits and returns the full length required, so n can exceed
        // in_bufferLength.
        ResetAfterFailure(converter.Get());
        out_truncated = true;
    }
    else
    {
        // Any other status is a real conversion error.
        ResetAfterFailure(converter.Get());
        Errors::ThrowICUConversionError(CORVO_THROW_SITE("ICUConvError"), status);
    }
    return n;
}

corvo_int32 WideStringConverter::ConvertFromWString(const corvo_wstring& in_source, void* out_buffer,
                                                    corvo_int32 in_bufferLength, EncodingType in_encoding,
                                                    bool& out_truncated)
{
    return ConvertFromWString(in_source.GetConstBuffer(), in_source.GetLength(), out_buffer, in_bufferLength,
                              in_encoding, out_truncated);
}

// Gives the exact byte length of the text in in_encoding, without a terminator. For UTF-16LE this
// is twice the unit count; otherwise ICU preflights the conversion into a null, zero-size
// destination.
corvo_int32 WideStringConverter::GetLengthAsEncoding(const char16_t* in_units, corvo_int32 in_count,
                                                     EncodingType in_encoding)
{
    if (!in_units)
        return 0;
    if (in_encoding == ENC_UTF16_LE)
        return NumericCastOrAbort<corvo_int32>(static_cast<corvo_int64>(in_count) * 2, __PRETTY_FUNCTION__, __FILE__,
                                               __LINE__);
    AutoPoolConverter converter(in_encoding, m_pools);
    UErrorCode status = U_ZERO_ERROR;
    const corvo_int32 n = ucnv_fromUChars(converter.Get(), nullptr, 0, in_units, in_count, &status);
    // A preflight of non-empty text normally ends in U_BUFFER_OVERFLOW_ERROR, and ICU warnings are
    // negative codes, so only positive errors other than overflow throw. The converter is reset in
    // every non-zero case.
    if (status != U_ZERO_ERROR)
    {
        ResetAfterFailure(converter.Get());
        if (status > U_ZERO_ERROR && status != U_BUFFER_OVERFLOW_ERROR)
            Errors::ThrowICUConversionError(CORVO_THROW_SITE("ICUConvError"), status);
    }
    return n;
}

corvo_int32 WideStringConverter::GetLengthAsEncoding(const corvo_wstring& in_source, EncodingType in_encoding)
{
    return GetLengthAsEncoding(in_source.GetConstBuffer(), in_source.GetLength(), in_encoding);
}

// Gives a cheap upper bound for sizing output: siconv's worst-case size when it has one, otherwise
// the exact ICU length from GetLengthAsEncoding.
corvo_int32 WideStringConverter::GetUpperBoundLengthAsEncoding(const char16_t* in_units, corvo_int32 in_count,
                                                               EncodingType in_encoding)
{
    if (!in_units)
        return 0;
    const corvo_int64 bytes = static_cast<corvo_int64>(in_count) * 2;
    if (in_encoding == ENC_UTF16_LE)
        return NumericCast<corvo_int32>(bytes, __PRETTY_FUNCTION__, __FILE__, __LINE__);
    const int32_t bound =
        siconv_size(SICONV_UTF16LE, siconv_type_of_encoding(in_encoding), static_cast<uint64_t>(bytes));
    return bound >= 0 ? bound : GetLengthAsEncoding(in_units, in_count, in_encoding);
}

corvo_int32 WideStringConverter::GetUpperBoundLengthAsEncoding(const corvo_wstring& in_source, EncodingType in_encoding)
{
    return GetUpperBoundLengthAsEncoding(in_source.GetConstBuffer(), in_source.GetLength(), in_encoding);
}

namespace {
// The byte of a code unit that carries an ASCII character.
int CharacterByte(EncodingType in_encoding, corvo_int32 in_unitSize)
{
    // The two big-endian encodings keep the ASCII value in the unit's last byte and all others in
    // the first: UTF-32BE (unit 4) uses byte 3, and UTF-16LE uses byte 0.
    return (in_encoding == ENC_UTF16_BE || in_encoding == ENC_UTF32_BE) ? in_unitSize - 1 : 0;
}
} // namespace

// Widens ASCII text into fixed-size code units of in_encoding by zeroing each unit and setting its
// character byte. A negative length writes nothing and returns true.
bool WideStringConverter::ConvertFromASCIIString(const char* in_text, corvo_int32 in_length, void* out_buffer,
                                                 corvo_int32 in_bufferLength, EncodingType in_encoding,
                                                 bool in_terminate)
{
    if (in_length < 0)
        return true;
    const corvo_int32 unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    CORVO_ASSERT(0 < unit);
    // Counts bytes for the text plus an optional terminator unit: "AB" in UTF-16 with in_terminate
    // needs 2 * 3 = 6 bytes.
    const corvo_int64 needed = static_cast<corvo_int64>(unit) * (in_length + (in_terminate ? 1 : 0));
    auto* out = static_cast<unsigned char*>(out_buffer);
    if (in_bufferLength < needed)
    {
        // When the buffer is too small, nothing is converted: the whole buffer is zeroed and false
        // is returned.
        memset(out, 0, static_cast<size_t>(in_bufferLength));
        return false;
    }
    // Zeroing first supplies each unit's other bytes and, when requested, the terminator unit.
    memset(out, 0, static_cast<size_t>(needed));
    const int at = CharacterByte(in_encoding, unit);
    for (corvo_int32 i = 0; i < in_length; ++i)
        out[i * unit + at] = static_cast<unsigned char>(in_text[i]);
    return true;
}

// Narrows fixed-size code units back to single bytes by taking each unit's character byte. A
// negative length does nothing and returns true.
bool WideStringConverter::ConvertToASCIIString(const void* in_buffer, corvo_int32 in_lengthInBytes,
                                               EncodingType in_encoding, char* out_target, corvo_int32 in_targetLength)
{
    if (in_lengthInBytes < 0)
        return true;
    const corvo_int32 unit = EncodingInfo::GetNumBytesInCodeUnit(in_encoding);
    CORVO_ASSERT(0 < unit);
    // A trailing partial unit is ignored, so 7 bytes of UTF-16 give 3 characters.
    const corvo_int32 n = in_lengthInBytes / unit;
    // The target needs n characters plus a NUL, so n must be below in_targetLength; otherwise
    // nothing is written and false is returned.
    if (n >= in_targetLength)
        return false;
    const auto* in = static_cast<const unsigned char*>(in_buffer);
    const int at = CharacterByte(in_encoding, unit);
    bool allFit = true;
    for (corvo_int32 i = 0; i < n; ++i)
    {
        out_target[i] = static_cast<char>(in[i * unit + at]);
        for (int b = 0; b < unit; ++b)
        {
            // The character byte is always copied, and false is returned at the end if any other
            // byte of any unit was non-zero. For example, UTF-16LE bytes 0x41 0x01 store 'A' but
            // report failure.
            if (b != at && in[i * unit + b] != 0)
                allFit = false;
        }
    }
    out_target[n] = 0;
    return allFit;
}

} // namespace Support
} // namespace Corvo
