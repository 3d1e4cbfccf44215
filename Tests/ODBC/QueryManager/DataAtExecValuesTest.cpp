/*
 * Exercises DataAtExecValues against a real AppDescriptor. Bind points parameter records at
 * application buffers, and Collect gathers the rows and parameters waiting for data at execution.
 * Next names each waiting value by its element address and row, PutData feeds it pieces, and
 * Find(row, parameter) exposes what was stored. The tests check the order of the requests, how
 * each layout yields each row's element, how pieces join, and which PutData calls are refused and
 * with which message key.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <functional>
#include <string>

#include "Descriptor/AppDescriptor.h"
#include "ErrorException.h"
#include "ODBC/Common/FakeDescriptorContext.h"
#include "QueryManager/DataAtExecValues.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
class DataAtExecValuesTest : public testing::Test
{
protected:
    // m_apd receives pointers to m_lock and m_context, which are declared before it and so are
    // constructed first.
    DataAtExecValuesTest()
        : m_apd(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()), nullptr, false, &m_lock, &m_context)
    {}

    // Parameter n bound to a buffer of the C type, with per-row lengths.
    void Bind(SQLSMALLINT in_parameter, SQLSMALLINT in_cType, void* in_data, SQLLEN* in_lengths)
    {
        // The same array serves as both the octet length pointer and the indicator pointer, so one
        // SQLLEN per row carries either the length or a marker such as SQL_NULL_DATA or
        // SQL_DATA_AT_EXEC. A failed ASSERT here returns from Bind only, not from the test.
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_parameter, SQL_DESC_CONCISE_TYPE,
                                                      reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(in_cType)), 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_parameter, SQL_DESC_DATA_PTR, in_data, 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_parameter, SQL_DESC_OCTET_LENGTH_PTR, in_lengths, 0));
        ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(in_parameter, SQL_DESC_INDICATOR_PTR, in_lengths, 0));
    }

    // Runs the call and returns the message key of the ErrorException it throws, or an empty
    // string when it throws nothing; other exceptions pass through.
    static std::string Key(const std::function<void()>& in_call)
    {
        try
        {
            in_call();
        }
        catch (const ErrorException& e)
        {
            return e.GetMessageKey().GetAsUTF8();
        }
        return "";
    }

    CriticalSection m_lock;
    CorvoTest::FakeDescriptorContext m_context;
    AppDescriptor m_apd;
    DataAtExecValues m_values;
};
} // namespace

TEST_F(DataAtExecValuesTest, AsksRowByRowForEachRowsOwnElement)
{
    char text[3][8] = {};
    SQLINTEGER numbers[3] = {};
    // Parameter 1: rows 1 and 3 wait (row 2 is NULL); parameter 2: row 2 only (-100 is a zero-length
    // SQL_LEN_DATA_AT_EXEC), row 3 is bound. Column-wise, text advances by its buffer length.
    SQLLEN textLengths[3] = {SQL_DATA_AT_EXEC, SQL_NULL_DATA, SQL_LEN_DATA_AT_EXEC(10)};
    SQLLEN numberLengths[3] = {4, SQL_LEN_DATA_AT_EXEC(0), 4};
    Bind(1, SQL_C_CHAR, text, textLengths);
    // An octet length of 8 puts each text row's element 8 bytes past the previous one, so row 3 is
    // text[2]. Under ODBC rules, setting this non-deferred field unbinds the record, which is why
    // the data pointer is set again below.
    ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(1, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(8), 0));
    ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(1, SQL_DESC_DATA_PTR, text, 0));
    Bind(2, SQL_C_LONG, numbers, numberLengths);
    // Two parameters over rows 1 to 3. Only three entries wait: parameter 1's row 2 is NULL, and
    // parameter 2's rows 1 and 3 hold an ordinary length of 4.
    m_values.Collect(m_apd, 2, {1, 2, 3});

    SQLPOINTER token = nullptr;
    uint64_t row = 0;
    std::vector<std::pair<SQLPOINTER, uint64_t>> asked;
    while (m_values.Next(m_apd, token, row))
    {
        // A value that received nothing is named again.
        SQLPOINTER again = nullptr;
        ASSERT_TRUE(m_values.Next(m_apd, again, row));
        EXPECT_EQ(token, again);
        asked.emplace_back(token, row);
        SQLINTEGER value = 7;
        // Row 2 is the only integer value; text values get a zero-length piece and the integer
        // gets 4 bytes.
        const bool isText = (2 != row);
        m_values.PutData(m_apd, isText ? static_cast<void*>(text) : &value, isText ? 0 : 4);
    }
    // The order is row by row, then parameter by parameter: row 1 parameter 1, row 2 parameter 2,
    // row 3 parameter 1. Each token is that row's element of the bound buffer.
    EXPECT_EQ((std::vector<std::pair<SQLPOINTER, uint64_t>>{{text[0], 1}, {&numbers[1], 2}, {text[2], 3}}), asked);
    EXPECT_FALSE(m_values.Next(m_apd, token, row));
    ASSERT_NE(nullptr, m_values.Find(2, 2));
    EXPECT_EQ(4u, m_values.Find(2, 2)->m_bytes.size());
    EXPECT_EQ(nullptr, m_values.Find(3, 2));
}

TEST_F(DataAtExecValuesTest, RowWiseElementsUnderABindOffset)
{
    // pyodbc's layout: one structure per row, the array moved by a bind offset.
    struct Row
    {
        void* m_cell;
        SQLLEN m_length;
    };
    Row rows[5] = {};
    for (Row& r : rows)
        r.m_length = SQL_DATA_AT_EXEC;
    // With a bind type of sizeof(Row), row r's element sits at base + offset + (r - 1) *
    // sizeof(Row). The two-row offset therefore moves row 1 to rows[2], hence expected + 1 below.
    SQLLEN offset = static_cast<SQLLEN>(2 * sizeof(Row));
    ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE, reinterpret_cast<SQLPOINTER>(sizeof(Row)), 0));
    ASSERT_EQ(SQL_SUCCESS, m_apd.SQLSetDescFieldW(0, SQL_DESC_BIND_OFFSET_PTR, &offset, 0));
    Bind(1, SQL_C_BINARY, &rows[0].m_cell, &rows[0].m_length);
    m_apd.CaptureBindOffset();
    m_values.Collect(m_apd, 1, {1, 2, 3});
    SQLPOINTER token = nullptr;
    uint64_t row = 0;
    for (uint64_t expected = 1; expected <= 3; ++expected)
    {
        ASSERT_TRUE(m_values.Next(m_apd, token, row));
        EXPECT_EQ(expected, row);
        EXPECT_EQ(static_cast<void*>(&rows[expected + 1].m_cell), token) << "row " << expected;
        // One binary byte completes each value, so Next moves on to the following row.
        m_values.PutData(m_apd, "x", 1);
    }
    EXPECT_FALSE(m_values.Next(m_apd, token, row));
}

TEST_F(DataAtExecValuesTest, PiecesOfTextAccumulate)
{
    char text[4] = {};
    SQLLEN lengths[1] = {SQL_DATA_AT_EXEC};
    Bind(1, SQL_C_CHAR, text, lengths);
    m_values.Collect(m_apd, 1, {1});
    SQLPOINTER token = nullptr;
    uint64_t row = 0;
    ASSERT_TRUE(m_values.Next(m_apd, token, row));
    // The embedded NUL ends the C-string constructor, so second holds just "O'B", and the length
    // of 3 below sends exactly those bytes.
    const std::string first(100000, 'a'), second = "O'B\0x";
    m_values.PutData(m_apd, first.data(), static_cast<SQLLEN>(first.size()));
    m_values.PutData(m_apd, second.data(), 3);
    // SQL_NTS measures up to the terminator, adding the 4 bytes "rien" to give "O'Brien".
    m_values.PutData(m_apd, const_cast<char*>("rien"), SQL_NTS);
    // A zero-length piece with a real pointer adds nothing and is accepted, unlike the null
    // pointer with length 0 below.
    m_values.PutData(m_apd, text, 0);
    const DataAtExecValue* value = m_values.Find(1, 1);
    ASSERT_NE(nullptr, value);
    EXPECT_EQ(first + "O'Brien", std::string(value->m_bytes.begin(), value->m_bytes.end()));
    // NULL, default or no data after data: HY020; a negative length: HY090.
    EXPECT_EQ("SendConcatDataForDefaultOrNullParam", Key([&] { m_values.PutData(m_apd, nullptr, SQL_NULL_DATA); }));
    EXPECT_EQ("SendConcatDataForDefaultOrNullParam", Key([&] { m_values.PutData(m_apd, text, SQL_DEFAULT_PARAM); }));
    EXPECT_EQ("SendConcatDataForDefaultOrNullParam", Key([&] { m_values.PutData(m_apd, nullptr, 0); }));
    EXPECT_EQ("InvalidStrOrBuffLen", Key([&] { m_values.PutData(m_apd, text, -7); }));
    // The refused calls left the value unchanged at 100000 + 3 + 4 = 100007 bytes.
    EXPECT_EQ(first.size() + 7, m_values.Find(1, 1)->m_bytes.size());
    EXPECT_FALSE(m_values.Next(m_apd, token, row));
}

TEST_F(DataAtExecValuesTest, NullDefaultAndSingleValueRules)
{
    char text[4] = {};
    SQLINTEGER number = 0;
    SQLLEN textLengths[1] = {SQL_DATA_AT_EXEC};
    SQLLEN numberLengths[1] = {SQL_DATA_AT_EXEC};
    Bind(1, SQL_C_CHAR, text, textLengths);
    Bind(2, SQL_C_LONG, &number, numberLengths);
    m_values.Collect(m_apd, 2, {1});
    SQLPOINTER token = nullptr;
    uint64_t row = 0;
    ASSERT_TRUE(m_values.Next(m_apd, token, row));
    // A NULL value sets m_isNull; afterwards even ordinary data is refused, with the same key as
    // NULL after data.
    m_values.PutData(m_apd, nullptr, SQL_NULL_DATA);
    EXPECT_TRUE(m_values.Find(1, 1)->m_isNull);
    EXPECT_EQ("SendConcatDataForDefaultOrNullParam", Key([&] { m_values.PutData(m_apd, text, 1); }));

    ASSERT_TRUE(m_values.Next(m_apd, token, row));
    EXPECT_EQ(&number, token);
    SQLINTEGER value = 42;
    // The length 0 is not used for a fixed-size C type: the stored value is 4 bytes, the size of
    // SQLINTEGER. A second piece for a value that is neither character nor binary is refused.
    m_values.PutData(m_apd, &value, 0);
    EXPECT_EQ("SendNonCharBinaryConcatData", Key([&] { m_values.PutData(m_apd, &value, 4); }));
    EXPECT_EQ(4u, m_values.Find(1, 2)->m_bytes.size());
}
