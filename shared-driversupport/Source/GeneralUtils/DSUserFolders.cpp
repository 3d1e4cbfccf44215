/*
 * Finds and prepares the current user's folders on POSIX systems. The home comes from $HOME or the
 * password database, and the XDG base folders are built on it. MakeFolders creates each missing
 * part of a path. A shared step then opens the last folder by descriptor and checks its type and
 * owner with fstat. MakePrivateFolder and MakeUserFolder each apply their own mode rule to that
 * descriptor. IsTemporaryFolder compares a path, with trailing slashes trimmed, against the
 * swap-file folder, $TMPDIR and /tmp.
 */
#include "GeneralUtils/DSUserFolders.h"

#include "CorvoSettingReader.h"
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
    // Only a path that starts with '/' counts, so null and relative values make the caller fall
    // back to the next source.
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
    // getpwuid_r writes the entry's strings into this fixed buffer; an entry that does not fit
    // makes the call fail, and the home then comes back empty.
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
    // Trailing slashes are dropped but a lone "/" is kept, e.g. "/data/cfg//" becomes "/data/cfg".
    while ((base.size() > 1) && ('/' == base.back()))
    {
        base.pop_back();
    }
    return base;
}

bool DSUserFolders::MakeFolders(const std::string& in_folder, mode_t in_mode)
{
    // Tries the prefix before each '/' after the first character, then the whole path once find
    // returns npos, e.g. "/a", "/a/b", "/a/b/c" for "/a/b/c".
    for (std::size_t slash = in_folder.find('/', 1);; slash = in_folder.find('/', slash + 1))
    {
        const std::string part = in_folder.substr(0, slash);
        // A prefix that already exists (EEXIST) is accepted as it is; a doubled slash, as in
        // "/a//b", yields the prefix "/a/", which is skipped.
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

namespace {
// The folder, made when missing (mode 0700), opened and checked to be the user's own; -1 with the
// reason otherwise. With in_noLink the folder itself must not be a link.
int OpenOwnFolder(const std::string& in_folder, bool in_noLink, struct stat& out_status, std::string& out_problem)
{
    if (!DSUserFolders::MakeFolders(in_folder, 0700))
    {
        out_problem = Corvo::corvo_strerror(errno);
        return -1;
    }
    // With O_NOFOLLOW the open fails when the last component is a symbolic link; O_DIRECTORY makes
    // it fail for anything but a folder.
    const int fd = open(in_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (in_noLink ? O_NOFOLLOW : 0));
    if (fd < 0)
    {
        out_problem = Corvo::corvo_strerror(errno);
        return -1;
    }
    if ((0 != fstat(fd, &out_status)) || !S_ISDIR(out_status.st_mode))
    {
        out_problem = "not a folder";
    }
    else if (out_status.st_uid != geteuid())
    {
        out_problem = "the folder belongs to another user";
    }
    else
    {
        return fd;
    }
    close(fd);
    return -1;
}
} // namespace

bool DSUserFolders::MakePrivateFolder(const std::string& in_folder, std::string& out_problem)
{
    struct stat status = {};
    const int fd = OpenOwnFolder(in_folder, true, status, out_problem);
    if (fd < 0)
    {
        return false;
    }
    // A mode without group or other bits (e.g. 0700 or 0500) is left alone; otherwise the mode is
    // reset to 0700 through the descriptor.
    const bool usable = (0 == (status.st_mode & 077)) || (0 == fchmod(fd, 0700));
    if (!usable)
    {
        out_problem = Corvo::corvo_strerror(errno);
    }
    close(fd);
    return usable;
}

bool DSUserFolders::MakeUserFolder(const std::string& in_folder, std::string& out_problem)
{
    struct stat status = {};
    const int fd = OpenOwnFolder(in_folder, false, status, out_problem);
    if (fd < 0)
    {
        return false;
    }
    close(fd);
    // Only write access by group or others is refused, e.g. mode 0755 passes and 0775 fails.
    if (0 != (status.st_mode & (S_IWGRP | S_IWOTH)))
    {
        out_problem = "others can write to the folder";
        return false;
    }
    return true;
}

bool DSUserFolders::IsTemporaryFolder(const std::string& in_folder)
{
    const auto trimmed = [](std::string in_path) {
        while ((in_path.size() > 1) && ('/' == in_path.back()))
        {
            in_path.pop_back();
        }
        return in_path;
    };
    const std::string folder = trimmed(in_folder);
    const char* temporary = std::getenv("TMPDIR");
    std::string swapFolder;
    try
    {
        swapFolder = trimmed(Corvo::Support::CorvoSettingReader::GetSwapFilePath());
    }
    catch (...)
    {
        // Settings that cannot be read name no swap folder; $TMPDIR and /tmp still count.
    }
    for (const std::string& shared :
         {swapFolder, trimmed((nullptr == temporary) ? "" : temporary), std::string("/tmp")})
    {
        // An empty path never matches, so an unset $TMPDIR or an empty swap path cannot match an
        // empty argument.
        if (!folder.empty() && (folder == shared))
        {
            return true;
        }
    }
    return false;
}
} // namespace Corvo::DriverSupport
