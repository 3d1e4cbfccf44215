// ConfigDSN and ConfigDSNW: the installer's requests to add, configure or remove one of the
// driver's data sources, with the DSN dialog when a window is allowed and without it otherwise.
// Failures reach the installer as installer errors (SQLInstallerError).
#pragma once

#include "ILogger.h"
#include "corvo_wstring.h"

#include <cstdint>
#include <memory>

namespace Corvo::DriverSupport {
class DSDSNConfiguration;

// The driver's set-up hooks, registered by its driver factory: the configuration a request works
// on (owned by the caller), and its main dialog (true when the user confirmed it).
struct DSSetupHooks
{
    std::unique_ptr<DSDSNConfiguration> (*m_createDSNConfiguration)(const Corvo::Support::corvo_wstring& in_driverName,
                                                                    Corvo::Support::ILogger* in_log,
                                                                    std::int32_t in_mode) = nullptr;
    bool (*m_showDSNDialog)(void* in_parentWindow, DSDSNConfiguration& io_configuration) = nullptr;
};
void SetSetupHooks(const DSSetupHooks& in_hooks);

class ConfigDSNInternal
{
public:
    // The attribute list holds "key=value" pieces, each ended by NUL, and one more NUL at the end.
    static int ConfigDSNFromAnsi(void* in_parentWindow, std::uint16_t in_request, const char* in_driver,
                                 const char* in_attributes) noexcept;
    static int ConfigDSNFromWide(void* in_parentWindow, std::uint16_t in_request, const char16_t* in_driver,
                                 const char16_t* in_attributes) noexcept;
    // TRUE (1) or FALSE (0); a failure is posted as the installer's error, never thrown.
    static int ConfigDSN(void* in_parentWindow, std::uint16_t in_request,
                         const Corvo::Support::corvo_wstring& in_driver,
                         const Corvo::Support::corvo_wstring& in_attributes) noexcept;
};
} // namespace Corvo::DriverSupport
