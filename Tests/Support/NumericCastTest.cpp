/*
 * Checks NumericCast and NumericCastOrAbort: which failure reason a rejected cast reports, the
 * parameters of the thrown NumberCastError, and the abort message. The reason texts below are
 * matched against the fourth message parameter.
 */
#include "Corvo.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <functional>
#include <string>

#include "ErrorException.h"

using namespace Corvo::Support;

namespace {
const char NEGATIVE[] = "trying to assign a negative number to an unsigned type.";
const char MINIMUM[] = "due to being outside the minimum bound of the new type.";
const char MAXIMUM[] = "due to being outside the maximum bound of the new type.";
const char BOUND[] = "due to being outside the bound of the new type.";

// Defers the cast into a callable, so each table entry runs inside the loop, and turns a result or
// a failure reason into one comparable string.
template <typename To, typename From>
std::function<std::string()> Cast(From in_value)
{
    return [in_value] {
        try
        {
            return std::to_string(NumericCast<To>(in_value, "Corvo::Test", "Cast.cpp", 1));
        }
        catch (const ErrorException& e)
        {
            return "failed: " + e.GetMessageParameters()[3].GetAsUTF8();
        }
    };
}

// The cases show the order of the checks. A negative value into an unsigned type reports NEGATIVE.
// A value that needs more bits than the target width reports BOUND, even when it is also below the
// minimum. A value that fits the width but not the signed range reports MINIMUM or MAXIMUM. For
// example, -2147483649 fits in 32 bits, so it reports MINIMUM, while -(4294967296 + 5) does not,
// so it reports BOUND.
TEST(NumericCast, FirstFailingCheckNamesTheFailure)
{
    const struct
    {
        std::function<std::string()> cast;
        std::string expected;
    } cases[] = {
        {Cast<std::uint32_t, std::int64_t>(-1), std::string("failed: ") + NEGATIVE},
        {Cast<std::int32_t, std::int64_t>(-2147483649LL), std::string("failed: ") + MINIMUM},
        {Cast<std::int32_t, std::int64_t>(-(4294967296LL + 5)), std::string("failed: ") + BOUND},
        {Cast<std::int32_t, std::uint64_t>(4294967295ULL), std::string("failed: ") + MAXIMUM},
        {Cast<std::int32_t, std::uint64_t>(4294967296ULL + 5), std::string("failed: ") + BOUND},
        {Cast<std::uint16_t, std::int32_t>(65536), std::string("failed: ") + BOUND},
        {Cast<std::uint16_t, std::int32_t>(65535), "65535"},
        {Cast<std::int32_t, std::uint32_t>(2147483648U), std::string("failed: ") + MAXIMUM},
        {Cast<std::int32_t, std::uint32_t>(2147483647U), "2147483647"},
        {Cast<std::uint32_t, std::uint64_t>(4294967296ULL), std::string("failed: ") + BOUND},
        {Cast<std::uint32_t, std::uint64_t>(4294967295ULL), "4294967295"},
        {Cast<std::uint64_t, std::int32_t>(-1), std::string("failed: ") + NEGATIVE},
        {Cast<std::int16_t, std::int32_t>(-32769), std::string("failed: ") + MINIMUM},
        {Cast<std::int64_t, std::uint64_t>(9223372036854775808ULL), std::string("failed: ") + MAXIMUM},
        {Cast<std::int64_t, std::uint32_t>(4294967295U), "4294967295"},
        {Cast<std::uint64_t, std::int64_t>(0), "0"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(cases[i].expected, cases[i].cast()) << "case " << i;
    }
}

TEST(NumericCast, ThrowsNumberCastErrorWithSevenParameters)
{
    try
    {
        NumericCast<std::uint64_t>(static_cast<std::int64_t>(-1), "Corvo::Support::IFile::Read", "/src/IFile.cpp", 77);
        FAIL() << "no exception";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetDiagState());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_EQ(corvo_wstring("NumberCastError"), e.GetMessageKey());
        EXPECT_EQ(-1, e.GetRowNumber());
        EXPECT_EQ(-1, e.GetColumnNumber());
        // Parameter order: value, source type, target type, reason, function, line, file. The type
        // names are those the platform reports for the 64-bit types, here "long" and "unsigned
        // long".
        const std::vector<std::string> expected = {
            "-1", "long", "unsigned long", NEGATIVE, "Corvo::Support::IFile::Read", "77", "/src/IFile.cpp"};
        const std::vector<corvo_wstring>& parameters = e.GetMessageParameters();
        ASSERT_EQ(expected.size(), parameters.size());
        for (std::size_t i = 0; i < expected.size(); ++i)
        {
            EXPECT_EQ(expected[i], parameters[i].GetAsUTF8()) << i;
        }
    }
}

TEST(NumericCastDeathTest, OrAbortEndsTheProcess)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EQ(7u, NumericCastOrAbort<std::uint32_t>(7, "Corvo::Test", "Cast.cpp", 1));
    // Shifting 1 by 40 gives 1099511627776, wider than 32 bits, so the reason is BOUND. The
    // expected text is a regular expression, which is why the parentheses are escaped.
    EXPECT_EXIT(NumericCastOrAbort<std::int32_t>(static_cast<std::uint64_t>(1) << 40, "Corvo::Test", "Cast.cpp", 9),
                ::testing::KilledBySignal(SIGABRT),
                "called from Corvo::Test\\(\\) at Cast.cpp:9 for reason: \n\nThe cast failed: source value: "
                "\\(1099511627776\\), source type: \\(unsigned long\\), destination type: \\(int\\). Failed "
                "Check: \\(due to being outside the bound of the new type.\\).\n");
}
} // namespace
