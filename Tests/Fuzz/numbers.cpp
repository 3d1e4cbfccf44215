// The number parsers: integer text of every width, float and double text, and exact decimal text.
// A value that parses formats to text that parses back to the same value, and formatting that
// value again gives the same text.
#include <cmath>
#include <string>

#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "NumberConverter.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "corvo_strtod.h"

using namespace Corvo::Support;

namespace {
// Integer parses the text as T with the given strictness and stops quietly if the parser refuses
// it. A value it accepts is formatted by Int_And_Float_Impl and must parse back, strictly, to the
// same value. So the formatter never writes text that the strict parser refuses or reads
// differently.
template <typename T>
void Integer(const std::string& in_text, bool in_strict)
{
    T value;
    try
    {
        value = NumberConverter::ConvertStringTo<T>(in_text, in_strict);
    }
    catch (const ErrorException&)
    {
        return;
    }
    const std::string text = Int_And_Float_Impl<T>::ConvertToString(value);
    // There is no try here, so a strict refusal of the formatted text propagates out of the entry
    // point instead of being checked.
    T again = NumberConverter::ConvertStringTo<T>(text, true);
    FUZZ_CHECK(again == value, in_text, text);
}

// Negative zero is written as 0 on purpose: it reads back as the same number.
template <typename T>
bool SameFloat(T in_a, T in_b)
{
    // NaN never equals itself, so two NaNs count as the same value; -0 and +0 already compare
    // equal under ==.
    return (std::isnan(in_a) && std::isnan(in_b)) || in_a == in_b;
}

// Floating makes the same round trip for float and double, but formats with
// NumberConverter::ConvertToString. It also checks that formatting is stable: the value read back
// formats to exactly the same text.
template <typename T>
void Floating(const std::string& in_text, bool in_strict)
{
    T value;
    try
    {
        value = NumberConverter::ConvertStringTo<T>(in_text, in_strict);
    }
    catch (const ErrorException&)
    {
        return;
    }
    const std::string text = NumberConverter::ConvertToString(value);
    T again;
    try
    {
        again = NumberConverter::ConvertStringTo<T>(text, true);
    }
    catch (const ErrorException&)
    {
        // A string literal's pointer is never null, so !"..." is false: this check always fails
        // and reports both texts.
        FUZZ_CHECK(!"the formatted value parses", in_text, text);
    }
    FUZZ_CHECK(SameFloat(again, value), in_text, text);
    FUZZ_CHECK(NumberConverter::ConvertToString(again) == text, in_text, text);
}

// Decimal makes the same round trip for exact numeric values. The same true argument is passed to
// Set for the input and for the formatted text, so both are read alike.
void Decimal(const std::string& in_text)
{
    TDWExactNumericType value;
    try
    {
        value.Set(in_text.data(), in_text.size(), true);
    }
    catch (const ErrorException&)
    {
        return;
    }
    const std::string text = value.ToString();
    TDWExactNumericType again;
    try
    {
        again.Set(text.data(), text.size(), true);
    }
    catch (const ErrorException&)
    {
        FUZZ_CHECK(!"the formatted value parses", in_text, text);
    }
    FUZZ_CHECK(again == value, in_text, text);
    FUZZ_CHECK(again.ToString() == text, in_text, text);
}

void Strtod(const std::string& in_text)
{
    char* end = nullptr;
    // corvo_strtod is given an explicit end, so the text need not be NUL-terminated; the end it
    // reports must lie within the text.
    const double value = corvo_strtod(in_text.data(), in_text.data() + in_text.size(), &end);
    FUZZ_CHECK(end >= in_text.data() && end <= in_text.data() + in_text.size(), in_text);
    // Infinite and NaN results are skipped; only finite doubles go through the write-and-reread
    // check.
    if (!std::isfinite(value))
        return;
    char buffer[32];
    const int32_t length = DoubleToCharArray(value, buffer, 17);
    // The written text must leave room inside the 32-byte buffer, so length is at most 31.
    FUZZ_CHECK(length > 0 && length < static_cast<int32_t>(sizeof(buffer)), in_text);
    const double again = corvo_strtod(buffer, buffer + length, &end);
    // Requiring end == buffer + length means the whole written text was consumed, not just a
    // prefix of it.
    FUZZ_CHECK(SameFloat(again, value) && end == buffer + length, in_text, std::string(buffer, length));
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    CorvoFuzz::Input input(in_data, in_size);
    // One byte picks both the parser and the strictness. For example, 0x85 = 133 sets the high bit
    // (strict), and 133 % 12 = 1 selects uint8_t; remainders of 11 fall to Strtod.
    const uint8_t pick = input.TakeByte();
    const bool strict = pick & 0x80;
    const std::string text = input.Rest();
    switch (pick % 12)
    {
        case 0:
            Integer<int8_t>(text, strict);
            break;
        case 1:
            Integer<uint8_t>(text, strict);
            break;
        case 2:
            Integer<int16_t>(text, strict);
            break;
        case 3:
            Integer<uint16_t>(text, strict);
            break;
        case 4:
            Integer<int32_t>(text, strict);
            break;
        case 5:
            Integer<uint32_t>(text, strict);
            break;
        case 6:
            Integer<int64_t>(text, strict);
            break;
        case 7:
            Integer<uint64_t>(text, strict);
            break;
        case 8:
            Floating<float>(text, strict);
            break;
        case 9:
            Floating<double>(text, strict);
            break;
        case 10:
            Decimal(text);
            break;
        default:
            Strtod(text);
            break;
    }
    return 0;
}
