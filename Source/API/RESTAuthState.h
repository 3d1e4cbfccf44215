// What a connection's authentication learns while it lives, beside the keys that chose it: the
// bearer token of OIDC and JWT and where it came from, and for Kerberos whether the requests carry
// the driver's own token and whether the server uses Kerberos at all.
//
// The connect writes it (the token of the keys or of the cache, the Kerberos set-up, the first
// probe); afterwards the HTTP layer does (a browser sign-in, the first answer). The requests of
// every statement of the connection read it, so one lock guards all of it. A second lock
// serialises the making of the driver's own Kerberos tokens, which may wait on the KDC.
#pragma once

#include "CriticalSection.h"

#include <cstdint>
#include <mutex>
#include <string>

namespace Corvo::Presto {
class RESTAuthState
{
public:
    // What the connection knows of the server's use of Kerberos.
    enum class KerberosCheck : std::int32_t
    {
        // No answer of the server yet.
        NOT_KNOWN = 0,
        // Kerberos is configured, but the server did not ask for it.
        SERVER_IGNORES = 1,
        // The same, and the connect has warned of it.
        WARNED = 2,
        // Settled: the server uses Kerberos, or the connection does not.
        SETTLED = 3
    };

    RESTAuthState() = default;
    // The values are copied, each side under its lock: a connection keeps the state its connect
    // ended with, to restore at a reset.
    RESTAuthState(const RESTAuthState& in_other);
    RESTAuthState& operator=(const RESTAuthState& in_other);

    std::string GetAccessToken() const;
    bool HasAccessToken() const;
    // A token of the keys, of the token cache (in_fromCache) or of a sign-in; empty: none.
    void SetAccessToken(std::string in_token, bool in_fromCache = false);
    // The server refused the token a request carried (empty: none). A token of the cache is then
    // marked refused. True when another request has signed in meanwhile, so that this one need
    // only run again.
    bool NoteRefusedToken(const std::string& in_sentToken);
    // A request answered after a sign-in: the connect stores the new token in the cache.
    void RequestTokenStore();
    // Whether a store was asked for since the last call; the request is cleared.
    bool TakeTokenStoreRequest();
    // Whether the server refused the cache's token since the last call; the mark is cleared.
    bool TakeCachedTokenRefusal();

    // Whether the requests carry the driver's own Kerberos token (UseGSSAPI).
    bool IsSendingGSSAPIToken() const;
    void SetSendGSSAPIToken(bool in_send);
    KerberosCheck GetKerberosCheck() const;
    void SetKerberosCheck(KerberosCheck in_check);

    // Held while the driver makes its own Kerberos token: the credentials acquire their handle on
    // first use.
    Corvo::Support::CriticalSection& GetKerberosTokenLock() { return m_kerberosTokenLock; }

private:
    struct Values
    {
        std::string m_accessToken;
        // The access token came from the token cache; a refusal of it sets m_cachedTokenRefused,
        // and the connection then removes it from the cache.
        bool m_accessTokenFromCache = false;
        bool m_cachedTokenRefused = false;
        bool m_storeTokenAfterSignIn = false;
        bool m_sendGSSAPIToken = false;
        KerberosCheck m_kerberosCheckState = KerberosCheck::NOT_KNOWN;
    };

    mutable std::mutex m_lock;
    Values m_values;
    Corvo::Support::CriticalSection m_kerberosTokenLock;
};
} // namespace Corvo::Presto
