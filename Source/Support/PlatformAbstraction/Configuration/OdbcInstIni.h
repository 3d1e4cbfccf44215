// The driver sections of odbcinst.ini, read through the ODBC installer library loaded at run time
// (unixODBC's libodbcinst.so.2), in place of the driver's registry key.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Corvo {
namespace Support {

class SharedLibrary;

class OdbcInstIni
{
public:
    using Entries = std::vector<std::pair<std::string, std::string>>;

    // Loads the first installer library of the list that exports the profile functions. Throws
    // when none does.
    explicit OdbcInstIni(const std::vector<std::string>& in_libraries = DefaultLibraries());
    ~OdbcInstIni();

    static std::vector<std::string> DefaultLibraries();

    std::vector<std::string> GetSections();
    // The section's keys and values in file order; false when the file has no such section
    // (section names compare ignoring case).
    bool ReadSection(const std::string& in_section, Entries& out_entries);
    // The first section, in file order, whose Driver key names the library (the same file, by
    // path, link or a bare file name the loader finds); empty when none does.
    std::string FindDriverSection(const std::string& in_libraryPath);
    // The library's SQLGetPrivateProfileString on any profile file.
    int GetPrivateProfileString(const char* in_section, const char* in_key, const char* in_default, char* out_buffer,
                                int in_bufferSize, const char* in_fileName);

private:
    using GetProfileString = int (*)(const char*, const char*, const char*, char*, int, const char*);
    std::string Query(const char* in_section, const char* in_entry);

    std::unique_ptr<SharedLibrary> m_library;
    GetProfileString m_getProfileString;
};

} // namespace Support
} // namespace Corvo
