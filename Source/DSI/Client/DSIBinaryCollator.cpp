/*
 * Provides the byte-wise collation parts for the DSI layer: a comparer, hashers, a LIKE matcher
 * and sort-key getters. The collator, the trimming hasher and the collation sort-key getter first
 * pass each value through a RightTrimmer built for the encoding. Values that differ only in what
 * the trimmer removes therefore compare, hash and sort alike. The plain DSIBinarySortKeyGetter
 * uses the bytes as given. A sort key is the EncodeNulls form of the bytes followed by one 0x00
 * byte, and RetrieveData reverses that. DSIBinaryCollation hands out each part as a raw new
 * pointer that the caller then owns.
 */
#include "DSIBinaryCollator.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "ByteHash.h"
#include "DSILikeMatcher.h"
#include "TypedDataWrapper/SqlData.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

// Compares the common prefix with memcmp, then breaks ties on length so that a proper prefix sorts
// first: "ab" (length 2) against "abc" (length 3) gives a prefix result of 0 and then returns -1.
// A differing prefix returns memcmp's own value, not just -1 or 1.
int32_t Corvo::DSI::CompareBytes(const void* in_string1, uint32_t in_length1, const void* in_string2,
                                 uint32_t in_length2)
{
    // memcmp is skipped when either length is zero, so an empty value does not need a usable
    // pointer.
    const int result = (0 == std::min(in_length1, in_length2))
                           ? 0
                           : std::memcmp(in_string1, in_string2, std::min(in_length1, in_length2));
    if ((0 != result) || (in_length1 == in_length2))
        return result;
    return (in_length1 > in_length2) ? 1 : -1;
}

// Each side of Compare has its own trimmer, so trimming the two arguments never goes through the
// same trimmer object.
DSIBinaryCollator::DSIBinaryCollator(EncodingType in_encoding)
    : m_encoding(in_encoding), m_firstTrimmer(RightTrimmer::Create(in_encoding)),
      m_secondTrimmer(RightTrimmer::Create(in_encoding))
{}

int32_t DSIBinaryCollator::Compare(const void* in_string1, uint32_t in_length1, const void* in_string2,
                                   uint32_t in_length2)
{
    CORVO_ASSERT(in_string1);
    CORVO_ASSERT(in_string2);
    const RightTrimmer::Result first = m_firstTrimmer->RightTrim(in_string1, in_length1);
    const RightTrimmer::Result second = m_secondTrimmer->RightTrim(in_string2, in_length2);
    // Only the trimmed lengths reach CompareBytes, so trailing units removed by the trimmer never
    // affect the result.
    return CompareBytes(first.first, first.second, second.first, second.second);
}

uint64_t DSIBinaryHasher::Hash(const void* in_data, uint32_t in_length)
{
    // A null value hashes to the seed alone and no bytes are read.
    if (nullptr == in_data)
        return m_seed;
    return HashBytes(in_data, in_length, m_seed);
}

DSIBinaryHasherWithRightTrimmer::DSIBinaryHasherWithRightTrimmer(EncodingType in_encoding)
{
    CORVO_ASSERT(in_encoding != ENC_INVALID);
    m_trimmer = RightTrimmer::Create(in_encoding);
}

uint64_t DSIBinaryHasherWithRightTrimmer::Hash(const void* in_data, uint32_t in_length)
{
    // Null input bypasses the trimmer and gives the plain hasher's null result, which is the seed.
    if (nullptr == in_data)
        return m_hasher.Hash(nullptr, 0);
    const RightTrimmer::Result trimmed = m_trimmer->RightTrim(in_data, in_length);
    // An empty view may come back without a pointer; it hashes as zero bytes.
    static const uint8_t empty = 0;
    // The trimmed bytes are what get hashed, so values the collator finds equal after trimming
    // also share a hash.
    return m_hasher.Hash((nullptr == trimmed.first) ? &empty : trimmed.first, trimmed.second);
}

size_t DSIBinarySortKeyGetter::GetSortKeyLength(const void* in_value, size_t in_length)
{
    // Null and empty values both get a one-byte key that holds only the terminator.
    if ((nullptr == in_value) || (0 == in_length))
        return 1;
    // This is the encoded length plus one byte for the 0x00 terminator that GetSortKey writes.
    return GetEncodeNullsBufferLength(static_cast<const uint8_t*>(in_value), in_length) + 1;
}

size_t DSIBinarySortKeyGetter::GetSortKey(const void* in_value, size_t in_length, uint8_t* out_key, size_t in_capacity)
{
    CORVO_ASSERT(out_key && (0 < in_capacity));
    size_t packed = 0;
    // Encoding is limited to in_capacity minus one so that room stays for the terminator;
    // GetSortKeyLength gives the size to allocate.
    if ((nullptr != in_value) && (0 < in_length))
        packed = EncodeNulls(static_cast<const uint8_t*>(in_value), in_length, out_key, in_capacity - 1);
    // The terminator is written even when nothing was encoded, so a null or empty value yields the
    // key 0x00 and a result of 1.
    out_key[packed] = 0x00;
    return packed + 1;
}

bool DSIBinarySortKeyGetter::GetSortKeyProperty(int32_t in_property)
{
    CORVO_ASSERT((0 == in_property) || (1 == in_property));
    // Only property 1 reports true; 0 is the only other value the assert accepts.
    return 1 == in_property;
}

bool DSIBinarySortKeyGetter::RetrieveData(const uint8_t* in_key, size_t in_keyLength, SqlData* io_data,
                                          int64_t in_offset, int64_t in_maxLength)
{
    CORVO_ASSERT(in_key && (0 < in_keyLength));
    // Drops the terminator byte that GetSortKey appended.
    const size_t packedLength = in_keyLength - 1;
    // The decoded size is taken as seven eighths of the packed length, rounded down: 16 packed
    // bytes give 14 decoded ones.
    std::vector<uint8_t> decoded(packedLength * 7 / 8, 0);
    if (0 < packedLength)
        DecodeNulls(in_key, packedLength, decoded.data(), decoded.size());
    CORVO_ASSERT((0 <= in_offset) && (static_cast<size_t>(in_offset) <= decoded.size()));
    const size_t remaining = decoded.size() - static_cast<size_t>(in_offset);
    // A negative maximum means no limit; otherwise at most in_maxLength bytes are copied from
    // in_offset. For example, with 14 decoded bytes, offset 4 and a maximum of 6, remaining is 10
    // and count is 6, and the call returns true.
    const size_t count = ((in_maxLength < 0) || (static_cast<size_t>(in_maxLength) >= remaining))
                             ? remaining
                             : static_cast<size_t>(in_maxLength);
    io_data->SetLength(static_cast<uint32_t>(count));
    io_data->SetNull(false);
    if (0 < count)
        std::memcpy(io_data->GetBuffer(), decoded.data() + in_offset, count);
    // True means bytes remain past this chunk, so the caller can fetch again from a larger offset.
    return count < remaining;
}

DSIBinaryCollationSortKeyGetter::DSIBinaryCollationSortKeyGetter(EncodingType in_encoding)
    : m_trimmer(RightTrimmer::Create(in_encoding))
{}

size_t DSIBinaryCollationSortKeyGetter::GetSortKeyLength(const void* in_value, size_t in_length)
{
    // Trims first and then reuses the plain key, so the sort order agrees with DSIBinaryCollator's
    // equality.
    const RightTrimmer::Result trimmed = m_trimmer->RightTrim(in_value, static_cast<uint32_t>(in_length));
    return DSIBinarySortKeyGetter::GetSortKeyLength(trimmed.first, trimmed.second);
}

size_t DSIBinaryCollationSortKeyGetter::GetSortKey(const void* in_value, size_t in_length, uint8_t* out_key,
                                                   size_t in_capacity)
{
    const RightTrimmer::Result trimmed = m_trimmer->RightTrim(in_value, static_cast<uint32_t>(in_length));
    return DSIBinarySortKeyGetter::GetSortKey(trimmed.first, trimmed.second, out_key, in_capacity);
}

// ---- The collation's factories ---------------------------------------------------------------

namespace {
// The LIKE matcher over UTF-16 values given as bytes.
class DSIBinaryLikeMatcher : public ILikeMatcher
{
public:
    DSIBinaryLikeMatcher(const corvo_wstring& in_pattern, const corvo_wstring& in_escape)
        : m_matcher(in_pattern, in_escape)
    {}
    bool Like(const void* in_data, uint32_t in_length) override
    {
        if (nullptr == in_data)
            return false;
        // The length arrives in bytes and is halved to count UTF-16 units, so an odd last byte is
        // not looked at.
        return m_matcher.Like(static_cast<const char16_t*>(in_data), in_length / sizeof(char16_t));
    }

private:
    DSILikeMatcher m_matcher;
};
} // namespace

ICollator* DSIBinaryCollation::CreateCollator(int32_t in_encoding) const
{
    return new DSIBinaryCollator(static_cast<EncodingType>(in_encoding));
}

ILikeMatcher* DSIBinaryCollation::CreateLikeMatcher(const corvo_wstring& in_pattern, char16_t in_escape, uint32_t) const
{
    // An escape of 0 becomes an empty string, which DSILikeMatcher reads as having no escape.
    const corvo_wstring escape = (0 == in_escape) ? corvo_wstring(u"") : corvo_wstring(&in_escape, 1);
    return new DSIBinaryLikeMatcher(in_pattern, escape);
}

IHasher* DSIBinaryCollation::CreateHasher(int32_t in_encoding) const
{
    // Uses the trimming hasher so that values comparing equal under the collator also hash alike.
    return new DSIBinaryHasherWithRightTrimmer(static_cast<EncodingType>(in_encoding));
}

ISortKeyGetter* DSIBinaryCollation::CreateSortKeyGetter() const
{
    // Keys from this getter are not trimmed, unlike the collator and hasher this factory creates.
    return new DSIBinarySortKeyGetter();
}
