// Where the driver-wide settings come from: one section of the driver's INI file, or, only when
// that file cannot be opened, the driver's section of odbcinst.ini (the registry's stand-in).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace Corvo {
namespace Support {
namespace DriverSettingSource {

struct Location
{
    std::string iniFilePath;            // a relative path may lie next to the driver
    bool resolveAgainstModule = false;  // take a relative path from the driver's folder
    std::string section;                // the INI section, e.g. "Driver"
    std::string registrySubKey;         // "vendor\driver": its last part names the odbcinst.ini section
    bool unicodeFolded = false;         // compare names with the Turkic-safe folding
};

// Upper-cased keys, each once (case ignored), in key order; values as read.
using Settings = std::vector<std::pair<std::string, std::string>>;

// Fills out_settings and returns the source's name for traces: "INI file" or "registry".
// A malformed INI file throws "IniParseError"; a missing file or section is no error.
const char* Load(const Location& in_location, Settings& out_settings);

// The odbcinst.ini section that stands for the registry sub-key.
std::string OdbcInstSectionOf(const std::string& in_registrySubKey);

} // namespace DriverSettingSource
} // namespace Support
} // namespace Corvo
