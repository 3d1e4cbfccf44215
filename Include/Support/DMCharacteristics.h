// What the driver knows of the driver manager that loaded it, created once at start-up and kept
// in a SingletonWrapperT<DMCharacteristics>.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Corvo {
namespace Support {

struct DMCharacteristics
{
    DMCharacteristics();

    const std::string& m_platformName;         // "Linux"
    std::string m_driverManagerName;           // "Unknown" until detected
    const std::vector<std::wstring>& m_extras; // empty
    int32_t m_version;                         // 1
};

} // namespace Support
} // namespace Corvo
