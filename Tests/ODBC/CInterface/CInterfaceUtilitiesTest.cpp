// String and buffer moves of the C interface, under unixODBC's 2-byte SQLWCHAR (the platform of
// the ODBC tests is set up by ODBCTestEnvironment.cpp).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include <sqlext.h>

#include "CInterface/CInterfaceUtilities.h"
#include "Driver/PropertyKeys.h"
#include "ErrorException.h"
#include "ODBCDiagStates.h"
#include "IDiagnosticSink.h"
#include "Variant.h"

using namespace Corvo::ODBC;
using namespace Corvo::ODBC::CInterfaceUtilities;
using Corvo::Support::corvo_wstring;

namespace {
// Compares against 2-byte SQLWCHAR buffers as u16string, which stops at the first zero unit.
std::u16string Wide(const char16_t* in_text)
{
    return std::u16string(in_text);
}

// A sink that counts what is posted to it.
class CountingSink : public Corvo::Support::IDiagnosticSink
{
public:
    // Only the DiagState PostWarning overload that takes no parameter list increments this. Every
    // other overload discards what it receives.
    int m_warnings = 0;
    std::string GetLocale() const override { return "en-US"; }
    void SetLocale(const std::string&) override {}
    void PostError(const Corvo::Support::ErrorException&) override {}
    void PostError(const Corvo::Support::SQLState&, int32_t, const corvo_wstring&, int64_t, int32_t) override {}
    void PostError(const Corvo::Support::SQLState&, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>&,
                   int64_t, int32_t) override
    {}
    void PostError(Corvo::Support::DiagState, int32_t, const corvo_wstring&, int64_t, int32_t) override {}
    void PostError(Corvo::Support::DiagState, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>&, int64_t,
                   int32_t) override
    {}
    void PostError(Corvo::Support::PreformattedTag, const Corvo::Support::SQLState&, int32_t, const corvo_wstring&,
                   int64_t, int32_t) override
    {}
    void PostError(Corvo::Support::PreformattedTag, Corvo::Support::DiagState, int32_t, const corvo_wstring&, int64_t,
                   int32_t) override
    {}
    void PostWarning(Corvo::Support::PreformattedTag, const Corvo::Support::SQLState&, int32_t, const corvo_wstring&,
                     int64_t, int32_t) override
    {}
    void PostWarning(Corvo::Support::PreformattedTag, Corvo::Support::DiagState, int32_t, const corvo_wstring&, int64_t,
                     int32_t) override
    {}
    void PostWarning(const Corvo::Support::ErrorException&, const Corvo::Support::SQLState&) override {}
    void PostWarning(const Corvo::Support::ErrorException&, int32_t) override {}
    void PostWarning(const Corvo::Support::SQLState&, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>&,
                     int64_t, int32_t) override
    {}
    void PostWarning(Corvo::Support::DiagState, int32_t, const corvo_wstring&, const std::vector<corvo_wstring>&,
                     int64_t, int32_t) override
    {}
    void PostWarning(const Corvo::Support::SQLState&, int32_t, const corvo_wstring&, int64_t, int32_t) override {}
    // The truncation warnings of the helpers under test arrive here. Each one is checked to carry
    // state value 4 and the message key StrRightTruncWarn.
    void PostWarning(Corvo::Support::DiagState in_state, int32_t, const corvo_wstring& in_key, int64_t,
                     int32_t) override
    {
        EXPECT_EQ(4, static_cast<int>(in_state));
        EXPECT_EQ("StrRightTruncWarn", in_key.GetAsUTF8());
        ++m_warnings;
    }
};
} // namespace

// The buffer length counts bytes including the terminator, while the reported length is always the
// full 5 characters. A 5-byte buffer holds "abcd" and the terminator, so it is cut. A 6-byte
// buffer holds all of it. A 1-byte buffer holds only the terminator.
TEST(CInterfaceUtilitiesTest, AnsiOutputKeepsFullLengthAndCutsWithinTheBuffer)
{
    const std::u16string text = Wide(u"abcde");
    struct Case
    {
        int16_t m_bufferLength;
        const char* m_expected;
        bool m_truncated;
    } cases[] = {{0, "", true}, {1, "", true}, {5, "abcd", true}, {6, "abcde", false}, {20, "abcde", false}};
    for (const Case& c : cases)
    {
        SQLCHAR buffer[32];
        std::memset(buffer, 'x', sizeof(buffer));
        int16_t length = -1;
        bool truncated = false;
        ConvertSQLWCHAROutputToAnsi(text.c_str(), SQL_NTS, buffer, c.m_bufferLength, &length, false,
                                    Corvo::Support::ENC_UTF8, truncated);
        EXPECT_EQ(5, length) << c.m_bufferLength;
        EXPECT_EQ(c.m_truncated, truncated) << c.m_bufferLength;
        // A zero-length buffer gets no terminator, so its first byte keeps the fill.
        if (0 == c.m_bufferLength)
        {
            EXPECT_EQ('x', buffer[0]);
        }
        else
        {
            EXPECT_STREQ(c.m_expected, reinterpret_cast<char*>(buffer)) << c.m_bufferLength;
        }
        // Never a byte beyond the buffer.
        EXPECT_EQ('x', buffer[std::max<int16_t>(c.m_bufferLength, 0)]) << c.m_bufferLength;
    }
}

TEST(CInterfaceUtilitiesTest, AnsiOutputCutsAtACharacterBoundary)
{
    // "aé€" is 1 + 2 + 3 UTF-8 bytes: a 5-byte buffer holds "aé" and the terminator, not half of "€".
    const std::u16string text = Wide(u"a\u00e9\u20ac");
    SQLCHAR buffer[8];
    std::memset(buffer, 'x', sizeof(buffer));
    int16_t length = 0;
    bool truncated = false;
    // The reported length is the full converted size in UTF-8 bytes, 1 + 2 + 3 = 6, not the 3
    // characters.
    ConvertSQLWCHAROutputToAnsi(text.c_str(), SQL_NTS, buffer, 5, &length, false, Corvo::Support::ENC_UTF8, truncated);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(6, length);
    EXPECT_STREQ("a\xc3\xa9", reinterpret_cast<char*>(buffer));
}

// With a null output buffer the call writes neither the length nor the truncation flag, so the
// preset 77 and true survive.
TEST(CInterfaceUtilitiesTest, AnsiOutputWithoutBufferTouchesNothing)
{
    const std::u16string text = Wide(u"abc");
    int16_t length = 77;
    bool truncated = true;
    ConvertSQLWCHAROutputToAnsi(text.c_str(), SQL_NTS, nullptr, 10, &length, false, Corvo::Support::ENC_UTF8,
                                truncated);
    EXPECT_EQ(77, length);
    EXPECT_TRUE(truncated);
}

TEST(CInterfaceUtilitiesTest, AnsiInputBecomesTerminatedWideText)
{
    char16_t buffer[8];
    bool truncated = true;
    // Returns the number of wide characters written, 3. It also terminates the buffer and clears
    // the truncation flag that was preset to true.
    EXPECT_EQ(
        3, ConvertAnsiInputToSQLWCHAR(reinterpret_cast<const SQLCHAR*>("abc"), SQL_NTS, buffer, 8, false, truncated));
    EXPECT_FALSE(truncated);
    EXPECT_EQ(Wide(u"abc"), std::u16string(buffer));
    // A null input converts to no characters.
    EXPECT_EQ(0, ConvertAnsiInputToSQLWCHAR(nullptr, SQL_NTS, buffer, 8, false, truncated));
}

TEST(CInterfaceUtilitiesTest, WideCopyToTheDriverManagerStaysWithinTheBuffer)
{
    // 10 bytes of text and a terminator in a 2-byte encoding.
    std::vector<uint8_t> source = {'a', 0, 'b', 0, 'c', 0, 'd', 0, 'e', 0, 0, 0};
    uint8_t buffer[16];
    std::memset(buffer, 0xEE, sizeof(buffer));
    bool truncated = false;
    // With the flag true, length and capacity count bytes. The 7-byte copy stops inside the buffer
    // with bytes 5 and 6 zero, leaves byte 7 untouched and reports the cut.
    CopySQLWCHARBufferToDriverManager(source, 10, buffer, 7, true, truncated, true);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(0, std::memcmp(buffer, "a\0b\0c", 5));
    EXPECT_EQ(0, buffer[5]);
    EXPECT_EQ(0, buffer[6]);
    EXPECT_EQ(0xEE, buffer[7]);

    std::memset(buffer, 0xEE, sizeof(buffer));
    // With the flag false, length and capacity count 2-byte code units. Six units hold the five
    // characters and the terminator, all 12 bytes, and byte 12 stays untouched.
    CopySQLWCHARBufferToDriverManager(source, 5, buffer, 6, false, truncated, true);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(0, std::memcmp(buffer, source.data(), 12));
    EXPECT_EQ(0xEE, buffer[12]);

    // A null buffer only reports truncation; a capacity below one code unit writes nothing.
    CopySQLWCHARBufferToDriverManager(source, 5, nullptr, 0, false, truncated, true);
    EXPECT_TRUE(truncated);
    std::memset(buffer, 0xEE, sizeof(buffer));
    // One byte cannot hold a single 2-byte code unit, so byte 0 keeps its fill while the cut is
    // still reported.
    CopySQLWCHARBufferToDriverManager(source, 10, buffer, 1, true, truncated, true);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(0xEE, buffer[0]);
}

// The call returns the character count and resizes the byte vector to two bytes per character. The
// empty string clears the three earlier bytes, "xyz" gives 6 bytes, and an explicit length of 2
// takes the first two characters, 4 bytes.
TEST(CInterfaceUtilitiesTest, WideCopyFromTheDriverManager)
{
    std::vector<uint8_t> copy = {1, 2, 3};
    EXPECT_EQ(0, CopySQLWCHARBufferFromDriverManager(u"", SQL_NTS, copy));
    EXPECT_TRUE(copy.empty());
    EXPECT_EQ(3, CopySQLWCHARBufferFromDriverManager(u"xyz", SQL_NTS, copy));
    EXPECT_EQ(6u, copy.size());
    EXPECT_EQ(2, CopySQLWCHARBufferFromDriverManager(u"xyz", 2, copy));
    EXPECT_EQ(4u, copy.size());
    // A negative length other than SQL_NTS is the application's error.
    EXPECT_THROW(CopySQLWCHARBufferFromDriverManager(u"xyz", -5, copy), Corvo::Support::ErrorException);
}

// GetInfoSqlType maps each info type to the attribute kind used to store its value, and throws for
// numbers it does not know.
TEST(CInterfaceUtilitiesTest, InfoTypeKinds)
{
    struct Case
    {
        uint16_t m_infoType;
        int32_t m_kind;
    } cases[] = {{SQL_DRIVER_NAME, Corvo::Support::ATTR_WSTRING},
                 {SQL_XOPEN_CLI_YEAR, Corvo::Support::ATTR_WSTRING},
                 {SQL_MAX_DRIVER_CONNECTIONS, Corvo::Support::ATTR_UINT16},
                 {SQL_DRIVER_HDBC, Corvo::Support::ATTR_UINT_NATIVE},
                 {SQL_DRIVER_HDESC, Corvo::Support::ATTR_UINT_NATIVE},
                 {SQL_FETCH_DIRECTION, Corvo::Support::ATTR_INT32},
                 {SQL_ODBC_API_CONFORMANCE, Corvo::Support::ATTR_INT16},
                 {173, Corvo::Support::ATTR_UINT32},
                 {10021, Corvo::Support::ATTR_UINT32}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.m_kind, GetInfoSqlType(c.m_infoType)) << c.m_infoType;
    }
    // Numbers next to accepted ones, such as 174 right after 173, are still refused.
    for (uint16_t unknown : {174, 9999, 10006, 10026})
    {
        try
        {
            GetInfoSqlType(unknown);
            // Reached only when GetInfoSqlType returns instead of throwing.
            ADD_FAILURE() << unknown << " accepted";
        }
        catch (const Corvo::Support::ErrorException& e)
        {
            // HY096, as the wide entry answers.
            EXPECT_EQ(Corvo::ODBC::DIAG_INVALID_INFO_TYPE, e.GetDiagState()) << unknown;
            EXPECT_EQ("GetInfoPropNotFound", e.GetMessageKey().GetAsUTF8()) << unknown;
        }
    }
}

TEST(CInterfaceUtilitiesTest, ExtractReportsFullLengthAndWarnsOnceWhenCut)
{
    const corvo_wstring text(u"hello");
    CountingSink sink;
    SQLSMALLINT length = 0;
    bool truncated = true;
    // With a null buffer only the length is written, here in characters with the flag true: 5. The
    // preset truncation flag is cleared and no warning is posted.
    CorvoWStringHelper::DoExtract(text, true, nullptr, SQLSMALLINT{0}, &length, &sink, &truncated);
    EXPECT_EQ(5, length);
    EXPECT_FALSE(truncated);
    EXPECT_EQ(0, sink.m_warnings);

    char16_t buffer[4];
    SQLINTEGER bytes = 0;
    // With the flag false the length is in bytes: 10 for five characters. The 8-byte buffer takes
    // three characters and the terminator, and the cut posts exactly one warning.
    CorvoWStringHelper::DoExtract(text, false, buffer, SQLINTEGER{sizeof(buffer)}, &bytes, &sink, &truncated);
    EXPECT_EQ(10, bytes);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(1, sink.m_warnings);
    EXPECT_EQ(Wide(u"hel"), std::u16string(buffer));
}

TEST(PropertyKeysTest, MapsKnownNumbersAndLeavesOthersAlone)
{
    // Starts from a sentinel so the lookups that succeed must overwrite it.
    int32_t key = -7;
    EXPECT_TRUE(EnvironmentPropertyKeys::GetInstance().GetAttributeKey(SQL_ATTR_ODBC_VERSION, key));
    EXPECT_EQ(3, key);
    EXPECT_TRUE(EnvironmentPropertyKeys::GetInstance().GetInfoKey(SQL_MAX_DRIVER_CONNECTIONS, key));
    EXPECT_EQ(2, key);
    EXPECT_TRUE(DriverPropertyKeys::GetInstance().GetInfoKey(SQL_XOPEN_CLI_YEAR, key));
    EXPECT_EQ(16, key);
    // Resets the sentinel so the final check shows that failed lookups leave the key untouched.
    key = -7;
    EXPECT_FALSE(EnvironmentPropertyKeys::GetInstance().GetAttributeKey(SQL_ATTR_CONNECTION_POOLING, key));
    EXPECT_FALSE(EnvironmentPropertyKeys::GetInstance().GetInfoKey(1, key));
    EXPECT_FALSE(DriverPropertyKeys::GetInstance().GetInfoKey(1, key));
    EXPECT_EQ(-7, key);
}
