// Files of another user and the permission bits of a file, for the tests of private files; a
// shared folder like the temporary folder, where another local user plants what a test needs.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace CorvoTest {
// The other local user of the tests: nobody (uid and gid 65534), which Debian always has.
constexpr uid_t ANOTHER_USER = 65534;
constexpr gid_t ANOTHER_GROUP = 65534;

// Gives the file to the other user. Only root can; false elsewhere, where a test that needs it
// skips. The driver's check compares with the effective user, so root's process is refused such
// a file like any other.
inline bool GiveToAnotherUser(const std::string& in_path)
{
    return (0 == ::geteuid()) && (0 == ::chown(in_path.c_str(), ANOTHER_USER, ANOTHER_GROUP));
}

// The permission bits of the file; -1 when there is none.
inline int Permissions(const std::string& in_path)
{
    struct stat status;
    return (0 == ::lstat(in_path.c_str(), &status)) ? static_cast<int>(status.st_mode & 07777) : -1;
}

// The owner of what is at the path (a link itself, not its target); -1 when there is nothing.
inline long Owner(const std::string& in_path)
{
    struct stat status;
    return (0 == ::lstat(in_path.c_str(), &status)) ? static_cast<long>(status.st_uid) : -1;
}

// The calling process becomes the other user for good (only root can). Call it in a child.
inline bool BecomeAnotherUser()
{
    return (0 == ::geteuid()) && (0 == ::setgroups(0, nullptr)) && (0 == ::setgid(ANOTHER_GROUP)) &&
           (0 == ::setuid(ANOTHER_USER));
}

// Runs in_plant (a callable returning bool) as the other user in a child process, so that what it
// makes is that user's own. False when the process is not root or in_plant failed.
template <typename Plant>
bool AsAnotherUser(Plant in_plant)
{
    if (0 != ::geteuid())
    {
        return false;
    }
    const pid_t child = ::fork();
    if (0 == child)
    {
        ::umask(0);
        std::_Exit((BecomeAnotherUser() && in_plant()) ? 0 : 1);
    }
    int status = 0;
    return (child > 0) && (child == ::waitpid(child, &status, 0)) && WIFEXITED(status) && (0 == WEXITSTATUS(status));
}

// A folder like /tmp (mode 1777): every user may add to it, only an entry's owner may remove or
// rename that entry. Removed with everything in it.
class SharedFolder
{
public:
    SharedFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvo-shared-XXXXXX").string();
        if ((nullptr == ::mkdtemp(pattern.data())) || (0 != ::chmod(pattern.c_str(), 01777)))
        {
            throw std::filesystem::filesystem_error("shared folder", pattern,
                                                    std::error_code(errno, std::generic_category()));
        }
        m_path = pattern;
    }

    ~SharedFolder()
    {
        if (::getpid() == m_owner)
        {
            std::error_code ignored;
            std::filesystem::remove_all(m_path, ignored);
        }
    }

    SharedFolder(const SharedFolder&) = delete;
    SharedFolder& operator=(const SharedFolder&) = delete;

    // The folder with a trailing separator.
    std::string Path() const { return m_path + "/"; }

private:
    std::string m_path;
    pid_t m_owner = ::getpid();
};
} // namespace CorvoTest
