// Which file holds each component's messages, one reader per file and locale, the vendor prefix,
// and the fallback text of a lookup that finds nothing.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include "CriticalSection.h"
#include <set>
#include <string>
#include <vector>

#include "DSIMessageCache.h"
#include "DSIMessageTypes.h"

namespace Corvo::DSI {
class DSIXmlMessageReader;

class DSIMessageManager
{
public:
    explicit DSIMessageManager(bool in_useVendorPrefix);
    ~DSIMessageManager();

    DSIMessageManager(const DSIMessageManager&) = delete;
    DSIMessageManager& operator=(const DSIMessageManager&) = delete;

    // Throws DSIException "DuplicateComponentErr" for an identifier already registered.
    void RegisterMessages(const Support::corvo_wstring& in_fileName, const std::vector<std::int32_t>& in_componentIds);

    // Never throws for a message it cannot produce: that gives a fallback text with native
    // error code -1.
    void GetErrorMessage(const std::string& in_locale, const Support::corvo_wstring& in_messageID,
                         std::int32_t in_sourceComponentID, Support::corvo_wstring& out_text,
                         std::int32_t& out_nativeErrorCode,
                         const std::vector<Support::corvo_wstring>* in_messageParameters);

    void SetVendorName(const Support::corvo_wstring& in_vendorName);
    void SetUseVendorPrefix(bool in_useVendorPrefix);
    void SetComponentName(std::int32_t in_componentId, const Support::corvo_wstring& in_name);

    // Drops every cached text, reader and loaded locale. Asked for from inside a lookup on
    // the same thread, it runs when that lookup ends, so the reader in use stays valid.
    void ReloadMessages();

    static Support::corvo_wstring FormatMessageParameters(const std::vector<Support::corvo_wstring>& in_parameters);

private:
    using ReaderMap = std::map<Support::corvo_wstring, std::unique_ptr<DSIXmlMessageReader>>;
    class LookupScope;

    void FindMessage(const std::string& in_locale, const Support::corvo_wstring& in_messageID,
                     const std::vector<Support::corvo_wstring>* in_messageParameters, std::int32_t in_sourceComponentID,
                     const std::string* in_messageFolder, Support::corvo_wstring& out_text,
                     std::int32_t& out_nativeErrorCode);
    void LoadLocale(const std::string& in_locale);
    ReaderMap& GetReadersForLocale(const std::string& in_locale);
    void MakeFallbackMessage(const Support::corvo_wstring& in_messageID,
                             const std::vector<Support::corvo_wstring>* in_messageParameters,
                             std::int32_t in_sourceComponentID, const Support::corvo_wstring& in_reason,
                             Support::corvo_wstring& out_text, std::int32_t& out_nativeErrorCode);
    void DoReload();

    std::map<std::string, std::unique_ptr<ReaderMap>> m_localeReaders;
    std::map<std::int32_t, Support::corvo_wstring> m_componentsToFileMap;
    ComponentNameMap m_componentNames;
    DSIMessageCache m_cache;
    std::set<std::string> m_loadedLocales;
    Support::CriticalSection m_criticalSection;
    Support::corvo_wstring m_vendorPrefix;
    bool m_useVendorPrefix;

    // The folder the readers search, resolved before the lock is taken (reading the setting
    // under this lock would meet the settings reader's lock in the opposite order).
    std::string m_messageFolder;
    bool m_hasMessageFolder = false;
    // Nesting of lookups under m_criticalSection, and a reload asked for meanwhile.
    int m_lookupDepth = 0;
    bool m_reloadPending = false;
};
} // namespace Corvo::DSI
