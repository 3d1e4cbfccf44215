// "Test Results": a real connection with the settings being edited, made through the driver's own
// data store interface and dropped again, and its outcome (with the driver's version and locale).
#pragma once

#include "DSIConnSettings.h"
#include "Dialogs/DSDSNConfiguration.h"
#include "Dialogs/DSDialog.h"

namespace Corvo::DriverSupport {
enum DSTestResultControl : std::int32_t
{
    DS_IDC_TEST_GROUP = 9129,
    DS_IDC_TEST_RESULT = 9128
};

// The set-up's connection-settings request: it answers from one settings map.
class DSConnectionSettingsRequest : public Corvo::DSI::ConnectionSettingsRequest
{
public:
    explicit DSConnectionSettingsRequest(Corvo::DSI::DSIConnSettingRequestMap& io_settings) : m_settings(io_settings) {}

    void SetSetting(const Corvo::Support::corvo_wstring& in_key, const Corvo::Support::Variant& in_value) override
    {
        m_settings[in_key] = in_value;
    }
    const Corvo::DSI::DSIConnSettingRequestMap& GetConnectionSettings() const override { return m_settings; }
    bool ContainsSetting(const Corvo::Support::corvo_wstring& in_key) const override
    {
        return m_settings.end() != m_settings.find(in_key);
    }
    void RemoveSetting(const Corvo::Support::corvo_wstring&) override {}
    bool IsOdbcLayerRequest() const override { return false; }

private:
    Corvo::DSI::DSIConnSettingRequestMap& m_settings;
};

class DSTestResultDialog : public DSDialog
{
public:
    explicit DSTestResultDialog(DSDSNConfiguration& io_configuration);
    static bool Show(IDSDialogView& io_parent, DSDSNConfiguration& io_configuration);
    // Connects and disconnects with the settings; returns the version information text and
    // throws what the connection throws.
    static Corvo::Support::corvo_wstring TestConnection(Corvo::DSI::DSIConnSettingRequestMap& io_settings);

protected:
    void Initialize() override;
    void DoOkAction() override;

private:
    DSDSNConfiguration& m_configuration;
};
} // namespace Corvo::DriverSupport
