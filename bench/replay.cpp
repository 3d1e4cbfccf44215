// The server-less benchmark: recorded result pages of a query replayed through the driver's page
// pager (pages decoded into typed columns on its worker thread) and the bulk SQL-to-C conversion
// into bound row arrays of 1,000 rows, as a fetch through the cursor does them, without HTTP or
// ODBC calls.
//   nimbusway-replay DIR REPEAT native|char   the whole road; prints the bytes of JSON, the rows
//                                             and the process's CPU seconds
//   nimbusway-replay DIR REPEAT decoders      the page decoders alone, on one thread: RapidJSON's
//                                             document then the cell decoder, RapidJSON's SAX
//                                             reader, simdjson On-Demand (the driver's)
// DIR holds page-NNN.json as the server sent them; the pages from the first to the last with data
// are served REPEAT times in a row.

// First: it configures RapidJSON (std::string support) before any other header includes it.
#include "PRPage.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

#include <rapidjson/reader.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "DSISqlToCBulkConverterFactory.h"
#include "DataProcessing/SqlToCBulkConverterWrapper.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "PRCellDecoder.h"
#include "PRColumnDescription.h"
#include "PRConstants.h"
#include "PRJson.h"
#include "PRPageColumns.h"
#include "PRQueryClient.h"
#include "PRResultPager.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo;
using namespace Corvo::Presto;

namespace {
// Feeds recorded result pages to the pager through a client that hands them out in a fixed order,
// and drives either the full fetch path or three page decoders side by side. main reads the page
// files in name order, finds the span of pages that carries rows and builds a schedule that
// repeats that span. In the full path, a Handler learns the column descriptions from the first
// page that lists them and gives the pager its specs. RunRoad then pulls rowsets of ROWS rows and
// runs one bulk converter per column over each rowset. In decoder mode every decoder reads the
// same pages, and the digest each one makes of the first page's columns must match. ROWS is the
// rowset size and the row count of each bound array.
constexpr uint64_t ROWS = 1000;
// Byte width of each SQL_C_CHAR target cell. It is used for every type NativeCType does not map,
// and for all columns in char mode.
constexpr int64_t TEXT_WIDTH = 200;

// Serves the recorded pages by count, whatever link is asked for.
class ReplayClient : public IPRQueryClient
{
public:
    // Holds pointers into the caller's page strings, so those strings must outlive the client.
    explicit ReplayClient(std::vector<const std::string*> in_schedule) : m_schedule(std::move(in_schedule)) {}
    // Execute and GetNext ignore the statement or link they are given and both serve the next page
    // of the schedule, so the pages play out in order whatever the pager asks for.
    void Execute(const std::string&, std::string& out_body, const RESTInterrupt*) override { Serve(out_body); }
    void GetNext(const std::string&, std::string& out_body, const RESTInterrupt*) override { Serve(out_body); }
    // Cancel requests do nothing, since no server is involved.
    void Cancel(const std::string&) override {}
    void StartCancel(const std::string&) override {}
    void ClearPendingQuery(const std::string&) override {}
    // Total bytes of JSON handed out; RunRoad prints it and uses it for throughput.
    uint64_t m_bytes = 0;

private:
    void Serve(std::string& out_body)
    {
        // at() throws std::out_of_range once the pager asks for more pages than the schedule
        // holds.
        const std::string& page = *m_schedule.at(m_next++);
        out_body.assign(page);
        m_bytes += page.size();
    }
    std::vector<const std::string*> m_schedule;
    size_t m_next = 0;
};

// Builds one description per entry of a page's "columns" array, each with default column settings.
std::vector<PRColumnDescription> Describe(const rapidjson::Value& in_columns)
{
    std::vector<PRColumnDescription> descriptions;
    for (const rapidjson::Value& column : in_columns.GetArray())
        descriptions.push_back(DescribeJsonColumn(column, PRColumnSettings{}));
    return descriptions;
}

// Turns descriptions into the pager's decode specs in the same order, so spec c always belongs to
// description c.
std::vector<PRColumnSpec> SpecsOf(const std::vector<PRColumnDescription>& in_descriptions)
{
    std::vector<PRColumnSpec> specs;
    for (const PRColumnDescription& description : in_descriptions)
        specs.push_back({description.m_tdwType, 9});
    return specs;
}

// What the result set does with each page: the first page that names the columns sets the specs
// the pager decodes for.
class Handler : public IPRPageHandler
{
public:
    // Any error page aborts the replay with an exception.
    [[noreturn]] void OnServerError(const PRPage&) override { throw std::runtime_error("error page in the replay"); }
    // Only the first page that carries a "columns" array sets the descriptions and specs; later
    // pages change nothing, because m_descriptions is no longer empty.
    void OnPage(const PRPage& in_page) override
    {
        const rapidjson::Value* columns = in_page.Find("columns");
        if (m_descriptions.empty() && nullptr != columns && columns->IsArray())
        {
            m_descriptions = Describe(*columns);
            // Requires m_pager to be set already; RunRoad assigns it before Execute, so the first
            // page's callback can reach it.
            m_pager->SetColumnSpecs(SpecsOf(m_descriptions));
        }
    }
    // Must be set by the owner before any page arrives.
    PRResultPager* m_pager = nullptr;
    std::vector<PRColumnDescription> m_descriptions;
};

// Picks the C type a client would bind natively for an SQL type and writes its byte width to
// out_width. For example, SQL_INTEGER gives SQL_C_SLONG and 4, so its array is 4 × 1,000 = 4,000
// bytes. Any other type falls back to SQL_C_CHAR of TEXT_WIDTH bytes.
int16_t NativeCType(int16_t in_sqlType, int64_t& out_width)
{
    switch (in_sqlType)
    {
        case SQL_BIGINT:
            out_width = 8;
            return SQL_C_SBIGINT;
        case SQL_INTEGER:
            out_width = 4;
            return SQL_C_SLONG;
        case SQL_SMALLINT:
            out_width = 2;
            return SQL_C_SSHORT;
        case SQL_TINYINT:
            out_width = 1;
            return SQL_C_STINYINT;
        case SQL_DOUBLE:
        case SQL_FLOAT:
            out_width = 8;
            return SQL_C_DOUBLE;
        case SQL_REAL:
            out_width = 4;
            return SQL_C_FLOAT;
        case SQL_BIT:
            out_width = 1;
            return SQL_C_BIT;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            out_width = sizeof(SQL_NUMERIC_STRUCT);
            return SQL_C_NUMERIC;
        case SQL_TYPE_DATE:
            out_width = sizeof(SQL_DATE_STRUCT);
            return SQL_C_TYPE_DATE;
        case SQL_TYPE_TIMESTAMP:
            out_width = sizeof(SQL_TIMESTAMP_STRUCT);
            return SQL_C_TYPE_TIMESTAMP;
        default:
            out_width = TEXT_WIDTH;
            return SQL_C_CHAR;
    }
}

// User plus system CPU time of this process in seconds, from getrusage. For example, 2 s 400000 µs
// of user time and 0 s 800000 µs of system time give 3.2.
double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One bound column: its metadata, its row array and the bulk converter aimed at it.
struct Column
{
    // Built from the column description and kept alive next to the converter made from it.
    std::unique_ptr<Support::SqlTypeMetadata> m_metadata;
    std::unique_ptr<Support::SqlCData> m_target;
    std::unique_ptr<ODBC::SqlToCBulkConverterWrapper> m_converter;
    // Row array of m_width bytes per row, ROWS rows long. It is sized before the binding is taken,
    // because BindingOf hands out raw pointers into it.
    std::vector<uint8_t> m_data;
    // One SQLLEN per row, serving as both length and null indicator.
    std::vector<SQLLEN> m_indicators;
    // Bytes per row in m_data, from NativeCType, or TEXT_WIDTH in char mode.
    int64_t m_width = 0;
};

// The column's row array and its indicators (one array for lengths and indicators).
ODBC::BulkColumnBinding BindingOf(Column& io_column)
{
    // Rows are packed with a stride equal to the element size, so row r starts at r × m_width;
    // with a width of 8, row 3 starts at byte 24.
    ODBC::BulkColumnBinding binding;
    binding.m_data = io_column.m_data.data();
    binding.m_elementSize = io_column.m_width;
    binding.m_dataStride = io_column.m_width;
    // Lengths and indicators point at the same array and share an SQLLEN stride.
    binding.m_lengths = io_column.m_indicators.data();
    binding.m_indicators = io_column.m_indicators.data();
    binding.m_lengthStride = sizeof(SQLLEN);
    return binding;
}

// The whole road: pager, decoding worker, bulk conversion of each rowset.
int RunRoad(const std::vector<const std::string*>& in_schedule, int in_repeat, bool in_allChar)
{
    // Declared before columns, so these objects are destroyed after the converters that were given
    // them.
    Support::SqlDataTypeUtilities utilities;
    Support::SqlTypeMetadataFactory sqlFactory(&utilities, Support::ENC_UTF8, Support::ENC_UTF16_LE);
    Support::SqlCTypeMetadataFactory cFactory(Support::ENC_UTF8);
    DSI::DSISqlToCBulkConverterFactory bulkFactory(nullptr);
    ODBC::DiagManager diagnostics{Support::SharedPtr<Support::IMessageSource>()};

    ReplayClient client(in_schedule);
    Handler handler;
    PRResultPager pager(&client, nullptr, &handler);
    // Links the handler to the pager before Execute, because OnPage calls SetColumnSpecs on it.
    handler.m_pager = &pager;
    // Starts with no specs; the handler replaces them once the first page with columns has been
    // seen.
    pager.SetColumnSpecs({});
    std::vector<Column> columns;
    std::vector<DSI::IBulkProcessor*> processors;
    // Timing starts before Execute, so serving and decoding the first page are counted.
    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    // The statement text goes to the client, which ignores it.
    pager.Execute("SELECT * FROM tpch.sf1.lineitem");
    uint64_t rows = 0;
    uint64_t checksum = 0;
    for (;;)
    {
        uint64_t fetched = 0;
        // Fills one rowset of up to ROWS rows. A call may return fewer rows, say 700; the next
        // call then asks for the remaining 300. first receives where the returned rows begin in
        // the pager's current columns, and ConvertRows is given that position.
        while (fetched < ROWS)
        {
            uint64_t first = 0;
            const uint64_t got = pager.MoveToNextRows(ROWS - fetched, first);
            // Zero rows means nothing is left; a partly filled rowset is still counted below.
            if (0 == got)
                break;
            // Set up once, at the first non-empty batch, when the handler already holds the
            // descriptions.
            if (columns.empty())
            {
                // The cursor's set-up at the first fetch: a row array and a bulk converter per column.
                columns.resize(handler.m_descriptions.size());
                for (size_t c = 0; c < columns.size(); ++c)
                {
                    const PRColumnDescription& d = handler.m_descriptions[c];
                    Column& column = columns[c];
                    // The metadata comes from the described SQL type; size, precision, scale and
                    // encoding are then applied where the description has them.
                    column.m_metadata.reset(sqlFactory.CreateNewSqlTypeMetadata(d.m_sqlType, false));
                    if (d.m_columnSize)
                    {
                        column.m_metadata->SetColumnSize(*d.m_columnSize);
                        // For character types, the column size also becomes the metadata length.
                        if (column.m_metadata->IsAnyCharacterType())
                            column.m_metadata->m_length = *d.m_columnSize;
                    }
                    if (d.m_precision)
                        column.m_metadata->SetPrecision(*d.m_precision);
                    if (d.m_scale)
                        column.m_metadata->SetScale(*d.m_scale);
                    if (d.m_isUtf8)
                        column.m_metadata->m_encoding = Support::ENC_UTF8;
                    int16_t cType = NativeCType(d.m_sqlType, column.m_width);
                    if (in_allChar)
                    {
                        cType = SQL_C_CHAR;
                        column.m_width = TEXT_WIDTH;
                    }
                    // Sizes the arrays before BindingOf takes their addresses. For example,
                    // SQL_C_DOUBLE gives 8 × 1,000 bytes and char mode gives 200 × 1,000.
                    column.m_data.resize(static_cast<size_t>(column.m_width) * ROWS);
                    column.m_indicators.resize(ROWS);
                    column.m_target = std::make_unique<Support::SqlCData>(&cFactory, cType);
                    // Gives the target the same per-row byte width as its bound array.
                    column.m_target->GetMetadata()->m_bufferLength = column.m_width;
                    column.m_converter = std::make_unique<ODBC::SqlToCBulkConverterWrapper>(
                        static_cast<uint16_t>(c), *column.m_metadata, *column.m_target->GetMetadata(),
                        BindingOf(column), &diagnostics, bulkFactory);
                    // Processors keep column order, so processor c converts column c.
                    processors.push_back(column.m_converter.get());
                }
            }
            // Runs every column's converter over the got rows starting at first.
            ConvertRows(pager.GetColumns(), first, got, processors);
            fetched += got;
        }
        // A rowset with no rows ends the run.
        if (0 == fetched)
            break;
        rows += fetched;
        for (Column& column : columns)
        {
            // Reads the first row of each array so the conversion output is used; the sum is
            // printed.
            checksum += column.m_data[0] + static_cast<uint64_t>(column.m_indicators[0]);
            // Each converter is given its binding again before the next rowset.
            column.m_converter->Rebind(BindingOf(column));
        }
    }
    // Wall time is printed beside CPU time, but the throughput line below uses CPU time only.
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = CpuSeconds() - cpuStart;
    std::printf("bytes %llu rows %llu cpu %.3f wall %.3f checksum %llu diagnostics %d\n",
                static_cast<unsigned long long>(client.m_bytes), static_cast<unsigned long long>(rows), cpu, wall,
                static_cast<unsigned long long>(checksum), static_cast<int>(diagnostics.GetRecordCount()));
    // MB here means 10^6 bytes; for example, 500,000,000 bytes in 2.5 CPU seconds print 200.0.
    std::printf("%.1f MB of JSON per CPU-second (%s targets, %d repeats)\n", client.m_bytes / 1e6 / cpu,
                in_allChar ? "SQL_C_CHAR" : "native C", in_repeat);
    return 0;
}

// RapidJSON's SAX reader straight into the columns, measured against the other two decoders: the
// page's members other than "data" into its document, the scalar cells of "data" by the cell
// decoder's rules (composite cells, which lineitem has none of, are refused).
class SaxDecoder
{
public:
    using Ch = char;
    using Document = rapidjson::Document;

    // Parses io_text in place, so the text is altered and string cells point into it; the text
    // must stay unchanged while the columns are read. The reader runs inside Document::Populate,
    // which keeps the built value only when the generator reports success. Every event outside
    // "data" is passed on to that document, while row cells go into io_columns by the specs. The
    // stop-when-done flag ends parsing after the page object, and the iterative flag parses with
    // an explicit stack instead of recursion.
    bool Decode(std::string& io_text, const std::vector<PRColumnSpec>& in_specs, Document& io_document,
                PRPageColumns& io_columns)
    {
        m_specs = &in_specs;
        m_columns = &io_columns;
        // Columns are reset to the specs before any row, so each page starts empty.
        io_columns.Reset(in_specs);
        m_depth = 0;
        m_inData = false;
        m_dataNext = false;
        bool failed = false;
        // Points m_document at the value Populate is building; every event outside "data" goes
        // there.
        auto generate = [&](Document& io_target) {
            m_document = &io_target;
            rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(io_text.data());
            const rapidjson::ParseResult parsed =
                m_reader.Parse<rapidjson::kParseInsituFlag | rapidjson::kParseFullPrecisionFlag |
                               rapidjson::kParseIterativeFlag | rapidjson::kParseStopWhenDoneFlag>(stream, *this);
            failed = parsed.IsError();

            return !failed;
        };
        io_document.Populate(generate);
        return !failed;
    }

    // Inside a row, null becomes a NULL cell; elsewhere it goes to the document.
    bool Null()
    {
        return InData() ? Cell([](PRCell& out) { out.m_kind = PRCell::NULL_VALUE; }) : m_document->Null();
    }
    bool Bool(bool in_value)
    {
        return InData() ? Cell([&](PRCell& out) {
            out.m_kind = PRCell::BOOLEAN;
            out.m_integer = in_value;
        })
                        : m_document->Bool(in_value);
    }
    bool Int(int in_value) { return InData() ? Integer(in_value) : m_document->Int(in_value); }
    bool Uint(unsigned in_value) { return InData() ? Integer(in_value) : m_document->Uint(in_value); }
    bool Int64(int64_t in_value) { return InData() ? Integer(in_value) : m_document->Int64(in_value); }
    // A number the reader reports through Uint64 becomes a REAL cell, converted to double,
    // whatever the column type.
    bool Uint64(uint64_t in_value)
    {
        return InData() ? Cell([&](PRCell& out) {
            out.m_kind = PRCell::REAL;
            out.m_real = static_cast<double>(in_value);
        })
                        : m_document->Uint64(in_value);
    }
    bool Double(double in_value)
    {
        return InData() ? Cell([&](PRCell& out) {
            out.m_kind = PRCell::REAL;
            out.m_real = in_value;
        })
                        : m_document->Double(in_value);
    }
    // Raw numbers are accepted only outside "data"; inside a row they stop the parse.
    bool RawNumber(const Ch* in_text, rapidjson::SizeType in_length, bool in_copy)
    {
        return !InData() && m_document->RawNumber(in_text, in_length, in_copy);
    }

    bool String(const Ch* in_text, rapidjson::SizeType in_length, bool in_copy)
    {
        if (!InData())
            return m_document->String(in_text, in_length, in_copy);
        // Binary columns decode the text through the cell decoder; any other type keeps a TEXT
        // view into the parsed buffer.
        const int32_t type = (*m_specs)[m_cell].m_tdwType;
        return Cell([&](PRCell& out) {
            if (Support::TDW_SQL_VARBINARY == type)
                m_cells.DecodeBinary({in_text, in_length}, m_cell, out);
            else
            {
                out.m_kind = PRCell::TEXT;
                out.m_text = {in_text, in_length};
            }
        });
    }
    bool Key(const Ch* in_text, rapidjson::SizeType in_length, bool in_copy)
    {
        // The page object's "data" key is not passed to the document; the value that follows is
        // taken as the rows.
        if ((1 == m_depth) && (std::string_view(in_text, in_length) == "data"))
        {
            m_dataNext = true;
            return true;
        }
        return m_document->Key(in_text, in_length, in_copy);
    }
    bool StartObject()
    {
        // Depth counts every object and array: the page object is at 1, the "data" array at 2 and
        // each row at 3.
        ++m_depth;
        // Objects inside "data" are refused, which stops the parse.
        return !m_inData && m_document->StartObject();
    }
    bool EndObject(rapidjson::SizeType in_count)
    {
        --m_depth;
        // The page object's count includes "data", which its document never saw.
        return m_document->EndObject(in_count - ((0 == m_depth) && m_skipped ? 1 : 0));
    }
    bool StartArray()
    {
        ++m_depth;
        // The array right after the "data" key is the row list.
        if (m_dataNext)
        {
            m_dataNext = false;
            m_inData = true;
            m_columns->SetHasData();
            return true;
        }
        if (m_inData)
        {
            // Only arrays at depth 3, which are the rows, are allowed inside "data"; an array
            // within a row is at depth 4 and is refused.
            if (3 != m_depth)
                return false;
            m_columns->BeginRow();
            m_cell = 0;
            return true;
        }
        return m_document->StartArray();
    }
    bool EndArray(rapidjson::SizeType in_count)
    {
        --m_depth;
        if (m_inData)
        {
            // Closing the row list brings depth back to 1; closing a row leaves it at 2 and needs
            // nothing more.
            if (1 == m_depth)
            {
                // The rows are done; the member count of the page object skips "data".
                m_inData = false;
                m_skipped = true;
            }
            return true;
        }
        return m_document->EndArray(in_count);
    }

private:
    // A scalar cell of a row (a "data" that is no array is refused).
    bool InData() const { return (m_inData && (3 == m_depth)) || m_dataNext; }
    // Adds one cell at column m_cell. It refuses a value that stands directly after the "data"
    // key, and a row with more cells than specs. A throw while making or adding the cell is stored
    // as an error cell for that column and parsing goes on, so m_cell still advances.
    template <typename F>
    bool Cell(F&& in_make)
    {
        if (m_dataNext || (m_cell >= m_specs->size()))
            return false;
        PRCell cell;
        try
        {
            in_make(cell);
            m_columns->AddCell(m_cell, cell);
        }
        catch (...)
        {
            m_columns->AddCurrentError(m_cell);
        }
        ++m_cell;
        return true;
    }
    bool Integer(int64_t in_value)
    {
        // The index is clamped so an extra cell does not read past the specs, and Cell then
        // refuses it; with 16 specs and m_cell at 16, column 15's type is read.
        const int32_t type = (*m_specs)[std::min<size_t>(m_cell, m_specs->size() - 1)].m_tdwType;
        return Cell([&](PRCell& out) {
            // Integers in floating-point columns become REAL cells; all others go through
            // DecodeInteger with the column type.
            if ((Support::TDW_SQL_REAL == type) || (Support::TDW_SQL_DOUBLE == type) ||
                (Support::TDW_SQL_FLOAT == type))
            {
                out.m_kind = PRCell::REAL;
                out.m_real = static_cast<double>(in_value);
            }
            else
                DecodeInteger(in_value, m_cell, type, out);
        });
    }

    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator> m_reader;
    PRCellDecoder m_cells;
    const std::vector<PRColumnSpec>* m_specs = nullptr;
    PRPageColumns* m_columns = nullptr;
    Document* m_document = nullptr;
    unsigned m_depth = 0;
    uint16_t m_cell = 0;
    bool m_inData = false;
    bool m_dataNext = false;
    // Set when the row list closes; EndObject uses it to adjust the page object's member count.
    bool m_skipped = false;
};

// A digest of decoded columns, to tell that the decoders agree.
uint64_t Digest(const PRPageColumns& in_columns)
{
    // Starts from the row count. For each cell it mixes in the length with ×31 and then, unless
    // the cell is null or an error, each value byte with ×131. Fixed-width columns hash GetWidth()
    // bytes; columns of width 0 hash GetLength(r) bytes. Example: with 2 rows the digest starts at
    // 2, and a cell of length 5 makes it 2 × 31 + 5 = 67 before its bytes are mixed in.
    uint64_t digest = in_columns.GetRowCount();
    for (uint16_t c = 0; c < in_columns.GetColumnCount(); ++c)
    {
        const PRDecodedColumn& column = in_columns.GetColumn(c);
        for (uint64_t r = 0; r < column.GetRowCount(); ++r)
        {
            digest = digest * 31 + static_cast<uint64_t>(column.GetLength(r));
            if (column.IsNull(r) || column.IsError(r))
                continue;
            const auto* bytes = static_cast<const uint8_t*>(column.GetValue(r));
            const size_t size = (0 == column.GetWidth()) ? static_cast<size_t>(column.GetLength(r)) : column.GetWidth();
            for (size_t i = 0; i < size; ++i)
                digest = digest * 131 + bytes[i];
        }
    }
    return digest;
}

// Runs the three decoders over the same pages, REPEAT times each, and prints each one's MB of JSON
// per CPU second. Returns 1 if their digests of the first page differ, otherwise 0.
int RunDecoders(const std::vector<const std::string*>& in_pages, int in_repeat)
{
    PRPage first;
    first.Text() = *in_pages.front();
    first.ParseOrThrow();
    // Every page is decoded with the specs taken from the first page's column list.
    const std::vector<PRColumnSpec> specs = SpecsOf(Describe(*first.Find("columns")));
    const char* names[] = {"RapidJSON document + cell decoder", "RapidJSON SAX reader", "simdjson On-Demand"};
    uint64_t digests[3] = {0, 0, 0};
    for (int decoder = 0; decoder < 3; ++decoder)
    {
        // Each decoder gets a fresh page, SAX decoder and columns object, so no state carries over
        // from one decoder's run to the next.
        PRPage page;
        SaxDecoder sax;
        rapidjson::Document document;
        PRPageColumns columns;
        uint64_t bytes = 0;
        uint64_t rows = 0;
        const double cpuStart = CpuSeconds();
        for (int r = 0; r < in_repeat; ++r)
        {
            for (const std::string* text : in_pages)
            {
                bytes += text->size();
                std::string& pageText = page.Text();
                pageText = *text;
                // Decoders 0 and 2 fill the page's own columns; decoder 1 fills the separate
                // columns object, so the pointer is switched for it.
                const PRPageColumns* decoded = &page.GetColumns();
                if (0 == decoder)
                {
                    page.ParseOrThrow();
                    page.DecodeColumns(specs);
                }
                else if (1 == decoder)
                {
                    // Parses pageText in place; the next turn overwrites it with the next page's
                    // text.
                    if (!sax.Decode(pageText, specs, document, columns))
                        throw std::runtime_error("the SAX decoder refused a page");
                    decoded = &columns;
                }
                else
                    page.ParseColumnsOrThrow(specs);
                rows += decoded->GetRowCount();
                // The digest is taken on the first pass only, from the first page, found by
                // comparing the pointer with the list's first entry.
                if ((0 == r) && (text == in_pages.front()))
                    digests[decoder] = Digest(*decoded);
            }
        }
        const double cpu = CpuSeconds() - cpuStart;
        std::printf("decoder %d bytes %llu rows %llu cpu %.3f : %.0f MB of JSON per CPU-second, %s\n", decoder,
                    static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(rows), cpu,
                    bytes / 1e6 / cpu, names[decoder]);
    }
    // All three digests must agree.
    if ((digests[0] != digests[1]) || (digests[0] != digests[2]))
    {
        std::fprintf(stderr, "nimbusway-replay: the decoders disagree\n");
        return 1;
    }
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Needs DIR, REPEAT and a mode; otherwise it exits with code 2.
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: nimbusway-replay DIR REPEAT native|char|decoders\n");
        return 2;
    }
    const std::string mode = argv[3];
    // A REPEAT that is zero, negative or not a number is raised to 1.
    const int repeat = std::max(1, std::atoi(argv[2]));

    // Reads only .json files, sorted by path, so zero-padded names come out in page order.
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    // Each page is read whole in binary. The schedules keep pointers into this vector, which is
    // not changed afterwards.
    std::vector<std::string> pages;
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        pages.push_back(text.str());
    }
    // Leading pages without data, the pages from the first to the last with data REPEAT times, then
    // the rest (the last has no link).
    const auto hasData = [](const std::string& in_page) { return std::string::npos != in_page.find("\"data\":"); };
    // first is the index of the first page that contains "data": as text; no parsing is done here.
    size_t first = 0;
    while (first < pages.size() && !hasData(pages[first]))
        ++first;
    // last ends one past the last data page that still has a nextUri. Example: page 0 has no data,
    // pages 1 to 3 have data and a link, and page 4 has data but no link. Then first is 1 and last
    // is 4, so pages 1 to 3 repeat and page 4 plays once at the end.
    size_t last = first;
    for (size_t i = first; i < pages.size(); ++i)
        if (hasData(pages[i]) && (std::string::npos != pages[i].find("\"nextUri\":")))
            last = i + 1;
    // If no data page carries a link, the run stops with exit code 1.
    if (first == last)
    {
        std::fprintf(stderr, "nimbusway-replay: no data pages in %s\n", argv[1]);
        return 1;
    }
    if ("decoders" == mode)
    {
        // Decoder mode takes only the data pages of the repeated span, each once; RunDecoders does
        // the repeating itself.
        std::vector<const std::string*> data;
        for (size_t i = first; i < last; ++i)
            if (hasData(pages[i]))
                data.push_back(&pages[i]);
        return RunDecoders(data, repeat);
    }
    // The full-path schedule serves the leading pages once, the span REPEAT times, then the rest
    // once.
    std::vector<const std::string*> schedule;
    for (size_t i = 0; i < first; ++i)
        schedule.push_back(&pages[i]);
    for (int r = 0; r < repeat; ++r)
        for (size_t i = first; i < last; ++i)
            schedule.push_back(&pages[i]);
    for (size_t i = last; i < pages.size(); ++i)
        schedule.push_back(&pages[i]);
    // "char" selects text targets; any other mode word that reaches here gets native targets.
    return RunRoad(schedule, repeat, "char" == mode);
}
