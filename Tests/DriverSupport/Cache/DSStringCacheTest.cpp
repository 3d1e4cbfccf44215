// The string caches: expiry rules in memory, the shared file (merging, corruption, locking,
// processes writing at once) and the encrypted cache over it.
#include "Cache/DSStringFileCache.h"
#include "Common/SecretKeyFolders.h"
#include "GeneralUtils/DSConversionUtils.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <set>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace {
// Shared by every test and never reset, so tests take FrozenClock::Now() as their base instead of
// assuming a value. It is atomic so the std::async writer thread below can read it while the main
// thread owns Advance.
std::atomic<std::uint64_t> s_nowSeconds{1'700'000'000};

// Reports milliseconds, seconds times 1000, so Advance(1) moves the caches' clock by 1000.
std::uint64_t FakeClock()
{
    return s_nowSeconds.load() * 1000;
}

// Pins the caches' clock for the test.
class FrozenClock
{
public:
    // Installs FakeClock for this object's lifetime and removes it by passing nullptr on
    // destruction. The fixture declares m_clock first, so it is installed before, and removed
    // after, every other member.
    FrozenClock() { DSConversionUtils::SetClockForTesting(&FakeClock); }
    ~FrozenClock() { DSConversionUtils::SetClockForTesting(nullptr); }
    static std::uint64_t Now() { return s_nowSeconds.load(); }
    static void Advance(std::uint64_t in_seconds) { s_nowSeconds += in_seconds; }
};

std::string Lookup(DSStringCache& io_cache, const std::string& in_key)
{
    std::string value;
    std::uint64_t expiry = 0;
    return io_cache.GetValue(in_key, value, expiry) ? value : "<none>";
}

// Splits the file at each "\r\n" and expects the text to end exactly on a line end. For example,
// "a\r\nb" yields {"a"} with start 3 against size 4, so the trailing fragment fails the check
// instead of vanishing unnoticed.
std::vector<std::string> Lines(const std::string& in_path)
{
    const std::string text = Corvo::Test::TempFolder::Read(in_path);
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end = text.find("\r\n"); std::string::npos != end; end = text.find("\r\n", start))
    {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    EXPECT_EQ(text.size(), start) << "a line without its end: " << text;
    return lines;
}

TEST(DSStringMemoryCacheTest, TheLaterExpiryWins)
{
    FrozenClock clock;
    const std::uint64_t now = FrozenClock::Now();
    DSStringMemoryCache cache(nullptr, false, false, false);
    struct Step
    {
        const char* value;
        std::uint64_t expiry;
        bool added;
        const char* held;
    };
    // An expiry equal to now counts as already expired and is not stored. A later SetValue
    // replaces the held value only when its expiry is strictly later, so the equal (now+10) and
    // earlier (now+5) expiries leave "first" in place.
    const Step steps[] = {
        {"expired", now, false, "<none>"},         {"first", now + 10, true, "first"},
        {"same expiry", now + 10, false, "first"}, {"earlier", now + 5, false, "first"},
        {"later", now + 20, true, "later"},
    };
    for (const Step& step : steps)
    {
        EXPECT_EQ(step.added, cache.SetValue("k", step.value, step.expiry)) << step.value;
        EXPECT_EQ(step.held, Lookup(cache, "k")) << step.value;
    }
    // The successful adds above set the flag, and reading it clears it, so the second read returns
    // false.
    EXPECT_TRUE(cache.ReadAndClearCacheUpdatedFlag());
    EXPECT_FALSE(cache.ReadAndClearCacheUpdatedFlag());

    // SetValues reports false because one entry in the batch expired at now-1, yet the other two
    // are stored beside "k". The pinned order, "a" (now+30) first and "b" (now+1) last, matches
    // the entries running from latest to earliest expiry.
    EXPECT_FALSE(cache.SetValues({{"a", "1", now + 30}, {"old", "x", now - 1}, {"b", "2", now + 1}}));
    std::vector<DSCacheEntry> entries;
    ASSERT_TRUE(cache.GetValues(entries));
    ASSERT_EQ(3u, entries.size());
    EXPECT_EQ("a", entries.front().m_key);
    EXPECT_EQ("b", entries.back().m_key);
    // At its expiry second an entry is gone, and its eviction counts as a change.
    FrozenClock::Advance(1);
    // After the one-second step, "k" (now+20) and "a" (now+30) are still live.
    EXPECT_EQ("<none>", Lookup(cache, "b"));
    EXPECT_TRUE(cache.ReadAndClearCacheUpdatedFlag());
    // RemoveValue reports whether an entry was there, so the second removal of "a" returns false.
    EXPECT_TRUE(cache.RemoveValue("a"));
    EXPECT_FALSE(cache.RemoveValue("a"));
    EXPECT_EQ("<none>", Lookup(cache, "a"));
    EXPECT_EQ("later", Lookup(cache, "k"));
}

TEST(DSStringMemoryCacheTest, MasksKeepKeysAndValuesOutOfTheLog)
{
    FrozenClock clock;
    // The run with masks off must log the marked texts, which shows that the masked run hides them
    // rather than logging nothing at all.
    for (const bool masked : {true, false})
    {
        CorvoTest::KeepingLogger log(Corvo::Support::LOG_TRACE);
        {
            // The cache lives in its own block, so it is destroyed before log.All() is read and
            // anything it logs on the way out is included.
            DSStringMemoryCache cache(&log, masked, masked, true);
            cache.SetValue("host-KEY", "token-VALUE", FrozenClock::Now() + 5);
            // This write has a later expiry than the one before, so it replaces the value and logs
            // "Overwriting" in both runs.
            cache.SetValue("host-KEY", "token-VALUE2", FrozenClock::Now() + 9);
            Lookup(cache, "host-KEY");
            Lookup(cache, "other-KEY");
        }
        const std::string all = log.All();
        EXPECT_EQ(masked, std::string::npos == all.find("KEY")) << all;
        EXPECT_EQ(masked, std::string::npos == all.find("VALUE")) << all;
        EXPECT_NE(std::string::npos, all.find("Overwriting")) << all;
    }
}

class DSStringFileCacheTest : public ::testing::Test
{
protected:
    // Every cache made here opens the same m_path, so several caches share one file; ',' separates
    // the expiry, key and value on each line. Forked writers pass in_logged false and get no
    // logger.
    std::unique_ptr<DSStringFileCache> MakeCache(int in_retries = 3, bool in_logged = true)
    {
        return std::make_unique<DSStringFileCache>(corvo_wstring::CreateFromUTF8(m_path), in_logged ? &m_log : nullptr,
                                                   false, false, false, in_retries, ',');
    }

    // m_path is built from m_folder, so m_folder must stay declared before it.
    FrozenClock m_clock;
    Corvo::Test::TempFolder m_folder;
    std::string m_path = m_folder.Path() + "cache";
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_TRACE};
};

TEST_F(DSStringFileCacheTest, CachesShareTheFile)
{
    const std::uint64_t now = FrozenClock::Now();
    auto first = MakeCache();
    auto second = MakeCache();
    // The first write creates the file, private to the user.
    EXPECT_TRUE(first->SetValue("h1_8080", "v1", now + 100));
    // Only the permission bits are compared: 0600 gives read and write to the owner and nothing to
    // group or others.
    struct stat status = {};
    ASSERT_EQ(0, ::stat(m_path.c_str(), &status));
    EXPECT_EQ(0600u, status.st_mode & 0777);
    // One line per entry: the expiry in decimal seconds, the key and the value, joined by ','.
    EXPECT_EQ(std::vector<std::string>{std::to_string(now + 100) + ",h1_8080,v1"}, Lines(m_path));
    // Another cache on the same file finds it; entries merge with the later expiry winning.
    EXPECT_EQ("v1", Lookup(*second, "h1_8080"));
    EXPECT_TRUE(second->SetValue("h2_8080", "v2", now + 50));
    EXPECT_TRUE(second->SetValue("h1_8080", "newer", now + 200));
    EXPECT_EQ("v2", Lookup(*first, "h2_8080"));
    // now+150 is earlier than the now+200 that the second cache wrote. Once the first cache has
    // read the file, it refuses this write and "newer" stays.
    EXPECT_FALSE(first->SetValue("h1_8080", "older", now + 150));
    EXPECT_EQ((std::vector<std::string>{std::to_string(now + 200) + ",h1_8080,newer",
                                        std::to_string(now + 50) + ",h2_8080,v2"}),
              Lines(m_path));
    // A value that would break the file is refused, not written.
    for (const char* bad : {"a,b", "a\nb", "a\rb"})
    {
        // A key or value holding the separator or a line break is refused in either position, so
        // the line layout in the file stays parseable.
        EXPECT_FALSE(first->SetValue("k", bad, now + 10)) << bad;
        EXPECT_FALSE(first->SetValue(bad, "v", now + 10)) << bad;
    }
    // Expired entries leave the file at the next synchronization.
    FrozenClock::Advance(60);
    // h2 expired at now+50 and the clock now reads now+60, so after this write the file holds only
    // h1 and h3: two lines.
    EXPECT_TRUE(first->SetValue("h3_8080", "v3", now + 300));
    EXPECT_EQ(2u, Lines(m_path).size());
    // A removal reaches the file and, at its next synchronization, the other cache's memory.
    EXPECT_TRUE(first->RemoveValue("h1_8080"));
    EXPECT_EQ(std::vector<std::string>{std::to_string(now + 300) + ",h3_8080,v3"}, Lines(m_path));
    // This write makes the second cache synchronize with the file, which drops h1 from its memory;
    // afterwards the file holds h3 and h4.
    EXPECT_TRUE(second->SetValue("h4_8080", "v4", now + 400));
    EXPECT_EQ("<none>", Lookup(*second, "h1_8080"));
    EXPECT_EQ(2u, Lines(m_path).size());
}

TEST_F(DSStringFileCacheTest, DamagedFilesNeverYieldAWrongValue)
{
    const std::uint64_t now = FrozenClock::Now();
    const std::string good = std::to_string(now + 100) + ",host_1,full-value\r\n";
    // Each content is a valid host_1 line followed by damage. Even the valid line is not kept, as
    // the emptied file below shows.
    const std::pair<std::string, const char*> damaged[] = {
        {good + std::to_string(now + 100) + ",host_2,full-val", "cut inside a value"},
        {good + std::to_string(now + 100) + ",host_2", "cut before the value"},
        {good + "\r\n", "an empty line"},
        {good + "x1,host_2,v\r\n", "an expiry that is no number"},
        {good + "99999999999999999999999,host_2,v\r\n", "an expiry out of range"},
        {good + std::to_string(now + 100) + ",host_2,a,b\r\n", "four fields"},
    };
    for (const auto& [content, what] : damaged)
    {
        m_folder.Write("cache", content);
        // A fresh cache per case meets the damaged file on its first lookup.
        auto cache = MakeCache();
        EXPECT_EQ("<none>", Lookup(*cache, "host_2")) << what;
        // The damaged file is emptied rather than half-trusted; the next write fills it again.
        EXPECT_EQ("", Corvo::Test::TempFolder::Read(m_path)) << what;
        // After the file is emptied, one write yields exactly one new line, so nothing of the
        // damaged content, host_1 included, survives.
        EXPECT_TRUE(cache->SetValue("host_3", "v3", now + 10)) << what;
        EXPECT_EQ(std::vector<std::string>{std::to_string(now + 10) + ",host_3,v3"}, Lines(m_path)) << what;
    }
    // What a cache held before the file was damaged is written back by its next write.
    m_folder.Write("cache", "");
    auto holder = MakeCache();
    EXPECT_TRUE(holder->SetValue("kept", "v", now + 20));
    // The file is overwritten with text that does not parse while holder still has "kept" in
    // memory. The lookup meets the damage, and the next write puts "kept" back next to "next",
    // giving two lines.
    m_folder.Write("cache", "garbage");
    EXPECT_EQ("<none>", Lookup(*holder, "missing"));
    EXPECT_TRUE(holder->SetValue("next", "w", now + 30));
    EXPECT_EQ(2u, Lines(m_path).size());
}

TEST_F(DSStringFileCacheTest, UnusableFilesAreLeftAlone)
{
    const std::uint64_t now = FrozenClock::Now();
    // A link is never followed, and a file held locked elsewhere costs a bounded wait.
    const std::string target = m_folder.Write("target", "");
    // m_path is made a symbolic link to target before any cache opens it.
    ASSERT_EQ(0, ::symlink(target.c_str(), m_path.c_str()));
    auto cache = MakeCache(2);
    // The write still reports success, yet target stays empty, because nothing is written through
    // the link.
    EXPECT_TRUE(cache->SetValue("k", "v", now + 10));
    EXPECT_EQ("", Corvo::Test::TempFolder::Read(target));
    ::unlink(m_path.c_str());

    m_folder.Write("cache", "");
    // An exclusive flock on a separate descriptor holds the file locked, the way another process
    // would hold it.
    const int holder = ::open(m_path.c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_EQ(0, ::flock(holder, LOCK_EX));
    // The write runs on another thread with a retry count of 1, so the 30-second wait below can
    // tell a bounded wait apart from a hang.
    auto locked = std::async(std::launch::async, [&] { return MakeCache(1)->SetValue("k", "v", now + 10); });
    ASSERT_EQ(std::future_status::ready, locked.wait_for(std::chrono::seconds(30))) << "waited without bound";
    // SetValue still returns true while the file is locked, and the file stays empty.
    EXPECT_TRUE(locked.get());
    EXPECT_EQ("", Corvo::Test::TempFolder::Read(m_path));
    ::close(holder);
    // Once free, the next write takes the file.
    EXPECT_TRUE(cache->SetValue("k2", "v2", now + 10));
    // cache is the one created over the link; m_path is now a regular file, and the write stores k
    // from memory together with k2.
    EXPECT_EQ(2u, Lines(m_path).size());

    // Giving a file to another owner needs root, so this part runs only when the effective user id
    // is 0.
    if (0 == ::geteuid())
    {
        // Another user's file could feed this user entries: it is not used.
        ASSERT_EQ(0, ::chown(m_path.c_str(), 65534, 65534));
        auto stranger = MakeCache(1);
        EXPECT_EQ("<none>", Lookup(*stranger, "k2"));
    }
}

TEST_F(DSStringFileCacheTest, ProcessesWritingAtOnceLoseNothing)
{
    constexpr int WRITERS = 4;
    constexpr int ENTRIES = 25;
    const std::uint64_t now = FrozenClock::Now();
    std::vector<pid_t> children;
    for (int writer = 0; writer < WRITERS; ++writer)
    {
        // fork gives each writer its own process, so only the file's locking, not shared memory,
        // can keep the writers from losing each other's entries.
        const pid_t child = ::fork();
        if (0 == child)
        {
            // Each child counts failures and reports the count as its exit status, which the
            // parent reads with waitpid. std::_Exit ends the child without running exit handlers
            // or static destructors copied from the parent.
            int failures = 0;
            auto cache = MakeCache(3, false);
            for (int i = 0; i < ENTRIES; ++i)
            {
                const std::string key = "w" + std::to_string(writer) + "_" + std::to_string(i);
                // Expiries of now+1000+i keep every entry live for the whole test.
                failures += cache->SetValue(key, "value-of-" + key, now + 1000 + i) ? 0 : 1;
                // A fresh cache reads what the file holds now: never a wrong value.
                auto reader = MakeCache(3, false);
                // Reads the next writer's entry with the same index. It may not exist yet, but if
                // it does its value must match exactly.
                const std::string other = "w" + std::to_string((writer + 1) % WRITERS) + "_" + std::to_string(i);
                const std::string seen = Lookup(*reader, other);
                failures += (("<none>" == seen) || (("value-of-" + other) == seen)) ? 0 : 1;
            }
            std::_Exit(failures);
        }
        children.push_back(child);
    }
    for (const pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(child, ::waitpid(child, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && (0 == WEXITSTATUS(status))) << "status " << status;
    }
    const std::vector<std::string> lines = Lines(m_path);
    // 4 writers times 25 entries must give 100 lines, so no write dropped another process's
    // entries while merging.
    EXPECT_EQ(static_cast<std::size_t>(WRITERS * ENTRIES), lines.size());
    auto cache = MakeCache();
    for (int writer = 0; writer < WRITERS; ++writer)
    {
        for (int i = 0; i < ENTRIES; ++i)
        {
            const std::string key = "w" + std::to_string(writer) + "_" + std::to_string(i);
            EXPECT_EQ("value-of-" + key, Lookup(*cache, key));
        }
    }
}

TEST_F(DSStringFileCacheTest, EncryptedCacheKeepsNoValueInClear)
{
    CorvoTest::SecretKeyFolders keyFolders;
    // The token cache's settings: no marker before the hex text.
    const DSEncryptionSettings settings(nullptr, nullptr, DS_METHOD_KEY_STORE, "", "_", false, "_", 0, false);
    auto file = MakeCache();
    {
        // The encrypted cache stores through file. It is scoped so it is destroyed before the file
        // and the log are examined.
        DSEncryptedStringCache cache(&settings, file.get(), &m_log, false, true, true);
        EXPECT_TRUE(cache.SetValue("host_8443", "token-SECRET", FrozenClock::Now() + 100));
        EXPECT_EQ("token-SECRET", Lookup(cache, "host_8443"));
    }
    const std::vector<std::string> lines = Lines(m_path);
    ASSERT_EQ(1u, lines.size());
    // Only the value part of the line is unreadable: the expiry and key stay in clear, as the next
    // check shows, and "SECRET" appears nowhere.
    EXPECT_EQ(std::string::npos, lines[0].find("SECRET"));
    EXPECT_EQ(0u, lines[0].find(std::to_string(FrozenClock::Now() + 100) + ",host_8443,"));
    EXPECT_EQ(std::string::npos, m_log.All().find("SECRET")) << m_log.All();

    // Another user cannot read it: the lookup fails (logged as an error) and the entry stays.
    keyFolders.SwitchUser("bob");
    auto otherFile = MakeCache();
    DSEncryptedStringCache other(&settings, otherFile.get(), &m_log, false, true, true);
    // The failed decryption leaves the line untouched, as the comparison with lines shows.
    EXPECT_EQ("<none>", Lookup(other, "host_8443"));
    EXPECT_NE(std::string::npos, m_log.All().find("LogError|GetValue|Failed to decrypt the value with key host_8443"));
    EXPECT_EQ(lines, Lines(m_path));
    // Removal needs no decryption, so the other user can still delete the entry, and the file ends
    // up empty.
    EXPECT_TRUE(other.RemoveValue("host_8443"));
    EXPECT_TRUE(Lines(m_path).empty());
}
} // namespace
