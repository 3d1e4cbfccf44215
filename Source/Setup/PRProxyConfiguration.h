// The proxy keys of a DSN (UseProxy, ProxyHost, ProxyPort, ProxyUID, ProxyPWD stored only
// encrypted as ProxyEncryptedPWD, NonProxyHosts), taken from the driver-wide settings while the
// DSN has none of its own, and the "Proxy Options" dialog over them.
#pragma once

#include "Dialogs/DSDialog.h"
#include "Dialogs/DSUidPwdConfiguration.h"

namespace Corvo::Presto {
// IDs of the controls in the "Proxy Options" dialog. HandleCommand receives them as in_id, so each
// must differ from every other control ID in that dialog.
enum PRProxyControl : std::int32_t
{
    PR_IDC_PROXY_PASSWORD_OPTIONS = 1084,
    PR_IDC_USE_PROXY = 1088,
    PR_IDC_PROXY_HOST = 1090,
    PR_IDC_PROXY_PORT = 1092,
    PR_IDC_PROXY_UID = 1094,
    PR_IDC_PROXY_PWD = 1096,
    PR_IDC_NON_PROXY_HOSTS = 1176
};

class PRProxyConfiguration : public Corvo::DriverSupport::DSUidPwdConfiguration
{
public:
    PRProxyConfiguration(Corvo::DriverSupport::DSDSNSettingsMap& io_settings, Corvo::Support::ILogger* in_log,
                         std::int32_t in_configType);
    ~PRProxyConfiguration() override;

    // The getters return the stored text unchanged. UseProxy stays a string and is not parsed into
    // a bool here.
    const Corvo::Support::corvo_wstring& GetUseProxy() const { return Get(USE_PROXY); }
    const Corvo::Support::corvo_wstring& GetProxyHost() const { return Get(PROXY_HOST); }
    const Corvo::Support::corvo_wstring& GetProxyPort() const { return Get(PROXY_PORT); }
    const Corvo::Support::corvo_wstring& GetNonProxyHosts() const { return Get(NON_PROXY_HOSTS); }
    // The setters write straight into the inherited m_configSettings under the same keys that Get
    // reads. The text is not checked, so a port of "abc" is stored exactly as given.
    void SetUseProxy(const Corvo::Support::corvo_wstring& in_value) { m_configSettings[USE_PROXY] = in_value; }
    void SetProxyHost(const Corvo::Support::corvo_wstring& in_value) { m_configSettings[PROXY_HOST] = in_value; }
    void SetProxyPort(const Corvo::Support::corvo_wstring& in_value) { m_configSettings[PROXY_PORT] = in_value; }
    void SetNonProxyHosts(const Corvo::Support::corvo_wstring& in_value)
    {
        m_configSettings[NON_PROXY_HOSTS] = in_value;
    }

    // After a DSN entry was read: the stored password, and the driver-wide proxy when the DSN
    // has no UseProxy of its own.
    void InitializeFromDsnEntry();
    // This is only a flag. Setting it neither copies the driver-wide values into the settings nor
    // clears the DSN's own values.
    bool IsInheritedFromDriver() const { return m_isInheritedFromDriver; }
    void SetInheritedFromDriver(bool in_inherited) { m_isInheritedFromDriver = in_inherited; }
    // The driver-wide values live in their own fields, apart from m_configSettings. Host and port
    // are returned by value, as copies.
    bool GetDriverWideUseProxy() const { return m_driverWideUseProxy; }
    Corvo::Support::corvo_wstring GetDriverWideProxyHost() const { return m_driverWideProxyHost; }
    Corvo::Support::corvo_wstring GetDriverWideProxyPort() const { return m_driverWideProxyPort; }

    // Keys under which the four values are kept in m_configSettings.
    static const Corvo::Support::corvo_wstring USE_PROXY;
    static const Corvo::Support::corvo_wstring PROXY_HOST;
    static const Corvo::Support::corvo_wstring PROXY_PORT;
    static const Corvo::Support::corvo_wstring NON_PROXY_HOSTS;

private:
    const Corvo::Support::corvo_wstring& Get(const Corvo::Support::corvo_wstring& in_key) const;

    // With these defaults the DSN's own values are in force and the driver-wide proxy is off until
    // something sets them.
    bool m_isInheritedFromDriver = false;
    bool m_driverWideUseProxy = false;
    Corvo::Support::corvo_wstring m_driverWideProxyHost;
    Corvo::Support::corvo_wstring m_driverWideProxyPort;
    Corvo::Support::corvo_wstring m_driverWideProxyUid;
    Corvo::Support::corvo_wstring m_driverWideProxyPwd;
};

// The dialog edits the configuration in place through a reference, so the configuration must
// outlive it.
class PRProxyConfigurationDialog : public Corvo::DriverSupport::DSDialog
{
public:
    explicit PRProxyConfigurationDialog(PRProxyConfiguration& io_configuration);
    static bool Show(Corvo::DriverSupport::IDSDialogView& io_parent, PRProxyConfiguration& io_configuration);

protected:
    void Initialize() override;
    void DoOkAction() override;
    bool HandleCommand(std::int32_t in_id, std::int32_t in_notification) override;

private:
    void UpdateControls();

    // A reference, not a copy: edits reach the caller's configuration directly.
    PRProxyConfiguration& m_configuration;
};
} // namespace Corvo::Presto
