// Points unixODBC's installer at private odbcinst.ini and odbc.ini files, emptied for each test (the
// running program registered as the driver "Nimbusway Trino"), reads them back, and reads the installer's error list.
// The folder is one per process: the installer keeps the first ODBCSYSINI it reads. The installer
// works on user DSNs, as SQLConfigDataSource has it do.
#pragma once

#include "Common/TempFolder.h"
#include "Common/ThisProgram.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <vector>
#include <string>

namespace CorvoTest {
class InstallerFolder
{
public:
    InstallerFolder()
    {
        for (const char* name : {"ODBCSYSINI", "ODBCINSTINI", "ODBCINI"})
        {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, (nullptr == value) ? std::nullopt : std::optional<std::string>(value));
        }
        // The driver's section names the running program, which holds the driver's code here.
        Folder().Write("odbcinst.ini", "[Nimbusway Trino]\nDriver=" + ThisProgram() + "\n");
        Folder().Write("odbc.ini", "");
        Folder().Write("user/odbc.ini", "");
        ::setenv("ODBCSYSINI", Folder().Path().c_str(), 1);
        ::setenv("ODBCINSTINI", "odbcinst.ini", 1);
        PointOdbcIniAt(OdbcIniPath());
        SetConfigMode(USER_DSN);
    }

    ~InstallerFolder()
    {
        SetConfigMode(BOTH_DSN);
        for (const auto& [name, value] : m_saved)
        {
            if (value)
            {
                ::setenv(name, value->c_str(), 1);
            }
            else
            {
                ::unsetenv(name);
            }
        }
    }

    InstallerFolder(const InstallerFolder&) = delete;
    InstallerFolder& operator=(const InstallerFolder&) = delete;

    std::string OdbcIniPath() const { return Folder().Path() + "user/odbc.ini"; }
    std::string OdbcInstIniPath() const { return Folder().Path() + "odbcinst.ini"; }
    void PointOdbcIniAt(const std::string& in_path) { ::setenv("ODBCINI", in_path.c_str(), 1); }
    // An odbc.ini that cannot be written, even by root: its folder is a regular file.
    void PointOdbcIniBelowAFile() { PointOdbcIniAt(OdbcInstIniPath() + "/odbc.ini"); }

    static std::string Read(const std::string& in_path) { return Corvo::Test::TempFolder::Read(in_path); }
    std::string OdbcIni() const { return Read(OdbcIniPath()); }
    std::string OdbcInstIni() const { return Read(OdbcInstIniPath()); }
    void WriteOdbcIni(const std::string& in_text) { Folder().Write("user/odbc.ini", in_text); }

    enum ConfigMode : unsigned short
    {
        BOTH_DSN = 0,
        USER_DSN = 1,
        SYSTEM_DSN = 2
    };
    static void SetConfigMode(ConfigMode in_mode)
    {
        using Function = int (*)(unsigned short);
        if (auto function = reinterpret_cast<Function>(Installer("SQLSetConfigMode")))
        {
            function(in_mode);
        }
    }

    // The installer's first error as "code|text", empty when the list is empty.
    static std::string FirstError(unsigned short in_record = 1)
    {
        using InstallerError = int (*)(unsigned short, unsigned int*, char*, unsigned short, unsigned short*);
        auto function = reinterpret_cast<InstallerError>(Installer("SQLInstallerError"));
        if (nullptr == function)
        {
            return "<no installer library>";
        }
        unsigned int code = 0;
        char text[1024] = {};
        unsigned short length = 0;
        const int result = function(in_record, &code, text, sizeof(text), &length);
        return ((0 == result) || (1 == result)) ? std::to_string(code) + "|" + text : std::string();
    }

private:
    static void* Installer(const char* in_function)
    {
        void* library = ::dlopen("libodbcinst.so.2", RTLD_NOW | RTLD_LOCAL);
        return (nullptr == library) ? nullptr : ::dlsym(library, in_function);
    }

    static Corvo::Test::TempFolder& Folder()
    {
        static Corvo::Test::TempFolder folder;
        return folder;
    }

    std::vector<std::pair<const char*, std::optional<std::string>>> m_saved;
};
} // namespace CorvoTest
