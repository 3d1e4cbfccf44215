// First: unixODBC's sqltypes.h defines BOOL, a name simdjson uses.
#include <simdjson.h>

#include "PRPageDecoder.h"

#include <rapidjson/memorystream.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cmath>
#include <string_view>
#include <utility>

#include "PRCellDecoder.h"
#include "PRConstants.h"
#include "PRJson.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Presto {

namespace {
namespace od = simdjson::ondemand;

static_assert(PRPageDecoder::PADDING >= simdjson::SIMDJSON_PADDING);

// The levels above a member of the page (the page object) and above a cell (the page object,
// "data", the row): a value parsed on its own gets what is left of the driver's limit.
constexpr unsigned MEMBER_DEPTH = 1;
constexpr unsigned CELL_DEPTH = 3;
// As the page's document parser reads numbers.
constexpr unsigned PARSE_FLAGS = rapidjson::kParseFullPrecisionFlag;

// The JSON text of a value, consuming it.
bool RawJson(od::value& io_value, od::json_type in_type, std::string_view& out_text)
{
    if (od::json_type::array == in_type)
    {
        od::array array;
        return !io_value.get_array().get(array) && !array.raw_json().get(out_text);
    }
    if (od::json_type::object == in_type)
    {
        od::object object;
        return !io_value.get_object().get(object) && !object.raw_json().get(out_text);
    }
    out_text = io_value.raw_json_token();
    return true;
}

// The compact JSON of a value's text, exactly as PRCellDecoder::WriteJson writes the value once a
// document holds it: the document parser's handler (its depth limit, and numbers read exactly from
// their text) hands the events straight to the same writer, without a document, and the reader,
// writer and buffer are kept from cell to cell.
class CompactJson
{
public:
    // False when the text is no JSON value or nests deeper than in_maxDepth.
    bool Write(std::string_view in_text, unsigned in_maxDepth, std::string_view& out_json)
    {
        m_buffer.Clear();
        m_writer.Reset(m_buffer);
        rapidjson::MemoryStream memory(in_text.data(), in_text.size());
        rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
        PRJsonDetail::DepthLimitedHandler<Writer> handler(m_writer, in_maxDepth);
        if (m_reader
                .Parse<PARSE_FLAGS | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(stream,
                                                                                                             handler)
                .IsError())
            return false;
        out_json = {m_buffer.GetString(), m_buffer.GetSize()};
        return true;
    }

private:
    using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

    rapidjson::StringBuffer m_buffer;
    Writer m_writer{m_buffer};
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator> m_reader;
};
} // namespace

struct PRPageDecoder::Impl
{
    enum class Read
    {
        DONE,
        OTHER_KIND, // the cell is not of the kind its column expects; nothing was read
        BAD_PAGE    // the document parser must read the page
    };
    // A cell of the kind its column expects, read at once. A getter that finds another kind
    // returns INCORRECT_TYPE without moving past the cell (nor do the number getters when the
    // number is beyond them).
    [[gnu::always_inline]] inline Read ReadExpected(od::value& io_cell, uint16_t in_column, int32_t in_tdwType,
                                                    PRPageColumns& io_columns);
    void AddTextCell(std::string_view in_text, uint16_t in_column, PRPageColumns& io_columns);
    void AddOutOfRange(int64_t in_value, uint16_t in_column, int32_t in_tdwType, PRPageColumns& io_columns);
    // A cell ReadExpected did not read; false when the page must go to the document parser.
    bool DecodeCell(od::value& io_cell, uint16_t in_column, int32_t in_tdwType, PRPageColumns& io_columns);
    bool DecodeCellAlone(od::value& io_cell, od::json_type in_type, uint16_t in_column, int32_t in_tdwType,
                         PRPageColumns& io_columns);
    bool DecodeData(od::value& io_data, const std::vector<PRColumnSpec>& in_specs, PRPageColumns& io_columns);

    od::parser m_parser;
    PRCellDecoder m_cells;
    PRCell m_cell;
    CompactJson m_json;
    // An odd cell, parsed on its own.
    rapidjson::Document m_single;
    // Per column: the kind of cell it expects, and an integer column's range.
    struct Range
    {
        int64_t m_min = 0;
        int64_t m_max = 0;
    };
    std::vector<PRCellKind> m_kinds;
    std::vector<Range> m_ranges;
};

PRPageDecoder::PRPageDecoder() : m_impl(std::make_unique<Impl>())
{}

PRPageDecoder::~PRPageDecoder() = default;

bool PRPageDecoder::Impl::DecodeCellAlone(od::value& io_cell, od::json_type in_type, uint16_t in_column,
                                          int32_t in_tdwType, PRPageColumns& io_columns)
{
    std::string_view raw;
    if (!RawJson(io_cell, in_type, raw) ||
        ParseJson<PARSE_FLAGS>(m_single, raw.data(), raw.size(), PR_JSON_MAX_DEPTH - CELL_DEPTH).IsError())
        return false;
    try
    {
        m_cells.DecodeValue(m_single, in_column, in_tdwType, m_cell);
        // Its strings are in the single cell's document, not in the page.
        m_cell.m_isScratch = true;
        io_columns.AddCell(in_column, m_cell);
    }
    catch (...)
    {
        io_columns.AddCurrentError(in_column);
    }
    return true;
}

PRPageDecoder::Impl::Read PRPageDecoder::Impl::ReadExpected(od::value& io_cell, uint16_t in_column, int32_t in_tdwType,
                                                            PRPageColumns& io_columns)
{
    switch (m_kinds[in_column])
    {
        case PRCellKind::CHARACTER:
        case PRCellKind::TEXT:
        case PRCellKind::BINARY:
        {
            std::string_view text;
            if (const simdjson::error_code error = io_cell.get_string().get(text); simdjson::SUCCESS != error)
            {
                // A string that is not well formed has been passed already: the page is bad.
                return (simdjson::INCORRECT_TYPE == error) ? Read::OTHER_KIND : Read::BAD_PAGE;
            }
            if (PRCellKind::CHARACTER == m_kinds[in_column])
            {
                io_columns.AddText(in_column, text);
                return Read::DONE;
            }
            AddTextCell(text, in_column, io_columns);
            return Read::DONE;
        }
        case PRCellKind::INTEGER:
        {
            int64_t value = 0;
            if (io_cell.get_int64().get(value))
                return Read::OTHER_KIND;
            const Range& range = m_ranges[in_column];
            if ((value < range.m_min) || (value > range.m_max))
                AddOutOfRange(value, in_column, in_tdwType, io_columns);
            else if (Support::TDW_SQL_STINYINT == in_tdwType)
                io_columns.AddNumber(in_column, static_cast<int8_t>(value));
            else if (Support::TDW_SQL_SSMALLINT == in_tdwType)
                io_columns.AddNumber(in_column, static_cast<int16_t>(value));
            else if (Support::TDW_SQL_SINTEGER == in_tdwType)
                io_columns.AddNumber(in_column, static_cast<int32_t>(value));
            else
                io_columns.AddNumber(in_column, value);
            return Read::DONE;
        }
        case PRCellKind::REAL:
        {
            // The nearest double to the written number, as the document parser reads it; an
            // integer -0 is the document's integer 0.
            double value = 0.0;
            if (io_cell.get_double().get(value))
                return Read::OTHER_KIND;
            if ((0.0 == value) && std::signbit(value) &&
                (std::string_view::npos == io_cell.raw_json_token().find_first_of(".eE")))
                value = 0.0;
            if (Support::TDW_SQL_REAL == in_tdwType)
                io_columns.AddNumber(in_column, static_cast<float>(value));
            else
                io_columns.AddNumber(in_column, value);
            return Read::DONE;
        }
        case PRCellKind::BOOLEAN:
        {
            bool value = false;
            if (io_cell.get_bool().get(value))
                return Read::OTHER_KIND;
            io_columns.AddNumber(in_column, static_cast<uint8_t>(value ? 1 : 0));
            return Read::DONE;
        }
        default:
            return Read::OTHER_KIND;
    }
}

void PRPageDecoder::Impl::AddTextCell(std::string_view in_text, uint16_t in_column, PRPageColumns& io_columns)
{
    PRCell& cell = m_cell;
    cell.m_isScratch = false;
    try
    {
        if (PRCellKind::BINARY == m_kinds[in_column])
            m_cells.DecodeBinary(in_text, in_column, cell);
        else
        {
            cell.m_kind = PRCell::TEXT;
            cell.m_text = in_text;
        }
        io_columns.AddCell(in_column, cell);
    }
    catch (...)
    {
        io_columns.AddCurrentError(in_column);
    }
}

void PRPageDecoder::Impl::AddOutOfRange(int64_t in_value, uint16_t in_column, int32_t in_tdwType,
                                        PRPageColumns& io_columns)
{
    try
    {
        DecodeInteger(in_value, in_column, in_tdwType, m_cell);
    }
    catch (...)
    {
        io_columns.AddCurrentError(in_column);
    }
}

bool PRPageDecoder::Impl::DecodeCell(od::value& io_cell, uint16_t in_column, int32_t in_tdwType,
                                     PRPageColumns& io_columns)
{
    od::json_type type;
    if (io_cell.type().get(type))
        return false;
    const PRCellKind kind = m_kinds[in_column];
    bool isNull = false;
    if (od::json_type::null == type)
    {
        if (io_cell.is_null().get(isNull) || !isNull)
            return false;
        io_columns.AddNull(in_column);
        return true;
    }
    PRCell& cell = m_cell;
    if (PRCellKind::CHARACTER == kind)
    {
        // Composite values, and whatever a connector's own type sends, as their JSON text.
        std::string_view raw;
        if (!RawJson(io_cell, type, raw) || !m_json.Write(raw, PR_JSON_MAX_DEPTH - CELL_DEPTH, cell.m_text))
            return false;
        cell.m_kind = PRCell::TEXT;
        cell.m_isScratch = true;
        io_columns.AddCell(in_column, cell);
        return true;
    }
    // Whatever kind the column does not expect: by the document's rules (and errors); a number
    // beyond what simdjson reads too (its getters do not move past a number they refuse).
    return DecodeCellAlone(io_cell, type, in_column, in_tdwType, io_columns);
}

bool PRPageDecoder::Impl::DecodeData(od::value& io_data, const std::vector<PRColumnSpec>& in_specs,
                                     PRPageColumns& io_columns)
{
    od::array rows;
    if (io_data.get_array().get(rows))
        return false;
    io_columns.SetHasData();
    const auto columnCount = static_cast<uint16_t>(in_specs.size());
    for (auto rowResult : rows)
    {
        od::value row;
        od::array cells;
        // A row that is no array, or that has another number of cells, is the document's to judge.
        if (std::move(rowResult).get(row) || row.get_array().get(cells))
            return false;
        io_columns.BeginRow();
        uint16_t column = 0;
        for (auto cellResult : cells)
        {
            od::value cell;
            if ((column == columnCount) || std::move(cellResult).get(cell))
                return false;
            const int32_t type = in_specs[column].m_tdwType;
            const Read read = ReadExpected(cell, column, type, io_columns);
            if ((Read::BAD_PAGE == read) || ((Read::OTHER_KIND == read) && !DecodeCell(cell, column, type, io_columns)))
                return false;
            ++column;
        }
        if (column != columnCount)
            return false;
    }
    return true;
}

bool PRPageDecoder::Decode(const char* in_text, size_t in_size, size_t in_capacity,
                           const std::vector<PRColumnSpec>& in_specs, rapidjson::Document& io_document,
                           PRPageColumns& io_columns)
{
    Impl& impl = *m_impl;
    io_columns.Reset(in_specs);
    impl.m_kinds.clear();
    impl.m_ranges.clear();
    for (const PRColumnSpec& spec : in_specs)
    {
        impl.m_kinds.push_back(CellKindOf(spec.m_tdwType));
        Impl::Range range;
        if (PRCellKind::INTEGER == impl.m_kinds.back())
            GetIntegerRange(spec.m_tdwType, range.m_min, range.m_max);
        impl.m_ranges.push_back(range);
    }
    io_document.SetObject();
    rapidjson::Document::AllocatorType& allocator = io_document.GetAllocator();

    od::document document;
    od::object page;
    if ((in_capacity < in_size + PADDING) || impl.m_parser.iterate(in_text, in_size, in_capacity).get(document) ||
        document.get_object().get(page))
        return false;
    bool sawData = false;
    for (auto fieldResult : page)
    {
        od::field field;
        std::string_view name;
        od::json_type type;
        if (std::move(fieldResult).get(field) || field.unescaped_key().get(name))
            return false;
        od::value& value = field.value();
        if (value.type().get(type))
            return false;
        // The first "data" is the page's rows (as the document's lookup finds the first member).
        if (("data" == name) && !sawData && (od::json_type::null != type))
        {
            sawData = true;
            if (!impl.DecodeData(value, in_specs, io_columns))
                return false;
            continue;
        }
        sawData = sawData || ("data" == name);
        std::string_view raw;
        rapidjson::Document member(&allocator);
        if (!RawJson(value, type, raw) ||
            ParseJson<PARSE_FLAGS>(member, raw.data(), raw.size(), PR_JSON_MAX_DEPTH - MEMBER_DEPTH).IsError())
            return false;
        if ("data" == name)
            continue;
        rapidjson::Value key(name.data(), static_cast<rapidjson::SizeType>(name.size()), allocator);
        io_document.AddMember(key, static_cast<rapidjson::Value&>(member), allocator);
    }
    return true;
}

} // namespace Corvo::Presto
