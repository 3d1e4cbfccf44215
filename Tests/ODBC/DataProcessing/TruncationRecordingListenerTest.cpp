/*
 * Checks that TruncationRecordingListener assigns each posted outcome to the row read through its
 * row pointer. A truncation becomes a warning row and a truncated cell without a diagnostic; other
 * outcomes wait until Flush posts them. A later post for the same row replaces the earlier one,
 * and DiscardPending drops a row's pending outcome.
 */
#include <gtest/gtest.h>

#include <set>

#include "DataProcessing/TruncationRecordingListener.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

TEST(TruncationRecordingListenerTest, TruncationsWaitOtherOutcomesArePosted)
{
    DiagManager diagnostics(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()));
    uint64_t row = 4;
    // The listener reads the current row through this pointer at each post, so changing row
    // between posts moves the next outcome to another row.
    TruncationRecordingListener listener(1, &row, &diagnostics);
    listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION());
    EXPECT_EQ(0u, diagnostics.GetRecordCount());
    row = 6;
    listener.PostResult(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
    // A row's outcome is reported once the row is done.
    EXPECT_EQ(0u, diagnostics.GetRecordCount());
    listener.Flush();
    EXPECT_EQ(1u, diagnostics.GetRecordCount());
    EXPECT_EQ(1u, listener.GetErrorRows().count(6));
    EXPECT_EQ(1u, listener.GetWarningRows().count(4));
    std::vector<TruncatedCell> cells;
    listener.TakeTruncatedCells(cells);
    ASSERT_EQ(1u, cells.size());
    EXPECT_EQ(4, cells[0].m_row);
    // Column index 1 given to the constructor comes back as column 2 in the recorded cell.
    EXPECT_EQ(2, cells[0].m_column);
    // A second take does not add the same cell to the vector again.
    listener.TakeTruncatedCells(cells);
    EXPECT_EQ(1u, cells.size());
}

// As on the row-by-row road, a cell reports the last outcome its conversion posted.
TEST(TruncationRecordingListenerTest, ACellReportsItsLastOutcomeOnly)
{
    DiagManager diagnostics(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()));
    uint64_t row = 2;
    TruncationRecordingListener listener(0, &row, &diagnostics);
    // Row 2's interval overflow replaces its earlier fractional truncation, which is why no
    // warning row remains after the flush.
    listener.PostResult(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRAC_TRUNC_ROUNDED_DOWN));
    listener.PostResult(ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(CONV_OVERFLOW_TOO_LARGE));
    row = 3;
    listener.PostResult(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
    listener.DiscardPending(3);
    listener.Flush();
    EXPECT_EQ(1u, diagnostics.GetRecordCount());
    EXPECT_EQ(std::set<uint64_t>{2}, listener.GetErrorRows());
    EXPECT_TRUE(listener.GetWarningRows().empty());
}
