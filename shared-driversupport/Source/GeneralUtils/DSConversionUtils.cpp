/*
 * Reads the wall clock as milliseconds since 1970 UTC, using either the function installed by
 * SetClockForTesting or clock_gettime with CLOCK_REALTIME. The seconds variant divides that same
 * value, so a test clock drives both. Calendar fields are turned into epoch seconds by pure
 * arithmetic with no time-zone lookup. Bytes are rendered as lower-case hex.
 */
#include "GeneralUtils/DSConversionUtils.h"

#include "ErrorException.h"
#include "LogAndTrace.h"
#include "tools/crt.h"

#include <atomic>
#include <cerrno>
#include <ctime>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";
constexpr const char* CLASS_NAME = "DSConversionUtils";

// Null means the real clock. The atomic lets SetClockForTesting run while another thread reads the
// clock without a data race.
std::atomic<std::uint64_t (*)()> s_testClock{nullptr};

// Days from 1970-01-01 to the proleptic Gregorian date (Howard Hinnant's days_from_civil).
std::int64_t DaysFromCivil(std::int64_t in_year, std::int64_t in_month, std::int64_t in_day)
{
    // Shifting January and February into the previous year puts the leap day at the end of the
    // year. Worked example for 1970-01-01: year 1969, era 4, yearOfEra 369, dayOfYear 306,
    // dayOfEra 135080. Then 584388 + 135080 - 719468 = 0.
    in_year -= (in_month <= 2) ? 1 : 0;
    // This is floor division for negative years: year -1 falls in era -1, not era 0.
    const std::int64_t era = ((in_year >= 0) ? in_year : (in_year - 399)) / 400;
    const std::int64_t yearOfEra = in_year - (era * 400);
    const std::int64_t dayOfYear = ((153 * (in_month + ((in_month > 2) ? -3 : 9))) + 2) / 5 + in_day - 1;
    const std::int64_t dayOfEra = (yearOfEra * 365) + (yearOfEra / 4) - (yearOfEra / 100) + dayOfYear;
    return (era * 146097) + dayOfEra - 719468;
}
} // namespace

std::uint64_t DSConversionUtils::GetCurrTimeAsNumMsSinceEpochUTC(ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "GetCurrTimeAsNumMsSinceEpochUTC");
    std::uint64_t milliseconds = 0;
    if (auto* clock = s_testClock.load())
    {
        milliseconds = clock();
    }
    else
    {
        timespec now = {};
        // There is no fallback when the system clock cannot be read. The error carries errno's
        // text, and no value is returned.
        if (0 != clock_gettime(CLOCK_REALTIME, &now))
        {
            throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"DSSystemTimeToFileTimeError",
                                 {corvo_wstring::CreateFromUTF8(Corvo::corvo_strerror(errno))});
        }
        // Nanoseconds are truncated to whole milliseconds, so 1 s plus 999,999,999 ns gives 1999.
        milliseconds =
            (static_cast<std::uint64_t>(now.tv_sec) * 1000U) + (static_cast<std::uint64_t>(now.tv_nsec) / 1000000U);
    }
    CORVO_LOG_DEBUG(in_log, DS_NS, CLASS_NAME, "GetCurrTimeAsNumMsSinceEpochUTC",
                    "The current time in number of milliseconds since Jan 1, 1970 (UTC) is: %llu",
                    static_cast<unsigned long long>(milliseconds));
    return milliseconds;
}

std::uint64_t DSConversionUtils::GetCurrTimeAsUnixTimestamp(ILogger* in_log)
{
    CORVO_LOG_FUNCTION_ENTRANCE(in_log, DS_NS, CLASS_NAME, "GetCurrTimeAsUnixTimestamp");
    // This truncates: 1,999 ms gives 1 second.
    return GetCurrTimeAsNumMsSinceEpochUTC(in_log) / 1000U;
}

std::int64_t DSConversionUtils::ConvertUTCTimestampToUnixTimestamp(const DSUTCTimestamp& in_timestamp,
                                                                   std::int64_t& out_seconds)
{
    const std::int64_t days = DaysFromCivil(in_timestamp.m_year, in_timestamp.m_month, in_timestamp.m_day);
    // Worked example for 2000-03-01 12:00:00: 11017 * 86400 + 43200 = 951,912,000. The same value
    // is written to out_seconds and returned.
    out_seconds = (days * 86400) + (static_cast<std::int64_t>(in_timestamp.m_hour) * 3600) +
                  (static_cast<std::int64_t>(in_timestamp.m_minute) * 60) + in_timestamp.m_second;
    return out_seconds;
}

void DSConversionUtils::ConvertToLowerCaseHexString(const std::string& in_bytes, std::string& out_text)
{
    static constexpr char DIGITS[] = "0123456789abcdef";
    if (in_bytes.empty())
    {
        return;
    }
    // The output is resized to exactly two characters per byte, and every position is written, so
    // earlier content is fully replaced. For example, byte 0xAB becomes "ab".
    out_text.resize(in_bytes.size() * 2);
    for (std::size_t i = 0; i < in_bytes.size(); ++i)
    {
        // The cast to unsigned char keeps bytes of 0x80 and above indexing 8 to 15 rather than a
        // negative position.
        const auto byte = static_cast<unsigned char>(in_bytes[i]);
        out_text[2 * i] = DIGITS[byte >> 4];
        out_text[(2 * i) + 1] = DIGITS[byte & 0x0F];
    }
}

void DSConversionUtils::SetClockForTesting(std::uint64_t (*in_clock)())
{
    s_testClock.store(in_clock);
}
} // namespace Corvo::DriverSupport
