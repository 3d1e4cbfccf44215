/*
 * Checks the abort and allocation helpers of the support layer. It covers what corvo_abort writes
 * before it dies with SIGABRT (the calling function, file and line, the reason, then a stack
 * trace) and what it reports when building the message itself throws. It also checks that
 * corvo_check_alloc passes non-null pointers through and throws std::bad_alloc on null, that this
 * throw is traced when tracing is on, and that the current exception's text comes back as a heap
 * copy the caller frees.
 */
#include "Corvo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

#include "Common/ChildProcess.h"

using namespace Corvo::Support;

namespace {
// Throws instead of returning, so the abort below meets an exception while it evaluates its
// message arguments.
int ThrowingValue()
{
    throw std::runtime_error("no value");
}

TEST(CorvoAbortDeathTest, AssertionReportsExpressionFileAndLine)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const int rows = 3;
    // The pattern requires the enclosing function, this file with a line number, the asserted
    // expression exactly as written, and the start of a stack trace.
    EXPECT_EXIT(CORVO_ASSERT(rows == 4), ::testing::KilledBySignal(SIGABRT),
                "corvo_abort\\(\\) called from .*\\(\\) at .*CorvoTest.cpp:[0-9]+ for reason: \n\n"
                "Assertion Failed: rows == 4\nCurrent stack trace:\n\tat 0x");
}

TEST(CorvoAbortDeathTest, NullFunctionNameAndFailedReason)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_DEATH(corvo_abort(nullptr, "f.cpp", 7, "%s", "why"),
                 "corvo_abort\\(\\) called from <UNKNOWN> at f.cpp:7 for reason: \n\nwhy\n");
    // The expected text quotes the format and the argument expressions as written, followed by the
    // what() text of the exception they threw.
    EXPECT_DEATH(CORVO_ABORT("value %d", ThrowingValue()),
                 "Exception occurred while evaluating abort message \\[\"value %d\", ThrowingValue\\(\\)\\]: "
                 "no value\n");
    // The form without a function name still aborts, but first prints a deprecation notice and
    // reports the function as <UNKNOWN>.
    EXPECT_DEATH(corvo_abort("old.cpp", 9, std::string("legacy")),
                 "is deprecated(.|\n)*called from <UNKNOWN> at old.cpp:9 for reason: \n\nlegacy\n");
}

TEST(CheckAlloc, PassesPointersAndTurnsNullIntoBadAlloc)
{
    int value = 0;
    EXPECT_EQ(&value, corvo_check_alloc(&value));
    EXPECT_THROW(corvo_check_alloc(static_cast<int*>(nullptr)), std::bad_alloc);
}

TEST(CheckAlloc, NullIsTracedWhenTracingIsOn)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    // Tracing is switched on only inside the child, so the parent's setting is untouched; the
    // trace line names the throwing function, the thrown type and the header.
    CORVO_IN_CHILD("Corvo::Support::corvo_check_alloc:[0-9]+\tThrowing: std::bad_alloc\\(\\) Corvo.h\n"
                   "(.|\n)*Current stack trace:",
                   {
                       Corvo::_corvo_trace_check("1");
                       try
                       {
                           corvo_check_alloc(static_cast<char*>(nullptr));
                       }
                       catch (const std::bad_alloc&)
                       {}
                   });
}

TEST(CurrentExceptionMessage, CopiesTheTextOfTheHandledException)
{
    try
    {
        throw std::runtime_error("handled");
    }
    catch (...)
    {
        bool failed = true;
        const char* text = corvo_getCurrentExceptionMessageNoFail(&failed);
        EXPECT_STREQ("handled", text);
        EXPECT_FALSE(failed);
        // The returned text is a heap copy owned by the caller, released with free.
        std::free(const_cast<char*>(text));
    }
}
} // namespace
