// The access-token cache: where its file goes, what it holds, when its tokens expire.
#include "Common/SecretKeyFolders.h"
#include "Common/TempFolder.h"
#include "PRCacheAccessToken.h"
#include "PRConnectionSettings.h"
#include "Security/DSEncryptionUtils.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <optional>

#include <sys/stat.h>

using namespace Corvo::Presto;
using Corvo::Support::corvo_wstring;

namespace {
// A JWT-shaped token whose payload is the JSON text (the signature is not checked here).
std::string Jwt(const std::string& in_payload)
{
    // Each part is Base64-encoded and then made URL-safe: '+' becomes '-', '/' becomes '_', and
    // the '=' padding is dropped. A payload with any of these characters still arrives in the form
    // a JWT parser expects.
    const auto part = [](const std::string& in_text) {
        std::string text = Corvo::DriverSupport::DSEncryptionUtils::Base64Encode(
            reinterpret_cast<const unsigned char*>(in_text.data()), in_text.size());
        for (char& c : text)
        {
            c = ('+' == c) ? '-' : (('/' == c) ? '_' : c);
        }
        std::erase(text, '=');
        return text;
    };
    // The header and the fixed third part never change, so only the payload decides what the cache
    // reads from the token.
    return part(R"({"alg":"RS256"})") + "." + part(in_payload) + ".c2ln";
}

mode_t Mode(const std::string& in_path)
{
    struct stat status = {};
    // Keeps only the permission bits, so 0700 and 0600 compare directly. A path that cannot be
    // stat'ed yields 0, and no expected mode equals 0, so a missing folder or file fails the
    // check.
    return (0 == ::stat(in_path.c_str(), &status)) ? (status.st_mode & 0777) : 0;
}

class PRCacheAccessTokenTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The old value is saved so TearDown can restore it, or unset it if it was absent. Other
        // tests in the process then see the environment unchanged.
        const char* old = std::getenv("XDG_CACHE_HOME");
        m_oldCache = (nullptr == old) ? std::nullopt : std::optional<std::string>(old);
        ::setenv("XDG_CACHE_HOME", (m_keys.Folder().Path() + "cache").c_str(), 1);
        // Every expected file name below ends in "trino.local_8443" because of this key.
        m_settings.m_tokenCacheKey = PRCacheAccessToken::MakeServerKey("trino.local", 8443);
    }
    void TearDown() override
    {
        if (m_oldCache)
        {
            ::setenv("XDG_CACHE_HOME", m_oldCache->c_str(), 1);
        }
        else
        {
            ::unsetenv("XDG_CACHE_HOME");
        }
    }

    // The cache's default folder under the XDG_CACHE_HOME set in SetUp, so all writes stay inside
    // the test's own key folder.
    std::string DefaultFolder() const { return m_keys.Folder().Path() + "cache/corvo/nimbuswayodbc/tokens"; }
    static std::uint64_t Now() { return static_cast<std::uint64_t>(std::time(nullptr)); }

    CorvoTest::SecretKeyFolders m_keys;
    std::optional<std::string> m_oldCache;
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_TRACE};
    PRConnectionSettings m_settings;
};

TEST_F(PRCacheAccessTokenTest, ServerKeyKeepsEveryHostInsideTheFolder)
{
    // Letters, digits and '.' stay as they are. '/', ':', ',', newline, non-ASCII bytes and '_'
    // itself are percent-encoded. For example "h_1" becomes "h%5F1_8443", so in these keys the
    // only raw '_' is the one before the port, and no '/' can lead out of the folder.
    const std::pair<const char*, const char*> cases[] = {
        {"trino.local", "trino.local_8443"},   {"10.0.0.1", "10.0.0.1_8443"}, {"../../etc", "..%2F..%2Fetc_8443"},
        {"https://h", "https%3A%2F%2Fh_8443"}, {"a,b\nc", "a%2Cb%0Ac_8443"},  {"h_1", "h%5F1_8443"},
        {"\xC3\xA9", "%C3%A9_8443"},
    };
    for (const auto& [host, key] : cases)
    {
        EXPECT_EQ(key, PRCacheAccessToken::MakeServerKey(host, 8443)) << host;
    }
}

TEST_F(PRCacheAccessTokenTest, FileGoesToAnAbsoluteLocationOrTheUsersOwnFolder)
{
    // An absolute location is used, with a trailing '/' dropped. An empty or relative location, or
    // one with a ".." component, falls back to the default folder. "/srv/..tokens" is kept because
    // "..tokens" is an ordinary name, not a ".." component.
    const std::pair<const char*, std::string> cases[] = {
        {"/srv/tokens", "/srv/tokens/trino.local_8443"},     {"/srv/tokens/", "/srv/tokens/trino.local_8443"},
        {"", DefaultFolder() + "/trino.local_8443"},         {"tokens", DefaultFolder() + "/trino.local_8443"},
        {"./tokens", DefaultFolder() + "/trino.local_8443"}, {"/srv/../etc", DefaultFolder() + "/trino.local_8443"},
        {"/srv/..", DefaultFolder() + "/trino.local_8443"},  {"/srv/..tokens", "/srv/..tokens/trino.local_8443"},
    };
    for (const auto& [location, path] : cases)
    {
        m_settings.m_accessTokenCacheLocation = corvo_wstring::CreateFromUTF8(location);
        // A new cache object is built for each location, because the path is fixed when the object
        // is constructed from the settings.
        EXPECT_EQ(path, PRCacheAccessToken(&m_log, m_settings).GetPath()) << location;
    }
    // Nothing is touched before the cache is used.
    EXPECT_FALSE(std::filesystem::exists(m_keys.Folder().Path() + "cache"));
}

TEST_F(PRCacheAccessTokenTest, TokensAreSealedSharedReplacedAndRemoved)
{
    // "-SECRET" is appended so any clear-text copy of the token in the file or in the log is easy
    // to find.
    const std::string token = Jwt(R"({"sub":"amy","exp":4102444800})") + "-SECRET";
    {
        PRCacheAccessToken cache(&m_log, m_settings);
        // The scope closes before the checks, so the file is read only after this cache object is
        // gone.
        ASSERT_TRUE(cache.SetValue(token, 4102444800));
    }
    // The folder is the user's alone, the file readable by the user alone, the token not in clear.
    EXPECT_EQ(0700u, Mode(DefaultFolder()));
    EXPECT_EQ(0700u, Mode(m_keys.Folder().Path() + "cache/corvo"));
    const std::string file = DefaultFolder() + "/trino.local_8443";
    EXPECT_EQ(0600u, Mode(file));
    const std::string stored = Corvo::Test::TempFolder::Read(file);
    // The expiry and the server key stay readable as a prefix of the stored text. Only the token
    // after them is encrypted.
    EXPECT_NE(std::string::npos, stored.find("4102444800,trino.local_8443,"));
    EXPECT_EQ(std::string::npos, stored.find("SECRET"));
    EXPECT_EQ(std::string::npos, m_log.All().find("SECRET"));

    // Another connection (another object, as another process would be) finds it.
    PRCacheAccessToken other(&m_log, m_settings);
    std::string found;
    std::uint64_t expiry = 0;
    ASSERT_TRUE(other.GetValue(found, expiry));
    EXPECT_EQ(token, found);
    EXPECT_EQ(4102444800u, expiry);

    // A new token replaces the old one even when it expires sooner.
    ASSERT_TRUE(other.SetValue("newer", Now() + 60));
    ASSERT_TRUE(PRCacheAccessToken(&m_log, m_settings).GetValue(found, expiry));
    EXPECT_EQ("newer", found);

    // A removed or expired token is found no more.
    ASSERT_TRUE(other.RemoveValue());
    EXPECT_FALSE(PRCacheAccessToken(&m_log, m_settings).GetValue(found, expiry));
    // SetValue rejects a token that is already past its expiry and returns false. The earlier
    // RemoveValue means nothing is found afterwards either.
    EXPECT_FALSE(other.SetValue("expired", Now() - 1));
    EXPECT_FALSE(PRCacheAccessToken(&m_log, m_settings).GetValue(found, expiry));

    // Another user's token does not decrypt and counts as absent.
    ASSERT_TRUE(other.SetValue("amy's", Now() + 60));
    // SwitchUser changes the key in use, so "amy's" file no longer decrypts. GetValue reports this
    // as a missing token, not as an error.
    m_keys.SwitchUser("bob");
    EXPECT_FALSE(PRCacheAccessToken(&m_log, m_settings).GetValue(found, expiry));
}

TEST_F(PRCacheAccessTokenTest, DefaultFolderIsMadePrivate)
{
    std::filesystem::create_directories(DefaultFolder());
    // The folder starts out world-readable; SetValue must tighten an existing folder to 0700, not
    // only set the mode on folders it creates.
    std::filesystem::permissions(DefaultFolder(), std::filesystem::perms(0755));
    ASSERT_TRUE(PRCacheAccessToken(&m_log, m_settings).SetValue("t", Now() + 60));
    EXPECT_EQ(0700u, Mode(DefaultFolder()));

    // A link in its place is not followed.
    std::filesystem::remove_all(DefaultFolder());
    std::filesystem::create_directories(m_keys.Folder().Path() + "elsewhere");
    std::filesystem::create_directory_symlink(m_keys.Folder().Path() + "elsewhere", DefaultFolder());
    // The write fails instead of following the link, and the next line checks that no file reached
    // the link's target.
    EXPECT_FALSE(PRCacheAccessToken(&m_log, m_settings).SetValue("t", Now() + 60));
    EXPECT_FALSE(std::filesystem::exists(m_keys.Folder().Path() + "elsewhere/trino.local_8443"));
}

TEST_F(PRCacheAccessTokenTest, TokenExpiresWhenItSays)
{
    const std::uint64_t now = 1700000000;
    const std::uint64_t tenYears = now + 315569260;
    // The expiry is the payload's numeric "exp", with fractions truncated (1800000000.7 gives
    // 1800000000). A past value such as 1000 is kept, and a negative one becomes 0. No "exp", a
    // string "exp", a value too large for 64 bits, a payload that is not JSON, a token that is not
    // three dot-separated parts, or a part that is not Base64 all give now + tenYears.
    const std::pair<std::string, std::uint64_t> cases[] = {
        {Jwt(R"({"sub":"a","exp":1800000000})"), 1800000000},
        {Jwt(R"({"exp":1800000000.7})"), 1800000000},
        {Jwt(R"({"exp":1000})"), 1000},
        {Jwt(R"({"exp":-5})"), 0},
        {Jwt(R"({"sub":"a"})"), tenYears},
        {Jwt(R"({"exp":"1800000000"})"), tenYears},
        {Jwt(R"({"exp":1e300})"), tenYears},
        {Jwt("not json"), tenYears},
        {"opaque-token", tenYears},
        {"a.b.c.d.e", tenYears},
        {"a.%%%.c", tenYears},
    };
    for (const auto& [token, expiry] : cases)
    {
        EXPECT_EQ(expiry, PRCacheAccessToken::GetTokenExpiry(token, now)) << token;
    }
}
} // namespace
