// The registry's stand-in: the driver's section of odbcinst.ini, read through the ODBC installer
// library. The key path SOFTWARE\<vendor>\<driver>[\...] names the section <driver>.
#pragma once

#include <string>

#include "ConfigurationMap.h"

namespace Corvo {
namespace Support {

class RegistryConfigurationReader
{
public:
    explicit RegistryConfigurationReader(bool in_keepCase);
    virtual ~RegistryConfigurationReader() = default;

    // Adds the values of the driver's section to out_settings; DRIVER (the library path) is
    // skipped unless asked for. A missing section or installer library reads nothing. Roots:
    // "HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER" or "" (odbcinst.ini is one system-wide file);
    // any other root throws.
    void LoadConfiguration(ConfigurationMap& out_settings, const corvo_wstring& in_root,
                           const corvo_wstring& in_keyPath, const corvo_wstring* in_section, bool in_includeDriver);
    // The same into the entry of the driver's section name, lower-cased.
    void LoadConfiguration(SectionConfigurationMap& out_sections, const corvo_wstring& in_root,
                           const corvo_wstring& in_keyPath, const corvo_wstring* in_section);

    // Adds the values of one section of odbcinst.ini, as the first form does.
    void LoadSection(ConfigurationMap& out_settings, const std::string& in_section, bool in_includeDriver);

    // The odbcinst.ini section that stands for a key path.
    static std::string SectionOf(const std::string& in_keyPath);
    // The driver's own section of odbcinst.ini: the first whose Driver key names the library (by
    // path, link or bare file name); empty when none does or the installer library is missing.
    static std::string FindDriverSection(const std::string& in_libraryPath);

private:
    bool m_keepCase;
};

} // namespace Support
} // namespace Corvo
