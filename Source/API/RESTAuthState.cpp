/*
 * Implements the locked accessors of RESTAuthState: every read or write of the token, the sign-in
 * and refusal marks and the Kerberos flags takes m_lock for one step. Replaced access tokens are
 * wiped with OPENSSL_cleanse. The Take methods read and clear a mark together, so a set mark is
 * reported by one call only.
 */
#include "RESTAuthState.h"

#include <openssl/crypto.h>

#include <utility>

namespace Corvo::Presto {
RESTAuthState::RESTAuthState(const RESTAuthState& in_other)
{
    std::lock_guard<std::mutex> lock(in_other.m_lock);
    m_values = in_other.m_values;
}

RESTAuthState& RESTAuthState::operator=(const RESTAuthState& in_other)
{
    // Self-assignment is skipped: scoped_lock would otherwise lock the same mutex twice.
    if (this != &in_other)
    {
        // Both locks are taken with deadlock avoidance, so a = b and b = a on two threads cannot
        // deadlock.
        std::scoped_lock lock(m_lock, in_other.m_lock);
        OPENSSL_cleanse(m_values.m_accessToken.data(), m_values.m_accessToken.size());
        m_values = in_other.m_values;
    }
    return *this;
}

std::string RESTAuthState::GetAccessToken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values.m_accessToken;
}

bool RESTAuthState::HasAccessToken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return !m_values.m_accessToken.empty();
}

void RESTAuthState::SetAccessToken(std::string in_token, bool in_fromCache)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // The swap leaves the old token in in_token, so it is wiped after the lock is released.
        m_values.m_accessToken.swap(in_token);
        m_values.m_accessTokenFromCache = in_fromCache;
    }
    // The token replaced.
    OPENSSL_cleanse(in_token.data(), in_token.size());
}

bool RESTAuthState::NoteRefusedToken(const std::string& in_sentToken)
{
    std::lock_guard<std::mutex> lock(m_lock);
    const std::string& token = m_values.m_accessToken;
    // Example: cached token A sent while A is still current marks it refused; an empty sent token
    // never marks.
    if (m_values.m_accessTokenFromCache && !in_sentToken.empty() && (in_sentToken == token))
    {
        m_values.m_cachedTokenRefused = true;
    }
    // Sent A with current B gives true; sent A with current A or none gives false.
    return !token.empty() && (in_sentToken != token);
}

void RESTAuthState::RequestTokenStore()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values.m_storeTokenAfterSignIn = true;
}

bool RESTAuthState::TakeTokenStoreRequest()
{
    std::lock_guard<std::mutex> lock(m_lock);
    // The mark is returned and cleared in the same locked step.
    return std::exchange(m_values.m_storeTokenAfterSignIn, false);
}

bool RESTAuthState::TakeCachedTokenRefusal()
{
    std::lock_guard<std::mutex> lock(m_lock);
    return std::exchange(m_values.m_cachedTokenRefused, false);
}

bool RESTAuthState::IsSendingGSSAPIToken() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values.m_sendGSSAPIToken;
}

void RESTAuthState::SetSendGSSAPIToken(bool in_send)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values.m_sendGSSAPIToken = in_send;
}

RESTAuthState::KerberosCheck RESTAuthState::GetKerberosCheck() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_values.m_kerberosCheckState;
}

void RESTAuthState::SetKerberosCheck(KerberosCheck in_check)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_values.m_kerberosCheckState = in_check;
}
} // namespace Corvo::Presto
