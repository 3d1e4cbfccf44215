// The page decoder: a result page as the server sends it, parsed in place, its columns described,
// its update count read, and every cell decoded by its column's type, stored as the result set
// stores it and converted to the column's own C type and to SQL_C_CHAR, as a fetch does. Bad
// pages and cells end in the driver's own errors, never in a crash. The prefetch worker's page
// decoder, where it takes the page, gives each cell exactly as the document's rows do.
#include "PRPage.h"

#include <sql.h>
#include <sqlext.h>

#include <memory>
#include <string>
#include <vector>

#include "DataProcessing/CellOutput.h"
#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"
#include "PRCellDecoder.h"
#include "PRColumnDescription.h"
#include "PRPageColumns.h"
#include "PRPageDecoder.h"
#include "PRResultSet.h"
#include "PRStatementKind.h"
#include "PRUtils.h"
#include "TrinoDriver/DataEngine/DecodedColumnsText.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo;
using namespace Corvo::Presto;

namespace {
// WIDTH is the size of each column's shared output buffer and the buffer length given to every C
// target and CellOutput delivery.
constexpr int64_t WIDTH = 64;

// Maps a column's SQL type to the C type a fetch would bind natively; any SQL type not listed
// falls back to SQL_C_CHAR.
int16_t NativeCType(int16_t in_sqlType)
{
    switch (in_sqlType)
    {
        case SQL_BIGINT:
            return SQL_C_SBIGINT;
        case SQL_INTEGER:
            return SQL_C_SLONG;
        case SQL_SMALLINT:
            return SQL_C_SSHORT;
        case SQL_TINYINT:
            return SQL_C_STINYINT;
        case SQL_DOUBLE:
        case SQL_FLOAT:
            return SQL_C_DOUBLE;
        case SQL_REAL:
            return SQL_C_FLOAT;
        case SQL_BIT:
            return SQL_C_BIT;
        case SQL_DECIMAL:
        case SQL_NUMERIC:
            return SQL_C_NUMERIC;
        case SQL_TYPE_DATE:
            return SQL_C_TYPE_DATE;
        case SQL_TYPE_TIME:
            return SQL_C_TYPE_TIME;
        case SQL_TYPE_TIMESTAMP:
            return SQL_C_TYPE_TIMESTAMP;
        case SQL_VARBINARY:
        case SQL_BINARY:
        case SQL_LONGVARBINARY:
            return SQL_C_BINARY;
        default:
            return SQL_C_CHAR;
    }
}

// One set of factories serves every input. m_utilities is declared first, so it is constructed
// before m_sql's initializer takes its address.
struct Factories
{
    Support::SqlDataTypeUtilities m_utilities;
    Support::SqlTypeMetadataFactory m_sql{&m_utilities, Support::ENC_UTF8, Support::ENC_UTF16_LE};
    Support::SqlCTypeMetadataFactory m_c{Support::ENC_UTF8};
    Support::SqlConverterFactory m_registry;
    Support::SqlDataFactory m_data;
};

// One column as the cursor sets it up at the first fetch.
struct Column
{
    // Builds the SQL type metadata and applies column size, precision and scale only when the
    // description has them. Character columns get two CellOutputs, SQL_C_CHAR and SQL_C_WCHAR, and
    // no converters. Any other column gets converters to its native C type and to SQL_C_CHAR.
    Column(Factories& io_factories, const PRColumnDescription& in_description) : m_tdwType(in_description.m_tdwType)
    {
        m_metadata.reset(io_factories.m_sql.CreateNewSqlTypeMetadata(in_description.m_sqlType, false));
        if (in_description.m_columnSize)
        {
            m_metadata->SetColumnSize(*in_description.m_columnSize);
            if (m_metadata->IsAnyCharacterType())
                m_metadata->m_length = *in_description.m_columnSize;
        }
        if (in_description.m_precision)
            m_metadata->SetPrecision(*in_description.m_precision);
        if (in_description.m_scale)
            m_metadata->SetScale(*in_description.m_scale);
        if (in_description.m_isUtf8)
            m_metadata->m_encoding = Support::ENC_UTF8;
        // m_source holds one cell at a time: StoreCell writes into it, and Convert reads it.
        m_source = io_factories.m_data.CreateNewSqlData(m_metadata.get());
        if (m_metadata->IsAnyCharacterType())
        {
            m_outputs.push_back(std::make_unique<ODBC::CellOutput>(*m_metadata, SQL_C_CHAR));
            m_outputs.push_back(std::make_unique<ODBC::CellOutput>(*m_metadata, SQL_C_WCHAR));
            return;
        }
        for (const int16_t cType : {NativeCType(in_description.m_sqlType), int16_t(SQL_C_CHAR)})
        {
            auto target = std::make_unique<Support::SqlCData>(&io_factories.m_c, cType);
            target->GetMetadata()->m_bufferLength = WIDTH;
            // Every target writes into the same m_buffer, so each conversion overwrites the one
            // before; only that the conversions run is exercised.
            target->m_buffer = m_buffer;
            auto converter = io_factories.m_registry.CreateSqlToCConverter(*m_metadata, *target->GetMetadata());
            // A target with no converter is dropped, which keeps m_targets and m_converters the
            // same length and index-aligned, as Convert relies on.
            if (converter)
            {
                m_targets.push_back(std::move(target));
                m_converters.push_back(std::move(converter));
            }
        }
    }

    // NULL cells still pass through each CellOutput as null, but the converters are skipped for
    // them.
    void Convert()
    {
        SQLLEN length = 0;
        for (auto& output : m_outputs)
        {
            if (m_source->IsNull())
                output->LoadBytes(nullptr, 0, true);
            else
                output->LoadBytes(m_source->GetBuffer(), m_source->GetLength(), false);
            // One length variable receives both of Deliver's out-values; neither is checked.
            output->Deliver(m_buffer, WIDTH, &length, &length);
        }
        if (m_source->IsNull())
            return;
        for (size_t i = 0; i < m_converters.size(); ++i)
        {
            // The offset is reset so each conversion starts from the beginning rather than
            // continuing an earlier partial read.
            m_targets[i]->m_offset = 0;
            m_converters[i]->Convert(*m_source, *m_targets[i]);
        }
    }

    int32_t m_tdwType;
    std::unique_ptr<Support::SqlTypeMetadata> m_metadata;
    std::unique_ptr<Support::SqlData> m_source;
    std::vector<std::unique_ptr<ODBC::CellOutput>> m_outputs;
    std::vector<std::unique_ptr<Support::SqlCData>> m_targets;
    std::vector<std::unique_ptr<Support::ISqlToCConverter>> m_converters;
    // The buffer is aligned so any of the C structs the targets write (numeric, date, timestamp,
    // double) can sit in it.
    alignas(16) uint8_t m_buffer[WIDTH];
};
} // namespace

namespace {
// Every decoded cell into its column's value and on to the C types.
void StoreAll(const PRPageColumns& in_columns, std::vector<std::unique_ptr<Column>>& io_described)
{
    // Works row by row. Each cell's driver errors are caught on their own, so one bad cell does
    // not stop the rest. io_described must have an entry for every decoded column; it does,
    // because the specs were built from it.
    for (uint64_t row = 0; row < in_columns.GetRowCount(); ++row)
    {
        for (uint16_t c = 0; c < in_columns.GetColumnCount(); ++c)
        {
            Column& column = *io_described[c];
            try
            {
                StoreCell(in_columns.GetColumn(c), row, c, column.m_source.get(), 0, DSI::RETRIEVE_ALL_DATA);
                column.Convert();
            }
            catch (const Support::ErrorException&)
            {}
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    // The factories are static, so they are built once and reused across inputs.
    static Factories factories;
    PRPage page;
    page.Text().assign(reinterpret_cast<const char*>(in_data), in_size);
    int32_t code = 0;
    // A page that does not parse ends the case.
    if (!page.Parse(code))
        return 0;
    // The results are unused; these lookups exercise the getters on documents of any shape.
    page.GetString("id");
    page.GetString("nextUri");
    if (page.HasMember("error"))
    {
        try
        {
            PRUtils::ParseAndThrowError(page.GetDocument(), nullptr, false);
        }
        catch (const Support::ErrorException&)
        {}
    }
    int64_t count = -1;
    try
    {
        // count starts at -1, and a malformed update count ends in a driver error that is caught
        // here.
        ReadUpdateCount(page, count);
    }
    catch (const Support::ErrorException&)
    {}

    const PRPage::Value* columns = page.Find("columns");
    const PRPage::Value* rows = page.Find("data");
    // Cells are decoded only when both "columns" and "data" are arrays.
    if (nullptr == columns || !columns->IsArray() || nullptr == rows || !rows->IsArray())
        return 0;
    std::vector<std::unique_ptr<Column>> described;
    try
    {
        // One bad column description drops the whole input, since rows could no longer be matched
        // to columns.
        for (const rapidjson::Value& column : columns->GetArray())
            described.push_back(std::make_unique<Column>(factories, DescribeJsonColumn(column, PRColumnSettings{})));
    }
    catch (const Support::ErrorException&)
    {
        return 0;
    }
    std::vector<PRColumnSpec> specs;
    for (const auto& column : described)
        specs.push_back(PRColumnSpec{column->m_tdwType, 0});

    // The document's rows, cell by cell, as the decoder of odd pages reads them.
    PRCellDecoder decoder;
    PRCell cell;
    PRPageColumns decoded;
    decoded.Reset(specs);
    // Decode gets each row value as it stands, so a row that is not an array or is too short is
    // left to Decode.
    for (const rapidjson::Value& row : rows->GetArray())
    {
        decoded.BeginRow();
        for (uint16_t c = 0; c < described.size(); ++c)
        {
            try
            {
                decoder.Decode(row, c, specs[c].m_tdwType, cell);
                // Text cells are also run through TruncateFraction, which may only shorten the
                // text; the lost flag is not checked.
                if (PRCell::TEXT == cell.m_kind)
                {
                    bool lost = false;
                    const std::string_view cut = TruncateFraction(cell.m_text, lost);
                    FUZZ_CHECK(cut.size() <= cell.m_text.size());
                }
                decoded.AddCell(c, cell);
            }
            catch (const Support::ErrorException&)
            {
                // An error is recorded in the cell's place, so every column keeps one entry per
                // row.
                decoded.AddCurrentError(c);
            }
        }
    }
    StoreAll(decoded, described);

    // The same text through the page decoder of the prefetch worker (it reads past the end).
    std::string padded(reinterpret_cast<const char*>(in_data), in_size);
    // The reserve gives PADDING bytes of spare capacity past the text, and Decode is told that
    // capacity, so its reads past the end stay inside the allocation.
    padded.reserve(in_size + PRPageDecoder::PADDING);
    // One decoder is reused across inputs, so anything it keeps between calls is exercised too.
    static PRPageDecoder fast;
    rapidjson::Document document;
    PRPageColumns fastColumns;
    // If the fast decoder declines the page, only the document's path is checked.
    if (fast.Decode(padded.data(), padded.size(), padded.capacity(), specs, document, fastColumns))
    {
        // Both decoders give every cell the same value, length, NULL or error.
        FUZZ_CHECK(fastColumns.GetRowCount() == decoded.GetRowCount());
        for (uint16_t c = 0; c < described.size(); ++c)
        {
            const PRDecodedColumn& expected = decoded.GetColumn(c);
            const PRDecodedColumn& actual = fastColumns.GetColumn(c);
            FUZZ_CHECK(actual.GetRowCount() == expected.GetRowCount());
            for (uint64_t row = 0; row < expected.GetRowCount(); ++row)
            {
                // Each cell is compared by its rendered text, so a difference in value, length,
                // NULL or error shows up as a mismatch.
                const std::string byDocument = CorvoTest::DecodedCellText(expected, c, row);
                const std::string byDecoder = CorvoTest::DecodedCellText(actual, c, row);
                FUZZ_CHECK(byDecoder == byDocument, byDocument, byDecoder);
            }
        }
        // The fast decoder's cells are also stored and converted, exactly as the document's were.
        StoreAll(fastColumns, described);
    }
    return 0;
}
