// Cells of a page into typed values: what the server can hold reaches the converters unchanged,
// and an empty value is never NULL.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>

#include "PRCellDecoder.h"
#include "PRPage.h"
#include "PRResultSet.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo::Presto;
using namespace Corvo::Support;

namespace {
class Cells
{
public:
    Cells() : m_factory(&m_utilities, ENC_UTF8, ENC_UTF16_LE) {}

    // The first cell of in_cells (a JSON array) stored as a value of the ODBC SQL type.
    std::unique_ptr<SqlData> Store(const std::string& in_cells, int16_t in_sqlType)
    {
        m_page.Text() = "{\"data\":[" + in_cells + "]}";
        int32_t code = 0;
        EXPECT_TRUE(m_page.Parse(code)) << in_cells;
        m_metadata.reset(m_factory.CreateNewSqlTypeMetadata(in_sqlType, false));
        if (m_metadata->IsAnyCharacterType())
            m_metadata->m_encoding = ENC_UTF8;
        if (m_metadata->IsIntervalType())
        {
            m_metadata->m_intervalPrecision = 9;
            m_metadata->SetPrecision(3);
        }
        PRCell cell;
        m_decoder.Decode((*m_page.Find("data"))[0], 0, m_metadata->GetTDWType(), cell);
        std::unique_ptr<SqlData> data = SqlDataFactory().CreateNewSqlData(m_metadata.get());
        StoreCell(cell, m_metadata->GetTDWType(), 0, data.get(), 0, -1);
        return data;
    }

private:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_factory;
    std::unique_ptr<SqlTypeMetadata> m_metadata;
    PRCellDecoder m_decoder;
    PRPage m_page;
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
        EXPECT_EQ(std::string(c.cells) == "[[]]" ? 2u : 0u, data->GetLength());
    }
    EXPECT_TRUE(cells.Store("[null]", SQL_VARBINARY)->IsNull());
}
