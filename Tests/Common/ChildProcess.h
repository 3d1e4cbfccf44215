// Runs a piece of a test in a child process, for behaviour that changes process-wide state
// once (the trace stream) or ends the process.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "Common/TempFolder.h"

namespace CorvoTest {
// A file name unique to this call, in a folder private to this test process: the trace appends
// to an existing file, so a name that a crashed earlier run (or a process that got the same id)
// left behind would add its lines to ours.
inline std::string TempPath(const std::string& in_stem)
{
    static const Corvo::Test::TempFolder folder;
    static int counter = 0;
    return folder.Path() + in_stem + "_" + std::to_string(++counter);
}

// The file's content; the file is removed.
inline std::string TakeFile(const std::string& in_path)
{
    std::ostringstream text;
    {
        std::ifstream in(in_path, std::ios::binary);
        text << in.rdbuf();
    }
    std::remove(in_path.c_str());
    return text.str();
}

template <typename Body>
void RunAndExit(Body in_body)
{
    in_body();
    std::fflush(nullptr);
    // A failed expectation inside the child must fail the test in the parent.
    std::_Exit(::testing::Test::HasFailure() ? 1 : 0);
}
} // namespace CorvoTest

// Runs the statements in a forked child that then exits with 0 unless an expectation in it failed;
// stderr must match the regex.
#define CORVO_IN_CHILD(stderrRegex, ...)                                                                               \
    EXPECT_EXIT(::CorvoTest::RunAndExit([&]() { __VA_ARGS__; }), ::testing::ExitedWithCode(0), stderrRegex)
