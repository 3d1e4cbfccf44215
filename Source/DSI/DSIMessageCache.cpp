/*
 * Caches message text and native error codes in three nested maps keyed by locale, then component
 * id, then message key, and every public method takes the cache's lock. GetErrorMessage fills a
 * miss by asking an XML reader to load into this cache, then looks again. RemoveComponent and
 * Clear drop entries but keep the locale slots.
 */
#include "DSIMessageCache.h"

#include "Corvo.h"
#include "DSIXmlMessageReader.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;

// The caller holds the lock. find is used throughout, so a miss adds no empty map entries.
bool DSIMessageCache::LookupMessage(const std::string& in_locale, const corvo_wstring& in_key,
                                    std::int32_t in_componentId, corvo_wstring& out_text,
                                    std::int32_t& out_nativeErrorCode) const
{
    const auto locale = m_messages.find(in_locale);
    if (m_messages.end() == locale)
    {
        return false;
    }
    const auto component = locale->second.find(in_componentId);
    if (locale->second.end() == component)
    {
        return false;
    }
    const auto message = component->second.find(in_key);
    if (component->second.end() == message)
    {
        return false;
    }
    out_text = message->second.m_text;
    out_nativeErrorCode = message->second.m_nativeErrorCode;
    return true;
}

DSIMessageCache::Result DSIMessageCache::GetErrorMessage(DSIXmlMessageReader& io_reader, const std::string& in_locale,
                                                         const corvo_wstring& in_key, std::int32_t in_componentId,
                                                         const corvo_wstring* in_vendorPrefix, corvo_wstring& out_text,
                                                         std::int32_t& out_nativeErrorCode)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    // The lock stays held while the reader fills this cache below.
    if (LookupMessage(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode))
    {
        return FOUND;
    }
    bool found = false;
    // false means no file could be opened. true with found false means a file was read but lacked
    // the key.
    if (!io_reader.FillCache(in_key, in_componentId, in_vendorPrefix, *this, found))
    {
        return NO_FILE;
    }
    if (!found)
    {
        return NOT_IN_FILE;
    }
    // The reader stores into its own locale's table.
    if (!LookupMessage(io_reader.GetLocale(), in_key, in_componentId, out_text, out_nativeErrorCode))
    {
        CORVO_ABORT("Should never happen.");
    }
    return FOUND;
}

bool DSIMessageCache::TryGetMessage(const std::string& in_locale, const corvo_wstring& in_key,
                                    std::int32_t in_componentId, corvo_wstring& out_text,
                                    std::int32_t& out_nativeErrorCode)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    return LookupMessage(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode);
}

void DSIMessageCache::AddMessage(const std::string& in_locale, const corvo_wstring& in_key, std::int32_t in_componentId,
                                 const corvo_wstring& in_text, std::int32_t in_nativeErrorCode)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    // emplace leaves an existing entry in place, so a repeated add for the same key is ignored.
    // New text needs RemoveComponent or Clear first.
    m_messages[in_locale][in_componentId].emplace(in_key, CachedMessage{in_text, in_nativeErrorCode});
}

void DSIMessageCache::RemoveComponent(std::int32_t in_componentId)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    for (auto& locale : m_messages)
    {
        locale.second.erase(in_componentId);
    }
}

void DSIMessageCache::Clear()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    for (auto& locale : m_messages)
    {
        locale.second.clear();
    }
}

// Creates the locale slot if it is missing. std::map nodes do not move, so the reference stays
// valid after the lock is released.
ComponentMessageMap& DSIMessageCache::GetLocaleMessages(const std::string& in_locale)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    return m_messages[in_locale];
}
