// Caches shared by processes through a file: a memory cache mirrored to a text file of lines
// "expiry<sep>key<sep>value" under an exclusive file lock, and a cache that stores every value of
// another cache in protected form.
#pragma once

#include "Cache/DSStringCache.h"
#include "Security/DSEncryptionUtils.h"
#include "corvo_wstring.h"

#include <memory>
#include <set>

namespace Corvo::Support {
class BinaryFile;
}

namespace Corvo::DriverSupport {
class DSStringFileCache : public DSStringCache
{
public:
    // Nothing is read at construction. The retry count bounds the attempts to open and lock the
    // file; each attempt waits a bounded time for the lock.
    DSStringFileCache(const Corvo::Support::corvo_wstring& in_path, Corvo::Support::ILogger* in_log, bool in_maskKeys,
                      bool in_maskValues, bool in_logDestruction, std::int32_t in_retryCount, char in_separator);
    ~DSStringFileCache() override;

    // A miss, or a hit after the memory changed, first merges the file into memory.
    bool GetValue(const std::string& in_key, std::string& out_value, std::uint64_t& out_expiry) override;
    // A key or value holding the separator or a line break is refused: it would break the file.
    bool SetValue(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry) override;
    // Removes the key from memory and from the file, under the file lock.
    bool RemoveValue(const std::string& in_key) override;

private:
    // Merges file and memory and rewrites the file in place; in_removedKey leaves both.
    void SyncMemoryCacheWithFileCache(const std::string* in_removedKey);
    std::unique_ptr<Corvo::Support::BinaryFile> OpenTextFileAndObtainLock();
    bool ReadFromCacheFile(Corvo::Support::BinaryFile& io_file, std::vector<DSCacheEntry>& out_entries);
    bool WriteToCacheFile(Corvo::Support::BinaryFile& io_file, const std::vector<DSCacheEntry>& in_entries);

    DSStringMemoryCache m_memoryCache;
    Corvo::Support::CriticalSection m_mutex;
    Corvo::Support::corvo_wstring m_path;
    std::int32_t m_retryCount;
    char m_separator;
    // Keys this object added that the file has not taken yet. Any other key of memory that the
    // file no longer holds was removed (or let expire) by another process and is dropped too.
    std::set<std::string> m_pendingKeys;
};

class DSEncryptedStringCache : public DSStringCache
{
public:
    // Neither the settings nor the underlying cache are owned; both must outlive this cache.
    DSEncryptedStringCache(const DSEncryptionSettings* in_settings, DSStringCache* in_cache,
                           Corvo::Support::ILogger* in_log, bool in_maskKeys, bool in_maskValues,
                           bool in_logDestruction);
    ~DSEncryptedStringCache() override;

    // A stored value that cannot be decrypted is logged at the error level and answered false.
    bool GetValue(const std::string& in_key, std::string& out_value, std::uint64_t& out_expiry) override;
    bool SetValue(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry) override;
    bool RemoveValue(const std::string& in_key) override;

private:
    const DSEncryptionSettings* m_settings;
    DSStringCache* m_cache;
};
} // namespace Corvo::DriverSupport
