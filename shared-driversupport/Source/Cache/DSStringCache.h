// Key-value caches of 8-bit strings with an absolute expiry (seconds since the epoch, UTC): the
// interface, and the in-memory cache in which the entry with the later expiry wins.
#pragma once

#include "CriticalSection.h"
#include "ILogger.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace Corvo::DriverSupport {
struct DSCacheEntry
{
    std::string m_key;
    std::string m_value;
    std::uint64_t m_expiry = 0;
};

class DSStringCache
{
public:
    DSStringCache(Corvo::Support::ILogger* in_log, bool in_maskKeys, bool in_maskValues, bool in_logDestruction);
    virtual ~DSStringCache();

    virtual bool GetValue(const std::string& in_key, std::string& out_value, std::uint64_t& out_expiry) = 0;
    // Refused (false) when the expiry has passed or an entry with an equal or later expiry exists.
    virtual bool SetValue(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry) = 0;
    // Forgets the key wherever the cache keeps it; false when it held no such key.
    virtual bool RemoveValue(const std::string& in_key) = 0;

    const std::string& GetKeyStrForLoggingOrErrMsg(const std::string& in_key) const;
    const std::string& GetValStrForLoggingOrErrMsg(const std::string& in_value) const;

protected:
    // Inside a catch handler: in_error followed by the error's text for an ErrorException, else
    // in_unknown; at the trace level.
    void LogCaught(const char* in_class, const char* in_function, const std::string& in_error,
                   const std::string& in_unknown) const;
    // The same for an attempt such as "to get the value with key K from the cache".
    void LogFailedAttempt(const char* in_class, const char* in_function, const std::string& in_attempt) const;
    // "the value V with key K and expiry E", masked as configured.
    std::string DescribeEntry(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry) const;

    Corvo::Support::ILogger* m_log;
    bool m_maskKeys;
    bool m_maskValues;
    bool m_logDestruction;
};

class DSStringMemoryCache : public DSStringCache
{
public:
    DSStringMemoryCache(Corvo::Support::ILogger* in_log, bool in_maskKeys, bool in_maskValues, bool in_logDestruction);
    ~DSStringMemoryCache() override;

    bool GetValue(const std::string& in_key, std::string& out_value, std::uint64_t& out_expiry) override;
    bool SetValue(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry) override;
    bool RemoveValue(const std::string& in_key) override;

    // Appends copies of the live entries, the one that expires last first.
    bool GetValues(std::vector<DSCacheEntry>& out_entries);
    // Adds each entry by the rules of SetValue; true only when every one was added.
    bool SetValues(const std::vector<DSCacheEntry>& in_entries);
    // Whether an entry was added or evicted since the last call.
    bool ReadAndClearCacheUpdatedFlag();

private:
    bool AddToCache(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry);
    void EvictExpiredEntries();
    void SortCacheEntries();

    std::map<std::string, DSCacheEntry*> m_index;
    // Sorted by descending expiry: the entry that expires first is last.
    std::vector<std::unique_ptr<DSCacheEntry>> m_entries;
    Corvo::Support::CriticalSection m_mutex;
    bool m_isUpdated = false;
};
} // namespace Corvo::DriverSupport
