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
// The products of a collation; the metadata layer defines them.
class ICollator;
class ILikeMatcher;
class IHasher;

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
    ICollator* CreateCollator(int32_t in_encoding) const override { return nullptr; }
    ILikeMatcher* CreateLikeMatcher(const Support::corvo_wstring& in_pattern, char16_t in_escape,
                                    uint32_t in_options) const override
    {
        return nullptr;
    }
    IHasher* CreateHasher(int32_t in_encoding) const override { return nullptr; }
    bool IsSortKeySupported() const override { return true; }
};
} // namespace Corvo::DSI
