// Switches the whole process to a real locale such as "tr_TR.UTF-8" for one test, and back.
// The locale is compiled with localedef into a private LOCPATH of the build tree the first time,
// so the tests need no system locale; switching that fails is a test failure, never a skip: a
// test that silently ran under the C locale would prove nothing.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

namespace Corvo::Test {
class ScopedLocale
{
public:
    // in_name is "<language>_<TERRITORY>.<charmap>", e.g. "tr_TR.UTF-8".
    explicit ScopedLocale(const std::string& in_name)
    {
        const char* current = std::setlocale(LC_ALL, nullptr);
        m_previous = (nullptr != current) ? current : "C";
        if (nullptr == std::setlocale(LC_ALL, in_name.c_str()))
        {
            Generate(in_name);
            m_switched = (nullptr != std::setlocale(LC_ALL, in_name.c_str()));
        }
        else
        {
            m_switched = true;
        }
        EXPECT_TRUE(m_switched) << "cannot switch to the locale " << in_name;
    }

    ~ScopedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }

    ScopedLocale(const ScopedLocale&) = delete;
    ScopedLocale& operator=(const ScopedLocale&) = delete;

    bool Switched() const { return m_switched; }

private:
    // Compiles the locale into <build>/test-locales and points LOCPATH there. Parallel test
    // processes each compile into a folder of their own and rename it into place: the first wins.
    static void Generate(const std::string& in_name)
    {
        namespace fs = std::filesystem;
        const fs::path root = fs::path(CORVO_BINARY_ROOT) / "test-locales";
        const fs::path target = root / in_name;
        std::error_code ignored;
        if (!fs::exists(target / "LC_CTYPE", ignored))
        {
            const auto dot = in_name.find('.');
            const std::string input = in_name.substr(0, dot);
            const std::string charmap = (std::string::npos == dot) ? "UTF-8" : in_name.substr(dot + 1);
            fs::create_directories(root, ignored);
            const fs::path scratch = root / (in_name + ".tmp" + std::to_string(::getpid()));
            fs::remove_all(scratch, ignored);
            const std::string command =
                "localedef -i '" + input + "' -f '" + charmap + "' '" + scratch.string() + "' >/dev/null 2>&1";
            const int status = std::system(command.c_str());
            // localedef exits 1 on mere warnings while still writing the locale.
            if ((-1 != status) && fs::exists(scratch / "LC_CTYPE", ignored))
            {
                fs::rename(scratch, target, ignored);
            }
            fs::remove_all(scratch, ignored);
        }
        ::setenv("LOCPATH", root.c_str(), 1);
    }

    std::string m_previous;
    bool m_switched = false;
};
} // namespace Corvo::Test
