/*
 * Stores one page's decoded rows column by column and serves them to the reader. PRPageColumns
 * holds the column specs, one PRDecodedColumn per spec, and a PRTextArena for text that must
 * outlive the decoder's scratch. Fixed-width values are built in place in 8-byte words, with a
 * length per row. Text and binary cells are pointer/length pairs. A cell that fails to decode
 * keeps its exception in a per-column list sorted by row. Reset(specs) must come before cells are
 * added. StoreCell hands one cell to a SqlData. ConvertRows feeds bulk processors contiguous
 * chunks and reports each failed row separately.
 */
#include "PRPageColumns.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <type_traits>

#include "DSIException.h"
#include "DSITypeUtilities.h"
#include "IBulkProcessor.h"
#include "PRAscii.h"
#include "PRCellDecoder.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;

// The blocks of copied text double from the first to the largest, so that a page with a few such
// cells holds a few kilobytes for them.
constexpr size_t FIRST_ARENA_BLOCK_BYTES = 4 * 1024;
// Block sizes run 4 KB, 8 KB, 16 KB, 32 KB, then 64 KB, unless a single text is larger.
constexpr size_t ARENA_BLOCK_BYTES = 64 * 1024;
// These are passed to the day-time interval's Set as the leading-field digit limit and the
// fraction precision. Ten digits hold the 2147483647 of the widest leading field.
constexpr uint8_t INTERVAL_FRACTION_PRECISION = 3;
constexpr uint8_t WHOLE_FIELD_DIGITS = 10;

// True only when every listed type is aligned no more strictly than uint64_t and is trivially
// destructible.
template <typename... T>
constexpr bool ALL_FIT = ((alignof(T) <= alignof(uint64_t)) && ...) && (std::is_trivially_destructible_v<T> && ...);
// Values are built in place in 8-byte words and dropped without destructors.
static_assert(ALL_FIT<Support::TDWExactNumericType, Support::TDWDate, Support::TDWTime, Support::TDWTimestamp,
                      Support::TDWDaySecondInterval, Support::TDWYearMonthInterval, double, int64_t>);

// The value width of a fixed-width TDW type; 0 for text and binary.
uint32_t WidthOf(int32_t in_tdwType)
{
    // A width of 0 selects pointer/length cell storage instead of slots. REAL is stored as a float
    // and FLOAT as a double.
    switch (in_tdwType)
    {
        case Support::TDW_SQL_BIT:
        case Support::TDW_SQL_STINYINT:
            return 1;
        case Support::TDW_SQL_SSMALLINT:
            return 2;
        case Support::TDW_SQL_SINTEGER:
        case Support::TDW_SQL_REAL:
            return 4;
        case Support::TDW_SQL_SBIGINT:
        case Support::TDW_SQL_FLOAT:
        case Support::TDW_SQL_DOUBLE:
            return 8;
        case Support::TDW_SQL_DECIMAL:
            return sizeof(Support::TDWExactNumericType);
        case Support::TDW_SQL_TYPE_DATE:
            return sizeof(Support::TDWDate);
        case Support::TDW_SQL_TYPE_TIME:
            return sizeof(Support::TDWTime);
        case Support::TDW_SQL_TYPE_TIMESTAMP:
            return sizeof(Support::TDWTimestamp);
        case Support::TDW_SQL_INTERVAL_DAY_TO_SECOND:
            return sizeof(Support::TDWDaySecondInterval);
        case Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            return sizeof(Support::TDWYearMonthInterval);
        default:
            return 0;
    }
}

// The column number becomes the message parameter of "InvalidColumnNum".
[[noreturn]] void ThrowBadColumn(uint16_t in_column)
{
    throw DSI::BadColumnException(u"InvalidColumnNum",
                                  std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_column))}, -1, -1);
}

// A time or timestamp to the nanosecond; a value whose text had non-zero digits beyond is one
// byte longer.
template <typename T>
int64_t SetTime(std::string_view in_text, void* out_slot)
{
    // The extra byte in the returned length is the only trace of truncated digits. StoreCell
    // passes it on through SetLength.
    bool lostDigits = false;
    const std::string_view text = TruncateFraction(in_text, lostDigits);
    (new (out_slot) T())->Set(text.data(), text.size(), true);
    return static_cast<int64_t>(sizeof(T) + (lostDigits ? 1 : 0));
}

// The server writes years beyond four digits with a sign (+10000-01-01) and counts a year 0. Such
// dates are kept as their fields for the conversions into text; a year beyond the value's 16 bits,
// or text of another form, gets the date type's own error.
void SetDate(std::string_view in_text, void* out_slot)
{
    // A leading sign is skipped for the digit checks and applied to the year at the end.
    Support::TDWDate& date = *new (out_slot) Support::TDWDate();
    size_t at = ((!in_text.empty()) && (('+' == in_text[0]) || ('-' == in_text[0]))) ? 1 : 0;
    const size_t dash = in_text.find('-', at);
    int32_t year = 0;
    // The year needs 4 or 5 digits, followed by exactly "-MM-DD". Example: "+10000-01-01" gives
    // at=1 and dash=6; the size is 12 = 6+6 and text[9] is '-', so the year is 10000, month 1, day
    // 1.
    bool fits = (std::string_view::npos != dash) && (dash - at >= 4) && (dash - at <= 5) &&
                (in_text.size() == dash + 6) && ('-' == in_text[dash + 3]);
    for (size_t i = at; fits && (i < in_text.size()); ++i)
    {
        if ((i == dash) || (i == dash + 3))
            continue;
        fits = IsDigit(in_text[i]);
        if (fits && (i < dash))
            year = year * 10 + (in_text[i] - '0');
    }
    const auto twoDigits = [&](size_t in_at) { return (in_text[in_at] - '0') * 10 + (in_text[in_at + 1] - '0'); };
    const int32_t month = fits ? twoDigits(dash + 1) : 0;
    const int32_t day = fits ? twoDigits(dash + 4) : 0;
    // Only the field ranges are checked here: month 1–12, day 1–31, year up to 32767. Anything
    // else, such as a year of 40000, goes to the date type's own parser.
    if (!fits || (year > INT16_MAX) || (month < 1) || (month > 12) || (day < 1) || (day > 31))
    {
        date.Set(in_text.data(), in_text.size(), true);
        return;
    }
    // For example, "-0001-12-31" is stored with Year -1.
    date.Year = static_cast<int16_t>(('-' == in_text[0]) ? -year : year);
    date.Month = static_cast<uint16_t>(month);
    date.Day = static_cast<uint16_t>(day);
}

// Day-time intervals as long as their 32-bit fields hold them (the server's INTERVAL '2147483647'
// DAY included); longer ones get the interval type's own error.
void SetDaySecond(std::string_view in_text, void* out_slot)
{
    // The first Set passes false as its last argument. If it leaves field 0 invalid, the text is
    // set again with true, so the interval type reports its own error.
    Support::TDWDaySecondInterval& interval = *new (out_slot) Support::TDWDaySecondInterval();
    interval.Set(in_text.data(), in_text.size(), WHOLE_FIELD_DIGITS, INTERVAL_FRACTION_PRECISION, false);
    if (Support::TDWDaySecondInterval::INVALID_FIELD == interval.GetField(0))
        interval.Set(in_text.data(), in_text.size(), WHOLE_FIELD_DIGITS, INTERVAL_FRACTION_PRECISION, true);
}

template <typename T>
void Put(void* out_slot, T in_value)
{
    // Writes the value's bytes into the slot rather than assigning through a cast pointer.
    std::memcpy(out_slot, &in_value, sizeof(T));
}

// The SqlData buffer is assumed to hold a T of the column's type.
template <typename T>
void CopyValue(const void* in_value, Support::SqlData* io_data)
{
    *static_cast<T*>(io_data->GetBuffer()) = *static_cast<const T*>(in_value);
}
} // namespace

// Views it returns stay valid until Clear; after that, later copies overwrite the blocks.
std::string_view PRTextArena::Copy(std::string_view in_text)
{
    // An empty text takes no space, and no block is made for it.
    if (in_text.empty())
        return std::string_view(m_blocks.empty() ? "" : m_blocks.front().m_bytes.get(), 0);
    // A block too full for the text is skipped for good: its remaining space is not used again
    // until Clear.
    while ((m_block < m_blocks.size()) && (m_blocks[m_block].m_size - m_used < in_text.size()))
    {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_blocks.size())
    {
        Block block;
        // The n-th new block gets 4096 << min(n, 8) bytes, capped at 64 KB. For example, the third
        // block (n=2) gets 16 KB. A 100000-byte text gets a block of exactly 100000 bytes.
        const size_t doubled = FIRST_ARENA_BLOCK_BYTES << std::min<size_t>(m_blocks.size(), 8);
        block.m_size = std::max(std::min(ARENA_BLOCK_BYTES, doubled), in_text.size());
        // The bytes are left uninitialised because they are overwritten at once.
        block.m_bytes = std::make_unique_for_overwrite<char[]>(block.m_size);
        m_blocks.push_back(std::move(block));
        m_used = 0;
    }
    char* target = m_blocks[m_block].m_bytes.get() + m_used;
    std::memcpy(target, in_text.data(), in_text.size());
    m_used += in_text.size();
    return {target, in_text.size()};
}

// Blocks are kept and filled again from the first.
void PRTextArena::Clear()
{
    m_block = 0;
    m_used = 0;
}

// Only for a row that IsError reports. The errors are sorted by row, so a binary search finds the
// entry.
const std::exception_ptr& PRDecodedColumn::GetError(uint64_t in_row) const
{
    const auto found =
        std::lower_bound(m_errors.begin(), m_errors.end(), in_row,
                         [](const auto& in_error, uint64_t in_value) { return in_error.first < in_value; });
    return found->second;
}

// Text columns hand out their BulkCell array. Fixed-width columns hand out strided values with
// per-row int64_t lengths.
Support::BulkColumnChunk PRDecodedColumn::Chunk(uint64_t in_first, uint64_t in_count) const
{
    if (0 == m_width)
        return Support::BulkColumnChunk::Cells(in_count, m_cells.data() + in_first);
    return Support::BulkColumnChunk::Strided(in_count, GetValue(in_first), m_width, m_lengths.data() + in_first,
                                             sizeof(int64_t));
}

// m_values is not cleared, so its storage is reused by the next rows.
void PRDecodedColumn::Reset(const PRColumnSpec& in_spec)
{
    m_spec = in_spec;
    m_width = WidthOf(in_spec.m_tdwType);
    m_lengths.clear();
    m_cells.clear();
    m_errors.clear();
}

// Sizes the words for one more row, rounded up, and at least doubles them. Example: width 4, 5
// rows and 2 words gives (6*4+7)/8 = 3 words needed, so the vector is resized to max(3, 4) = 4.
void PRDecodedColumn::Grow()
{
    const size_t words = ((m_lengths.size() + 1) * m_width + sizeof(uint64_t) - 1) / sizeof(uint64_t);
    m_values.resize(std::max(words, 2 * m_values.size()));
}

void PRPageColumns::Reset(const std::vector<PRColumnSpec>& in_specs)
{
    // The spec copy is skipped when the specs are unchanged.
    if (m_specs != in_specs)
        m_specs = in_specs;
    m_columns.resize(m_specs.size());
    for (size_t i = 0; i < m_specs.size(); ++i)
        m_columns[i].Reset(m_specs[i]);
    m_arena.Clear();
    m_rowCount = 0;
    // The columns now count as decoded for these specs. m_hasData stays false until SetHasData is
    // called.
    m_isDecoded = true;
    m_hasData = false;
}

// Specs and storage are kept, but the columns count as not decoded until the next Reset.
void PRPageColumns::Clear()
{
    for (PRDecodedColumn& column : m_columns)
        column.Reset(column.m_spec);
    m_arena.Clear();
    m_rowCount = 0;
    m_isDecoded = false;
    m_hasData = false;
}

void PRPageColumns::AddCell(uint16_t in_column, const PRCell& in_cell)
{
    PRDecodedColumn& column = m_columns[in_column];
    // A null cell is stored before any type check, whatever the column type.
    if (PRCell::NULL_VALUE == in_cell.m_kind)
    {
        AddNull(in_column);
        return;
    }
    if (0 == column.m_width)
    {
        switch (column.m_spec.m_tdwType)
        {
            case Support::TDW_SQL_CHAR:
            case Support::TDW_SQL_VARCHAR:
            case Support::TDW_SQL_WCHAR:
            case Support::TDW_SQL_WVARCHAR:
            case Support::TDW_SQL_VARBINARY:
                break;
            default:
                ThrowBadColumn(in_column);
        }
        // Scratch text is copied into the arena so the stored view does not depend on the
        // decoder's scratch. Other text is referenced in place.
        AddText(in_column, in_cell.m_isScratch ? m_arena.Copy(in_cell.m_text) : in_cell.m_text);
        return;
    }
    void* slot = column.NextSlot();
    const std::string_view text = in_cell.m_text;
    // Every type stores its width as its length, except time and timestamp, which may be one byte
    // longer.
    int64_t length = column.m_width;
    switch (column.m_spec.m_tdwType)
    {
        case Support::TDW_SQL_BIT:
            Put(slot, static_cast<uint8_t>(in_cell.m_integer));
            break;
        case Support::TDW_SQL_STINYINT:
            Put(slot, static_cast<int8_t>(in_cell.m_integer));
            break;
        case Support::TDW_SQL_SSMALLINT:
            Put(slot, static_cast<int16_t>(in_cell.m_integer));
            break;
        case Support::TDW_SQL_SINTEGER:
            Put(slot, static_cast<int32_t>(in_cell.m_integer));
            break;
        case Support::TDW_SQL_SBIGINT:
            Put(slot, in_cell.m_integer);
            break;
        case Support::TDW_SQL_REAL:
            // The value is decoded as a double and narrowed to float here.
            Put(slot, static_cast<float>(in_cell.m_real));
            break;
        case Support::TDW_SQL_FLOAT:
        case Support::TDW_SQL_DOUBLE:
            Put(slot, in_cell.m_real);
            break;
        case Support::TDW_SQL_DECIMAL:
            (new (slot) Support::TDWExactNumericType())->Set(text.data(), text.size(), true);
            break;
        case Support::TDW_SQL_TYPE_DATE:
            SetDate(text, slot);
            break;
        case Support::TDW_SQL_TYPE_TIME:
            length = SetTime<Support::TDWTime>(text, slot);
            break;
        case Support::TDW_SQL_TYPE_TIMESTAMP:
            length = SetTime<Support::TDWTimestamp>(text, slot);
            break;
        case Support::TDW_SQL_INTERVAL_DAY_TO_SECOND:
            SetDaySecond(text, slot);
            break;
        case Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            (new (slot) Support::TDWYearMonthInterval())
                ->Set(text.data(), text.size(), column.m_spec.m_intervalPrecision, true);
            break;
        default:
            ThrowBadColumn(in_column);
    }
    // The length is pushed only after the value is built, so a throw from a Set leaves no length
    // for the row.
    column.m_lengths.push_back(length);
}

void PRPageColumns::AddCurrentError(uint16_t in_column)
{
    PRDecodedColumn& column = m_columns[in_column];
    // The row number is the count before the placeholder is added. This keeps the error list in
    // row order, which GetError and ConvertRows rely on.
    column.m_errors.emplace_back(column.GetRowCount(), std::current_exception());
    // The ERROR_LENGTH placeholder keeps this column's row count in step with the others.
    if (0 == column.m_width)
        column.m_cells.push_back(Support::BulkCell{nullptr, PRDecodedColumn::ERROR_LENGTH});
    else
    {
        column.NextSlot();
        column.m_lengths.push_back(PRDecodedColumn::ERROR_LENGTH);
    }
}

// Errors are rethrown and nulls return false. Text and binary return the result of the
// DSITypeUtilities output call, which honours the offset and maximum size. Fixed-width values
// always return false.
bool StoreCell(const PRDecodedColumn& in_column, uint64_t in_row, uint16_t in_columnNumber, Support::SqlData* io_data,
               uint64_t in_offset, int64_t in_maxSize)
{
    if (in_column.IsError(in_row))
        std::rethrow_exception(in_column.GetError(in_row));
    if (in_column.IsNull(in_row))
    {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    const void* value = in_column.GetValue(in_row);
    const int64_t length = in_column.GetLength(in_row);
    switch (in_column.GetTdwType())
    {
        case Support::TDW_SQL_CHAR:
        case Support::TDW_SQL_VARCHAR:
        case Support::TDW_SQL_WCHAR:
        case Support::TDW_SQL_WVARCHAR:
            // The whole text, embedded NUL characters included, in the column's encoding.
            return DSI::DSITypeUtilities::OutputConvertedStringData(value, static_cast<uint32_t>(length),
                                                                    Support::ENC_UTF8, io_data,
                                                                    static_cast<int64_t>(in_offset), in_maxSize);
        case Support::TDW_SQL_VARBINARY:
            return DSI::DSITypeUtilities::OutputBinaryData(value, static_cast<uint32_t>(length), io_data,
                                                           static_cast<int64_t>(in_offset), in_maxSize);
        case Support::TDW_SQL_BIT:
            CopyValue<uint8_t>(value, io_data);
            return false;
        case Support::TDW_SQL_STINYINT:
            CopyValue<int8_t>(value, io_data);
            return false;
        case Support::TDW_SQL_SSMALLINT:
            CopyValue<int16_t>(value, io_data);
            return false;
        case Support::TDW_SQL_SINTEGER:
            CopyValue<int32_t>(value, io_data);
            return false;
        case Support::TDW_SQL_SBIGINT:
            CopyValue<int64_t>(value, io_data);
            return false;
        case Support::TDW_SQL_REAL:
            CopyValue<float>(value, io_data);
            return false;
        case Support::TDW_SQL_FLOAT:
        case Support::TDW_SQL_DOUBLE:
            CopyValue<double>(value, io_data);
            return false;
        case Support::TDW_SQL_DECIMAL:
            CopyValue<Support::TDWExactNumericType>(value, io_data);
            return false;
        case Support::TDW_SQL_TYPE_DATE:
            CopyValue<Support::TDWDate>(value, io_data);
            return false;
        // The stored length, possibly width+1 when digits were cut, is carried into the SqlData.
        case Support::TDW_SQL_TYPE_TIME:
            CopyValue<Support::TDWTime>(value, io_data);
            io_data->SetLength(static_cast<uint32_t>(length));
            return false;
        case Support::TDW_SQL_TYPE_TIMESTAMP:
            CopyValue<Support::TDWTimestamp>(value, io_data);
            io_data->SetLength(static_cast<uint32_t>(length));
            return false;
        case Support::TDW_SQL_INTERVAL_DAY_TO_SECOND:
            CopyValue<Support::TDWDaySecondInterval>(value, io_data);
            return false;
        case Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            CopyValue<Support::TDWYearMonthInterval>(value, io_data);
            return false;
        default:
            ThrowBadColumn(in_columnNumber);
    }
}

void ConvertRows(const PRPageColumns& in_columns, uint64_t in_first, uint64_t in_count,
                 const std::vector<DSI::IBulkProcessor*>& in_processors)
{
    const uint64_t end = in_first + in_count;
    for (DSI::IBulkProcessor* processor : in_processors)
    {
        const uint16_t index = processor->GetColumn();
        // An out-of-range processor column throws before any row is converted.
        if (index >= in_columns.GetColumnCount())
            ThrowBadColumn(index);
        const PRDecodedColumn& column = in_columns.GetColumn(index);
        uint64_t at = in_first;
        const auto& errors = column.GetErrors();
        // The search starts at the first error at or after in_first. Example: first=10, count=5
        // and an error at 12 give Convert(10, 2), FailRow(12), Convert(13, 2).
        auto error = std::lower_bound(errors.begin(), errors.end(), in_first,
                                      [](const auto& in_error, uint64_t in_row) { return in_error.first < in_row; });
        for (; (errors.end() != error) && (error->first < end); ++error)
        {
            if (error->first > at)
                processor->Convert(column.Chunk(at, error->first - at));
            processor->FailRow(error->second);
            at = error->first + 1;
        }
        if (at < end)
            processor->Convert(column.Chunk(at, end - at));
    }
}

} // namespace Corvo::Presto
