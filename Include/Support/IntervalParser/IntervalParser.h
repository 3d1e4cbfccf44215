// Recogniser of SQL interval literals such as INTERVAL -'3 04:05:06.5' DAY(3) TO SECOND(1), alone
// or in ODBC escape braces. It reports the kind, the quoted text, the sign and the precisions;
// interpreting the quoted text is the interval values' business.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace Corvo::Support {
struct IntervalData
{
    // 0 MONTH, 1 YEAR, 2 YEAR TO MONTH, 3 DAY, 4 HOUR, 5 MINUTE, 6 SECOND, 7 DAY TO HOUR,
    // 8 DAY TO MINUTE, 9 DAY TO SECOND, 10 HOUR TO MINUTE, 11 HOUR TO SECOND,
    // 12 MINUTE TO SECOND; -1 for any other pair.
    int32_t m_intervalKind = -1;
    // The characters between the outer quotes, unchanged; valid until the next Parse.
    std::optional<std::string_view> m_intervalString;
    uint8_t m_isNegative = 0;
    int32_t m_leadingPrecision = 2;
    int16_t m_fractionalPrecision = 6;
    bool m_hasLeadingPrecision = false;
    bool m_hasFractionalPrecision = false;
};

class IntervalParser
{
public:
    // True for one complete interval literal, false on a syntax error; a precision beyond
    // 32 bits throws the number converter's out-of-range error.
    bool Parse(std::string_view in_input, IntervalData& out_data);

private:
    std::string m_scanBuff;
};
} // namespace Corvo::Support
