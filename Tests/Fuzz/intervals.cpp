// The interval parsers: the SQL literal recogniser, the interval value types' text forms and the
// character conversion into each C interval type. A value that parses formats to text that parses
// back to the same value; a literal's quoted text is text of the input.
#include <sqlext.h>

#include <memory>
#include <string>

#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "IntervalParser/IntervalParser.h"
#include "TypedDataWrapper/ConversionFunctors/CharParsers.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::Support;

namespace {
// The same two precisions are used for the first parse, the format and the reparse.
constexpr uint32_t LEADING = 9;
constexpr uint32_t FRACTION = 9;

template <typename T>
void Set(T& io_value, const std::string& in_text)
{
    // A type whose FIELD_COUNT exceeds its WHOLE_FIELDS takes a fraction precision as well as the
    // leading one; the others take only the leading precision.
    if constexpr (T::FIELD_COUNT > T::WHOLE_FIELDS)
        io_value.Set(in_text.data(), in_text.size(), uint8_t(LEADING), FRACTION, true);
    else
        io_value.Set(in_text.data(), in_text.size(), LEADING, true);
}

template <typename T>
std::string Format(const T& in_value)
{
    if constexpr (T::FIELD_COUNT > T::WHOLE_FIELDS)
        return in_value.ToString(uint16_t(FRACTION), false);
    else
        return in_value.ToString();
}

template <typename T>
void ValueRoundTrip(const std::string& in_text)
{
    T value;
    try
    {
        Set(value, in_text);
    }
    catch (const ErrorException&)
    {
        return;
    }
    // A value that Set accepts but marks invalid is not round-tripped.
    if (!value.IsValid())
        return;
    const std::string text = Format(value);
    T again;
    try
    {
        Set(again, text);
    }
    catch (const ErrorException&)
    {
        // Text that Format wrote from a valid value must parse, so an exception here ends the run.
        FUZZ_CHECK(!"the formatted value parses", in_text, text);
    }
    FUZZ_CHECK(again == value, in_text, text);
    FUZZ_CHECK(Format(again) == text, in_text, text);
}

struct Recorder : IConversionResultListener
{
    // Posted results are dropped; the conversion below is only run, so a crash or an
    // ErrorException escaping it is what ends the run.
    void PostResult(const ConversionResult&) override {}
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    CorvoFuzz::Input input(in_data, in_size);
    // TakeByte gives 0 once the input is used up, so inputs shorter than two bytes run with 0 in
    // the missing places and an empty text.
    const uint8_t pick = input.TakeByte();
    const uint8_t precisions = input.TakeByte();
    const std::string text = input.Rest();

    IntervalParser parser;
    IntervalData literal;
    // The literal recogniser runs on every input before the chosen variant; its ErrorException is
    // swallowed, so a refusal is not a finding.
    try
    {
        if (parser.Parse(text, literal) && literal.m_intervalString)
        {
            const std::string_view quoted = *literal.m_intervalString;
            // The quoted part the recogniser reports must occur verbatim somewhere in the input.
            FUZZ_CHECK(std::string_view::npos != std::string_view(text).find(quoted), text, quoted);
        }
    }
    catch (const ErrorException&)
    {}

    switch (pick % 10)
    {
        case 0:
            ValueRoundTrip<TDWSingleFieldInterval>(text);
            break;
        case 1:
            ValueRoundTrip<TDWYearMonthInterval>(text);
            break;
        case 2:
            ValueRoundTrip<TDWDayHourInterval>(text);
            break;
        case 3:
            ValueRoundTrip<TDWDayMinuteInterval>(text);
            break;
        case 4:
            ValueRoundTrip<TDWHourMinuteInterval>(text);
            break;
        case 5:
            ValueRoundTrip<TDWDaySecondInterval>(text);
            break;
        case 6:
            ValueRoundTrip<TDWHourSecondInterval>(text);
            break;
        case 7:
            ValueRoundTrip<TDWMinuteSecondInterval>(text);
            break;
        case 8:
            ValueRoundTrip<TDWSecondInterval>(text);
            break;
        // Only picks ending in 9 land here; (pick / 10) % 13 spreads them over 13 types, e.g. 139
        // gives 13 % 13 = 0, TDW_C_INTERVAL_DAY, as 9 does.
        default:
        {
            // Each C interval type, with a leading precision of 0 to 15 and a fraction of 0 to 15 digits.
            const int32_t cType = TDW_C_INTERVAL_DAY + (pick / 10) % 13;
            std::unique_ptr<IntervalParser> literalParser;
            SQL_INTERVAL_STRUCT target{};
            Recorder recorder;
            // Each half of the second byte gives 0 to 15: 0x3A passes 10 from the low bits and 3
            // from the high bits.
            Conv::ConvertCharToInterval(text, cType, precisions & 0x0F, static_cast<int16_t>(precisions >> 4),
                                        literalParser, &target, recorder);
            break;
        }
    }
    return 0;
}
