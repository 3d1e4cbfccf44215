// What the binary collation hands out: byte comparison, hashing and sort keys of character values
// in their encoding, with trailing blanks and tabs ignored.
#pragma once

#include <memory>

#include "EncodingType.h"
#include "ICollation.h"
#include "RightTrimmer.h"
#include "TypedDataWrapper/SortKey.h"

namespace Corvo::DSI {
// Compares the bytes; on a common prefix the longer value is greater.
int32_t CompareBytes(const void* in_string1, uint32_t in_length1, const void* in_string2, uint32_t in_length2);

class DSIBinaryCollator : public ICollator
{
public:
    explicit DSIBinaryCollator(Support::EncodingType in_encoding);
    int32_t Compare(const void* in_string1, uint32_t in_length1, const void* in_string2, uint32_t in_length2) override;

private:
    Support::EncodingType m_encoding;
    // Two: a decoding trimmer answers a view into its own buffer.
    std::unique_ptr<Support::RightTrimmer> m_firstTrimmer;
    std::unique_ptr<Support::RightTrimmer> m_secondTrimmer;
};

class DSIBinaryHasher : public IHasher
{
public:
    // A null pointer gives the seed.
    uint64_t Hash(const void* in_data, uint32_t in_length) override;
    void SetSeed(uint32_t in_seed) override { m_seed = in_seed; }

private:
    uint32_t m_seed = 0;
};

// Values that compare equal hash equally.
class DSIBinaryHasherWithRightTrimmer : public IHasher
{
public:
    explicit DSIBinaryHasherWithRightTrimmer(Support::EncodingType in_encoding);
    uint64_t Hash(const void* in_data, uint32_t in_length) override;
    void SetSeed(uint32_t in_seed) override { m_hasher.SetSeed(in_seed); }

private:
    DSIBinaryHasher m_hasher;
    std::unique_ptr<Support::RightTrimmer> m_trimmer;
};

// The key: the value packed seven bits to a byte with the top bit set, then 0x00.
class DSIBinarySortKeyGetter : public Support::ISortKeyGetter
{
public:
    size_t GetSortKey(const void* in_value, size_t in_length, uint8_t* out_key, size_t in_capacity) override;
    size_t GetSortKeyLength(const void* in_value, size_t in_length) override;
    bool GetSortKeyProperty(int32_t in_property) override;
    bool RetrieveData(const uint8_t* in_key, size_t in_keyLength, Support::SqlData* io_data, int64_t in_offset,
                      int64_t in_maxLength) override;
};

// The same key of the value without its trailing blanks and tabs.
class DSIBinaryCollationSortKeyGetter : public DSIBinarySortKeyGetter
{
public:
    explicit DSIBinaryCollationSortKeyGetter(Support::EncodingType in_encoding);
    size_t GetSortKey(const void* in_value, size_t in_length, uint8_t* out_key, size_t in_capacity) override;
    size_t GetSortKeyLength(const void* in_value, size_t in_length) override;

private:
    std::unique_ptr<Support::RightTrimmer> m_trimmer;
};
} // namespace Corvo::DSI
