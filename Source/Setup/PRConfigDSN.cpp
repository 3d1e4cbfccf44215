// The driver's installer entry points and the set-up hooks they reach the driver through.
#include "PRDSNConfiguration.h"
#include "PRMainDialog.h"
#include "Resources/ConfigDSNInternal.h"

#pragma GCC visibility push(default)
#include <odbcinst.h>
#pragma GCC visibility pop

namespace Corvo::DriverSupport {
std::unique_ptr<DSDSNConfiguration> CreateDSNConfiguration(const Corvo::Support::corvo_wstring& in_driverName,
                                                           Corvo::Support::ILogger* in_log, std::int32_t in_mode)
{
    return std::make_unique<Corvo::Presto::PRDSNConfiguration>(in_driverName, in_log, in_mode, true);
}

bool ShowDSNDialog(void* in_parentWindow, DSDSNConfiguration& io_configuration)
{
    return Corvo::Presto::PRMainDialog::Show(in_parentWindow,
                                             static_cast<Corvo::Presto::PRDSNConfiguration&>(io_configuration));
}
} // namespace Corvo::DriverSupport

extern "C" {
BOOL INSTAPI ConfigDSN(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver, LPCSTR lpszAttributes)
{
    return Corvo::DriverSupport::ConfigDSNInternal::ConfigDSNFromAnsi(hwndParent, fRequest, lpszDriver,
                                                                       lpszAttributes);
}

BOOL INSTAPI ConfigDSNW(HWND hwndParent, WORD fRequest, LPCWSTR lpszDriver, LPCWSTR lpszAttributes)
{
    static_assert(sizeof(*lpszDriver) == sizeof(char16_t), "unixODBC's wide installer strings are UTF-16");
    return Corvo::DriverSupport::ConfigDSNInternal::ConfigDSNFromWide(
        hwndParent, fRequest, reinterpret_cast<const char16_t*>(lpszDriver),
        reinterpret_cast<const char16_t*>(lpszAttributes));
}
}
