/*
 * Wraps another string cache so that values are stored encrypted. SetValue encrypts with the given
 * settings and stores the result under the same key and expiry; GetValue reads the stored text
 * back and decrypts it; RemoveValue passes straight through. The settings and the underlying cache
 * are held as pointers and must outlive this object. Failures are logged and reported as false
 * rather than thrown.
 */
#include "Cache/DSStringFileCache.h"

#include "ErrorException.h"
#include "GeneralUtils/DSErrorUtils.h"
#include "LogAndTrace.h"

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSEncryptedStringCache";
} // namespace

DSEncryptedStringCache::DSEncryptedStringCache(const DSEncryptionSettings* in_settings, DSStringCache* in_cache,
                                               ILogger* in_log, bool in_maskKeys, bool in_maskValues,
                                               bool in_logDestruction)
    : DSStringCache(in_log, in_maskKeys, in_maskValues, in_logDestruction), m_settings(in_settings), m_cache(in_cache)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "DSEncryptedStringCache");
}

DSEncryptedStringCache::~DSEncryptedStringCache()
{
    if (m_logDestruction)
    {
        CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "~DSEncryptedStringCache", "~DSEncryptedStringCache");
    }
}

bool DSEncryptedStringCache::GetValue(const std::string& in_key, std::string& out_value, std::uint64_t& out_expiry)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "GetValue");
    // Masked when keys are masked. The pointer stays valid because the helper returns either a
    // static string or in_key itself.
    const char* key = GetKeyStrForLoggingOrErrMsg(in_key).c_str();
    try
    {
        std::string stored;
        // Once the underlying read succeeds, out_expiry already holds the stored expiry, even if
        // decryption then fails.
        if (!m_cache->GetValue(in_key, stored, out_expiry))
        {
            CORVO_LOG_TRACE(m_log, DS_NS, CLASS_NAME, "GetValue",
                            "Unable to get the value with key %s from the underlying cache.", key);
            return false;
        }
        try
        {
            DSEncryptionUtils::Decrypt(stored, out_value, *m_settings);
            return true;
        }
        catch (const ErrorException& e)
        {
            // The entry stays: another process of the same user may still read it.
            CORVO_LOG_ERROR(m_log, DS_NS, CLASS_NAME, "GetValue",
                            "Failed to decrypt the value with key %s from the underlying cache: %s", key,
                            GetErrorMessageEnUs(e).c_str());
        }
    }
    catch (...)
    {
        // Any other exception, including one from the underlying cache, is logged here and the
        // method returns false.
        LogFailedAttempt(CLASS_NAME, "GetValue", std::string("to get the value with key ") + key + " from the cache");
    }
    return false;
}

bool DSEncryptedStringCache::SetValue(const std::string& in_key, const std::string& in_value, std::uint64_t in_expiry)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "SetValue");
    try
    {
        std::string stored;
        DSEncryptionUtils::Encrypt(in_value, stored, *m_settings, false);
        // The underlying cache's own result is returned, so an entry it refuses also yields false.
        return m_cache->SetValue(in_key, stored, in_expiry);
    }
    catch (...)
    {
        LogFailedAttempt(CLASS_NAME, "SetValue",
                         "to set " + DescribeEntry(in_key, in_value, in_expiry) + " to the cache");
    }
    return false;
}

bool DSEncryptedStringCache::RemoveValue(const std::string& in_key)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, DS_NS, CLASS_NAME, "RemoveValue");
    return m_cache->RemoveValue(in_key);
}
} // namespace Corvo::DriverSupport
