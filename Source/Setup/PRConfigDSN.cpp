// The driver's installer entry points.
#include "Resources/ConfigDSNInternal.h"

#pragma GCC visibility push(default)
#include <odbcinst.h>
#pragma GCC visibility pop

extern "C" {
// Narrow-string installer entry point; all four arguments go unchanged to the shared ANSI path,
// whose result is returned.
BOOL INSTAPI ConfigDSN(HWND hwndParent, WORD fRequest, LPCSTR lpszDriver, LPCSTR lpszAttributes)
{
    return Corvo::DriverSupport::ConfigDSNInternal::ConfigDSNFromAnsi(hwndParent, fRequest, lpszDriver, lpszAttributes);
}

BOOL INSTAPI ConfigDSNW(HWND hwndParent, WORD fRequest, LPCWSTR lpszDriver, LPCWSTR lpszAttributes)
{
    // Compile-time check that the casts below only reinterpret UTF-16 units; a build with wider
    // installer strings fails here.
    static_assert(sizeof(*lpszDriver) == sizeof(char16_t), "unixODBC's wide installer strings are UTF-16");
    return Corvo::DriverSupport::ConfigDSNInternal::ConfigDSNFromWide(
        hwndParent, fRequest, reinterpret_cast<const char16_t*>(lpszDriver),
        reinterpret_cast<const char16_t*>(lpszAttributes));
}
}
