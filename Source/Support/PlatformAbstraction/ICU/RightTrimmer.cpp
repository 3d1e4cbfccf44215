/*
 * Strips trailing blanks from a value's bytes in its own encoding and returns a pointer and a
 * shorter length, leaving the input unchanged. RightTrimmer::Create picks the strategy by
 * encoding. Fixed-width UTF-16 and UTF-32 use UnitRightTrimmer, which tests whole code units from
 * the end. Encodings accepted by IsByteTrimmed use ByteRightTrimmer, which drops trailing space
 * and tab bytes. Every other encoding decodes through the platform's wide-string converter, trims,
 * and re-encodes into a buffer the trimmer owns.
 */
#include "RightTrimmer.h"

#include "Corvo.h"
#include "IStringConverter.h"
#include "Platform.h"
#include "TypedDataWrapper/SqlData.h"
#include "corvo_wstring.h"

#include <cstring>
#include <vector>
#include "tools/ascii.h"

namespace Corvo {
namespace Support {

namespace {

// Trims by decoding: for encodings whose blanks cannot be found in the bytes alone.
class CopyingRightTrimmer : public RightTrimmer
{
public:
    // Takes the converter from the platform current at construction, so a platform must already
    // exist.
    explicit CopyingRightTrimmer(EncodingType in_encoding)
        : m_converter(Platform::GetPlatform() ? Platform::GetPlatform()->GetWStringConverter() : nullptr),
          m_encoding(in_encoding)
    {
        CORVO_ASSERT(m_converter);
    }

    using RightTrimmer::RightTrim;
    // Decodes into m_work, trims, and encodes back into m_scratch. The result points into
    // m_scratch, so it holds only until the next call. Trimming only shortens the text, so the
    // re-encoded form is expected to fit in in_length bytes, which the truncation assertion
    // checks.
    Result RightTrim(const void* in_buffer, corvo_uint32 in_length) override
    {
        if (!in_buffer || !in_length)
            return {in_buffer, 0};
        m_converter->ConvertToWString(in_buffer,
                                      NumericCast<corvo_int32>(in_length, __PRETTY_FUNCTION__, __FILE__, __LINE__),
                                      m_encoding, m_work);
        m_work.TrimRight();
        // The scratch buffer grows but never shrinks, so repeated calls reuse one allocation.
        if (m_scratch.size() < in_length)
            m_scratch.assign(in_length, 0);
        bool truncated = false;
        const corvo_int32 written = m_converter->ConvertFromWString(
            m_work, m_scratch.data(), static_cast<corvo_int32>(in_length), m_encoding, truncated);
        CORVO_ASSERT(!truncated);
        return {m_scratch.data(), static_cast<corvo_uint32>(written)};
    }

private:
    IStringConverter* m_converter;
    corvo_wstring m_work;
    std::vector<unsigned char> m_scratch;
    EncodingType m_encoding;
};

// The encodings whose blanks are the single bytes 20 and 09 with no multi-byte character ending
// in them.
constexpr bool IsByteTrimmed(int e)
{
    return e == 0 || (e >= 5 && e <= 16) || e == 20 || (e >= 29 && e <= 31) || (e >= 33 && e <= 36) || e == 40 ||
           (e >= 54 && e <= 61) || (e >= 68 && e <= 70) || e == 82 || e == 83 || (e >= 85 && e <= 89);
}

} // namespace

// A null value gives a null pointer with length zero, whereas the buffer overloads hand back the
// pointer they were given.
RightTrimmer::Result RightTrimmer::RightTrim(SqlData* in_value)
{
    if (in_value->IsNull())
        return {nullptr, 0};
    return RightTrim(in_value->GetBuffer(), in_value->GetLength());
}

RightTrimmer::Result ByteRightTrimmer::RightTrim(const void* in_buffer, corvo_uint32 in_length)
{
    if (!in_buffer || !in_length)
        return {in_buffer, 0};
    const auto* b = static_cast<const unsigned char*>(in_buffer);
    corvo_uint32 n = in_length;
    // Scans back from the last byte: the bytes a, b, space, tab give n = 2.
    while (n > 0 && Ascii::IsSpaceOrTab(b[n - 1]))
        --n;
    return {in_buffer, n};
}

template <int N, bool BigEndian>
RightTrimmer::Result UnitRightTrimmer<N, BigEndian>::RightTrim(const void* in_buffer, corvo_uint32 in_length)
{
    if (!in_buffer)
        return {nullptr, 0};
    const auto* b = static_cast<const unsigned char*>(in_buffer);
    // A trailing partial unit is dropped: in_length 7 with N 2 gives 3 units, so at most 6 bytes
    // are kept.
    corvo_uint32 units = in_length / N;
    auto isBlankUnit = [&](corvo_uint32 in_unit) {
        const unsigned char* u = b + in_unit * N;
        // The low-order byte is the last of the unit when big-endian and the first otherwise. A
        // unit is blank only when every other byte is zero. For N 2 big-endian, 00 20 is blank and
        // 20 00 is not.
        const int low = BigEndian ? N - 1 : 0;
        for (int k = 0; k < N; ++k)
        {
            if (k != low && u[k] != 0)
                return false;
        }
        return Ascii::IsSpaceOrTab(u[low]);
    };
    while (units > 0 && isBlankUnit(units - 1))
        --units;
    return {in_buffer, units * N};
}

// Explicit instantiations provide the four unit trimmers that Create returns, since the template
// body is defined only here.
template class UnitRightTrimmer<2, false>;
template class UnitRightTrimmer<2, true>;
template class UnitRightTrimmer<4, false>;
template class UnitRightTrimmer<4, true>;

std::unique_ptr<RightTrimmer> RightTrimmer::Create(EncodingType in_encoding)
{
    switch (in_encoding)
    {
        case ENC_UTF16_LE:
            return std::make_unique<UTF16LERightTrimmer>();
        case ENC_UTF16_BE:
            return std::make_unique<UTF16BERightTrimmer>();
        case ENC_UTF32_LE:
            return std::make_unique<UTF32LERightTrimmer>();
        case ENC_UTF32_BE:
            return std::make_unique<UTF32BERightTrimmer>();
        default:
            break;
    }
    // Encodings not listed by IsByteTrimmed fall through to the decoding trimmer.
    if (IsByteTrimmed(in_encoding))
        return std::make_unique<ByteRightTrimmer>();
    return std::make_unique<CopyingRightTrimmer>(in_encoding);
}

} // namespace Support
} // namespace Corvo
