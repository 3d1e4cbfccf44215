/*
 * Checks DSConversionUtils. A calendar time read as UTC must give the same Unix seconds whatever
 * TZ the process uses. The current-time helpers must agree with each other and with the system
 * clock, and the hex formatter must give lower-case digits.
 */
#include "GeneralUtils/DSConversionUtils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace Corvo::DriverSupport;

namespace {
TEST(DSConversionUtilsTest, CalendarTimesAreTakenAsUtcInAnyZone)
{
    struct Case
    {
        DSUTCTimestamp timestamp;
        std::int64_t seconds;
    };
    const Case cases[] = {
        {{1970, 1, 1, 0, 0, 0}, 0},
        {{2000, 1, 1, 0, 0, 0}, 946684800},
        {{2024, 7, 1, 12, 30, 15}, 1719837015},
        {{2024, 2, 29, 23, 59, 59}, 1709251199},
        {{1969, 12, 31, 23, 59, 59}, -1},
    };
    // TZ is saved here and restored after the loop, because setenv and tzset change state for the
    // whole process and later tests would see it.
    const char* previous = std::getenv("TZ");
    const std::string saved = (nullptr == previous) ? "" : previous;
    // One zone is UTC, one observes daylight saving, and one uses a half-hour offset. Equal
    // results across all three show the local zone is never applied.
    for (const char* zone : {"UTC", "America/New_York", "Australia/Lord_Howe"})
    {
        ::setenv("TZ", zone, 1);
        ::tzset();
        for (const Case& c : cases)
        {
            std::int64_t out = 0;
            EXPECT_EQ(c.seconds, DSConversionUtils::ConvertUTCTimestampToUnixTimestamp(c.timestamp, out)) << zone;
            EXPECT_EQ(c.seconds, out);
        }
    }
    if (nullptr == previous)
    {
        ::unsetenv("TZ");
    }
    else
    {
        ::setenv("TZ", saved.c_str(), 1);
    }
    ::tzset();
}

TEST(DSConversionUtilsTest, ClockAndHex)
{
    const std::uint64_t milliseconds = DSConversionUtils::GetCurrTimeAsNumMsSinceEpochUTC(nullptr);
    const std::uint64_t seconds = DSConversionUtils::GetCurrTimeAsUnixTimestamp(nullptr);
    // The two clocks are read one after the other, so the seconds may have moved on by one.
    EXPECT_LE(milliseconds / 1000, seconds);
    EXPECT_LE(seconds, milliseconds / 1000 + 1);
    EXPECT_NEAR(static_cast<double>(std::time(nullptr)), static_cast<double>(seconds), 2.0);

    std::string text = "untouched";
    // Empty input leaves the output as it was rather than clearing it.
    DSConversionUtils::ConvertToLowerCaseHexString("", text);
    EXPECT_EQ("untouched", text);
    DSConversionUtils::ConvertToLowerCaseHexString(std::string("\x0a\xff\x00", 3), text);
    EXPECT_EQ("0aff00", text);
}
} // namespace
