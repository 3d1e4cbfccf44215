/*
 * Checks ConversionResult, the shared outcome objects that the MAKE_ functions return, and how
 * Check turns one into a posted warning or error or a thrown ErrorException. It then checks
 * RowStatusConversionResultListener, which posts results for a current row and collects the rows
 * that had warnings or errors, and a few ConversionUtilities helpers. RecordingSink implements
 * IDiagnosticSink by flattening each post into one string, so a test compares the last post with
 * expected text. The kind is W or E, with P added for preformatted posts, and a DiagState appears
 * as its number through std::to_string.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "IDiagnosticSink.h"
#include "EncodingType.h"
#include "TypedDataWrapper/ConversionUtilities.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TDWTestUtil.h"

using namespace Corvo::Support;
using Corvo::Support::Test::ThrownKey;

namespace {
// Records every post as "kind state component key params row column".
struct RecordingSink : Corvo::Support::IDiagnosticSink
{
    std::vector<std::string> posts;
    static std::string Text(const corvo_wstring& s) { return s.GetAsUTF8(); }
    // Each parameter goes in brackets, so "[3][Unknown]" is two parameters and an empty list adds
    // nothing.
    static std::string Params(const std::vector<corvo_wstring>& p)
    {
        std::string r;
        for (const auto& x : p)
            r += "[" + x.GetAsUTF8() + "]";
        return r;
    }
    // The parameters follow the key with no space between them, as in
    // "NumericValOutOfRange[3][Unknown]".
    void Add(const std::string& kind, const std::string& state, int32_t component, const corvo_wstring& key,
             const std::string& params, int64_t row, int32_t column)
    {
        posts.push_back(kind + " " + state + " " + std::to_string(component) + " " + Text(key) + params + " " +
                        std::to_string(row) + " " + std::to_string(column));
    }
    std::string GetLocale() const override { return "en-US"; }
    void SetLocale(const std::string&) override {}
    // An exception post records only a fixed marker: tests can count it but not read its content.
    void PostError(const ErrorException&) override { posts.push_back("error exception"); }
    void PostError(const SQLState& s, int32_t c, const corvo_wstring& k, int64_t r, int32_t col) override
    {
        Add("E", s.GetChars(), c, k, "", r, col);
    }
    void PostError(const SQLState& s, int32_t c, const corvo_wstring& k, const std::vector<corvo_wstring>& p, int64_t r,
                   int32_t col) override
    {
        Add("E", s.GetChars(), c, k, Params(p), r, col);
    }
    void PostError(DiagState s, int32_t c, const corvo_wstring& k, int64_t r, int32_t col) override
    {
        Add("E", std::to_string(s), c, k, "", r, col);
    }
    void PostError(DiagState s, int32_t c, const corvo_wstring& k, const std::vector<corvo_wstring>& p, int64_t r,
                   int32_t col) override
    {
        Add("E", std::to_string(s), c, k, Params(p), r, col);
    }
    void PostError(PreformattedTag, const SQLState& s, int32_t n, const corvo_wstring& t, int64_t r,
                   int32_t col) override
    {
        Add("EP", s.GetChars(), n, t, "", r, col);
    }
    void PostError(PreformattedTag, DiagState s, int32_t n, const corvo_wstring& t, int64_t r, int32_t col) override
    {
        Add("EP", std::to_string(s), n, t, "", r, col);
    }
    void PostWarning(PreformattedTag, const SQLState& s, int32_t n, const corvo_wstring& t, int64_t r,
                     int32_t col) override
    {
        Add("WP", s.GetChars(), n, t, "", r, col);
    }
    void PostWarning(PreformattedTag, DiagState s, int32_t n, const corvo_wstring& t, int64_t r, int32_t col) override
    {
        Add("WP", std::to_string(s), n, t, "", r, col);
    }
    void PostWarning(const ErrorException&, const SQLState&) override { posts.push_back("warning exception"); }
    void PostWarning(const ErrorException&, int32_t) override { posts.push_back("warning exception"); }
    void PostWarning(const SQLState& s, int32_t c, const corvo_wstring& k, const std::vector<corvo_wstring>& p,
                     int64_t r, int32_t col) override
    {
        Add("W", s.GetChars(), c, k, Params(p), r, col);
    }
    void PostWarning(DiagState s, int32_t c, const corvo_wstring& k, const std::vector<corvo_wstring>& p, int64_t r,
                     int32_t col) override
    {
        Add("W", std::to_string(s), c, k, Params(p), r, col);
    }
    void PostWarning(const SQLState& s, int32_t c, const corvo_wstring& k, int64_t r, int32_t col) override
    {
        Add("W", s.GetChars(), c, k, "", r, col);
    }
    void PostWarning(DiagState s, int32_t c, const corvo_wstring& k, int64_t r, int32_t col) override
    {
        Add("W", std::to_string(s), c, k, "", r, col);
    }
};
} // namespace

TEST(ConversionResultTest, SharedResults)
{
    // Holds a reference because the MAKE_ functions hand back shared objects, as the address check
    // below shows.
    struct Row
    {
        const ConversionResult& result;
        const char* key;
        int32_t state;
        int32_t component;
        bool preformatted;
    };
    // Each shared result with the message key, state, component and preformatted flag it must
    // carry.
    const Row rows[] = {
        {ConversionResult::MAKE_CONV_LOGIC_ERROR(), "ConvLogicError", 0, 3, false},
        {ConversionResult::MAKE_INVALID_DATETIME_FORMAT(), "InvalidDatetimeFormat", 1, 3, false},
        {ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(1), "NumericValOutOfRange", 5, 3, false},
        {ConversionResult::MAKE_STRING_RIGHT_TRUNCATION(), "StrRightTrunc", 7, 3, false},
        {ConversionResult::MAKE_FRACTIONAL_TRUNCATION(1), "FractionalTrunc", 9, 3, false},
        {ConversionResult::MAKE_INVALID_LEADING_PRECISION(), "InvalidLeadingPrecision", 10, 3, false},
        {ConversionResult::MAKE_NULL_IND_PTR_NOT_SUPPLIED(), "NullIndPtrNotSupplied", 13, 1, true},
        {ConversionResult::MAKE_DSI_INVALID_MULTI_FIELD_INTERVAL_CONVERSION(), "InvalidMultiFieldIntervalConversion",
         14, 2, false},
    };
    for (const Row& r : rows)
    {
        EXPECT_EQ(corvo_wstring(r.key), r.result.messageKey);
        EXPECT_EQ(r.state, r.result.conversionState);
        EXPECT_EQ(r.component, r.result.componentId);
        EXPECT_EQ(r.preformatted, r.result.isPreformatted);
    }
    // For arguments 0 to 2 the overflow info is the argument itself.
    for (int32_t d = 0; d <= 2; ++d)
    {
        EXPECT_EQ(d, ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(d).overflowInfo);
        EXPECT_EQ(d, ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(d).overflowInfo);
    }
    // Fractional truncation keeps its argument out of overflowInfo and reports it as unknown.
    EXPECT_EQ(CONV_OVERFLOW_UNKNOWN, ConversionResult::MAKE_FRACTIONAL_TRUNCATION(1).overflowInfo);
    // Two calls with the same argument return the same object.
    EXPECT_EQ(&ConversionResult::MAKE_FRACTIONAL_TRUNCATION(1), &ConversionResult::MAKE_FRACTIONAL_TRUNCATION(1));
    // Arguments outside the accepted range throw with the key InvalidArgumentParam: 3 for
    // fractional truncation, -1 for numeric out of range.
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([] { ConversionResult::MAKE_FRACTIONAL_TRUNCATION(3); }));
    EXPECT_EQ("InvalidArgumentParam", ThrownKey([] { ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(-1); }));
}

TEST(ConversionResultTest, CheckPostsOrThrows)
{
    RecordingSink sink;
    // Check takes the sink, then the column, the row and a flag. A warning returns false and is
    // posted with row 7 before column 2.
    EXPECT_FALSE(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION().Check(&sink, 2, 7, true));
    EXPECT_EQ("W 4 3 StrRightTrunc 7 2", sink.posts.back());
    // An error returns true, and with the flag false it is posted rather than thrown.
    EXPECT_TRUE(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(2).Check(&sink, 3, 0, false));
    EXPECT_EQ("E 32 3 NumericValOutOfRange[3][Unknown] 0 3", sink.posts.back());
    // The preformatted result posts as EP, with -1 where the component would be.
    EXPECT_TRUE(ConversionResult::MAKE_NULL_IND_PTR_NOT_SUPPLIED().Check(&sink, 1, 1, false));
    EXPECT_EQ("EP 31 -1 NullIndPtrNotSupplied 1 1", sink.posts.back());
    // All three post with the same state and component, so the expected text differs only in the
    // key.
    for (const ConversionResult* r :
         {&ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(0), &ConversionResult::MAKE_INVALID_FRACTIONAL_PRECISION(),
          &ConversionResult::MAKE_INVALID_LEADING_PRECISION()})
    {
        r->Check(&sink, 1, 1, false);
        EXPECT_EQ("E 36 3 " + r->messageKey.GetAsUTF8() + " 1 1", sink.posts.back());
    }
    // A result built directly carries its own SQLState, which the post shows as text.
    const ConversionResult custom(corvo_wstring("NumericValOutOfRange"), false, 3, SQLState(std::string("HY999")));
    custom.Check(&sink, 0, 4, false);
    EXPECT_EQ("E HY999 3 NumericValOutOfRange[Unknown][4] 4 0", sink.posts.back());
    // Counts the posts so the throwing case below can show that it posted nothing.
    const size_t before = sink.posts.size();
    try
    {
        // An error with the flag true throws instead of posting.
        ConversionResult::MAKE_INVALID_DATETIME_VALUE().Check(&sink, 5, 6, true);
        FAIL();
    }
    catch (const ErrorException& e)
    {
        // The exception keeps row 6 and column 5 from the column 5, row 6 arguments.
        EXPECT_EQ(33, e.GetDiagState());
        EXPECT_EQ(6, e.GetRowNumber());
        EXPECT_EQ(5, e.GetColumnNumber());
    }
    EXPECT_EQ(before, sink.posts.size());
    // This result throws DataConvAlgorithmError even with the flag false.
    EXPECT_EQ("DataConvAlgorithmError", ThrownKey([&] {
                  ConversionResult::MAKE_DSI_INVALID_MULTI_FIELD_INTERVAL_CONVERSION().Check(&sink, 1, 1, false);
              }));
}

TEST(ConversionResultTest, RowStatusListener)
{
    RecordingSink sink;
    uint64_t row = 1;
    // Column 0, a row counter handed to the listener, and the sink it posts to.
    RowStatusConversionResultListener listener(0, &row, &sink);
    // Row 2 is posted twice but appears once in the warning set.
    for (uint64_t r : {2u, 5u, 2u})
    {
        listener.SetCurrentRow(r);
        listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION());
    }
    listener.SetCurrentRow(4);
    listener.PostResult(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(0));
    EXPECT_EQ((std::set<uint64_t>{2, 5}), listener.GetWarningRows());
    EXPECT_EQ((std::set<uint64_t>{4}), listener.GetErrorRows());
    EXPECT_EQ("E 32 3 NumericValOutOfRange[1][4] 4 1", sink.posts.back());
    // A result that throws adds no error row: the count stays 1.
    EXPECT_THROW(listener.PostResult(ConversionResult::MAKE_DSI_INVALID_MULTI_FIELD_INTERVAL_CONVERSION()),
                 ErrorException);
    EXPECT_EQ(1u, listener.GetErrorRows().size());
    listener.Clear();
    EXPECT_TRUE(listener.GetWarningRows().empty());
    EXPECT_TRUE(listener.GetErrorRows().empty());
    // The counter ends at the last current row, 4, and Clear does not reset it.
    EXPECT_EQ(4u, row);
}

TEST(ConversionUtilitiesTest, Helpers)
{
    const char* text = "  -12";
    size_t length = 5;
    // Leading spaces and a minus are skipped, and false marks the minus. The pointer and length
    // move past them and leave "12".
    EXPECT_FALSE(ConversionUtilities::SkipSpacesAndSign(text, length));
    EXPECT_EQ("12", std::string(text, length));
    text = "+7";
    length = 2;
    // A plus sign is skipped too and reports true.
    EXPECT_TRUE(ConversionUtilities::SkipSpacesAndSign(text, length));
    EXPECT_EQ("7", std::string(text, length));
    text = "   ";
    length = 3;
    // Text of spaces only leaves a length of zero and reports true.
    EXPECT_TRUE(ConversionUtilities::SkipSpacesAndSign(text, length));
    EXPECT_EQ(0u, length);
    text = "\t1";
    length = 2;
    // A tab is not skipped: the length stays 2.
    ConversionUtilities::SkipSpacesAndSign(text, length);
    EXPECT_EQ(2u, length);

    char buffer[16];
    // The value 5 is padded with zeros to three digits only when the last argument is true. The
    // negative flag puts a minus before the digits.
    EXPECT_STREQ("5", ConversionUtilities::GetLeadingIntervalField(5, false, 3, buffer, sizeof(buffer), false));
    EXPECT_STREQ("005", ConversionUtilities::GetLeadingIntervalField(5, false, 3, buffer, sizeof(buffer), true));
    EXPECT_STREQ("-005", ConversionUtilities::GetLeadingIntervalField(5, true, 3, buffer, sizeof(buffer), true));

    RecordingSink sink;
    // The copy from NewCopy is released into the call, which posts its warning once.
    ConversionUtilities::CheckConversionResult(
        &sink, ConversionResult::NewCopy(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION()).release(), 1, 1);
    EXPECT_EQ(1u, sink.posts.size());

    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory factory(&utilities, ENC_UTF8, ENC_UTF16_LE);
    // This cell receives UTF-16 units: "hé" is two units, so four bytes.
    std::unique_ptr<SqlTypeMetadata> wide(factory.CreateNewSqlTypeMetadata(-9));
    wide->m_length = 16;
    SqlVarLengthOwnedType wideCell(wide.get());
    ConversionUtilities::ConvertWStringToSqlData(corvo_wstring(u"h\u00e9"), wideCell);
    EXPECT_EQ(4u, wideCell.GetLength());
    std::unique_ptr<SqlTypeMetadata> narrow(factory.CreateNewSqlTypeMetadata(12));
    narrow->m_length = 16;
    SqlVarLengthOwnedType narrowCell(narrow.get());
    // This cell receives UTF-8, where é takes two bytes.
    ConversionUtilities::ConvertWStringToSqlData(corvo_wstring(u"h\u00e9"), narrowCell);
    EXPECT_EQ(std::string("h\xC3\xA9"),
              std::string(static_cast<char*>(narrowCell.GetBuffer()), narrowCell.GetLength()));
    // An empty string makes the cell null rather than empty text.
    ConversionUtilities::ConvertWStringToSqlData(corvo_wstring(), narrowCell);
    EXPECT_TRUE(narrowCell.IsNull());
}
