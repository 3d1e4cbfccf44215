// The bulk road of a rowset fetch against the row-by-row road (from the result's typed cells or
// through RetrieveData), through the C functions and the test driver: every pair of SQL type and C
// type converts a column of valid, boundary, NULL and garbage values into the same buffers,
// lengths, row statuses, return codes and diagnostics on every road.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "DSI/TestDriver/TestDriver.h"
#include "ODBC/CInterface/ConnectedStatement.h"
#include "ODBC/Statement/TypedColumns.h"

using Corvo::DSI::Test::TypedTestResult;

namespace {
using namespace CorvoTest::TypedColumns;

// How the application binds and what it asks of the fetch.
struct Binding
{
    // Nine bytes is the default; the first test repeats the character, wide and binary targets
    // with 300.
    SQLLEN bufferLength = 9;
    // Row-wise binding with this row size, 0 for column-wise.
    SQLULEN rowSize = 0;
    // Chooses which length and indicator arrays the column gets. SHARED uses the one array
    // SQLBindCol sets for both, and SEPARATE adds an indicator array. LENGTHS_ONLY and
    // INDICATORS_ONLY clear the other pointer on the ARD, and NEITHER binds none.
    enum Arrays
    {
        SHARED,
        SEPARATE,
        LENGTHS_ONLY,
        INDICATORS_ONLY,
        NEITHER
    } arrays = SHARED;
    // SQL_ATTR_MAX_LENGTH, where 0 means no limit.
    SQLULEN maxLength = 0;
    bool retrieveData = true;
    // The rowset size is the column's cell count plus this, so the first fetch covers the whole
    // result and the second finds no data.
    SQLULEN extraRows = 3;
};

// Everything the application can see after two fetches: the rowset and the one past the end.
struct Observation
{
    // codes, fetched and statuses hold one entry per fetch; data, lengths and indicators are the
    // final buffers; diagnostics gathers both fetches' records in order.
    std::vector<SQLRETURN> codes;
    std::vector<SQLULEN> fetched;
    std::vector<std::vector<SQLUSMALLINT>> statuses;
    std::vector<uint8_t> data;
    std::vector<SQLLEN> lengths;
    std::vector<SQLLEN> indicators;
    std::vector<std::string> diagnostics;
    // The defaulted comparison goes member by member, so every byte of the buffers must match
    // between roads, including fill bytes nobody wrote.
    bool operator==(const Observation&) const = default;
};

// Builds failure text for everything except the data bytes, which ExpectSameOnBothRoads reports
// separately as the first differing index.
std::string Describe(const Observation& in_observation)
{
    std::string text;
    for (std::size_t f = 0; f < in_observation.codes.size(); ++f)
    {
        text += "fetch " + std::to_string(f) + ": rc " + std::to_string(in_observation.codes[f]) + " fetched " +
                std::to_string(in_observation.fetched[f]) + " statuses";
        for (SQLUSMALLINT status : in_observation.statuses[f])
        {
            text += " " + std::to_string(status);
        }
        text += "\n";
    }
    text += "lengths";
    for (SQLLEN length : in_observation.lengths)
    {
        text += " " + std::to_string(length);
    }
    text += "\nindicators";
    for (SQLLEN indicator : in_observation.indicators)
    {
        text += " " + std::to_string(indicator);
    }
    text += "\n";
    for (const std::string& record : in_observation.diagnostics)
    {
        text += record + "\n";
    }
    return text;
}

class BulkFetchTest : public CorvoTest::ConnectedStatement
{
protected:
    void TearDown() override
    {
        // s_current is static; clearing it keeps one test's spec from reaching the next.
        TypedTestResult::s_current.reset();
        ConnectedStatement::TearDown();
    }

    // One execution of the column fetched into the C type, on the chosen road; the row-by-row road
    // reads the result's typed cells when it offers them.
    Observation Fetch(const TypedTestColumn& in_column, SQLSMALLINT in_cType, const Binding& in_binding, bool in_bulk,
                      bool in_typedCells = false)
    {
        auto spec = std::make_shared<TypedTestResult>();
        spec->m_columns = {in_column};
        spec->m_bulk = in_bulk;
        spec->m_typedCells = in_typedCells;
        spec->m_chunkRows = 3;
        TypedTestResult::s_current = spec;
        const SQLULEN rows = in_column.m_cells.size() + in_binding.extraRows;
        Observation seen;
        // Fetch runs several times on one statement, so each call first closes the cursor and
        // drops the previous binding.
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(m_stmt, SQL_CLOSE)));
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(m_stmt, SQL_UNBIND)));
        // The 0xBEEF sentinels expose any status or count left unwritten, and both roads must
        // leave the same ones.
        std::vector<SQLUSMALLINT> statuses(rows, 0xBEEF);
        SQLULEN fetched = 0xBEEF;
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0));
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_STATUS_PTR, statuses.data(), 0));
        EXPECT_EQ(SQL_SUCCESS, SQLSetStmtAttr(m_stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0));
        EXPECT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(m_stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(in_binding.rowSize), 0));
        EXPECT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(m_stmt, SQL_ATTR_MAX_LENGTH, reinterpret_cast<SQLPOINTER>(in_binding.maxLength), 0));
        EXPECT_EQ(SQL_SUCCESS,
                  SQLSetStmtAttr(m_stmt, SQL_ATTR_RETRIEVE_DATA,
                                 reinterpret_cast<SQLPOINTER>(in_binding.retrieveData ? SQL_RD_ON : SQL_RD_OFF), 0));
        SQLCHAR sql[] = "SELECT TYPED";
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, sql, SQL_NTS));

        // Room for the widest element of every row, whatever the binding's stride.
        const std::size_t element = std::max<std::size_t>(static_cast<std::size_t>(in_binding.bufferLength), 64);
        const std::size_t stride = (0 != in_binding.rowSize) ? in_binding.rowSize : element;
        seen.data.assign(stride * rows + element, 0xEE);
        // In row-wise binding the length array also advances by the row size, so each row takes
        // rowSize / sizeof(SQLLEN) entries, 12 for 96 bytes with an 8-byte SQLLEN. Column-wise
        // binding takes one entry per row.
        seen.lengths.assign(rows * (0 != in_binding.rowSize ? in_binding.rowSize / sizeof(SQLLEN) : 1), 0x5A5A);
        // The fill differs from the lengths', so a value written into the wrong array shows up.
        seen.indicators.assign(seen.lengths.size(), 0x6B6B);
        const bool hasLengths =
            (Binding::INDICATORS_ONLY != in_binding.arrays) && (Binding::NEITHER != in_binding.arrays);
        // INDICATORS_ONLY binds the indicator array here and clears the octet length pointer
        // afterwards; NEITHER binds no pointer.
        SQLLEN* first = hasLengths
                            ? seen.lengths.data()
                            : ((Binding::INDICATORS_ONLY == in_binding.arrays) ? seen.indicators.data() : nullptr);
        const SQLRETURN bound = SQLBindCol(m_stmt, 1, in_cType, seen.data.data(), in_binding.bufferLength, first);
        // A refused binding is itself an observation: only its code and diagnostics are kept, and
        // both roads must refuse alike.
        if (!SQL_SUCCEEDED(bound))
        {
            seen.codes.push_back(bound);
            seen.diagnostics = StatementRecords();
            return seen;
        }
        SQLHDESC ard = nullptr;
        EXPECT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));
        // SQLBindCol has just set both pointers to one array, so these ARD edits must come after
        // it.
        switch (in_binding.arrays)
        {
            case Binding::SEPARATE:
                EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, seen.indicators.data(), 0));
                break;
            case Binding::LENGTHS_ONLY:
                EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_INDICATOR_PTR, nullptr, 0));
                break;
            case Binding::INDICATORS_ONLY:
                EXPECT_EQ(SQL_SUCCESS, SQLSetDescField(ard, 1, SQL_DESC_OCTET_LENGTH_PTR, nullptr, 0));
                break;
            default:
                break;
        }
        for (int fetch = 0; fetch < 2; ++fetch)
        {
            // s_bulkFetches shows which road ran. It must not move on the row-by-row road or with
            // retrieval off, and it must rise on the first successful bulk fetch.
            const int before = TypedTestResult::s_bulkFetches;
            seen.codes.push_back(SQLFetch(m_stmt));
            seen.fetched.push_back(fetched);
            seen.statuses.push_back(statuses);
            if (!in_bulk || !in_binding.retrieveData)
            {
                EXPECT_EQ(before, TypedTestResult::s_bulkFetches) << "the row-by-row road fetched in bulk";
            }
            else if ((0 == fetch) && SQL_SUCCEEDED(seen.codes.back()))
            {
                EXPECT_LT(before, TypedTestResult::s_bulkFetches) << "the bulk road was not taken";
            }
            std::vector<std::string> records = StatementRecords();
            seen.diagnostics.insert(seen.diagnostics.end(), records.begin(), records.end());
            // The statuses are reset between fetches so that the second snapshot holds only what
            // the second fetch wrote.
            statuses.assign(rows, 0xBEEF);
        }
        return seen;
    }

    void ExpectSameOnBothRoads(const TypedTestColumn& in_column, SQLSMALLINT in_cType, const Binding& in_binding)
    {
        // One bulk run is the reference for two row-by-row runs, one without and one with the
        // result's typed cells.
        const Observation bulk = Fetch(in_column, in_cType, in_binding, true);
        for (const bool typedCells : {false, true})
        {
            const Observation rowByRow = Fetch(in_column, in_cType, in_binding, false, typedCells);
            EXPECT_TRUE(rowByRow == bulk)
                << "SQL type " << in_column.m_sqlType << (in_column.m_isUnsigned ? " unsigned" : "") << " into C type "
                << in_cType << "\nrow by row" << (typedCells ? " from typed cells" : "") << ":\n"
                << Describe(rowByRow) << "bulk:\n"
                << Describe(bulk);
            if (rowByRow.data != bulk.data)
            {
                for (std::size_t i = 0; i < bulk.data.size(); ++i)
                {
                    if (rowByRow.data[i] != bulk.data[i])
                    {
                        ADD_FAILURE() << "first differing data byte " << i;
                        break;
                    }
                }
            }
        }
    }
};
} // namespace

// Every source column is tried against every C type with the default binding; character, wide and
// binary targets are tried again with a 300-byte buffer.
TEST_F(BulkFetchTest, EveryPairConvertsAlikeOnBothRoads)
{
    for (const TypedTestColumn& column : Sources())
    {
        for (SQLSMALLINT cType : C_TYPES)
        {
            ExpectSameOnBothRoads(column, cType, Binding{});
            if ((SQL_C_CHAR == cType) || (SQL_C_WCHAR == cType) || (SQL_C_BINARY == cType))
            {
                Binding wide;
                wide.bufferLength = 300;
                ExpectSameOnBothRoads(column, cType, wide);
            }
        }
    }
}

TEST_F(BulkFetchTest, MaxLengthRetrievalAndBindingLayoutsAlikeOnBothRoads)
{
    const std::vector<TypedTestColumn> sources = Sources();
    Binding maxLength;
    maxLength.bufferLength = 300;
    // A 300-byte buffer with a maximum length of 5 makes the attribute, not the buffer, the limit.
    maxLength.maxLength = 5;
    Binding noRetrieval;
    noRetrieval.retrieveData = false;
    Binding rowWise;
    rowWise.rowSize = 96;
    Binding separate;
    separate.arrays = Binding::SEPARATE;
    Binding lengthsOnly;
    lengthsOnly.arrays = Binding::LENGTHS_ONLY;
    Binding indicatorsOnly;
    indicatorsOnly.arrays = Binding::INDICATORS_ONLY;
    Binding neither;
    neither.arrays = Binding::NEITHER;
    for (const Binding& binding : {maxLength, noRetrieval, rowWise, separate, lengthsOnly, indicatorsOnly, neither})
    {
        for (const TypedTestColumn& column : sources)
        {
            for (SQLSMALLINT cType : {SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_SLONG, SQL_C_DOUBLE,
                                      SQL_C_TYPE_TIMESTAMP, SQL_C_NUMERIC})
            {
                ExpectSameOnBothRoads(column, cType, binding);
            }
        }
    }
}

// Past the end of the result, every entry of the rowset that got no row reads SQL_ROW_NOROW.
TEST_F(BulkFetchTest, RowsPastTheEndReadNoRowOnBothRoads)
{
    const TypedTestColumn column = NumberColumn<int32_t>(SQL_INTEGER, {1, 2});
    for (const bool bulk : {false, true})
    {
        SCOPED_TRACE(bulk ? "bulk" : "row by row");
        Binding binding;
        const Observation seen = Fetch(column, SQL_C_SLONG, binding, bulk);
        ASSERT_EQ(2u, seen.codes.size());
        EXPECT_EQ(SQL_SUCCESS, seen.codes[0]);
        EXPECT_EQ(3u, seen.fetched[0]);
        EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_NOROW,
                                             SQL_ROW_NOROW, SQL_ROW_NOROW}),
                  seen.statuses[0]);
        EXPECT_EQ(SQL_NO_DATA, seen.codes[1]);
        EXPECT_EQ(0u, seen.fetched[1]);
        EXPECT_EQ(std::vector<SQLUSMALLINT>(6, SQL_ROW_NOROW), seen.statuses[1]);
    }
}

// A conversion error fails its own row only; the rowset goes on.
TEST_F(BulkFetchTest, AConversionErrorFailsOnlyItsRow)
{
    const TypedTestColumn column = NumberColumn<int32_t>(SQL_INTEGER, {1, 300, 2});
    Binding binding;
    binding.extraRows = 0;
    // 300 is outside the signed tinyint range of -128 to 127, so its row fails with 22003 while
    // the fetch as a whole returns SQL_SUCCESS_WITH_INFO.
    const Observation seen = Fetch(column, SQL_C_STINYINT, binding, true);
    EXPECT_EQ(SQL_SUCCESS_WITH_INFO, seen.codes[0]);
    EXPECT_EQ((std::vector<SQLUSMALLINT>{SQL_ROW_SUCCESS, SQL_ROW_SUCCESS, SQL_ROW_ERROR, SQL_ROW_SUCCESS}),
              seen.statuses[0]);
    ASSERT_FALSE(seen.diagnostics.empty());
    // rfind from position 0 matches only at the start, so this checks that the record begins with
    // the SQLSTATE, row and column.
    EXPECT_EQ(0u, seen.diagnostics[0].rfind("22003 row 3 col 1", 0)) << seen.diagnostics[0];
    // One byte per row: the rows after the failed one are converted.
    EXPECT_EQ(2, static_cast<int8_t>(seen.data[3]));
}
