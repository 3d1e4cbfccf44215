// Conversions between the date, time and timestamp records and counts since 1970-01-01 00:00:00
// UTC, in the proleptic Gregorian calendar and without any time zone. For drivers that exchange
// epoch-based values; every result is computed in 64-bit integers.
#pragma once

#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"

#include <cstdint>

namespace Corvo::DriverSupport {
class DSCalendarConversions
{
public:
    // False for a year before 0.
    static bool ConvertDateToDaysSinceEpoch(const Corvo::Support::TDWDate& in_date, std::int64_t& out_days);
    // False (the record untouched) when the year does not fit the record's 16 bits.
    static bool ConvertDaysSinceEpochToDate(std::int64_t in_days, Corvo::Support::TDWDate& out_date);
    // The time of day on 1970-01-01.
    static bool ConvertTimeToMillisecondsSinceEpoch(const Corvo::Support::TDWTime& in_time,
                                                    std::int64_t& out_milliseconds);
    static bool ConvertTimestampToMillisecondsSinceEpoch(const Corvo::Support::TDWTimestamp& in_timestamp,
                                                         std::int64_t& out_milliseconds);
    // The same count, refusing what the system clock's calendar cannot hold: years outside 1601
    // to 30827 and fields out of their ranges.
    static bool ConvertTimestampToMillisecondsViaFileTime(const Corvo::Support::TDWTimestamp& in_timestamp,
                                                          std::int64_t& out_milliseconds);
    // Each is false (the record untouched) when the year does not fit the record.
    static bool ConvertMicrosecondsSinceEpochToTimestamp(std::uint64_t in_microseconds,
                                                         Corvo::Support::TDWTimestamp& out_timestamp);
    static bool ConvertMillisecondsSinceEpochToTimestamp(std::int64_t in_milliseconds,
                                                         Corvo::Support::TDWTimestamp& out_timestamp);
    static bool ConvertSecondsSinceEpochToTimestamp(std::int64_t in_seconds,
                                                    Corvo::Support::TDWTimestamp& out_timestamp);
    static bool ConvertEpochMicrosecondsToTimestampByArithmetic(std::int64_t in_microseconds,
                                                                Corvo::Support::TDWTimestamp& out_timestamp);
};
} // namespace Corvo::DriverSupport
