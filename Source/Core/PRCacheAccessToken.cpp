#include "PRCacheAccessToken.h"

#include "ErrorException.h"
#include "GeneralUtils/DSErrorUtils.h"
#include "GeneralUtils/DSUserFolders.h"
#include "LogAndTrace.h"
#include "PRConnectionSettings.h"
#include "PRConstants.h"
#include "tools/ascii.h"

#include <rapidjson/document.h>

#include <cmath>
#include <cstdio>
#include <mutex>

using namespace Corvo::Support;
using Corvo::DriverSupport::DSEncryptionUtils;
using Corvo::DriverSupport::DSUserFolders;

namespace Corvo::Presto {
namespace {
constexpr const char* CLASS_NAME = "PRCacheAccessToken";
// Ten years of 365.2422 days: the lifetime of a token that does not say when it expires.
constexpr std::uint64_t DEFAULT_LIFETIME_SECONDS = 315569260;
// Below the user's cache folder ($XDG_CACHE_HOME, else ~/.cache).
constexpr const char* TOKEN_FOLDER = "tokens";
constexpr std::int32_t RETRY_COUNT = 3;
constexpr char SEPARATOR = ',';

// Serializes the creation of the file caches of every connection of the process.
std::mutex g_creationLock;

bool HasParentReference(const std::string& in_path)
{
    for (std::size_t pos = in_path.find(".."); std::string::npos != pos; pos = in_path.find("..", pos + 1))
    {
        const bool startsPart = (0 == pos) || ('/' == in_path[pos - 1]) || ('\\' == in_path[pos - 1]);
        const bool endsPart = (pos + 2 == in_path.size()) || ('/' == in_path[pos + 2]) || ('\\' == in_path[pos + 2]);
        if (startsPart && endsPart)
        {
            return true;
        }
    }
    return false;
}
} // namespace

PRCacheAccessToken::PRCacheAccessToken(ILogger* in_log, const PRConnectionSettings& in_settings)
    : m_key(in_settings.m_tokenCacheKey), m_log(in_log),
      // The user's own key (this platform's data protection), no marker: values are hex alone.
      m_encryptionSettings(nullptr, nullptr, Corvo::DriverSupport::DS_METHOD_KEY_STORE, "", "_", false, "_", 0, false)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    GetAccessTokenCache(in_settings);
}

PRCacheAccessToken::~PRCacheAccessToken()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    m_cache.reset();
    m_fileCache.reset();
}

void PRCacheAccessToken::GetAccessTokenCache(const PRConnectionSettings& in_settings)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    std::lock_guard<std::mutex> lock(g_creationLock);
    m_cache.reset();
    m_fileCache.reset();
    m_path = CreateAccessTokenFileCache(in_settings);
    if (m_path.empty() || m_key.empty())
    {
        return;
    }
    // Keys and values are masked in the file cache's log, values in the encrypted cache's.
    m_fileCache = std::make_unique<Corvo::DriverSupport::DSStringFileCache>(
        corvo_wstring::CreateFromUTF8(m_path), m_log, true, true, false, RETRY_COUNT, SEPARATOR);
    m_cache = std::make_unique<Corvo::DriverSupport::DSEncryptedStringCache>(&m_encryptionSettings, m_fileCache.get(),
                                                                             m_log, false, true, true);
}

std::string PRCacheAccessToken::CreateAccessTokenFileCache(const PRConnectionSettings& in_settings)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    std::string location = in_settings.m_accessTokenCacheLocation.IsNull()
                               ? std::string()
                               : in_settings.m_accessTokenCacheLocation.GetAsUTF8();
    if (!location.empty() && (('/' != location[0]) || HasParentReference(location)))
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "CreateAccessTokenFileCache",
                        "The directory path %s is not valid. It will not be used.", location.c_str());
        location.clear();
    }
    // What the set-up once wrote into every DSN: a folder every local user can write to stands for
    // the user's own.
    if (!location.empty() && DSUserFolders::IsTemporaryFolder(location))
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "CreateAccessTokenFileCache",
                        "The directory path %s is the shared temporary folder: the user's own cache folder is used.",
                        location.c_str());
        location.clear();
    }
    m_isDefaultFolder = location.empty();
    if (m_isDefaultFolder)
    {
        // The user's own folder, never a shared one such as the temporary folder.
        const std::string base = DSUserFolders::GetBaseFolder("XDG_CACHE_HOME", ".cache");
        if (base.empty())
        {
            CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "CreateAccessTokenFileCache",
                            "No home folder: access tokens are not cached.");
            return std::string();
        }
        location = base + "/" + DSUserFolders::DRIVER_FOLDER + "/" + TOKEN_FOLDER;
    }
    while ((location.size() > 1) && ('/' == location.back()))
    {
        location.pop_back();
    }
    return location + "/" + m_key;
}

bool PRCacheAccessToken::PrepareFolder()
{
    if (!m_cache)
    {
        return false;
    }
    const std::string folder = m_path.substr(0, m_path.rfind('/'));
    std::string problem;
    // The default folder is made the user's alone; one the user named is left as the user keeps it,
    // and used only when nobody else can write to it.
    const bool ready = m_isDefaultFolder ? DSUserFolders::MakePrivateFolder(folder, problem)
                                         : DSUserFolders::MakeUserFolder(folder, problem);
    if (!ready)
    {
        CORVO_LOG_ERROR(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "PrepareFolder",
                        "The access token cache folder %s cannot be used: %s", folder.c_str(), problem.c_str());
    }
    return ready;
}

bool PRCacheAccessToken::GetValue(std::string& out_token, std::uint64_t& out_expiry)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    try
    {
        return PrepareFolder() && m_cache->GetValue(m_key, out_token, out_expiry);
    }
    catch (const ErrorException& e)
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetValue",
                        "An error had occurred while attempting to get the value from the cache%s. Error detail: %s",
                        (" with key " + m_key).c_str(), Corvo::DriverSupport::GetErrorMessageEnUs(e).c_str());
    }
    catch (...)
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "GetValue",
                        "An unknown error had occurred while attempting to get the value from the cache.");
    }
    return false;
}

bool PRCacheAccessToken::SetValue(const std::string& in_token, std::uint64_t in_expiry)
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    try
    {
        // The cache keeps the entry that expires last; a new token replaces the old whatever the
        // two expiries, so the entry goes first.
        if (!PrepareFolder())
        {
            return false;
        }
        m_cache->RemoveValue(m_key);
        return m_cache->SetValue(m_key, in_token, in_expiry);
    }
    catch (const ErrorException& e)
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "SetValue",
                        "An error had occurred while attempting to set a value with key %s and expiry %lli to the "
                        "cache. Error detail: %s",
                        m_key.c_str(), static_cast<long long>(in_expiry),
                        Corvo::DriverSupport::GetErrorMessageEnUs(e).c_str());
    }
    catch (...)
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "SetValue",
                        "An unknown error had occurred while attempting to set a value with key %s and expiry %lli "
                        "to the cache.",
                        m_key.c_str(), static_cast<long long>(in_expiry));
    }
    return false;
}

bool PRCacheAccessToken::RemoveValue()
{
    PR_LOG_ENTRANCE(m_log, CLASS_NAME);
    try
    {
        return PrepareFolder() && m_cache->RemoveValue(m_key);
    }
    catch (...)
    {
        CORVO_LOG_TRACE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "RemoveValue",
                        "An error had occurred while attempting to remove the value with key %s from the cache.",
                        m_key.c_str());
    }
    return false;
}

std::uint64_t PRCacheAccessToken::GetTokenExpiry(const std::string& in_token, std::uint64_t in_now)
{
    const std::uint64_t fallback = in_now + DEFAULT_LIFETIME_SECONDS;
    // A JWT: header, payload and signature in base64url, separated by dots.
    const std::size_t first = in_token.find('.');
    const std::size_t second = (std::string::npos == first) ? first : in_token.find('.', first + 1);
    if ((std::string::npos == second) || (std::string::npos != in_token.find('.', second + 1)))
    {
        return fallback;
    }
    std::string payload = in_token.substr(first + 1, second - first - 1);
    for (char& c : payload)
    {
        c = ('-' == c) ? '+' : (('_' == c) ? '/' : c);
    }
    try
    {
        std::vector<unsigned char> json = DSEncryptionUtils::Base64DecodeAddingPadding(payload);
        json.push_back(0);
        rapidjson::Document document;
        document.Parse<rapidjson::kParseIterativeFlag>(reinterpret_cast<const char*>(json.data()));
        if (document.HasParseError() || !document.IsObject())
        {
            return fallback;
        }
        const auto exp = document.FindMember("exp");
        if ((document.MemberEnd() == exp) || !exp->value.IsNumber())
        {
            return fallback;
        }
        const double seconds = exp->value.GetDouble();
        // Seconds since the epoch: a token that claims a time beyond any date is kept for the
        // default time; one at or before the epoch has expired.
        if (seconds >= 9.2e18)
        {
            return fallback;
        }
        if (!(seconds > 0))
        {
            return 0;
        }
        return static_cast<std::uint64_t>(std::floor(seconds));
    }
    catch (...)
    {
        return fallback;
    }
}

std::string PRCacheAccessToken::MakeServerKey(const std::string& in_host, std::uint16_t in_port)
{
    std::string key;
    for (const char c : in_host)
    {
        if (Ascii::IsAlnum(c) || ('.' == c) || ('-' == c))
        {
            key += c;
        }
        else
        {
            char escaped[4] = {};
            std::snprintf(escaped, sizeof(escaped), "%%%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            key += escaped;
        }
    }
    return key + "_" + std::to_string(in_port);
}
} // namespace Corvo::Presto
