// Text into and out of the application's SQLWCHAR buffers for 1-, 2- and 4-byte code units
// (UTF-8, unixODBC's UTF-16, iODBC's UTF-32), and the wide string converter beneath.
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "WideStreamConverter.h"
#include "WideStringConverter.h"

#include "Common/ErrorKey.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using namespace Corvo::Support;
using CorvoTest::ThrownKey;

namespace {

// The order matches the odbc array in Fixture, so index e names the SQLWCHAR encoding in trace
// messages.
constexpr EncodingType WIDE_FORMS[] = {ENC_UTF8, ENC_UTF16_LE, ENC_UTF32_LE};

// Each ODBCStringConverter is built over the one WideStringConverter; wide is declared first so
// that it is constructed before the array that takes it.
struct Fixture
{
    WideStringConverter wide;
    ODBCStringConverter odbc[3] = {{wide, ENC_UTF8}, {wide, ENC_UTF16_LE}, {wide, ENC_UTF32_LE}};
};

// A function-local static is built on first use and shared by every test in the process.
Fixture& Converters()
{
    static Fixture f;
    return f;
}

} // namespace

// Lengths count code units of the SQLWCHAR encoding; one row per source and buffer length, with
// the result and truncation for UTF-8, UTF-16 and UTF-32 in that order.
TEST(ODBCStringConverter, LengthAndTruncationRules)
{
    // written, truncated and fullLength each hold one entry per encoding, all counted in code
    // units.
    struct Row
    {
        const char16_t* source; // nullptr: NULL
        int bufferUnits;
        int written[3];
        bool truncated[3];
        int fullLength[3];
    } const rows[] = {
        {u"abc", 3, {2, 2, 2}, {true, true, true}, {3, 3, 3}},
        {u"abc", 4, {3, 3, 3}, {false, false, false}, {3, 3, 3}},
        {u"", 2, {0, 0, 0}, {false, false, false}, {0, 0, 0}},
        {nullptr, 2, {0, 0, 0}, {false, false, false}, {0, 0, 0}},
        {u"a\u20ACb", 4, {1, 3, 3}, {true, false, false}, {5, 3, 3}},
        {u"a\u20ACb", 5, {4, 3, 3}, {true, false, false}, {5, 3, 3}},
        {u"a\U0001F600", 3, {1, 1, 2}, {true, true, false}, {5, 3, 2}},
        {u"a\U0001F600", 4, {1, 3, 2}, {true, false, false}, {5, 3, 2}},
        {u"a\U0001F600", 6, {5, 3, 2}, {false, false, false}, {5, 3, 2}},
        {u"\U0001F600", 2, {0, 0, 1}, {true, true, false}, {4, 2, 1}},
    };
    // Example: for "a€b" in UTF-8 the euro sign takes 3 bytes, so the full length is 5; a 5-unit
    // buffer leaves 4 after the terminator, enough for "a€" (4) but not "b", while a 4-unit buffer
    // leaves 3, so only "a" fits, since a character is never split.
    for (int e = 0; e < 3; ++e)
    {
        ODBCStringConverter& conv = Converters().odbc[e];
        const int unit = conv.GetCodeUnitSize();
        for (const Row& r : rows)
        {
            const corvo_wstring source = r.source ? corvo_wstring(r.source) : corvo_wstring();
            for (bool inBytes : {false, true})
            {
                SCOPED_TRACE(testing::Message() << "encoding " << WIDE_FORMS[e] << " bytes " << inBytes << " buffer "
                                                << r.bufferUnits << " row " << (&r - rows));
                // The buffer has 8 spare bytes past its stated capacity, all set to 0xEE, so any
                // write beyond the capacity shows up.
                std::vector<unsigned char> buffer(r.bufferUnits * unit + 8, 0xEE);
                // truncated starts as the opposite of what is expected, so a call that never sets
                // it fails the check.
                bool truncated = !r.truncated[e];
                // The length passed is in bytes or in code units, and the result is expected in
                // that same unit.
                const int length = inBytes ? r.bufferUnits * unit : r.bufferUnits;
                const int got = conv.ConvertWStringToSQLWCHARString(source, buffer.data(), length, inBytes, truncated);
                EXPECT_EQ(r.written[e] * (inBytes ? unit : 1), got);
                EXPECT_EQ(r.truncated[e], truncated);
                // A terminator follows the text, and nothing is written past the buffer.
                const int bytes = r.written[e] * unit;
                // One whole code unit of zeros follows the written text, so the result is
                // terminated for every unit size.
                for (int k = 0; k < unit; ++k)
                    EXPECT_EQ(0, buffer[bytes + k]);
                for (size_t k = r.bufferUnits * unit; k < buffer.size(); ++k)
                    EXPECT_EQ(0xEE, buffer[k]);
                // What was written is a whole-character prefix of the source.
                corvo_wstring back;
                // Reading the written units back must give the start of the source, ending on a
                // character boundary: the emoji is 2 UTF-16 units, so with 2 units of room after
                // the terminator "a" is all that fits.
                conv.ConvertSQLWCHARCharsToWString(buffer.data(), r.written[e], false, back);
                const std::u16string expected = r.source ? std::u16string(r.source).substr(0, back.GetLength()) : u"";
                EXPECT_TRUE(std::u16string(back.GetConstBuffer() ? back.GetConstBuffer() : u"", back.GetLength()) ==
                            expected);
                // The full length does not depend on the buffer, so it reports the same figure
                // whether or not the text was truncated.
                EXPECT_EQ(r.fullLength[e] * (inBytes ? unit : 1), conv.GetLengthAsSQLWCHARString(source, inBytes));
            }
        }
    }
}

TEST(ODBCStringConverter, OutputLengthsThatAreNoCapacity)
{
    for (ODBCStringConverter& conv : Converters().odbc)
    {
        // SQL_NTS over a buffer holding text must not be read as its capacity.
        std::vector<unsigned char> buffer(64, 0);
        memset(buffer.data(), 'x', 8);
        bool truncated = false;
        EXPECT_EQ("InvalidStrOrBuffLen", ThrownKey([&] {
                      conv.ConvertWStringToSQLWCHARString(corvo_wstring(u"vwxyz"), buffer.data(), -3, true, truncated);
                  }));
        EXPECT_EQ("InvalidStrOrBuffLen", ThrownKey([&] {
                      conv.ConvertWStringToSQLWCHARString(corvo_wstring(u"v"), buffer.data(), -2, false, truncated);
                  }));
        // Both rejected calls leave the 8 bytes untouched, so the error is raised before anything
        // is written.
        EXPECT_EQ(std::string(8, 'x'), std::string(buffer.begin(), buffer.begin() + 8));
        // Length 0: nothing written, truncated.
        EXPECT_EQ(0, conv.ConvertWStringToSQLWCHARString(corvo_wstring(u"v"), buffer.data(), 0, false, truncated));
        EXPECT_TRUE(truncated);
        // With length 0 not even a terminator is written.
        EXPECT_EQ('x', buffer[0]);
    }
}

TEST(ODBCStringConverter, ReadingApplicationText)
{
    ODBCStringConverter& utf16 = Converters().odbc[1];
    const char16_t withNul[] = {u'a', 0, u'b'};
    corvo_wstring out;
    // A length of 3 stops at the embedded NUL and gives 1 character; with the last argument true
    // all 3 are kept.
    utf16.ConvertSQLWCHARCharsToWString(withNul, 3, false, out);
    EXPECT_EQ(1, out.GetLength());
    utf16.ConvertSQLWCHARCharsToWString(withNul, 3, false, out, true);
    EXPECT_EQ(3, out.GetLength());
    // -3 reads up to the terminator, here 5 characters.
    utf16.ConvertSQLWCHARCharsToWString(u"hello", -3, false, out);
    EXPECT_EQ(5, out.GetLength());
    // A null pointer gives a null string, while length 0 on a real buffer gives an empty one that
    // is not null.
    utf16.ConvertSQLWCHARCharsToWString(nullptr, 3, false, out);
    EXPECT_TRUE(out.IsNull());
    utf16.ConvertSQLWCHARCharsToWString(withNul, 0, false, out);
    EXPECT_FALSE(out.IsNull());
    EXPECT_EQ(0, out.GetLength());
    // 5 bytes is not a whole number of 2-byte units, so the call throws StrByteAlignErr, and -2
    // throws InvalidStrOrBuffLen.
    EXPECT_EQ("StrByteAlignErr", ThrownKey([&] { utf16.ConvertSQLWCHARCharsToWString(withNul, 5, true, out); }));
    EXPECT_EQ("InvalidStrOrBuffLen", ThrownKey([&] { utf16.ConvertSQLWCHARCharsToWString(withNul, -2, false, out); }));

    const char32_t wide32[] = U"x\U0001F600";
    // Two UTF-32 units, one of them the emoji, come out as three UTF-16 units: "x" and a surrogate
    // pair.
    Converters().odbc[2].ConvertSQLWCHARCharsToWString(wide32, 2, false, out);
    EXPECT_TRUE(std::u16string(out.GetConstBuffer(), out.GetLength()) == u"x\U0001F600");

    utf16.ConvertSQLCHARCharsToWString("caf\xC3\xA9", ENC_UTF8, -3, false, out);
    EXPECT_TRUE(std::u16string(out.GetConstBuffer(), out.GetLength()) == u"caf\u00E9");
    EXPECT_EQ("InvalidStrOrBuffLen",
              ThrownKey([&] { utf16.ConvertSQLCHARCharsToWString("x", ENC_UTF8, -5, false, out); }));

    // 16 and 8 are four characters at 4 and 2 bytes each, 12 and 6 three characters at the same
    // sizes; a null source throws InvalidNullParam.
    EXPECT_EQ(16, utf16.GetSQLCHARToSQLWCHARMaxBufferLength("abc", -3, true, true));
    EXPECT_EQ(8, utf16.GetSQLCHARToSQLWCHARMaxBufferLength("abc", -3, false, true));
    EXPECT_EQ(12, utf16.GetSQLCHARToSQLWCHARMaxBufferLength("abc", 3, true, false));
    EXPECT_EQ(6, utf16.GetSQLCHARToSQLWCHARMaxBufferLength("abc", 3, false, false));
    EXPECT_EQ("InvalidNullParam",
              ThrownKey([&] { utf16.GetSQLCHARToSQLWCHARMaxBufferLength(nullptr, 3, true, true); }));
}

TEST(WideStringConverter, PathsAndBounds)
{
    WideStringConverter& wide = Converters().wide;
    corvo_wstring out;
    wide.ConvertToWString(nullptr, 3, ENC_UTF8, out);
    EXPECT_TRUE(out.IsNull());
    // Five bytes read as UTF-16LE give 2 whole units; the odd byte is not counted.
    wide.ConvertToWString("abcde", 5, ENC_UTF16_LE, out);
    EXPECT_EQ(2, out.GetLength());
    wide.ConvertToWString("\xA4\xA2", 2, static_cast<EncodingType>(19), out); // EUC-JP through ICU
    EXPECT_TRUE(std::u16string(out.GetConstBuffer(), out.GetLength()) == u"\u3042");
    wide.ConvertToWString("\xC0\x80", 2, ENC_UTF8, out); // malformed: what ICU gives
    EXPECT_TRUE(std::u16string(out.GetConstBuffer(), out.GetLength()) == u"\uFFFD\uFFFD");

    char buffer[8];
    bool truncated = false;
    // Each call is checked for both its result and its truncation flag: "abc" fits the 3-byte
    // UTF-8 buffer, and with 2 bytes the result is still 3 but marked truncated.
    EXPECT_EQ(4, wide.ConvertFromWString(corvo_wstring(u"abc"), buffer, 4, ENC_UTF16_LE, truncated));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(3, wide.ConvertFromWString(corvo_wstring(u"abc"), buffer, 3, ENC_UTF8, truncated));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(3, wide.ConvertFromWString(corvo_wstring(u"abc"), buffer, 2, ENC_UTF8, truncated));
    EXPECT_TRUE(truncated);
    // Ten UTF-16 units are bounded at 3 bytes each in UTF-8, giving 30.
    EXPECT_EQ(30, wide.GetUpperBoundLengthAsEncoding(corvo_wstring(u"0123456789"), ENC_UTF8));
    EXPECT_EQ(10, wide.GetUpperBoundLengthAsEncoding(corvo_wstring(u"0123456789"), static_cast<EncodingType>(19)));

    unsigned char be[6];
    // "AB" in UTF-16BE with its terminator needs 6 bytes; with 5 the call fails, and the 5 bytes
    // are left zeroed.
    EXPECT_TRUE(wide.ConvertFromASCIIString("AB", 2, be, 6, ENC_UTF16_BE, true));
    EXPECT_EQ(0, memcmp(be, "\0A\0B\0\0", 6));
    EXPECT_FALSE(wide.ConvertFromASCIIString("AB", 2, be, 5, ENC_UTF16_BE, true));
    EXPECT_EQ(0, memcmp(be, "\0\0\0\0\0", 5));
    char ascii[3];
    // Units up to 0xFF convert, so 0xE9 passes through; 0x0142 does not, and a 2-byte buffer has
    // no room for 2 characters and a terminator.
    EXPECT_TRUE(wide.ConvertToASCIIString("A\0\xE9\0", 4, ENC_UTF16_LE, ascii, 3));
    EXPECT_EQ(0, memcmp(ascii, "A\xE9\0", 3));
    EXPECT_FALSE(wide.ConvertToASCIIString("A\0\x42\x01", 4, ENC_UTF16_LE, ascii, 3));
    EXPECT_FALSE(wide.ConvertToASCIIString("A\0B\0", 4, ENC_UTF16_LE, ascii, 2));
}

TEST(ODBCStringConverter, ThePlatformOwnsTheConverters)
{
    // Repeated calls return the same ODBC converter, and the stream converter's type follows
    // SetUseOptimizedConverter; the setting is turned back on before the platform is shut down.
    Platform* platform = Platform::InitializePlatform(false, DRIVER);
    ASSERT_NE(nullptr, platform->GetWStringConverter());
    ODBCStringConverter* odbc = platform->GetODBCStringConverter();
    ASSERT_NE(nullptr, odbc);
    EXPECT_EQ(odbc, platform->GetODBCStringConverter());
    std::unique_ptr<IWideStreamConverter> stream(
        platform->GetStreamConverterFactory()->CreateStreamConverter(ENC_UTF8, ENC_UTF16_LE, true));
    EXPECT_NE(nullptr, dynamic_cast<SiconvStreamConverter*>(stream.get()));
    platform->SetUseOptimizedConverter(false);
    stream.reset(platform->GetStreamConverterFactory()->CreateStreamConverter(ENC_UTF8, ENC_UTF16_LE, true));
    EXPECT_NE(nullptr, dynamic_cast<WideStreamConverter*>(stream.get()));
    platform->SetUseOptimizedConverter(true);
    Platform::UninitializePlatform();
}
