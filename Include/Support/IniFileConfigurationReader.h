// Reads an INI file (the driver's settings, file DSNs) into configuration maps.
#pragma once

#include "ConfigurationMap.h"

namespace Corvo {
namespace Support {

class IniFileConfigurationReader
{
public:
    // With in_keepCase clear every key is upper-cased; with a module handle a relative path is
    // taken from the driver's folder.
    IniFileConfigurationReader(bool in_keepCase, void* in_moduleHandle);
    virtual ~IniFileConfigurationReader() = default;

    // Adds the file's key lines (only those of the filtered section when a filter is given) to
    // out_sections. False when the file cannot be opened. A malformed line throws "IniParseError".
    bool LoadConfiguration(SectionConfigurationMap& out_sections, const corvo_wstring& in_path,
                           const corvo_wstring* in_sectionFilter);
    // Replaces out_settings with one section (null: the lines before the first header). False
    // when the file cannot be opened.
    bool ReadConfiguration(ConfigurationMap& out_settings, const corvo_wstring& in_path,
                           const corvo_wstring* in_section);

    // The path the reader opens for a given path.
    std::string ResolvePath(const corvo_wstring& in_path) const;

private:
    bool m_keepCase;
    void* m_moduleHandle;
};

} // namespace Support
} // namespace Corvo
