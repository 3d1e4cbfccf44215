/*
 * Provides a base class with key and value masking and error-logging helpers, and an in-memory
 * cache built on it. The memory cache owns each entry through m_entries and finds it through
 * m_index, which maps a key to that entry. Once sorted, m_entries is in descending expiry order,
 * so the entry that expires first sits at the back and eviction only pops from there. Each public
 * method takes m_mutex, and AddToCache, SortCacheEntries and EvictExpiredEntries run under it.
 * Because adds append out of order, callers sort before evicting. Adding, evicting and removing
 * set m_isUpdated, which stays set until ReadAndClearCacheUpdatedFlag reads it.
 */
#include "Cache/DSStringCache.h"

#include "ErrorException.h"
#include "GeneralUtils/DSConversionUtils.h"
#include "GeneralUtils/DSErrorUtils.h"
#include "LogAndTrace.h"

#include <algorithm>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* BASE_CLASS = "DSStringCache";
constexpr const char* CLASS_NAME = "DSStringMemoryCache";

// Casts to the type that the %llu format of the log messages expects.
unsigned long long U(std::uint64_t in_value)
{
    return static_cast<unsigned long long>(in_value);
}
} // namespace

DSStringCache::DSStringCache(ILogger* in_log, bool in_maskKeys, bool in_maskValues, bool in_logDestruction)
    : m_log(in_log), m_maskKeys(in_maskKeys), m_maskValues(in_maskValues), m_logDestruction(in_logDestruction)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, BASE_CLASS, "DSStringCache");
}

DSStringCache::~DSStringCache()
{
    if (m_logDestruction)
    {
        CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, BASE_CLASS, "~DSStringCache");
    }
}

// Both helpers return a reference to a static mask or to the argument, so a c_str() taken from the
// result lives as long as the argument does.
const std::string& DSStringCache::GetKeyStrForLoggingOrErrMsg(const std::string& in_key) const
{
    static const std::string MASK = "*****";
    return m_maskKeys ? MASK : in_key;
}

const std::string& DSStringCache::GetValStrForLoggingOrErrMsg(const std::string& in_value) const
{
    static const std::string MASK = "*****";
    return m_maskValues ? MASK : in_value;
}

// Must run inside a catch block: the bare throw rethrows the exception being handled, and with
// none std::terminate is called. An ErrorException logs in_error followed by its English message;
// anything else logs in_unknown.
void DSStringCache::LogCaught(const char* in_class, const char* in_function, const std::string& in_error,
                              const std::string& in_unknown) const
{
    try
    {
        throw;
    }
    catch (const ErrorException& e)
    {
        CORVO_LOG_TRACE(m_log, DS_NS, in_class, in_function, "%s%s", in_error.c_str(), GetErrorMessageEnUs(e).c_str());
    }
    catch (...)
    {
        CORVO_LOG_TRACE(m_log, DS_NS, in_class, in_function, "%s", in_unknown.c_str());
    }
}

// Builds both messages from one phrase, such as "to add ... to the cache".
void DSStringCache::LogFailedAttempt(const char* in_class, const char* in_function, const std::string& in_attempt) const
{
    LogCaught(in_class, in_function, "An error had occurred while attempting " + in_attempt + ". Error detail: ",
              "An unknown error had occurred while attempting " + in_attempt + ".");
}

// Describes an entry for the logs, with key and value masked as the flags say.
std::string DSStringCache::DescribeEntry(const std::string& in_key, const std::string& in_value,
                                         std::uint64_t in_expiry) const
{
    return "the value " + GetValStrForLoggingOrErrMsg(in_value) + " with key " + GetKeyStrForLoggingOrErrMsg(in_key) +
           " and expiry " + std::to_string(in_expiry);
}

DSStringMemoryCache::DSStringMemoryCache(ILogger* in_log, bool in_maskKeys, bool in_maskValues, bool in_logDestruction)
    : DSStringCache(in_log, in_maskKeys, in_maskValues, in_logDestruction)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DSStringMemoryCache");
}

DSStringMemoryCache::~DSStringMemoryCache()
{
    if (m_logDestruction)
    {
        CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "~DSStringMemoryCache");
    }
}

// Called with m_mutex held. It appends without sorting, so the caller must sort before the next
// eviction. An entry whose expiry is at or before now is refused, e.g. expiry 100 at time 100. An
// existing key keeps its entry unless the new expiry is later: 150 replaces an old 120, while 120
// or less is refused. Returns true only when the entry was stored.
bool DSStringMemoryCache::AddToCache(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry)
{
    // These pointers stay valid for the whole call, because the helpers return references to the
    // static mask or to the arguments.
    const char* value = GetValStrForLoggingOrErrMsg(in_value).c_str();
    const char* key = GetKeyStrForLoggingOrErrMsg(in_key).c_str();
    try
    {
        const std::uint64_t now = DSConversionUtils::GetCurrTimeAsUnixTimestamp(m_log);
        if (now >= in_expiry)
        {
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "AddToCache",
                            "Attempting to add the value %s with key %s and expiry time %llu but the current time is "
                            "%llu and the value had already expired. The value is not being added.",
                            value, key, U(in_expiry), U(now));
            return false;
        }
        CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "AddToCache",
                        "Caching the value %s with key %s and expiry time %llu. Current time is %llu.", value, key,
                        U(in_expiry), U(now));
        const auto found = m_index.find(in_key);
        if (m_index.end() != found)
        {
            const DSCacheEntry& old = *found->second;
            // Taken before the old entry is erased below, and used only before that point.
            const char* oldValue = GetValStrForLoggingOrErrMsg(old.m_value).c_str();
            if (old.m_expiry >= in_expiry)
            {
                CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "AddToCache",
                                "The value %s with key %s and expiry time %llu already exists in the cache and it has "
                                "a longer expiry than the value %s being added to the cache. The value with the "
                                "shorter expiry is not being added.",
                                oldValue, key, U(old.m_expiry), value);
                return false;
            }
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "AddToCache",
                            "The value %s with key %s and expiry time %llu already exists in the cache. Overwriting "
                            "it with the new value %s.",
                            oldValue, key, U(old.m_expiry), value);
            // The index entry goes first; then the owning unique_ptr is found by address and
            // destroyed, and the linear erase keeps the others in order.
            const DSCacheEntry* oldEntry = found->second;
            m_index.erase(found);
            std::erase_if(m_entries, [oldEntry](const auto& in_entry) { return in_entry.get() == oldEntry; });
        }
        m_entries.push_back(std::make_unique<DSCacheEntry>(DSCacheEntry{in_key, in_value, in_expiry}));
        // The index holds a raw pointer; the unique_ptr keeps the entry at a fixed address while
        // the vector moves.
        m_index[in_key] = m_entries.back().get();
        m_isUpdated = true;
        return true;
    }
    catch (...)
    {
        LogFailedAttempt(CLASS_NAME, "AddToCache",
                         "to add " + DescribeEntry(in_key, in_value, in_expiry) + " to the cache");
    }
    return false;
}

// Relies on descending expiry order: it stops at the first entry from the back that is still live.
// The time is read again on each turn.
void DSStringMemoryCache::EvictExpiredEntries()
{
    while (!m_entries.empty())
    {
        const std::uint64_t now = DSConversionUtils::GetCurrTimeAsUnixTimestamp(m_log);
        const DSCacheEntry& last = *m_entries.back();
        if (now < last.m_expiry)
        {
            return;
        }
        CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "EvictExpiredEntries",
                        "Evicting cached value %s with key %s as the current time is %llu and the expiry time is %llu.",
                        GetValStrForLoggingOrErrMsg(last.m_value).c_str(),
                        GetKeyStrForLoggingOrErrMsg(last.m_key).c_str(), U(now), U(last.m_expiry));
        // The key is erased from the index before pop_back, while last still refers to a live
        // entry.
        m_index.erase(last.m_key);
        m_entries.pop_back();
        m_isUpdated = true;
    }
}

void DSStringMemoryCache::SortCacheEntries()
{
    // A stable sort, so entries with equal expiry keep their insertion order.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& in_left, const auto& in_right) { return in_left->m_expiry > in_right->m_expiry; });
}

bool DSStringMemoryCache::GetValue(const std::string& in_key, std::string& out_value, std::uint64_t& out_expiry)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "GetValue");
    CriticalSectionLock lock(m_mutex);
    // Expired entries are dropped first, so an expired value is not returned.
    EvictExpiredEntries();
    const auto found = m_index.find(in_key);
    if (m_index.end() == found)
    {
        CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "GetValue", "Unable to find the value with key %s.",
                        GetKeyStrForLoggingOrErrMsg(in_key).c_str());
        return false;
    }
    CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "GetValue", "Found the value %s with key %s and expiry time %llu.",
                    GetValStrForLoggingOrErrMsg(found->second->m_value).c_str(),
                    GetKeyStrForLoggingOrErrMsg(in_key).c_str(), U(found->second->m_expiry));
    out_value = found->second->m_value;
    out_expiry = found->second->m_expiry;
    return true;
}

bool DSStringMemoryCache::SetValue(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "SetValue");
    try
    {
        CriticalSectionLock lock(m_mutex);
        const bool added = AddToCache(in_key, in_value, in_expiry);
        // Sorting is needed only when an entry was appended; eviction runs either way.
        if (added)
        {
            SortCacheEntries();
        }
        EvictExpiredEntries();
        return added;
    }
    catch (...)
    {
        LogFailedAttempt(CLASS_NAME, "SetValue",
                         "to set " + DescribeEntry(in_key, in_value, in_expiry) + " to the cache");
    }
    return false;
}

// A missing key returns false; no eviction is done here.
bool DSStringMemoryCache::RemoveValue(const std::string& in_key)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "RemoveValue");
    CriticalSectionLock lock(m_mutex);
    const auto found = m_index.find(in_key);
    if (m_index.end() == found)
    {
        return false;
    }
    CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "RemoveValue", "Removing the value %s with key %s.",
                    GetValStrForLoggingOrErrMsg(found->second->m_value).c_str(),
                    GetKeyStrForLoggingOrErrMsg(in_key).c_str());
    const DSCacheEntry* entry = found->second;
    m_index.erase(found);
    std::erase_if(m_entries, [entry](const auto& in_entry) { return in_entry.get() == entry; });
    m_isUpdated = true;
    return true;
}

// Appends copies to out_entries without clearing it, in descending expiry order after eviction.
bool DSStringMemoryCache::GetValues(std::vector<DSCacheEntry>& out_entries)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "GetValues");
    try
    {
        CriticalSectionLock lock(m_mutex);
        EvictExpiredEntries();
        for (const auto& entry : m_entries)
        {
            out_entries.push_back(*entry);
        }
        return true;
    }
    catch (...)
    {
        LogCaught(CLASS_NAME, "GetValues", "An error occurred while retrieving the cached values. Error detail: ",
                  "An unknown error occurred while retrieving the cached values.");
    }
    return false;
}

bool DSStringMemoryCache::SetValues(const std::vector<DSCacheEntry>& in_entries)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "SetValues");
    try
    {
        CriticalSectionLock lock(m_mutex);
        bool all = true;
        for (const DSCacheEntry& entry : in_entries)
        {
            // AddToCache is called before the && so that one refused entry does not skip the rest;
            // the result is false if any entry was refused.
            all = AddToCache(entry.m_key, entry.m_value, entry.m_expiry) && all;
        }
        // Sorts once after all the adds instead of after each one.
        SortCacheEntries();
        EvictExpiredEntries();
        return all;
    }
    catch (...)
    {
        LogCaught(CLASS_NAME, "SetValues", "An error occurred while setting values to the cache. Error detail: ",
                  "An unknown error occurred while setting values to the cache.");
    }
    return false;
}

bool DSStringMemoryCache::ReadAndClearCacheUpdatedFlag()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "ReadAndClearCacheUpdatedFlag");
    CriticalSectionLock lock(m_mutex);
    // The flag is read and cleared under the lock, so an update between the two steps is not lost.
    const bool updated = m_isUpdated;
    m_isUpdated = false;
    return updated;
}
} // namespace Corvo::DriverSupport
