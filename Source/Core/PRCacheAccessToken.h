// The access-token cache of OpenID Connect connections: one file per server (host and port),
// shared by every process of the user, each token sealed with the user's key (Security/). A
// connection that finds a token there skips the browser sign-in; one that gets a token stores it.
// The object holds no token; nothing here throws to the connection: failures are logged and
// answered false, and the connection then signs in again or goes on without caching.
#pragma once

#include "Cache/DSStringFileCache.h"
#include "ILogger.h"
#include "Security/DSEncryptionUtils.h"

#include <cstdint>
#include <memory>
#include <string>

namespace Corvo::Presto {
struct PRConnectionSettings;

class PRCacheAccessToken
{
public:
    // Takes the server key and the folder from the settings; no file or folder is touched.
    PRCacheAccessToken(Corvo::Support::ILogger* in_log, const PRConnectionSettings& in_settings);
    virtual ~PRCacheAccessToken();
    PRCacheAccessToken(const PRCacheAccessToken&) = delete;
    PRCacheAccessToken& operator=(const PRCacheAccessToken&) = delete;

    // The server's token, when one is stored that has not expired and decrypts.
    virtual bool GetValue(std::string& out_token, std::uint64_t& out_expiry);
    // Stores the token in place of the server's entry, whatever that entry's expiry.
    bool SetValue(const std::string& in_token, std::uint64_t in_expiry);
    // Forgets the server's entry (a token the server refused).
    bool RemoveValue();

    // The cache file; empty when no folder for it could be found.
    const std::string& GetPath() const { return m_path; }

    // When a token stops being valid: the "exp" claim of a JWT, else ten years after in_now.
    static std::uint64_t GetTokenExpiry(const std::string& in_token, std::uint64_t in_now);
    // The server's entry and file name: the host with every byte but ASCII letters, digits, "."
    // and "-" written as %XX, so that no host reaches another folder or breaks a line; then "_"
    // and the port.
    static std::string MakeServerKey(const std::string& in_host, std::uint16_t in_port);

private:
    // The file cache for the settings' location, made under the process-wide creation lock.
    void GetAccessTokenCache(const PRConnectionSettings& in_settings);
    // The path of the file: the "AccessTokenCacheLocation" folder when it is an absolute path
    // without ".." other than the shared temporary folder, else the user's own cache folder.
    std::string CreateAccessTokenFileCache(const PRConnectionSettings& in_settings);
    // Makes the file's folder when missing (mode 0700); false when it cannot be had.
    bool PrepareFolder();

    std::string m_key;
    Corvo::Support::ILogger* m_log;
    Corvo::DriverSupport::DSEncryptionSettings m_encryptionSettings;
    std::string m_path;
    // The user's own cache folder (made private), not one the user named.
    bool m_isDefaultFolder = false;
    std::unique_ptr<Corvo::DriverSupport::DSStringFileCache> m_fileCache;
    std::unique_ptr<Corvo::DriverSupport::DSEncryptedStringCache> m_cache;
};
} // namespace Corvo::Presto
