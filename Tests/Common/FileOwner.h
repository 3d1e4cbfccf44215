// Files of another user and the permission bits of a file, for the tests of private files.
#pragma once

#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace CorvoTest {
// Gives the file to the user nobody (uid 65534). Only root can; false elsewhere, where a test
// that needs it skips. The driver's check compares with the effective user, so root's process
// is refused such a file like any other.
inline bool GiveToAnotherUser(const std::string& in_path)
{
    return (0 == ::geteuid()) && (0 == ::chown(in_path.c_str(), 65534, 65534));
}

// The permission bits of the file; -1 when there is none.
inline int Permissions(const std::string& in_path)
{
    struct stat status;
    return (0 == ::lstat(in_path.c_str(), &status)) ? static_cast<int>(status.st_mode & 07777) : -1;
}
} // namespace CorvoTest
