// The ODBC installer library's profile reader, for the ODBC layer's data-source sections: the
// library (unixODBC's libodbcinst.so.2) is loaded once and stays loaded until the process ends.
#pragma once

namespace Corvo {
namespace Support {

// SQLGetPrivateProfileString of the installer library, narrow UTF-8 texts: with a null key, the
// section's key names, each ended by a NUL; with a key, its value or the default. Returns the
// characters written without the final NUL, negative on failure, and 0 without writing anything
// when no installer library can be loaded.
int OdbcInstallerGetPrivateProfileString(const char* in_section, const char* in_key, const char* in_default,
                                         char* out_buffer, int in_bufferSize, const char* in_fileName);

} // namespace Support
} // namespace Corvo
