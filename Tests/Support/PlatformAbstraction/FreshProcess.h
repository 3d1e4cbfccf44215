// While one of these lives, death tests re-run the test binary from its start instead of forking,
// so the child begins with process-wide state (the encodings, the locale cache) that no earlier
// test in the same run has set.
#pragma once

#include <gtest/gtest.h>

#include <string>

namespace CorvoTest {
class FreshProcessChildren
{
public:
    FreshProcessChildren() : m_saved(GTEST_FLAG_GET(death_test_style))
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    }
    ~FreshProcessChildren() { GTEST_FLAG_SET(death_test_style, m_saved); }

private:
    std::string m_saved;
};
} // namespace CorvoTest
