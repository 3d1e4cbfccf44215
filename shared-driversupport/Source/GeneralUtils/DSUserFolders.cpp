#include "GeneralUtils/DSUserFolders.h"

#include "tools/crt.h"

#include <cerrno>
#include <cstdlib>
#include <vector>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvo::DriverSupport {
namespace {
bool IsAbsolute(const char* in_path)
{
    return (nullptr != in_path) && ('/' == in_path[0]);
}
} // namespace

std::string DSUserFolders::GetHomeFolder()
{
    const char* home = std::getenv("HOME");
    if (IsAbsolute(home))
    {
        return home;
    }
    std::vector<char> buffer(16384);
    passwd entry = {};
    passwd* found = nullptr;
    if ((0 == getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found)) && (nullptr != found) &&
        IsAbsolute(found->pw_dir))
    {
        return found->pw_dir;
    }
    return std::string();
}

std::string DSUserFolders::GetBaseFolder(const char* in_variable, const char* in_fallbackUnderHome)
{
    const char* named = std::getenv(in_variable);
    std::string base = IsAbsolute(named) ? std::string(named) : std::string();
    if (base.empty())
    {
        const std::string home = GetHomeFolder();
        if (home.empty())
        {
            return std::string();
        }
        base = home + "/" + in_fallbackUnderHome;
    }
    while ((base.size() > 1) && ('/' == base.back()))
    {
        base.pop_back();
    }
    return base;
}

bool DSUserFolders::MakeFolders(const std::string& in_folder, mode_t in_mode)
{
    for (std::size_t slash = in_folder.find('/', 1);; slash = in_folder.find('/', slash + 1))
    {
        const std::string part = in_folder.substr(0, slash);
        if (!part.empty() && ('/' != part.back()) && (0 != mkdir(part.c_str(), in_mode)) && (EEXIST != errno))
        {
            return false;
        }
        if (std::string::npos == slash)
        {
            return true;
        }
    }
}

bool DSUserFolders::MakePrivateFolder(const std::string& in_folder, std::string& out_problem)
{
    if (!MakeFolders(in_folder, 0700))
    {
        out_problem = Corvo::corvo_strerror(errno);
        return false;
    }
    const int fd = open(in_folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
    {
        out_problem = Corvo::corvo_strerror(errno);
        return false;
    }
    struct stat status = {};
    bool usable = (0 == fstat(fd, &status)) && S_ISDIR(status.st_mode);
    if (usable && (status.st_uid != geteuid()))
    {
        out_problem = "the folder belongs to another user";
        usable = false;
    }
    else if (usable && (0 != (status.st_mode & 077)) && (0 != fchmod(fd, 0700)))
    {
        out_problem = Corvo::corvo_strerror(errno);
        usable = false;
    }
    else if (!usable && out_problem.empty())
    {
        out_problem = "not a folder";
    }
    close(fd);
    return usable;
}
} // namespace Corvo::DriverSupport
