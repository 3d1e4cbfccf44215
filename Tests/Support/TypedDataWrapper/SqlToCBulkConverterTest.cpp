// The bulk loop: layouts, NULL rows, row numbering, lengths, null targets, a functor that throws;
// and the text kernel behind the character and binary pairs.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlToCBulkConverter.h"
#include "TypedDataWrapper/TextCellDelivery.h"
#include "corvo_wstring.h"

using namespace Corvo::Support;

namespace {
// Records each call; a value of 7 leaves the length it is told, 9 throws, 5 posts a warning; the
// others store twice the value and report 4 bytes.
struct Probe
{
    // Holds the call log and a pointer to the listener's row counter, so each call records the row
    // it ran on.
    explicit Probe(std::vector<std::pair<uint64_t, int64_t>>* in_calls, uint64_t* in_counter)
        : m_calls(in_calls), m_counter(in_counter)
    {}
    void operator()(const void* in_source, int64_t in_length, void* out_target, int64_t* io_length,
                    IConversionResultListener& in_listener)
    {
        const int32_t value = *static_cast<const int32_t*>(in_source);
        // Logged before any branch, so a throwing row is recorded too.
        m_calls->emplace_back(*m_counter, in_length);
        if (9 == value)
        {
            throw std::runtime_error("probe");
        }
        if (5 == value)
        {
            // Posts through the per-row listener, which the bulk listener records against the
            // current row.
            in_listener.PostResult(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(1));
        }
        // Value 7 negates the incoming length and writes no target. The converter turns a negative
        // length into SQL_NO_TOTAL, as the second test checks.
        if (7 == value)
        {
            *io_length = -(*io_length);
            return;
        }
        // A null target still receives a length.
        if (nullptr != out_target)
        {
            const int32_t doubled = 2 * value;
            std::memcpy(out_target, &doubled, 4);
        }
        *io_length = 4;
    }
    std::vector<std::pair<uint64_t, int64_t>>* m_calls;
    uint64_t* m_counter;
};

class RecordingListener : public IBulkConversionResultListener
{
public:
    // Each posted result records the current row number.
    void PostResult(const ConversionResult&) override { m_rows.push_back(m_row); }
    // The converter reads and advances this counter, which ends one past the last row processed.
    uint64_t* GetRowCounter() override { return &m_row; }
    void SetCurrentRow(const uint64_t& in_row) override { m_row = in_row; }
    uint64_t m_row = 1;
    std::vector<uint64_t> m_rows;
};

struct Fixture
{
    RecordingListener listener;
    std::vector<std::pair<uint64_t, int64_t>> calls;
    // The converter's Probe is built from the call log and the listener's counter.
    SqlToCBulkConverter<Probe> converter{&calls, &listener.m_row};
    // Sentinels -1 and 1234 show which target and length slots were left unwritten.
    std::vector<int32_t> targets = std::vector<int32_t>(8, -1);
    std::vector<int64_t> lengths = std::vector<int64_t>(8, 1234);

    uint64_t Run(const BulkColumnChunk& in_chunk, bool in_nullTarget = false)
    {
        // Passes either the fixture's targets or a null target, together with the fixture's
        // lengths and fixed sizes and strides.
        return converter.Convert(in_chunk, in_nullTarget ? nullptr : targets.data(), 4, 4, lengths.data(), 8, listener);
    }
};
} // namespace

TEST(SqlToCBulkConverterTest, BothLayoutsConvertEveryRowAndMarkNullRows)
{
    const int32_t values[] = {1, 0, 3, 5};
    const int64_t sourceLengths[] = {4, BULK_NULL_LENGTH, BULK_LAST_RESERVED_LENGTH, 4};
    const BulkCell cells[] = {
        {&values[0], 4}, {nullptr, BULK_NULL_LENGTH}, {&values[2], BULK_LAST_RESERVED_LENGTH}, {&values[3], 4}};
    // The strided layout, with a separate length array, and the per-cell layout must give
    // identical results.
    for (const BulkColumnChunk& chunk :
         {BulkColumnChunk::Strided(4, values, 4, sourceLengths, 8), BulkColumnChunk::Cells(4, cells)})
    {
        Fixture f;
        f.listener.m_row = 1;
        EXPECT_EQ(4u, f.Run(chunk));
        // Rows 1, 3 and 5 are doubled, and the NULL row leaves its target alone. Only row 4, with
        // value 5, posts a warning.
        EXPECT_EQ((std::vector<int32_t>{2, -1, 6, 10, -1, -1, -1, -1}), f.targets);
        EXPECT_EQ((std::vector<int64_t>{4, SQL_NULL_DATA, 4, 4, 1234, 1234, 1234, 1234}), f.lengths);
        // The NULL row calls nothing; a reserved length that is not NULL reaches the functor.
        EXPECT_EQ((std::vector<std::pair<uint64_t, int64_t>>{{1, 4}, {3, BULK_LAST_RESERVED_LENGTH}, {4, 4}}), f.calls);
        EXPECT_EQ(5u, f.listener.m_row);
        EXPECT_EQ(std::vector<uint64_t>{4}, f.listener.m_rows);
    }
}

TEST(SqlToCBulkConverterTest, ChunksContinueTheRowNumbersAndNegativeLengthsBecomeNoTotal)
{
    Fixture f;
    const int32_t first[] = {5, 7, 1};
    const int64_t lengths[] = {4, 4, 4};
    // Row 1 (value 5) posts a warning. Row 2 (value 7) negates its length, so it reports
    // SQL_NO_TOTAL and leaves its target untouched.
    EXPECT_EQ(3u, f.Run(BulkColumnChunk::Strided(3, first, 4, lengths, 8)));
    EXPECT_EQ(SQL_NO_TOTAL, f.lengths[1]);
    EXPECT_EQ(-1, f.targets[1]);
    const int32_t second[] = {1, 5};
    // Offsets both arrays by three so the second chunk writes after the first. Its rows are
    // numbered 4 and 5, so row 5's warning is recorded as 5.
    EXPECT_EQ(2u, f.converter.Convert(BulkColumnChunk::Strided(2, second, 4, lengths, 8), f.targets.data() + 3, 4, 4,
                                      f.lengths.data() + 3, 8, f.listener));
    EXPECT_EQ((std::vector<uint64_t>{1, 5}), f.listener.m_rows);
    EXPECT_EQ(6u, f.listener.m_row);
}

TEST(SqlToCBulkConverterTest, NullTargetStillWritesEveryLength)
{
    Fixture f;
    const int32_t values[] = {1, 2};
    const int64_t lengths[] = {4, BULK_NULL_LENGTH};
    // Row 1's length and row 2's NULL marker are still written, while the target stays at its
    // sentinel.
    EXPECT_EQ(2u, f.Run(BulkColumnChunk::Strided(2, values, 4, lengths, 8), true));
    EXPECT_EQ(4, f.lengths[0]);
    EXPECT_EQ(SQL_NULL_DATA, f.lengths[1]);
    EXPECT_EQ(-1, f.targets[0]);
}

TEST(SqlToCBulkConverterTest, ZeroRowsAndAWrappingCounterTouchNothing)
{
    const int32_t values[] = {1};
    const int64_t lengths[] = {4};
    Fixture empty;
    // No rows means no calls, no length writes and no counter change.
    EXPECT_EQ(0u, empty.Run(BulkColumnChunk::Strided(0, values, 4, lengths, 8)));
    EXPECT_EQ(1u, empty.listener.m_row);
    EXPECT_EQ(1234, empty.lengths[0]);
    // A counter whose end would wrap past the 64-bit range converts nothing.
    Fixture wrapping;
    wrapping.listener.m_row = UINT64_MAX;
    // The return is still the chunk's row count, even though no functor call or length write
    // happens.
    EXPECT_EQ(1u, wrapping.Run(BulkColumnChunk::Strided(1, values, 4, lengths, 8)));
    EXPECT_TRUE(wrapping.calls.empty());
    EXPECT_EQ(1234, wrapping.lengths[0]);
}

TEST(SqlToCBulkConverterTest, AThrowingFunctorLeavesItsRowAndTheRestUntouched)
{
    Fixture f;
    const int32_t values[] = {1, 9, 3};
    const int64_t lengths[] = {4, 4, 4};
    // Value 9 at row 2 throws. The counter stays on row 2, only row 1's length is written, and
    // rows 2 and 3 keep their sentinels.
    EXPECT_THROW(f.Run(BulkColumnChunk::Strided(3, values, 4, lengths, 8)), std::runtime_error);
    EXPECT_EQ(2u, f.listener.m_row);
    EXPECT_EQ((std::vector<int64_t>{4, 1234, 1234}), std::vector<int64_t>(f.lengths.begin(), f.lengths.begin() + 3));
    // The rest of the chunk converts from the row after it.
    f.listener.m_row = 3;
    // From(2) skips the first two rows, leaving only value 3, which lands in target slot 2 as 6.
    const BulkColumnChunk rest = BulkColumnChunk::Strided(3, values, 4, lengths, 8).From(2);
    EXPECT_EQ(1u, f.converter.Convert(rest, f.targets.data() + 2, 4, 4, f.lengths.data() + 2, 8, f.listener));
    EXPECT_EQ(6, f.targets[2]);
}

TEST(SqlToCBulkConverterTest, InvalidLayoutsAreRefusedAndCustomOnesReachConvertCustom)
{
    // Layouts 0, 3 and 0x7FFF are refused as invalid arguments before any length write or counter
    // change.
    for (const uint32_t layout : {0u, 3u, 0x7FFFu})
    {
        Fixture f;
        BulkColumnChunk chunk;
        chunk.m_layout = layout;
        chunk.m_rowCount = 2;
        EXPECT_THROW(f.Run(chunk), InvalidArgumentException) << layout;
        EXPECT_EQ(1234, f.lengths[0]);
        EXPECT_EQ(1u, f.listener.m_row);
    }
    // Layouts from 0x8000 upward take the custom path, which throws InvalidOperationException
    // unless overridden.
    for (const uint32_t layout : {0x8000u, 0xFFFFu, 0x80000000u})
    {
        Fixture f;
        BulkColumnChunk chunk;
        chunk.m_layout = layout;
        chunk.m_rowCount = 2;
        EXPECT_THROW(f.Run(chunk), InvalidOperationException) << layout;
        EXPECT_EQ(1234, f.lengths[0]);
    }
}

TEST(SqlToCBulkConverterTest, ACustomConversionsLengthsAreTranslated)
{
    struct Custom : SqlToCBulkConverter<Probe>
    {
        using SqlToCBulkConverter::SqlToCBulkConverter;
        // Writes eight raw lengths straight into the length array to show how Convert translates a
        // custom conversion's output.
        uint64_t ConvertCustom(const BulkColumnChunk&, void*, int64_t, int64_t, int64_t* io_lengths, int64_t,
                               IBulkConversionResultListener&) override
        {
            const int64_t left[] = {BULK_NULL_LENGTH,
                                    BULK_NULL_LENGTH + 1,
                                    BULK_LAST_RESERVED_LENGTH,
                                    BULK_NULL_LENGTH + 6,
                                    -100,
                                    -1,
                                    0,
                                    7};
            std::memcpy(io_lengths, left, sizeof(left));
            return 8;
        }
    };
    RecordingListener listener;
    std::vector<std::pair<uint64_t, int64_t>> calls;
    Custom converter(&calls, &listener.m_row);
    BulkColumnChunk chunk;
    chunk.m_layout = BULK_CHUNK_CUSTOM_BASE;
    std::vector<int64_t> lengths(8);
    // The return is whatever ConvertCustom reports, here 8, even though the chunk's row count was
    // never set.
    EXPECT_EQ(8u, converter.Convert(chunk, nullptr, 4, 4, lengths.data(), 8, listener));
    // BULK_NULL_LENGTH becomes SQL_NULL_DATA, and BULK_NULL_LENGTH+1 and BULK_LAST_RESERVED_LENGTH
    // are kept. BULK_NULL_LENGTH+6, -100 and -1 become SQL_NO_TOTAL, and 0 and 7 are kept.
    EXPECT_EQ((std::vector<int64_t>{SQL_NULL_DATA, BULK_NULL_LENGTH + 1, BULK_LAST_RESERVED_LENGTH, SQL_NO_TOTAL,
                                    SQL_NO_TOTAL, SQL_NO_TOTAL, 0, 7}),
              lengths);
}

// The text kernel: never past the capacity, a piece fills the buffer to its terminator (inside a
// character if need be), binary as hexadecimal; SQL_ATTR_MAX_LENGTH cuts on whole characters and
// whole bytes.
TEST(TextCellFormatTest, FillsTheBufferAndCutsMaxLengthOnWholeCharacters)
{
    struct Case
    {
        const char* name;
        bool binarySource;
        TextCellFormat::TargetKind target;
        std::string value;
        int64_t buffer;
        std::string written; // the bytes before the terminator
        // A maxLength of 0 applies no cap. A size of npos skips the size check.
        uint64_t maxLength = 0;
        std::size_t size = std::string::npos;
    };
    const Case cases[] = {
        {"fits", false, TextCellFormat::TARGET_CHAR, "abc", 4, "abc"},
        {"cut", false, TextCellFormat::TARGET_CHAR, "abc", 3, "ab"},
        {"no room for the terminator", false, TextCellFormat::TARGET_CHAR, "abc", 0, ""},
        {"cut inside a 2-byte character", false, TextCellFormat::TARGET_CHAR, "a\xC3\xA9z", 3, "a\xC3"},
        {"binary target keeps bytes", false, TextCellFormat::TARGET_BINARY, "a\xC3\xA9z", 2, "a\xC3"},
        {"hex", true, TextCellFormat::TARGET_CHAR, "\x01\xAB", 5, "01AB"},
        {"hex cut inside a byte", true, TextCellFormat::TARGET_CHAR, "\x01\xAB", 4, "01A"},
        {"hex max length at a whole byte", true, TextCellFormat::TARGET_CHAR, "\x01\xAB", 10, "01", 3, 2},
        {"max length on a character", false, TextCellFormat::TARGET_CHAR, "a\xC3\xA9z", 10, "a", 2, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Built from the source encoding, whether the source is binary, and the kind of target.
        const TextCellFormat format(ENC_UTF8, c.binarySource, c.target);
        std::vector<uint8_t> scratch;
        const auto [value, prepared] =
            format.Prepare(reinterpret_cast<const uint8_t*>(c.value.data()), c.value.size(), scratch);
        // Caps are cut on whole units. Hex "01AB" with a cap of 3 keeps 2 bytes, one whole source
        // byte. "a" followed by a two-byte character, with a cap of 2, keeps 1, since the
        // character would be split.
        const std::size_t size = format.ApplyMaxLength(value, prepared, c.maxLength);
        if (std::string::npos != c.size)
        {
            EXPECT_EQ(c.size, size);
        }
        // The 0xEE fill shows any byte written past the capacity.
        std::vector<uint8_t> buffer(16, 0xEE);
        // Delivers from offset 0 into a buffer of c.buffer bytes.
        const std::size_t written = format.Deliver(value, size, 0, buffer.data(), c.buffer);
        EXPECT_EQ(c.written, std::string(buffer.begin(), buffer.begin() + static_cast<long>(written)));
        const bool text = TextCellFormat::TARGET_BINARY != c.target;
        // Text targets place a terminator right after the written bytes, while the byte at the
        // capacity itself must stay untouched, even for a zero capacity.
        const std::size_t end = (c.buffer > 0) ? static_cast<std::size_t>(c.buffer) : 0;
        if (text && (end > 0))
        {
            EXPECT_EQ(0, buffer[written]);
        }
        EXPECT_EQ(0xEE, buffer[end]) << "write past the buffer";
    }
}

TEST(TextCellFormatTest, WideTargetsTakeTheDriverManagersEncoding)
{
    // The wide target's encoding comes from a process-wide setting, so it is saved and restored
    // around the loop.
    const EncodingType saved = corvo_wstring::GetDriverManagerEncoding();
    for (const EncodingType encoding : {ENC_UTF16_LE, ENC_UTF32_LE})
    {
        corvo_wstring::SetDriverManagerEncoding(encoding);
        const TextCellFormat format(ENC_UTF8, false, TextCellFormat::TARGET_WCHAR);
        const std::string value = "a\xF0\x9F\x98\x80"; // 'a' and one character beyond the BMP
        std::vector<uint8_t> scratch;
        const auto [bytes, size] =
            format.Prepare(reinterpret_cast<const uint8_t*>(value.data()), value.size(), scratch);
        // In UTF-16, 'a' takes 2 bytes and the supplementary character a 4-byte surrogate pair, 6
        // in all. In UTF-32, each takes 4 bytes, 8 in all.
        EXPECT_EQ((ENC_UTF16_LE == encoding) ? 6u : 8u, size);
        // Room for 'a' and one more code unit: in UTF-16 half of the surrogate pair goes too.
        std::vector<uint8_t> buffer(16, 0xEE);
        const std::size_t written = format.Deliver(bytes, size, 0, buffer.data(), (ENC_UTF16_LE == encoding) ? 6 : 8);
        // In UTF-32, a capacity of 8 holds 'a' and a 4-byte terminator, so 4 bytes are written in
        // both encodings.
        EXPECT_EQ(4u, written);
    }
    // Restores the saved encoding for the tests that follow.
    corvo_wstring::SetDriverManagerEncoding(saved);
}
