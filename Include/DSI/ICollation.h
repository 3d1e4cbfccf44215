// A collation compares, hashes and pattern-matches a column's character values. Columns carry a
// shared reference; the binary collation is the process-wide default.
#pragma once

#include <cstdint>
#include <memory>

#include "SharedPtr.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
class ISortKeyGetter;
}

namespace Corvo::DSI {
// Compares two values given as bytes in one encoding: negative, 0 or positive.
class ICollator
{
public:
    virtual ~ICollator() = default;
    virtual int32_t Compare(const void* in_string1, uint32_t in_length1, const void* in_string2,
                            uint32_t in_length2) = 0;
};

// Matches a value given as bytes against the pattern it was made for.
class ILikeMatcher
{
public:
    virtual ~ILikeMatcher() = default;
    virtual bool Like(const void* in_data, uint32_t in_length) = 0;
};

class IHasher
{
public:
    virtual ~IHasher() = default;
    virtual uint64_t Hash(const void* in_data, uint32_t in_length) = 0;
    virtual void SetSeed(uint32_t in_seed) = 0;
};

class ICollation : public Support::ThreadSafeSharedObject
{
public:
    virtual bool IsEqual(const ICollation& in_other) const = 0;
    virtual Support::corvo_wstring GetName() const { return Support::corvo_wstring(u""); }
    virtual const Support::TDWGuid& GetId() const = 0;
    // Each product belongs to the caller; null where the metadata layer has none yet.
    virtual ICollator* CreateCollator(int32_t in_encoding) const = 0;
    virtual ILikeMatcher* CreateLikeMatcher(const Support::corvo_wstring& in_pattern, char16_t in_escape,
                                            uint32_t in_options) const = 0;
    virtual IHasher* CreateHasher(int32_t in_encoding) const = 0;
    virtual Support::ISortKeyGetter* CreateSortKeyGetter() const { return nullptr; }
    virtual bool IsSortKeySupported() const { return false; }
};

// Compares the bytes of the values: named "BINARY", identified by
// 2AD49772-9E07-4671-8B5E-957A00EA36C7.
class DSIBinaryCollation : public ICollation
{
public:
    bool IsEqual(const ICollation& in_other) const override;
    Support::corvo_wstring GetName() const override { return Support::corvo_wstring(u"BINARY"); }
    const Support::TDWGuid& GetId() const override;
    // A DSIBinaryCollator for the encoding.
    ICollator* CreateCollator(int32_t in_encoding) const override;
    // Matches UTF-16 values; an escape of 0 disables escaping. Bad escapes throw 22019 or 22025.
    ILikeMatcher* CreateLikeMatcher(const Support::corvo_wstring& in_pattern, char16_t in_escape,
                                    uint32_t in_options) const override;
    // A DSIBinaryHasherWithRightTrimmer for the encoding.
    IHasher* CreateHasher(int32_t in_encoding) const override;
    // A DSIBinarySortKeyGetter.
    Support::ISortKeyGetter* CreateSortKeyGetter() const override;
    bool IsSortKeySupported() const override { return true; }
};
} // namespace Corvo::DSI
