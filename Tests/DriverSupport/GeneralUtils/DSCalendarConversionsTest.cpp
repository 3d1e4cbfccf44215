/*
 * Checks DSCalendarConversions, which converts dates, times and timestamps to and from counts of
 * days, seconds, milliseconds or microseconds since 1970-01-01. Every day count is converted both
 * ways to show the two directions are inverses. The failing calls show that out-of-range input
 * returns false instead of wrapping, and leaves the output as it was.
 */
#include "GeneralUtils/DSCalendarConversions.h"

#include <gtest/gtest.h>

#include <limits>

using Corvo::DriverSupport::DSCalendarConversions;
using Corvo::Support::TDWDate;
using Corvo::Support::TDWTime;
using Corvo::Support::TDWTimestamp;

namespace {
// Only the three fields are set, with no check, so invalid dates such as year -1 can reach the
// conversions.
TDWDate Date(std::int16_t in_year, std::uint16_t in_month, std::uint16_t in_day)
{
    TDWDate date;
    date.Year = in_year;
    date.Month = in_month;
    date.Day = in_day;
    return date;
}

// Fields as given, valid or not (the constructor checks them).
TDWTimestamp Stamp(std::int16_t in_year, std::uint16_t in_month, std::uint16_t in_day)
{
    TDWTimestamp stamp;
    stamp.Year = in_year;
    stamp.Month = in_month;
    stamp.Day = in_day;
    return stamp;
}
} // namespace

TEST(DSCalendarConversionsTest, DaysAndDates)
{
    // As a worked case, 1970 to 2000 is 30 years with 7 leap days, which gives 10957 days to
    // 2000-01-01. Adding 31 days for January and 29 for February gives 11017 for 2000-03-01. 1900
    // has no February 29, so 1900-02-28 and 1900-03-01 are one day apart. 1600 does have February
    // 29.
    const std::pair<TDWDate, std::int64_t> cases[] = {
        {Date(1970, 1, 1), 0},      {Date(1969, 12, 31), -1},      {Date(2000, 3, 1), 11017},
        {Date(2000, 2, 29), 11016}, {Date(1900, 2, 28), -25509},   {Date(1900, 3, 1), -25508},
        {Date(0, 1, 1), -719528},   {Date(9999, 12, 31), 2932896}, {Date(1600, 2, 29), -135081}};
    for (const auto& [date, days] : cases)
    {
        std::int64_t counted = 0;
        ASSERT_TRUE(DSCalendarConversions::ConvertDateToDaysSinceEpoch(date, counted));
        EXPECT_EQ(days, counted) << date.Year << "-" << date.Month << "-" << date.Day;
        TDWDate back;
        ASSERT_TRUE(DSCalendarConversions::ConvertDaysSinceEpochToDate(days, back));
        EXPECT_EQ(date.Year, back.Year) << days;
        EXPECT_EQ(date.Month, back.Month) << days;
        EXPECT_EQ(date.Day, back.Day) << days;
    }
    std::int64_t days = 0;
    // A negative year is refused.
    EXPECT_FALSE(DSCalendarConversions::ConvertDateToDaysSinceEpoch(Date(-1, 1, 1), days));
    // A count past any year the record holds is refused, not wrapped.
    TDWDate untouched = Date(2001, 2, 3);
    EXPECT_FALSE(
        DSCalendarConversions::ConvertDaysSinceEpochToDate(std::numeric_limits<std::int64_t>::max(), untouched));
    // 366 × 33000 days is over 33000 years, more than a 16-bit year can hold. The earlier value of
    // the output must survive both refusals.
    EXPECT_FALSE(DSCalendarConversions::ConvertDaysSinceEpochToDate(366LL * 33000, untouched));
    EXPECT_EQ(2001, untouched.Year);
}

TEST(DSCalendarConversionsTest, TimestampsAndCounts)
{
    TDWTimestamp timestamp;
    // -1 ms lands on the last millisecond of 1969-12-31, so negative counts are floored rather
    // than cut toward zero. The fraction field is in nanoseconds.
    ASSERT_TRUE(DSCalendarConversions::ConvertMillisecondsSinceEpochToTimestamp(-1, timestamp));
    EXPECT_EQ(TDWTimestamp(1969, 12, 31, 23, 59, 59, 999000000), timestamp);
    ASSERT_TRUE(DSCalendarConversions::ConvertEpochMicrosecondsToTimestampByArithmetic(-86400000000LL, timestamp));
    EXPECT_EQ(TDWTimestamp(1969, 12, 31, 0, 0, 0, 0), timestamp);
    // 11016 days × 86400 gives 951782400 seconds, which is midnight on 2000-02-29. The trailing
    // 123456 microseconds become 123456000 ns.
    ASSERT_TRUE(DSCalendarConversions::ConvertMicrosecondsSinceEpochToTimestamp(951782400123456ULL, timestamp));
    EXPECT_EQ(TDWTimestamp(2000, 2, 29, 0, 0, 0, 123456000), timestamp);
    ASSERT_TRUE(DSCalendarConversions::ConvertSecondsSinceEpochToTimestamp(-1, timestamp));
    EXPECT_EQ(TDWTimestamp(1969, 12, 31, 23, 59, 59, 0), timestamp);
    EXPECT_FALSE(DSCalendarConversions::ConvertSecondsSinceEpochToTimestamp(std::numeric_limits<std::int64_t>::max(),
                                                                            timestamp));
    // A count with all bits set is too large to convert and is refused.
    EXPECT_FALSE(DSCalendarConversions::ConvertMicrosecondsSinceEpochToTimestamp(~0ULL, timestamp));

    std::int64_t milliseconds = 0;
    ASSERT_TRUE(DSCalendarConversions::ConvertTimestampToMillisecondsSinceEpoch(
        TDWTimestamp(2000, 2, 29, 0, 0, 0, 123456000), milliseconds));
    // Converting back, the 123456000 ns fraction is cut to 123 ms.
    EXPECT_EQ(951782400123, milliseconds);
    ASSERT_TRUE(DSCalendarConversions::ConvertTimestampToMillisecondsViaFileTime(
        TDWTimestamp(2000, 2, 29, 0, 0, 0, 123456000), milliseconds));
    EXPECT_EQ(951782400123, milliseconds);
    // The file-time path refuses this year, and it also refuses 2001-02-29, a date that does not
    // exist.
    EXPECT_FALSE(DSCalendarConversions::ConvertTimestampToMillisecondsViaFileTime(Stamp(1600, 1, 1), milliseconds));
    EXPECT_FALSE(DSCalendarConversions::ConvertTimestampToMillisecondsViaFileTime(Stamp(2001, 2, 29), milliseconds));
    EXPECT_FALSE(DSCalendarConversions::ConvertTimestampToMillisecondsSinceEpoch(Stamp(-5, 1, 1), milliseconds));
    TDWTime time;
    time.Hour = 1;
    time.Second = 2;
    time.Fraction = 5000000;
    // 1 hour and 2 seconds are 3602 s, and 5000000 ns is 5 ms, which gives 3602005.
    ASSERT_TRUE(DSCalendarConversions::ConvertTimeToMillisecondsSinceEpoch(time, milliseconds));
    EXPECT_EQ(3602005, milliseconds);
}
