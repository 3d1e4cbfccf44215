// Cells of a page into typed values: what the server can hold reaches the converters unchanged,
// and an empty value is never NULL.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "PRJson.h"
#include "PRPage.h"
#include "PRPageColumns.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"

using namespace Corvo::Presto;
using namespace Corvo::Support;

namespace {
// Decodes one cell through both of PRPage's roads and checks they agree, so the tests see one
// value.
class Cells
{
public:
    // Members are built in declaration order, so m_utilities exists before m_factory takes its
    // address.
    Cells() : m_factory(&m_utilities, ENC_UTF8, ENC_UTF16_LE) {}

    // The first cell of in_cells (a JSON array) stored as a value of the ODBC SQL type, decoded
    // through the page's fast decoder; the page's document road must store the same.
    std::unique_ptr<SqlData> Store(const std::string& in_cells, int16_t in_sqlType)
    {
        // Each Store replaces the metadata used by the SqlData it creates.
        m_metadata.reset(m_factory.CreateNewSqlTypeMetadata(in_sqlType, false));
        if (m_metadata->IsAnyCharacterType())
            m_metadata->m_encoding = ENC_UTF8;
        // Fixed interval precisions for the day-to-second cases.
        if (m_metadata->IsIntervalType())
        {
            m_metadata->m_intervalPrecision = 9;
            m_metadata->SetPrecision(3);
        }
        const std::vector<PRColumnSpec> specs{{m_metadata->GetTDWType(), 9}};
        // Wraps the cells as the page's one row, e.g. "[5]" becomes {"data":[[5]]}.
        const std::string text = "{\"data\":[" + in_cells + "]}";
        m_page.Text() = text;
        // Fast road: columns are read straight from the text.
        EXPECT_FALSE(m_page.ParseColumns(specs).IsError()) << in_cells;
        m_document.Text() = text;
        int32_t code = 0;
        // Document road: a full parse, then decoding of the columns.
        EXPECT_TRUE(m_document.Parse(code)) << in_cells;
        m_document.DecodeColumns(specs);
        std::unique_ptr<SqlData> data = SqlDataFactory().CreateNewSqlData(m_metadata.get());
        std::unique_ptr<SqlData> fromDocument = SqlDataFactory().CreateNewSqlData(m_metadata.get());
        bool thrown = false;
        try
        {
            StoreCell(m_document.GetColumns().GetColumn(0), 0, 0, fromDocument.get(), 0, -1);
        }
        catch (const ErrorException&)
        {
            thrown = true;
        }
        // If the document road throws, the fast road must throw too. A fresh ErrorException is
        // then thrown, so callers' EXPECT_THROW holds whichever road failed.
        if (thrown)
        {
            EXPECT_THROW(StoreCell(m_page.GetColumns().GetColumn(0), 0, 0, data.get(), 0, -1), ErrorException);
            throw ErrorException(DIAG_GENERAL_ERROR, 0, u"Thrown");
        }
        StoreCell(m_page.GetColumns().GetColumn(0), 0, 0, data.get(), 0, -1);
        EXPECT_EQ(fromDocument->IsNull(), data->IsNull());
        EXPECT_EQ(fromDocument->GetLength(), data->GetLength());
        // Raw bytes are compared only for character and binary values.
        if (!data->IsNull() && (m_metadata->IsAnyCharacterType() || m_metadata->IsBinaryType()))
        {
            EXPECT_EQ(0, std::memcmp(fromDocument->GetBuffer(), data->GetBuffer(), data->GetLength()));
        }
        // Returns the fast road's value.
        return data;
    }

private:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_factory;
    std::unique_ptr<SqlTypeMetadata> m_metadata;
    PRPage m_page;
    PRPage m_document;
};
} // namespace

TEST(PRStoreCellTest, EmptyValuesAreNotNull)
{
    Cells cells;
    struct Case
    {
        const char* cells;
        int16_t sqlType;
    };
    // X'' and to_utf8('') arrive as empty base64 text; '' and an empty array as text.
    for (const Case& c : {Case{R"([""])", SQL_VARBINARY}, Case{R"([""])", SQL_VARCHAR}, Case{R"([""])", SQL_WVARCHAR},
                          Case{R"([[]])", SQL_WVARCHAR}})
    {
        SCOPED_TRACE(c.cells);
        const std::unique_ptr<SqlData> data = cells.Store(c.cells, c.sqlType);
        EXPECT_FALSE(data->IsNull());
        // Empty strings store zero bytes. The empty array is stored as the text "[]", which is 2
        // bytes.
        EXPECT_EQ(std::string(c.cells) == "[[]]" ? 2u : 0u, data->GetLength());
    }
    // A JSON null, unlike an empty string, stores SQL NULL.
    EXPECT_TRUE(cells.Store("[null]", SQL_VARBINARY)->IsNull());
}

TEST(PRStoreCellTest, DigitsBeyondTheNanosecondMakeTheValueLonger)
{
    Cells cells;
    struct Case
    {
        const char* cells;
        int16_t sqlType;
        uint32_t fraction;
        uint32_t length;
    };
    for (const Case& c : {
             // Fraction digits past nine are cut off. Any nonzero one lengthens the value by a
             // byte (17 against 16), and trailing zeros do not.
             Case{R"(["2024-01-02 03:04:05.123456789012"])", SQL_TYPE_TIMESTAMP, 123456789, 17},
             Case{R"(["2024-01-02 03:04:05.123456789000"])", SQL_TYPE_TIMESTAMP, 123456789, 16},
             Case{R"(["2024-01-02 03:04:05.123"])", SQL_TYPE_TIMESTAMP, 123000000, 16},
             Case{R"(["10:00:00.000000000001"])", SQL_TYPE_TIME, 0, sizeof(TDWTime) + 1},
             Case{R"(["10:00:00.5"])", SQL_TYPE_TIME, 500000000, sizeof(TDWTime)},
         })
    {
        SCOPED_TRACE(c.cells);
        const std::unique_ptr<SqlData> data = cells.Store(c.cells, c.sqlType);
        // The buffer's layout depends on the SQL type, so the Fraction field is read through the
        // matching struct.
        const uint32_t fraction = (SQL_TYPE_TIME == c.sqlType)
                                      ? static_cast<TDWTime*>(data->GetBuffer())->Fraction
                                      : static_cast<TDWTimestamp*>(data->GetBuffer())->Fraction;
        EXPECT_EQ(c.fraction, fraction);
        EXPECT_EQ(c.length, data->GetLength());
    }
}

TEST(PRStoreCellTest, DatesAndIntervalsTheServerHolds)
{
    Cells cells;
    struct Case
    {
        const char* cells;
        int16_t year;
        uint16_t month;
        uint16_t day;
    };
    // Years outside 1 to 9999 are kept as they are: a leading sign, year 0, and up to 32767.
    for (const Case& c : {Case{R"(["+10000-01-01"])", 10000, 1, 1}, Case{R"(["0000-02-29"])", 0, 2, 29},
                          Case{R"(["-0001-12-31"])", -1, 12, 31}, Case{R"(["2024-02-29"])", 2024, 2, 29},
                          Case{R"(["+32767-12-31"])", 32767, 12, 31}})
    {
        SCOPED_TRACE(c.cells);
        const std::unique_ptr<SqlData> data = cells.Store(c.cells, SQL_TYPE_DATE);
        const TDWDate& date = *static_cast<TDWDate*>(data->GetBuffer());
        EXPECT_EQ(c.year, date.Year);
        EXPECT_EQ(c.month, date.Month);
        EXPECT_EQ(c.day, date.Day);
    }
    // Beyond 16 bits the date type's own error.
    EXPECT_THROW(cells.Store(R"(["+5877641-06-23"])", SQL_TYPE_DATE), ErrorException);
    // A one-digit month is rejected rather than read.
    EXPECT_THROW(cells.Store(R"(["2024-1-02"])", SQL_TYPE_DATE), ErrorException);

    // The day field holds the full int32 maximum.
    const std::unique_ptr<SqlData> days = cells.Store(R"(["2147483647 00:00:00.000"])", SQL_INTERVAL_DAY_TO_SECOND);
    EXPECT_EQ(2147483647u, static_cast<TDWDaySecondInterval*>(days->GetBuffer())->GetField(0));
    const std::unique_ptr<SqlData> negative = cells.Store(R"(["-1 02:03:04.500"])", SQL_INTERVAL_DAY_TO_SECOND);
    // The sign is kept as a flag, and the fields stay positive: ".500" reads back as 500 in field
    // 4.
    EXPECT_TRUE(static_cast<TDWDaySecondInterval*>(negative->GetBuffer())->IsNegative());
    EXPECT_EQ(500u, static_cast<TDWDaySecondInterval*>(negative->GetBuffer())->GetField(4));
    // An 11-digit day count throws.
    EXPECT_THROW(cells.Store(R"(["99999999999 00:00:00.000"])", SQL_INTERVAL_DAY_TO_SECOND), ErrorException);
}
