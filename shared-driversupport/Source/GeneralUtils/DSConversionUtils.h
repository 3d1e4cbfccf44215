// The wall clock of the string caches and token expiries, calendar date-times taken as UTC, and
// bytes as lower-case hex text.
#pragma once

#include "ILogger.h"

#include <cstdint>
#include <string>

namespace Corvo::DriverSupport {
// A calendar date and time in the ODBC timestamp layout; a fraction is ignored.
struct DSUTCTimestamp
{
    std::int16_t m_year = 1970;
    std::uint16_t m_month = 1;
    std::uint16_t m_day = 1;
    std::uint16_t m_hour = 0;
    std::uint16_t m_minute = 0;
    std::uint16_t m_second = 0;
};

class DSConversionUtils
{
public:
    static std::uint64_t GetCurrTimeAsNumMsSinceEpochUTC(Corvo::Support::ILogger* in_log);
    // Whole seconds of UTC: GetCurrTimeAsNumMsSinceEpochUTC / 1000.
    static std::uint64_t GetCurrTimeAsUnixTimestamp(Corvo::Support::ILogger* in_log);
    // Independent of the machine's time zone and daylight-saving rules.
    static std::int64_t ConvertUTCTimestampToUnixTimestamp(const DSUTCTimestamp& in_timestamp,
                                                           std::int64_t& out_seconds);
    // Two digits per byte; an empty input leaves the output untouched.
    static void ConvertToLowerCaseHexString(const std::string& in_bytes, std::string& out_text);

    // Tests of expiry replace the clock (milliseconds since the epoch); null restores it.
    static void SetClockForTesting(std::uint64_t (*in_clock)());
};
} // namespace Corvo::DriverSupport
