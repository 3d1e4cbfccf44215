// The message source of the data store interface: texts from the XML message files with their
// parameters substituted.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "CorvoSettingReader.h"
#include "DSIMessageManager.h"
#include "IMessageSource.h"

namespace Corvo::DSI {
class DSIMessageSource : public Support::IMessageSource, public Support::ISettingListener
{
public:
    explicit DSIMessageSource(bool in_useVendorPrefix);
    ~DSIMessageSource() override;

    void RegisterMessages(const std::string& in_fileName, std::int32_t in_componentId);
    void RegisterMessages(const std::string& in_fileName, const std::vector<std::int32_t>& in_componentIds);
    void SetVendorName(const Support::corvo_wstring& in_vendorName);
    void SetComponentName(std::int32_t in_componentId, const Support::corvo_wstring& in_name);
    void SetUseVendorPrefix(bool in_useVendorPrefix);

    std::int32_t GetNativeErrorCode(const Support::corvo_wstring& in_key, std::int32_t in_componentId) const override;

    void LoadMessage(const std::string& in_locale, const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                     const std::vector<Support::corvo_wstring>& in_parameters, Support::corvo_wstring& out_text,
                     std::int32_t& out_nativeErrorCode) const override;
    void LoadMessage(const std::string& in_locale, const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                     const std::vector<Support::corvo_wstring>& in_parameters,
                     Support::corvo_wstring& out_text) const override;
    void LoadMessage(const std::string& in_locale, const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                     Support::corvo_wstring& out_text, std::int32_t& out_nativeErrorCode) const override;
    void LoadMessage(const std::string& in_locale, const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                     Support::corvo_wstring& out_text) const override;

    void OnSettingChanged(const std::string& in_setting, const std::string& in_oldValue,
                          const std::string& in_newValue) override;

    // Replaces each %n% by parameter n (counted from 1); see the placeholder rules there.
    static Support::corvo_wstring GetParameterizedMessage(const Support::corvo_wstring& in_message,
                                                          const std::vector<Support::corvo_wstring>& in_parameters);

    // The 0-based index of the next placeholder at or after in_start; -1 when the text
    // between the delimiters is not a number (or there is no delimiter).
    static std::int64_t GetParameterIndex(const Support::corvo_wstring& in_message, std::int64_t in_start,
                                          std::int64_t& out_begin, std::int64_t& out_end);

private:
    mutable DSIMessageManager m_messageManager;
};
} // namespace Corvo::DSI
