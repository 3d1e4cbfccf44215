// Runs statements in a forked child and fails the test when any expectation in the child
// failed (the child's exit code carries the verdict back). For process-wide state set once.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace CorvoTest
{
    template <typename Body>
    [[noreturn]] void RunAndReport(Body in_body)
    {
        in_body();
        std::fflush(nullptr);
        std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
    }
}

#define CORVO_EXPECT_IN_CHILD(...) \
    EXPECT_EXIT(::CorvoTest::RunAndReport([&]() { __VA_ARGS__; }), ::testing::ExitedWithCode(0), "")
