/*
 * Keeps a memory cache and a text file that other processes share in step with each other. Every
 * public call takes the object's critical section, changes memory, then runs
 * SyncMemoryCacheWithFileCache. That function opens the file and takes an exclusive flock with
 * bounded retries. It parses every line, merges the file into memory by the later-expiry rule, and
 * drops keys that left the file unless they are still pending. It then rewrites the whole file
 * from memory. Pending keys are cleared only after a write. A file found corrupted is emptied and
 * filled again from memory on the next sync.
 */
#include "Cache/DSStringFileCache.h"

#include "BinaryFile.h"
#include "ErrorException.h"
#include "GeneralUtils/DSErrorUtils.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "tools/ascii.h"

#include <algorithm>
#include <chrono>
#include <random>
#include <thread>

#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSStringFileCache";
// A cache of tokens stays far below this; a larger file is treated as corrupted.
constexpr std::int64_t MAX_FILE_SIZE = 16 * 1024 * 1024;
// How long one attempt waits for the lock, polling without blocking so that the wait is bounded.
constexpr auto LOCK_WAIT = std::chrono::seconds(2);
// Poll pauses double from the first value up to the cap: 1, 2, 4, 8, 16, 16, ... ms.
constexpr auto LOCK_POLL_FIRST = std::chrono::milliseconds(1);
constexpr auto LOCK_POLL_MAX = std::chrono::milliseconds(16);

// 50 to 349 ms between attempts, so that contenders do not retry in step.
int RetryDelay()
{
    // One generator per thread, so threads never share its state; it is seeded once per thread.
    thread_local std::minstd_rand generator(std::random_device{}());
    // The remainder is 0 to 299, so the result is 50 to 349.
    return 50 + static_cast<int>(generator() % 300);
}

// Polls a non-blocking exclusive flock until it is granted or LOCK_WAIT has passed. An flock lock
// belongs to the open descriptor, so it lasts while that descriptor stays open.
bool TryLock(int in_descriptor)
{
    const auto deadline = std::chrono::steady_clock::now() + LOCK_WAIT;
    auto pause = LOCK_POLL_FIRST;
    while (0 != flock(in_descriptor, LOCK_EX | LOCK_NB))
    {
        // An interrupted call is retried like contention; any other error fails at once, without
        // waiting.
        if (((EWOULDBLOCK != errno) && (EINTR != errno)) || (std::chrono::steady_clock::now() >= deadline))
        {
            return false;
        }
        // Holders keep the lock for a read and a rewrite, so short pauses first.
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, LOCK_POLL_MAX);
    }
    return true;
}

// The file must be this user's regular file; one others could read is made private again.
bool IsOwnPrivateFile(int in_descriptor)
{
    struct stat status = {};
    // fstat on the descriptor checks the file that was actually opened, not whatever the path
    // names now.
    if ((0 != fstat(in_descriptor, &status)) || !S_ISREG(status.st_mode) || (geteuid() != status.st_uid))
    {
        return false;
    }
    // 077 selects the group and other bits. For example, mode 0644 gives 044, which is not zero,
    // so fchmod sets 0600; a failing fchmod rejects the file.
    return (0 == (status.st_mode & 077)) || (0 == fchmod(in_descriptor, 0600));
}

bool ParseExpiry(const std::string& in_text, std::uint64_t& out_expiry)
{
    // Twenty digits is the longest a uint64 can print. A 20-digit text beyond its range is left to
    // the converter; the caller treats an ErrorException as a parse failure.
    if (in_text.empty() || (in_text.size() > 20))
    {
        return false;
    }
    // Digits only, so a sign, a space or a decimal point is rejected.
    for (const char c : in_text)
    {
        if (!Corvo::Ascii::IsDigit(c))
        {
            return false;
        }
    }
    out_expiry = NumberConverter::ConvertStringTo<std::uint64_t>(in_text, true);
    return true;
}
} // namespace

// The inner memory cache never logs its own destruction; only this object does, when asked.
DSStringFileCache::DSStringFileCache(const corvo_wstring& in_path, ILogger* in_log, bool in_maskKeys,
                                     bool in_maskValues, bool in_logDestruction, std::int32_t in_retryCount,
                                     char in_separator)
    : DSStringCache(in_log, in_maskKeys, in_maskValues, in_logDestruction),
      m_memoryCache(in_log, in_maskKeys, in_maskValues, false), m_path(in_path), m_retryCount(in_retryCount),
      m_separator(in_separator)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DSStringFileCache");
}

DSStringFileCache::~DSStringFileCache()
{
    if (m_logDestruction)
    {
        CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "~DSStringFileCache", "~DSStringFileCache");
    }
}

bool DSStringFileCache::GetValue(const std::string& in_key, std::string& out_value, std::uint64_t& out_expiry)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "GetValue");
    try
    {
        CriticalSectionLock lock(m_mutex);
        bool found = m_memoryCache.GetValue(in_key, out_value, out_expiry);
        // On a miss the flag is not read, because of the short-circuit; the sync runs anyway.
        if (!found || m_memoryCache.ReadAndClearCacheUpdatedFlag())
        {
            SyncMemoryCacheWithFileCache(nullptr);
            // Looked up again either way: the file may have brought the key, or lost it.
            found = m_memoryCache.GetValue(in_key, out_value, out_expiry);
        }
        return found;
    }
    catch (...)
    {
        LogFailedAttempt(CLASS_NAME, "GetValue",
                         "to get the value with key " + GetKeyStrForLoggingOrErrMsg(in_key) + " from the cache");
    }
    return false;
}

bool DSStringFileCache::SetValue(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "SetValue");
    // The array has no terminating NUL, so the view takes an explicit length. This also works when
    // the separator is '\0'.
    const char forbidden[] = {m_separator, '\r', '\n'};
    const std::string_view breaks(forbidden, sizeof(forbidden));
    // Checked before the lock is taken: a refused entry touches neither memory nor the file.
    if ((std::string::npos != in_key.find_first_of(breaks)) || (std::string::npos != in_value.find_first_of(breaks)))
    {
        CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "SetValue",
                        "The value %s with key %s holds the separator or a line break and is not cached.",
                        GetValStrForLoggingOrErrMsg(in_value).c_str(), GetKeyStrForLoggingOrErrMsg(in_key).c_str());
        return false;
    }
    try
    {
        CriticalSectionLock lock(m_mutex);
        // Memory refuses an expired entry, or one no newer than an entry it already holds; the
        // file is then left alone.
        if (!m_memoryCache.SetValue(in_key, in_value, in_expiry))
        {
            return false;
        }
        // Marked pending before the sync, so a file that lacks the key does not drop it from
        // memory. True is returned even when the sync fails; the key stays pending for a later
        // sync.
        m_pendingKeys.insert(in_key);
        SyncMemoryCacheWithFileCache(nullptr);
        return true;
    }
    catch (...)
    {
        LogFailedAttempt(CLASS_NAME, "SetValue",
                         "to set " + DescribeEntry(in_key, in_value, in_expiry) + " to the cache");
    }
    return false;
}

bool DSStringFileCache::RemoveValue(const std::string& in_key)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "RemoveValue");
    try
    {
        CriticalSectionLock lock(m_mutex);
        // Unmarked so that no later sync shields a key this object has let go.
        m_pendingKeys.erase(in_key);
        // The answer reflects memory only: a key held only in the file is still removed by the
        // sync, but the call returns false.
        const bool inMemory = m_memoryCache.RemoveValue(in_key);
        // Passed along so it is removed after the file's entries are merged; otherwise the file's
        // copy would bring it back.
        SyncMemoryCacheWithFileCache(&in_key);
        return inMemory;
    }
    catch (...)
    {
        LogFailedAttempt(CLASS_NAME, "RemoveValue",
                         "to remove the value with key " + GetKeyStrForLoggingOrErrMsg(in_key) + " from the cache");
    }
    return false;
}

void DSStringFileCache::SyncMemoryCacheWithFileCache(const std::string* in_removedKey)
{
    try
    {
        // Without the file and its lock, memory and the pending keys stay as they are.
        std::unique_ptr<BinaryFile> file = OpenTextFileAndObtainLock();
        if (!file)
        {
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "SyncMemoryCacheWithFileCache",
                            "Unable to open the cache file and obtain a lock. Cache sync unsuccessful.");
            return;
        }
        std::vector<DSCacheEntry> entries;
        std::vector<DSCacheEntry> current;
        if (!ReadFromCacheFile(*file, entries))
        {
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "SyncMemoryCacheWithFileCache",
                            "Unable to read values from cache file. Cache sync unsuccessful.");
            // The emptied file is filled again from memory by the next synchronization.
            if (m_memoryCache.GetValues(current))
            {
                for (const DSCacheEntry& entry : current)
                {
                    m_pendingKeys.insert(entry.m_key);
                }
            }
            return;
        }
        std::set<std::string> inFile;
        for (const DSCacheEntry& entry : entries)
        {
            inFile.insert(entry.m_key);
        }
        if (m_memoryCache.GetValues(current))
        {
            for (const DSCacheEntry& entry : current)
            {
                // A key missing from the file that this object did not add was removed, or let
                // expire, by another process.
                if ((0 == inFile.count(entry.m_key)) && (0 == m_pendingKeys.count(entry.m_key)))
                {
                    m_memoryCache.RemoveValue(entry.m_key);
                }
            }
        }
        // Refusals are expected here, so the result is ignored: file entries that are expired, or
        // no newer than memory's, are skipped.
        m_memoryCache.SetValues(entries);
        if (nullptr != in_removedKey)
        {
            m_memoryCache.RemoveValue(*in_removedKey);
        }
        entries.clear();
        // Only live entries come back, latest expiry first, so the rewrite also drops expired
        // lines.
        if (!m_memoryCache.GetValues(entries))
        {
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "SyncMemoryCacheWithFileCache",
                            "Unable to retrieve values from the memory cache. Cache sync unsuccessful.");
            return;
        }
        // WriteToCacheFile returns true or throws. A throw reaches the catch below and keeps the
        // pending keys.
        if (WriteToCacheFile(*file, entries))
        {
            m_pendingKeys.clear();
        }
    }
    catch (...)
    {
        // Errors are logged, not propagated, so callers still return their memory result.
        LogCaught(CLASS_NAME, "SyncMemoryCacheWithFileCache",
                  "An error occurred while synchronizing the in-memory cache with the cache file. Cache sync "
                  "unsuccessful. Error detail: ",
                  "An unknown error occurred while synchronizing the in-memory cache with the cache file. Cache "
                  "sync unsuccessful.");
    }
}

std::unique_ptr<BinaryFile> DSStringFileCache::OpenTextFileAndObtainLock()
{
    // A retry count of zero or less makes no attempt and returns null.
    for (std::int32_t attempt = 1; attempt <= m_retryCount; ++attempt)
    {
        try
        {
            // Opened for reading and writing, created (mode 0600) when missing, never truncated:
            // another process may hold it, and only the lock holder rewrites it.
            auto file = std::make_unique<BinaryFile>(m_path, OPENMODE_READAPPEND, m_log, true, true);
            // A file that fails the check is refused at once, without further attempts.
            if (!IsOwnPrivateFile(file->GetDescriptor()))
            {
                CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "OpenTextFileAndObtainLock",
                                "The cache file %s is not a regular file of the current user and is not used.",
                                m_path.GetAsUTF8().c_str());
                return nullptr;
            }
            if (TryLock(file->GetDescriptor()))
            {
                return file;
            }
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "OpenTextFileAndObtainLock",
                            "An error occurred while attempting to open the cache file and obtain a lock. Error "
                            "detail: %s",
                            "the lock was not granted in time");
        }
        catch (...)
        {
            LogCaught(CLASS_NAME, "OpenTextFileAndObtainLock",
                      "An error occurred while attempting to open the cache file and obtain a lock. Error detail: ",
                      "An unknown error occurred while attempting to open the cache file and obtain a lock.");
        }
        // No pause after the last attempt. For example, three attempts give at most three lock
        // waits and two pauses of 50 to 349 ms.
        if (attempt < m_retryCount)
        {
            const int delay = RetryDelay();
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "OpenTextFileAndObtainLock",
                            "Sleeping for %lli milliseconds before retrying.", static_cast<long long>(delay));
            std::this_thread::sleep_for(std::chrono::milliseconds(delay));
        }
    }
    return nullptr;
}

bool DSStringFileCache::ReadFromCacheFile(BinaryFile& io_file, std::vector<DSCacheEntry>& out_entries)
{
    // Empties the file and reports failure; the sync then marks all memory keys pending.
    const auto corrupted = [&](const char* in_reason) {
        CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "ReadFromCacheFile",
                        "The cache file is likely corrupted (%s). Clearing the cache file.", in_reason);
        io_file.Clear();
        return false;
    };
    IFile::ExceptionEnabler throwing(io_file);
    const std::int64_t size = io_file.GetSize();
    // The size is checked before the buffer is allocated.
    if (size > MAX_FILE_SIZE)
    {
        return corrupted("too large");
    }
    std::string content(static_cast<std::size_t>(size), '\0');
    // The position is reset to the start before the whole file is read.
    io_file.Seek(0, DIRECTION_FROM_START);
    if (size > 0)
    {
        io_file.ReadFully(content.data(), size);
    }
    std::vector<DSCacheEntry> entries;
    std::size_t start = 0;
    while (start < content.size())
    {
        const std::size_t end = content.find('\n', start);
        // A last line without its line end was cut short: its value may be cut too.
        if (std::string::npos == end)
        {
            return corrupted("a line without its end");
        }
        std::string_view line(content.data() + start, end - start);
        start = end + 1;
        // Lines written end in "\r\n"; lines ending in a bare '\n' are accepted too.
        if (!line.empty() && ('\r' == line.back()))
        {
            line.remove_suffix(1);
        }
        // An empty line counts 0 parts and is rejected. For example, "42|k|v" with separator '|'
        // has two separators, so 3 parts.
        const long long parts =
            line.empty() ? 0 : (1 + static_cast<long long>(std::count(line.begin(), line.end(), m_separator)));
        if (3 != parts)
        {
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "ReadFromCacheFile",
                            "The number of cached value parts is %lli and it does not match the expected number of "
                            "cached value parts of %lli. The cache file is likely corrupted. Clearing the cache file.",
                            parts, 3LL);
            io_file.Clear();
            return false;
        }
        // With exactly two separators both are found. In "42|k|v", first is 2 and second is 4, so
        // the key is "k" and the value is "v"; either may be empty.
        const std::size_t first = line.find(m_separator);
        const std::size_t second = line.find(m_separator, first + 1);
        DSCacheEntry entry;
        bool parsed = false;
        try
        {
            parsed = ParseExpiry(std::string(line.substr(0, first)), entry.m_expiry);
        }
        catch (const ErrorException&)
        {}
        if (!parsed)
        {
            return corrupted("an expiry that is not a number");
        }
        entry.m_key = line.substr(first + 1, second - first - 1);
        entry.m_value = line.substr(second + 1);
        entries.push_back(std::move(entry));
    }
    // The output changes only when the whole file parsed.
    out_entries.swap(entries);
    return true;
}

bool DSStringFileCache::WriteToCacheFile(BinaryFile& io_file, const std::vector<DSCacheEntry>& in_entries)
{
    // The content is built in full before the file is cleared. Entries keep memory's order, latest
    // expiry first.
    std::string content;
    for (const DSCacheEntry& entry : in_entries)
    {
        content += std::to_string(entry.m_expiry);
        content += m_separator;
        content += entry.m_key;
        content += m_separator;
        content += entry.m_value;
        content += "\r\n";
    }
    IFile::ExceptionEnabler throwing(io_file);
    // The file is rewritten in place while the lock is held, so other processes never read it
    // mid-write.
    io_file.Clear();
    if (!content.empty())
    {
        io_file.Write(content.data(), static_cast<std::int64_t>(content.size()));
    }
    // Flushed before returning, while the lock is still held.
    io_file.Flush();
    return true;
}
} // namespace Corvo::DriverSupport
