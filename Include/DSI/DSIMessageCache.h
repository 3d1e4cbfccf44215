// Every message text read so far, per locale, component and key.
#pragma once

#include <cstdint>
#include <map>
#include "CriticalSection.h"
#include <string>

#include "DSIMessageTypes.h"

namespace Corvo::DSI {
class DSIXmlMessageReader;

class DSIMessageCache
{
public:
    enum Result
    {
        FOUND = 0,
        NOT_IN_FILE = 1,
        NO_FILE = 2
    };

    // Answers from the cache, or has the reader read on until the message is stored.
    // Exceptions of the reader pass through; what it stored before them stays.
    Result GetErrorMessage(DSIXmlMessageReader& io_reader, const std::string& in_locale,
                           const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                           const Support::corvo_wstring* in_vendorPrefix, Support::corvo_wstring& out_text,
                           std::int32_t& out_nativeErrorCode);

    bool TryGetMessage(const std::string& in_locale, const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                       Support::corvo_wstring& out_text, std::int32_t& out_nativeErrorCode);

    // The first text stored for a locale, component and key stays.
    void AddMessage(const std::string& in_locale, const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                    const Support::corvo_wstring& in_text, std::int32_t in_nativeErrorCode);

    void RemoveComponent(std::int32_t in_componentId);
    void Clear();

    // The messages of one locale, created on first use; the caller holds the lock (the
    // reader stores into it from inside GetErrorMessage).
    ComponentMessageMap& GetLocaleMessages(const std::string& in_locale);

private:
    bool LookupMessage(const std::string& in_locale, const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                       Support::corvo_wstring& out_text, std::int32_t& out_nativeErrorCode) const;

    std::map<std::string, ComponentMessageMap> m_messages;
    Support::CriticalSection m_criticalSection;
};
} // namespace Corvo::DSI
