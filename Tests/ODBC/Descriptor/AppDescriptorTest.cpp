/*
 * Exercises AppDescriptor through a fixture that builds one ARD and one APD over a shared lock and
 * fake descriptor context. The tests cover header defaults, records created or dropped through
 * field writes and the count, refused fields and their SQLSTATEs, datetime and interval type
 * rules, and how wide field values are cut down. They also cover array-binding addresses, the
 * sequential-record check for parameters and SQLCopyDesc. Two helpers read the first diagnostic
 * record's SQLSTATE or message and narrow its wide characters to a std::string for comparison.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include <string>

#include "Descriptor/AppDescriptor.h"
#include "ODBC/Common/FakeDescriptorContext.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
// Returns the five-character SQLSTATE of diagnostic record 1, or an empty string when the read
// does not succeed; each wide character is cast to char, which keeps the ASCII characters a
// SQLSTATE is made of.
std::string FirstState(DiagManager& io_diag)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(io_diag.SQLGetDiagRecW(1, state, &native, message, 256, &length)))
    {
        return "";
    }
    std::string text;
    for (int i = 0; i < 5; ++i)
    {
        text += static_cast<char>(state[i]);
    }
    return text;
}

// Ignores the read's return value: length stays 0 if nothing is written, giving an empty string,
// and the copy stops at length or the first null, whichever comes first.
std::string FirstMessage(DiagManager& io_diag)
{
    SQLWCHAR state[6] = {};
    SQLINTEGER native = 0;
    SQLWCHAR message[256] = {};
    SQLSMALLINT length = 0;
    io_diag.SQLGetDiagRecW(1, state, &native, message, 256, &length);
    std::string text;
    for (int i = 0; (i < length) && (0 != message[i]); ++i)
    {
        text += static_cast<char>(message[i]);
    }
    return text;
}

class AppDescriptorTest : public testing::Test
{
protected:
    // The two descriptors differ only in the third argument, true for m_ard and false for m_apd;
    // each gets its own fake message source while both share m_lock and m_context.
    AppDescriptorTest()
        : m_ard(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()), nullptr, true, &m_lock, &m_context),
          m_apd(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()), nullptr, false, &m_lock, &m_context)
    {}

    // Reads SQL_DESC_COUNT from header record 0; starting at -1 makes a read that writes nothing
    // visible.
    SQLSMALLINT Count(AppDescriptor& in_desc)
    {
        SQLSMALLINT count = -1;
        EXPECT_EQ(SQL_SUCCESS, in_desc.SQLGetDescFieldW(0, SQL_DESC_COUNT, &count, 0, nullptr));
        return count;
    }

    // Declared before the descriptors so they are constructed first, since the initializer list
    // hands their addresses to both descriptors.
    CriticalSection m_lock;
    CorvoTest::FakeDescriptorContext m_context;
    AppDescriptor m_ard;
    AppDescriptor m_apd;
};
} // namespace

TEST_F(AppDescriptorTest, FreshDescriptorsHaveTheDefaultHeader)
{
    SQLULEN arraySize = 0;
    SQLINTEGER bindType = -1;
    SQLINTEGER length = 0;
    SQLSMALLINT allocType = 0;
    EXPECT_EQ(0, Count(m_ard));
    EXPECT_EQ(SQL_SUCCESS, m_ard.SQLGetDescFieldW(0, SQL_DESC_ARRAY_SIZE, &arraySize, 0, nullptr));
    EXPECT_EQ(1u, arraySize);
    EXPECT_EQ(SQL_SUCCESS, m_ard.SQLGetDescFieldW(0, SQL_DESC_BIND_TYPE, &bindType, 0, &length));
    EXPECT_EQ(0, bindType);
    // The returned length of 4 shows SQL_DESC_BIND_TYPE is read as a 32-bit value.
    EXPECT_EQ(4, length);
    EXPECT_EQ(SQL_SUCCESS, m_ard.SQLGetDescFieldW(0, SQL_DESC_ALLOC_TYPE, &allocType, 0, nullptr));
    EXPECT_EQ(SQL_DESC_ALLOC_AUTO, allocType);

    // The APD has no bookmark record: reading record 0 fails, writing it is ignored.
    SQLSMALLINT type = 0;
    EXPECT_EQ(SQL_ERROR, m_apd.SQLGetDescFieldW(0, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
    EXPECT_EQ("07009", FirstState(m_apd.GetDiagManager()));
    // Success with the count still 0 shows the write was dropped rather than creating record 0.
    EXPECT_EQ(SQL_SUCCESS,
              m_apd.SQLSetDescFieldW(0, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(SQL_C_LONG), 0));
    EXPECT_EQ(0, Count(m_apd));
}

TEST_F(AppDescriptorTest, DataPointerOfARecordCreatesItAndRaisesTheCount)
{
    int buffer = 0;
    // Writing a data pointer to record 5 with no records before it raises the count straight to 5.
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(5, SQL_DESC_DATA_PTR, &buffer, 0));
    EXPECT_EQ(5, Count(m_ard));
    SQLSMALLINT type = 0;
    // An empty entry below the count reads as the default record; above it, SQL_NO_DATA.
    EXPECT_EQ(SQL_SUCCESS, m_ard.SQLGetDescFieldW(3, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
    EXPECT_EQ(SQL_C_DEFAULT, type);
    EXPECT_EQ(SQL_NO_DATA, m_ard.SQLGetDescFieldW(6, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
    EXPECT_EQ(0u, m_ard.GetDiagManager().GetRecordCount());
    EXPECT_EQ(SQL_ERROR, m_ard.SQLGetDescFieldW(-1, SQL_DESC_CONCISE_TYPE, &type, 0, nullptr));
    EXPECT_EQ("07009", FirstState(m_ard.GetDiagManager()));
}

TEST_F(AppDescriptorTest, TypeFieldsUnbindButPointerFieldsDoNot)
{
    int buffer = 0;
    SQLLEN indicator = 0;
    m_ard.BindColumn(1, SQL_C_SLONG, 4, &buffer, &indicator, &indicator);
    const uint64_t before = m_ard.GetRecordChangeCount(1);
    // Setting the indicator pointer leaves the bound data pointer in place.
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(1, SQL_DESC_INDICATOR_PTR, &indicator, 0));
    EXPECT_EQ(&buffer, m_ard.GetRecord(1).GetDataPtr());
    // The same scale again still unbinds, but changes nothing the cursor must re-check.
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(1, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(0), 0));
    EXPECT_EQ(nullptr, m_ard.GetRecord(1).GetDataPtr());
    EXPECT_EQ(before, m_ard.GetRecordChangeCount(1));
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(1, SQL_DESC_SCALE, reinterpret_cast<SQLPOINTER>(3), 0));
    // A different scale does count as a change the cursor must re-check.
    EXPECT_GT(m_ard.GetRecordChangeCount(1), before);
}

TEST_F(AppDescriptorTest, CountChangesAndDroppedRecords)
{
    int buffer = 0;
    for (int16_t i = 1; i <= 3; ++i)
    {
        m_ard.BindColumn(i, SQL_C_SLONG, 4, &buffer, nullptr, nullptr);
    }
    m_ard.DropRecord(2);
    // Dropping record 2 leaves the count at 3 because record 3 is still the highest; dropping 3
    // then brings it down to 1, since 2 is already gone.
    EXPECT_EQ(3, Count(m_ard));
    m_ard.DropRecord(3);
    EXPECT_EQ(1, Count(m_ard));
    m_ard.BindColumn(3, SQL_C_SLONG, 4, &buffer, nullptr, nullptr);
    // Lowering the count to 1 removes record 3; raising it to 4 afterwards sets the count without
    // creating record 4.
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(1), 0));
    EXPECT_FALSE(m_ard.HasRecord(3));
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(4), 0));
    EXPECT_EQ(4, Count(m_ard));
    EXPECT_FALSE(m_ard.HasRecord(4));
    // A negative count is refused with 07009.
    EXPECT_EQ(SQL_ERROR, m_ard.SQLSetDescFieldW(0, SQL_DESC_COUNT, reinterpret_cast<SQLPOINTER>(-1), 0));
    EXPECT_EQ("07009", FirstState(m_ard.GetDiagManager()));
}

TEST_F(AppDescriptorTest, RefusedFields)
{
    // Each case pairs a field with the expected SQLSTATE and a message key that the first
    // diagnostic's text must contain.
    const struct
    {
        SQLSMALLINT m_field;
        const char* m_state;
        const char* m_key;
    } cases[] = {
        {SQL_DESC_NUM_PREC_RADIX, "HY091", "ReadOnlyDescField"},
        {SQL_DESC_ALLOC_TYPE, "HY091", "ReadOnlyDescField"},
        {SQL_DESC_NULLABLE, "HY091", "InvalidDescFieldIdent"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(SQL_ERROR, m_ard.SQLSetDescFieldW(1, c.m_field, reinterpret_cast<SQLPOINTER>(1), 0)) << c.m_field;
        EXPECT_EQ(c.m_state, FirstState(m_ard.GetDiagManager())) << c.m_field;
        EXPECT_NE(std::string::npos, FirstMessage(m_ard.GetDiagManager()).find(c.m_key)) << c.m_field;
    }
    // An unknown C type is inconsistent descriptor information, not a general error.
    EXPECT_EQ(SQL_ERROR, m_ard.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(12345), 0));
    EXPECT_EQ("HY021", FirstState(m_ard.GetDiagManager()));
    EXPECT_NE(std::string::npos, FirstMessage(m_ard.GetDiagManager()).find("IllegalDescConciseType"));
}

TEST_F(AppDescriptorTest, DatetimeAndIntervalTypesNeedTheirCodeFirst)
{
    // Setting SQL_DESC_TYPE to SQL_DATETIME fails while the record has no datetime interval code
    // yet.
    EXPECT_EQ(SQL_ERROR, m_ard.SQLSetDescFieldW(1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_DATETIME), 0));
    EXPECT_NE(std::string::npos, FirstMessage(m_ard.GetDiagManager()).find("InvalidDatetimeCodeIdent"));
    // With code 2 set first, the same write succeeds; the concise type becomes SQL_C_TYPE_TIME
    // while SQL_DESC_TYPE reads back as SQL_DATETIME.
    ASSERT_EQ(SQL_SUCCESS,
              m_ard.SQLSetDescFieldW(1, SQL_DESC_DATETIME_INTERVAL_CODE, reinterpret_cast<SQLPOINTER>(2), 0));
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(1, SQL_DESC_TYPE, reinterpret_cast<SQLPOINTER>(SQL_DATETIME), 0));
    SQLSMALLINT concise = 0;
    SQLSMALLINT verbose = 0;
    m_ard.SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr);
    m_ard.SQLGetDescFieldW(1, SQL_DESC_TYPE, &verbose, 0, nullptr);
    EXPECT_EQ(SQL_C_TYPE_TIME, concise);
    EXPECT_EQ(SQL_DATETIME, verbose);

    int buffer = 0;
    // SQLSetDescRec takes the code as its third argument: 4 with SQL_DATETIME is refused as HY021,
    // while 13 with SQL_INTERVAL yields SQL_C_INTERVAL_MINUTE_TO_SECOND.
    EXPECT_EQ(SQL_ERROR, m_ard.SQLSetDescRec(2, SQL_DATETIME, 4, 0, 0, 0, &buffer, nullptr, nullptr));
    EXPECT_EQ("HY021", FirstState(m_ard.GetDiagManager()));
    EXPECT_EQ(SQL_SUCCESS, m_ard.SQLSetDescRec(2, SQL_INTERVAL, 13, 0, 0, 0, &buffer, nullptr, nullptr));
    m_ard.SQLGetDescFieldW(2, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr);
    EXPECT_EQ(SQL_C_INTERVAL_MINUTE_TO_SECOND, concise);
}

TEST_F(AppDescriptorTest, BindTypeIsThirtyTwoBitsAtTheBoundary)
{
    // Bit 40 set over a low part of 16; only the low 32 bits reach m_bindType, so the stored value
    // is 16.
    const uintptr_t wide = (uintptr_t{1} << 40) | 16u;
    ASSERT_EQ(SQL_SUCCESS, m_ard.SQLSetDescFieldW(0, SQL_DESC_BIND_TYPE, reinterpret_cast<SQLPOINTER>(wide), 0));
    EXPECT_EQ(16u, m_ard.GetHeader().m_bindType);
    // A 16-bit field keeps the low bits of what it is given.
    ASSERT_EQ(SQL_SUCCESS,
              m_ard.SQLSetDescFieldW(1, SQL_DESC_CONCISE_TYPE, reinterpret_cast<SQLPOINTER>(65536 + SQL_C_LONG), 0));
    SQLSMALLINT concise = 0;
    m_ard.SQLGetDescFieldW(1, SQL_DESC_CONCISE_TYPE, &concise, 0, nullptr);
    EXPECT_EQ(SQL_C_LONG, concise);
}

TEST_F(AppDescriptorTest, ArrayBindingAddresses)
{
    // Column-wise: values step by the type's size, lengths and indicators by sizeof(SQLLEN).
    // Large enough for every address the offsets below reach.
    int32_t values[64] = {};
    SQLLEN indicators[64] = {};
    m_ard.BindColumn(1, SQL_C_SLONG, 4, values, indicators, indicators);
    AppDescriptorRecord& record = m_ard.GetRecord(1);
    // With offset 100 and row 3, data sits at 100 + 2 * 4 = 108 bytes past values and the
    // indicator at 100 + 2 * sizeof(SQLLEN) bytes past indicators.
    record.SetOffset(SQL_BIND_BY_COLUMN, 100, 3);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(values) + 100 + 8, record.GetDataAddress());
    EXPECT_EQ(reinterpret_cast<SQLLEN*>(reinterpret_cast<uint8_t*>(indicators) + 100 + 2 * sizeof(SQLLEN)),
              record.GetIndicatorAddress(3));
    // Row-wise with a row size of 24.
    record.SetOffset(24, 100, 3);
    // With a row size of 24, row 3 adds 2 * 24 = 48 to the offset for data and indicator alike.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(values) + 100 + 48, record.GetDataAddress());
    EXPECT_EQ(reinterpret_cast<SQLLEN*>(reinterpret_cast<uint8_t*>(indicators) + 100 + 48),
              record.GetIndicatorAddress(3));
    // A character column steps by its buffer length.
    char text[3][10] = {};
    m_ard.BindColumn(2, SQL_C_CHAR, 10, text, nullptr, nullptr);
    // Row 2 with a 10-byte buffer steps one whole buffer, to text[1]; no indicator was bound, so
    // its address is null.
    m_ard.GetRecord(2).SetOffset(SQL_BIND_BY_COLUMN, 0, 2);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(text[1]), m_ard.GetRecord(2).GetDataAddress());
    EXPECT_EQ(nullptr, m_ard.GetRecord(2).GetIndicatorAddress(2));
}

TEST_F(AppDescriptorTest, RecordsMustBeSequentialForParameters)
{
    int buffer = 0;
    m_apd.BindColumn(2, SQL_C_SLONG, 4, &buffer, nullptr, nullptr);
    // Record 2 exists without record 1, so the check throws; once record 1 is bound it passes and
    // two records are contiguous.
    EXPECT_THROW(m_apd.CheckRecordsSequential(2), ErrorException);
    m_apd.BindColumn(1, SQL_C_SLONG, 4, &buffer, nullptr, nullptr);
    EXPECT_NO_THROW(m_apd.CheckRecordsSequential(2));
    EXPECT_EQ(2, m_apd.GetNumContiguousRecords());
}

TEST_F(AppDescriptorTest, CopyBetweenApplicationDescriptors)
{
    int buffer = 0;
    SQLLEN indicator = 0;
    m_ard.BindColumn(1, SQL_C_SLONG, 4, &buffer, &indicator, &indicator);
    m_apd.BindColumn(1, SQL_C_CHAR, 10, &buffer, nullptr, nullptr);
    m_apd.BindColumn(2, SQL_C_CHAR, 10, &buffer, nullptr, nullptr);
    // Copying the ARD replaces the APD's records: its second record is gone, and record 1 takes
    // the ARD's type and pointers.
    ASSERT_EQ(SQL_SUCCESS, m_apd.SQLCopyDesc(&m_ard));
    EXPECT_EQ(1, Count(m_apd));
    EXPECT_EQ(SQL_C_SLONG, m_apd.GetRecord(1).GetConciseType());
    EXPECT_EQ(&buffer, m_apd.GetRecord(1).GetDataPtr());
    EXPECT_EQ(&indicator, m_apd.GetRecord(1).GetIndicatorPtr());
    // Copying a descriptor onto itself also succeeds.
    EXPECT_EQ(SQL_SUCCESS, m_apd.SQLCopyDesc(&m_apd));
}
