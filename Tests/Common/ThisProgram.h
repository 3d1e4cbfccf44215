// The running program's path: in the tests that register a driver, the program holds the driver's
// code, so the driver's section names it.
#pragma once

#include <cstddef>
#include <string>

#include <unistd.h>

namespace CorvoTest {
inline std::string ThisProgram()
{
    char path[4096] = {};
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return (length > 0) ? std::string(path, static_cast<std::size_t>(length)) : std::string();
}
} // namespace CorvoTest
