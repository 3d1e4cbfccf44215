// The date, time and timestamp parsers: the value types' own text forms and the character
// conversions that read application and server text (plain, ODBC escape and SQL literal forms).
// A valid value formats to text that parses back to the same value; a conversion that succeeds
// without any warning gives fields whose text converts back to the same fields.
#include <cstring>
#include <string>

#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "TypedDataWrapper/ConversionFunctors/CharParsers.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWTime.h"

using namespace Corvo::Support;

namespace {
// Parses in_text into T, formats it, and demands that the formatted text parse to an equal, valid
// value that formats to the same text again; the same in_format arguments go to both ToString
// calls.
template <typename T, typename... Format>
void ValueRoundTrip(const std::string& in_text, Format... in_format)
{
    T value;
    try
    {
        value.Set(in_text.data(), in_text.size(), true);
    }
    catch (const ErrorException&)
    {
        return;
    }
    // Set can return without throwing and still leave a value that is not valid; such values are
    // not round-tripped.
    if (!value.IsValid())
        return;
    const std::string text = value.ToString(in_format...);
    T again;
    try
    {
        again.Set(text.data(), text.size(), true);
    }
    catch (const ErrorException&)
    {
        // Text that ToString wrote from a valid value must parse, so an exception here ends the
        // run.
        FUZZ_CHECK(!"the formatted value parses", in_text, text);
    }
    FUZZ_CHECK(again.IsValid() && again == value, in_text, text);
    // Formatting the reparsed value must give the same text, so the text form is stable after one
    // round.
    FUZZ_CHECK(again.ToString(in_format...) == text, in_text, text);
}

// Notes only whether the conversion posted anything; the result itself is ignored, so any posting,
// whatever it says, makes the conversion unclean.
struct Recorder : IConversionResultListener
{
    void PostResult(const ConversionResult&) override { m_posted = true; }
    bool m_posted = false;
};

// Converts in_text with in_convert; when it succeeds cleanly, converts in_format(fields) again.
template <typename Struct, typename Convert, typename Format>
void ConversionRoundTrip(const std::string& in_text, Convert in_convert, Format in_format)
{
    // Both structs start zeroed, so fields a conversion leaves unwritten still compare equal in
    // the memcmp below.
    Struct fields{};
    Recorder recorder;
    bool written = false;
    in_convert(in_text, fields, recorder, written);
    // Only a conversion that wrote its output and posted nothing is checked further.
    if (recorder.m_posted || !written)
        return;
    const std::string text = in_format(fields);
    Struct again{};
    Recorder second;
    written = false;
    in_convert(text, again, second, written);
    // The structs are compared byte for byte, so every field must come back unchanged.
    FUZZ_CHECK(!second.m_posted && written && 0 == std::memcmp(&again, &fields, sizeof(Struct)), in_text, text);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    CorvoFuzz::Input input(in_data, in_size);
    const uint8_t pick = input.TakeByte();
    // The top bit of the first byte sets strict and the byte modulo 6 picks the target: 0x83 (131)
    // gives strict and 131 % 6 = 5, the timestamp conversion; an empty input gives 0, the date
    // round trip on empty text.
    const bool strict = pick & 0x80;
    const std::string text = input.Rest();
    switch (pick % 6)
    {
        case 0:
            ValueRoundTrip<TDWDate>(text);
            break;
        case 1:
            ValueRoundTrip<TDWTime>(text, uint16_t(9), false);
            break;
        case 2:
            ValueRoundTrip<TDWTimestamp>(text, uint16_t(9), false);
            break;
        case 3:
            ConversionRoundTrip<SQL_DATE_STRUCT>(
                text,
                [&](const std::string& t, SQL_DATE_STRUCT& f, Recorder& r, bool& w) {
                    Conv::ConvertCharToDate(t, strict, f, r, w);
                },
                [](const SQL_DATE_STRUCT& f) { return TDWDate(f.year, f.month, f.day).ToString(); });
            break;
        case 4:
            ConversionRoundTrip<SQL_TIME_STRUCT>(
                text,
                [&](const std::string& t, SQL_TIME_STRUCT& f, Recorder& r, bool& w) {
                    Conv::ConvertCharToTime(t, strict, 9, f, r, w);
                },
                [](const SQL_TIME_STRUCT& f) { return TDWTime(f.hour, f.minute, f.second, 0).ToString(0, false); });
            break;
        default:
            ConversionRoundTrip<SQL_TIMESTAMP_STRUCT>(
                text,
                [&](const std::string& t, SQL_TIMESTAMP_STRUCT& f, Recorder& r, bool& w) {
                    Conv::ConvertCharToTimestamp(t, strict, 9, f, r, w);
                },
                [](const SQL_TIMESTAMP_STRUCT& f) {
                    return TDWTimestamp(f.year, f.month, f.day, f.hour, f.minute, f.second, f.fraction)
                        .ToString(9, false);
                });
            break;
    }
    return 0;
}
