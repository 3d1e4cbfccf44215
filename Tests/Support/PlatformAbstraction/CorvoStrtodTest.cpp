/*
 * Tests corvo_strtod and DoubleToCharArray. corvo_strtod parses a double from a character range or
 * from terminated text, always writing errno and the end pointer and using '.' as the decimal
 * point in any locale. DoubleToCharArray writes a value with a given number of significant digits
 * and returns the length written. A random round-trip test checks that seventeen digits printed by
 * one function read back through the other as the same double.
 */
#include "corvo_strtod.h"

#include "Common/TestLocale.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

using namespace Corvo::Support;

TEST(CorvoStrtod, ParsesAndReportsThroughErrnoAndEnd)
{
    // end is the offset from the start of the text that the end pointer must point to.
    struct Case
    {
        const char* text;
        double value;
        int error;
        std::ptrdiff_t end;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // Overflow gives a signed infinity with ERANGE, and an underflowing nonzero gives 0 with
    // ERANGE, while a zero mantissa with a tiny exponent is no error. A comma or a hex prefix
    // stops the parse after the digit before it. Text that is not a number gives EINVAL; the end
    // pointer then sits at 0 for letters, after the first sign for "+-1", and after the blanks for
    // blank-only text.
    const Case cases[] = {
        {"  -0.5xyz", -0.5, 0, 6},
        {"+-1", 0.0, EINVAL, 1},
        {"++1", 0.0, EINVAL, 1},
        {"+1", 1.0, 0, 2},
        {" \t\n ", 0.0, EINVAL, 4},
        {"", 0.0, EINVAL, 0},
        {"1e400", inf, ERANGE, 5},
        {"-1e400", -inf, ERANGE, 6},
        {"1e-400", 0.0, ERANGE, 6},
        {"0e-400", 0.0, 0, 6},
        {"0.000e-400", 0.0, 0, 10},
        {".5", 0.5, 0, 2},
        {"5.", 5.0, 0, 2},
        {"1,5", 1.0, 0, 1},
        {"inf", inf, 0, 3},
        {"-Infinity", -inf, 0, 9},
        {"1.7976931348623157e308", 1.7976931348623157e308, 0, 22},
        {"abc", 0.0, EINVAL, 0},
        {"0x1p3", 0.0, 0, 1},
    };
    for (const Case& c : cases)
    {
        char* end = nullptr;
        // Seeding errno with a value the function never sets shows that it writes 0 on success.
        errno = 12345;
        const double value = corvo_strtod(c.text, c.text + std::strlen(c.text), &end);
        EXPECT_EQ(c.error, errno) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
        EXPECT_EQ(c.end, end - c.text) << c.text;
    }
    errno = 0;
    // The two-argument form takes terminated text; a null end pointer is allowed.
    EXPECT_TRUE(std::isnan(corvo_strtod("nan", nullptr)));
    EXPECT_EQ(0, errno);
    // An underflow keeps the sign, so the result is negative zero.
    EXPECT_TRUE(std::signbit(corvo_strtod("-1e-400", nullptr)));
}

TEST(CorvoStrtod, RangeNeedsNoTerminatorAndIgnoresLocale)
{
    const char text[] = "12345";
    char* end = nullptr;
    // The range end stops the parse after "12", though more digits follow in memory.
    EXPECT_EQ(12.0, corvo_strtod(text, text + 2, &end));
    EXPECT_EQ(text + 2, end);

    // A German locale, where the C library's own strtod takes ',' as the decimal point.
    Corvo::Test::ScopedLocale german("de_DE.UTF-8");
    ASSERT_TRUE(german.Switched());
    // Confirms that the locale really switched before relying on it.
    ASSERT_EQ(1.5, std::strtod("1,5", nullptr));
    EXPECT_EQ(1.5, corvo_strtod("1.5", nullptr));
    end = nullptr;
    const char comma[] = "1,5";
    // corvo_strtod ignores the locale and stops at the comma.
    EXPECT_EQ(1.0, corvo_strtod(comma, &end));
    EXPECT_EQ(comma + 1, end);
}

TEST(DoubleToCharArray, SignificantDigits)
{
    struct Case
    {
        double value;
        std::uint16_t precision;
        const char* text;
    };
    // Trailing zeros are dropped, and negative zero prints as "0". Exact halves round up in
    // magnitude (2.5 to 3, 3.5 to 4). Large or tiny values switch to exponent form only when the
    // digits run out, as 3000000000.5 at 3 digits gives 3e+09. Precision 0 still gives 123, and 30
    // digits of 0.001 give 0.001.
    const Case cases[] = {{-0.0, 17, "0"},
                          {0.0, 9, "0"},
                          {3.14159, 3, "3.14"},
                          {1234.5678, 6, "1234.57"},
                          {100.0, 15, "100"},
                          {0.96, 1, "1"},
                          {0.5, 17, "0.5"},
                          {2.5, 1, "3"},
                          {3.5, 1, "4"},
                          {0.1, 17, "0.10000000000000001"},
                          {static_cast<double>(0.1f), 9, "0.100000001"},
                          {-2.5, 17, "-2.5"},
                          {3000000000.0, 17, "3000000000"},
                          {3000000000.5, 3, "3e+09"},
                          {1e-20, 17, "9.9999999999999995e-21"},
                          {0.001, 30, "0.001"},
                          {2147483647.0, 17, "2147483647"},
                          {0.05, 17, "0.050000000000000003"},
                          {0.05, 16, "0.05"},
                          {0.000123456789, 9, "0.000123456789"},
                          {123.456, 0, "123"}};
    for (const Case& c : cases)
    {
        char buffer[25];
        // The 'x' fill shows that the terminator is written, since EXPECT_STREQ would otherwise
        // run into it.
        std::memset(buffer, 'x', sizeof(buffer));
        const std::int32_t n = DoubleToCharArray(c.value, buffer, c.precision);
        EXPECT_STREQ(c.text, buffer) << c.value;
        // The returned count is the length without the terminator.
        EXPECT_EQ(static_cast<std::int32_t>(std::strlen(c.text)), n) << c.value;
    }
}

// Seventeen significant digits name every double exactly: the text must read back as the value.
// Random values over the magnitudes written without printf, and random bit patterns over all.
TEST(DoubleToCharArray, SeventeenDigitsReadBack)
{
    std::mt19937_64 random(20261213);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::uniform_int_distribution<int> exponent(-20, 31);
    int failures = 0;
    // Stops after ten failures so a broken formatter does not flood the output.
    for (int i = 0; (i < 1000000) && (failures < 10); ++i)
    {
        double value = 0.0;
        switch (i % 3)
        {
            case 0:
                value = unit(random);
                break;
            case 1:
                value = std::ldexp(unit(random), exponent(random));
                break;
            default:
            {
                // Random bits can form infinities and NaNs, which have no round trip. continue
                // skips them, though the index still advances.
                const std::uint64_t bits = random();
                std::memcpy(&value, &bits, sizeof(value));
                if (!std::isfinite(value))
                {
                    continue;
                }
            }
        }
        // Flips the sign at random, so negative values are covered in all three kinds.
        value = (0 == (random() & 1)) ? value : -value;
        char buffer[25];
        const std::int32_t n = DoubleToCharArray(value, buffer, 17);
        ASSERT_GT(n, 0);
        const double back = corvo_strtod(buffer, buffer + n, nullptr);
        // A zero of either sign is not counted, since DoubleToCharArray writes -0.0 as "0".
        if (back != value && !(0.0 == value))
        {
            ++failures;
            ADD_FAILURE() << std::hexfloat << value << " printed as " << buffer;
        }
    }
    EXPECT_EQ(0, failures);
    char buffer[25];
    // A fixed value whose seventeen digits are checked exactly.
    DoubleToCharArray(0.73176887098181687, buffer, 17);
    EXPECT_STREQ("0.73176887098181687", buffer);
}
