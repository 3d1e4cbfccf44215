/*
 * Fills the driver manager characteristics with fixed defaults: platform "Linux", manager
 * "Unknown", no extras and version 1, with the strings taken from function-local statics built on
 * first use.
 */
#include "DMCharacteristics.h"

namespace Corvo {
namespace Support {

namespace {
const std::string& PlatformName()
{
    static const std::string name = "Linux";
    return name;
}

const std::vector<std::wstring>& NoExtras()
{
    static const std::vector<std::wstring> extras;
    return extras;
}
} // namespace

DMCharacteristics::DMCharacteristics()
    : m_platformName(PlatformName()), m_driverManagerName("Unknown"), m_extras(NoExtras()), m_version(1)
{}

} // namespace Support
} // namespace Corvo
