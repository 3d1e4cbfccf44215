// A private temporary folder for one test, removed with everything in it.
#pragma once

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

namespace Corvo::Test {
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "corvo-test-XXXXXX").string();
        if (nullptr == ::mkdtemp(pattern.data()))
        {
            throw std::filesystem::filesystem_error("mkdtemp", pattern,
                                                    std::error_code(errno, std::generic_category()));
        }
        m_path = pattern;
    }

    ~TempFolder()
    {
        // A forked child that exits normally runs the destructors of its parent's statics.
        if (::getpid() != m_owner)
        {
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(m_path, ignored);
    }

    // The folder with a trailing separator.
    std::string Path() const { return m_path + "/"; }

    std::string Write(const std::string& in_relativePath, const std::string& in_content) const
    {
        const std::filesystem::path path = std::filesystem::path(m_path) / in_relativePath;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << in_content;
        return path.string();
    }

    static std::string Read(const std::string& in_path)
    {
        std::ifstream file(in_path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }

private:
    std::string m_path;
    pid_t m_owner = ::getpid();
};
} // namespace Corvo::Test
