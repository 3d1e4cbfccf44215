// SQLGetData's roads through the C functions and the test driver: the next cell of a column read
// into the C type of the call before (converter, target and checks kept from that call), taken
// from the result's typed cell, against the first read of a fresh execution through RetrieveData.
// Every pair of SQL type and C type gives the same bytes, lengths, return codes and diagnostics,
// NULL cells, calls without a length/indicator buffer and a second call on the column included.
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "Common/Watchdog.h"
#include "DSI/TestDriver/TestDriver.h"
#include "ODBC/CInterface/ConnectedStatement.h"
#include "ODBC/Statement/TypedColumns.h"

using Corvo::DSI::Test::TypedTestResult;

namespace {
using namespace CorvoTest::TypedColumns;

// What the application sees of its calls.
struct Reads
{
    std::vector<SQLRETURN> codes;
    std::vector<uint8_t> bytes;
    std::vector<SQLLEN> lengths;
    std::vector<std::string> diagnostics;
    bool operator==(const Reads&) const = default;
};

std::string Describe(const Reads& in_reads)
{
    std::string text = "codes";
    for (SQLRETURN code : in_reads.codes)
    {
        text += " " + std::to_string(code);
    }
    text += "\nlengths";
    for (SQLLEN length : in_reads.lengths)
    {
        text += " " + std::to_string(length);
    }
    text += "\n";
    for (const std::string& record : in_reads.diagnostics)
    {
        text += record + "\n";
    }
    return text;
}

class GetDataRoadsTest : public CorvoTest::ConnectedStatement
{
protected:
    void TearDown() override
    {
        TypedTestResult::s_current.reset();
        ConnectedStatement::TearDown();
    }

    void Execute(const TypedTestColumn& in_column, bool in_typedCells)
    {
        auto spec = std::make_shared<TypedTestResult>();
        spec->m_columns = {in_column};
        spec->m_typedCells = in_typedCells;
        TypedTestResult::s_current = spec;
        EXPECT_TRUE(SQL_SUCCEEDED(SQLFreeStmt(m_stmt, SQL_CLOSE)));
        SQLCHAR sql[] = "SELECT TYPED";
        EXPECT_EQ(SQL_SUCCESS, SQLExecDirect(m_stmt, sql, SQL_NTS));
    }

    // The row's fetch and two calls on its cell.
    void ReadRow(SQLSMALLINT in_cType, SQLLEN in_bufferLength, bool in_withLength, Reads& io_reads)
    {
        io_reads.codes.push_back(SQLFetch(m_stmt));
        for (int call = 0; call < 2; ++call)
        {
            std::vector<uint8_t> buffer(static_cast<std::size_t>(std::max<SQLLEN>(in_bufferLength, 64)), 0xEE);
            SQLLEN length = 0x5A5A;
            io_reads.codes.push_back(
                SQLGetData(m_stmt, 1, in_cType, buffer.data(), in_bufferLength, in_withLength ? &length : nullptr));
            io_reads.bytes.insert(io_reads.bytes.end(), buffer.begin(), buffer.end());
            io_reads.lengths.push_back(length);
            const std::vector<std::string> records = StatementRecords();
            io_reads.diagnostics.insert(io_reads.diagnostics.end(), records.begin(), records.end());
        }
    }

    // Every row in one execution, from typed cells: after the first row the column's decisions are kept.
    Reads ReadKept(const TypedTestColumn& in_column, SQLSMALLINT in_cType, SQLLEN in_bufferLength, bool in_withLength)
    {
        Execute(in_column, true);
        Reads reads;
        for (std::size_t row = 0; row < in_column.m_cells.size(); ++row)
        {
            ReadRow(in_cType, in_bufferLength, in_withLength, reads);
        }
        return reads;
    }

    // Every row as the first read of an execution of its own, through RetrieveData.
    Reads ReadFresh(const TypedTestColumn& in_column, SQLSMALLINT in_cType, SQLLEN in_bufferLength, bool in_withLength)
    {
        Reads reads;
        for (std::size_t row = 0; row < in_column.m_cells.size(); ++row)
        {
            Execute(in_column, false);
            for (std::size_t before = 0; before < row; ++before)
            {
                EXPECT_TRUE(SQL_SUCCEEDED(SQLFetch(m_stmt)));
            }
            ReadRow(in_cType, in_bufferLength, in_withLength, reads);
        }
        return reads;
    }
};
} // namespace

TEST_F(GetDataRoadsTest, KeptDecisionsAndTypedCellsReadWhatAFirstCallReads)
{
    const std::pair<SQLLEN, bool> calls[] = {{64, true}, {9, false}};
    for (const TypedTestColumn& column : Sources())
    {
        for (SQLSMALLINT cType : C_TYPES)
        {
            for (const auto& [bufferLength, withLength] : calls)
            {
                const Reads kept = ReadKept(column, cType, bufferLength, withLength);
                const Reads fresh = ReadFresh(column, cType, bufferLength, withLength);
                EXPECT_TRUE(kept == fresh)
                    << "SQL type " << column.m_sqlType << (column.m_isUnsigned ? " unsigned" : "") << " into C type "
                    << cType << ", buffer " << bufferLength << (withLength ? "" : " without length") << "\nkept:\n"
                    << Describe(kept) << "fresh:\n"
                    << Describe(fresh);
                EXPECT_TRUE(kept.bytes == fresh.bytes);
            }
        }
    }
}

// While one thread reads cells, another binds and unbinds the column, sets a field of the implicit
// ARD, commits, closes the cursor, reads an attribute and allocates and frees a statement of its
// own: the reads it interrupts fail, every read that succeeds has its row's value, nothing breaks.
TEST_F(GetDataRoadsTest, CallsOfAnotherThreadBesideCellReadsLeaveEveryReadWhole)
{
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the reads beside another thread's calls");
    std::vector<int64_t> values(500);
    for (std::size_t i = 0; i < values.size(); ++i)
    {
        values[i] = static_cast<int64_t>(i) * 7 + 1;
    }
    std::vector<Cell> cells;
    for (int64_t value : values)
    {
        cells.push_back(Bytes(value));
    }
    auto spec = std::make_shared<TypedTestResult>();
    spec->m_columns = {Column(SQL_BIGINT, cells)};
    spec->m_typedCells = true;
    TypedTestResult::s_current = spec;
    ASSERT_EQ(SQL_SUCCESS, SQLSetConnectAttr(m_dbc, SQL_ATTR_AUTOCOMMIT,
                                             reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), SQL_IS_UINTEGER));
    SQLHDESC ard = nullptr;
    ASSERT_EQ(SQL_SUCCESS, SQLGetStmtAttr(m_stmt, SQL_ATTR_APP_ROW_DESC, &ard, 0, nullptr));

    std::atomic<bool> done{false};
    int wrong = 0;
    int whole = 0;
    std::thread reader([&] {
        for (int execution = 0; execution < 200; ++execution)
        {
            SQLFreeStmt(m_stmt, SQL_CLOSE);
            SQLCHAR sql[] = "SELECT TYPED";
            if (!SQL_SUCCEEDED(SQLExecDirect(m_stmt, sql, SQL_NTS)))
            {
                continue;
            }
            for (std::size_t row = 0; SQL_SUCCEEDED(SQLFetch(m_stmt)); ++row)
            {
                SQLBIGINT value = -1;
                SQLLEN length = 0;
                if (SQL_SUCCESS == SQLGetData(m_stmt, 1, SQL_C_SBIGINT, &value, 0, &length))
                {
                    ++whole;
                    wrong += ((row < values.size()) && (values[row] == value) && (8 == length)) ? 0 : 1;
                }
            }
        }
        done = true;
    });
    SQLBIGINT bound = 0;
    SQLLEN boundLength = 0;
    for (int i = 0; !done; ++i)
    {
        switch (i % 6)
        {
            case 0:
                SQLBindCol(m_stmt, 1, SQL_C_SBIGINT, &bound, 0, &boundLength);
                SQLFreeStmt(m_stmt, SQL_UNBIND);
                break;
            case 1:
                SQLSetDescField(ard, 1, SQL_DESC_OCTET_LENGTH, reinterpret_cast<SQLPOINTER>(8), 0);
                break;
            case 2:
                SQLEndTran(SQL_HANDLE_DBC, m_dbc, SQL_COMMIT);
                break;
            case 3:
                SQLFreeStmt(m_stmt, SQL_CLOSE);
                break;
            case 4:
            {
                SQLULEN size = 0;
                SQLGetStmtAttr(m_stmt, SQL_ATTR_ROW_ARRAY_SIZE, &size, 0, nullptr);
                break;
            }
            default:
            {
                SQLHSTMT other = nullptr;
                if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, m_dbc, &other)))
                {
                    SQLFreeHandle(SQL_HANDLE_STMT, other);
                }
                break;
            }
        }
        std::this_thread::yield();
    }
    reader.join();
    EXPECT_EQ(0, wrong);
    EXPECT_LT(0, whole);
}

// A cell read into a fixed-size or converted C type without a buffer is refused with HY009 (it ended
// the process), on the first read of a column and on a later one.
TEST_F(GetDataRoadsTest, AValueWithoutABufferIsRefused)
{
    const TypedTestColumn column = Column(SQL_DOUBLE, {Bytes(1.0), Bytes(2.0)});
    for (const SQLSMALLINT cType : {SQL_C_DOUBLE, SQL_C_SLONG})
    {
        SCOPED_TRACE(cType);
        for (const bool readBefore : {false, true})
        {
            Execute(column, true);
            SQLLEN length = 0;
            if (readBefore)
            {
                uint8_t buffer[8] = {};
                ASSERT_EQ(SQL_SUCCESS, SQLFetch(m_stmt));
                EXPECT_EQ(SQL_SUCCESS, SQLGetData(m_stmt, 1, cType, buffer, sizeof(buffer), &length));
            }
            ASSERT_EQ(SQL_SUCCESS, SQLFetch(m_stmt));
            EXPECT_EQ(SQL_ERROR, SQLGetData(m_stmt, 1, cType, nullptr, 0, &length));
            const std::vector<std::string> records = StatementRecords();
            ASSERT_EQ(1u, records.size());
            EXPECT_EQ(0u, records[0].rfind("HY009", 0)) << records[0];
        }
    }
}
