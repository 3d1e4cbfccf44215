// The server-less benchmark: recorded result pages of a query replayed through the driver's page
// pager (parsing on its worker thread), the cell decoder and the SQL-to-C conversion into bound
// row arrays of 1,000 rows, as a fetch through the cursor does them, without HTTP or ODBC calls.
//   nimbusway-replay DIR REPEAT native|char
// DIR holds page-NNN.json as the server sent them; the pages with data are served REPEAT times
// in a row. Prints the bytes of JSON, the rows, and the process's CPU seconds.

// First: it configures RapidJSON (std::string support) before any other header includes it.
#include "PRPage.h"

#include <sql.h>
#include <sqlext.h>
#include <sys/resource.h>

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

#include "DataProcessing/CellOutput.h"
#include "PRCellDecoder.h"
#include "PRColumnDescription.h"
#include "PRQueryClient.h"
#include "PRResultPager.h"
#include "PRResultSet.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo;
using namespace Corvo::Presto;

namespace {
constexpr uint64_t ROWS = 1000;
constexpr int64_t TEXT_WIDTH = 200;

// Serves the recorded pages by count, whatever link is asked for.
class ReplayClient : public IPRQueryClient
{
public:
    explicit ReplayClient(std::vector<const std::string*> in_schedule) : m_schedule(std::move(in_schedule)) {}
    void Execute(const std::string&, std::string& out_body, const std::atomic<bool>*) override { Serve(out_body); }
    void GetNext(const std::string&, std::string& out_body, const std::atomic<bool>*) override { Serve(out_body); }
    void Cancel(const std::string&) override {}
    void ClearPendingQuery(const std::string&) override {}
    uint64_t m_bytes = 0;

private:
    void Serve(std::string& out_body)
    {
        const std::string& page = *m_schedule.at(m_next++);
        out_body.assign(page);
        m_bytes += page.size();
    }
    std::vector<const std::string*> m_schedule;
    size_t m_next = 0;
};

struct Column
{
    std::unique_ptr<Support::SqlTypeMetadata> m_metadata;
    std::unique_ptr<Support::SqlData> m_source;
    std::unique_ptr<Support::SqlCData> m_target;
    std::unique_ptr<Support::ISqlToCConverter> m_converter;
    std::unique_ptr<ODBC::CellOutput> m_output;
    int32_t m_tdwType = 0;
    int64_t m_width = 0;
    std::vector<uint8_t> m_data;
    std::vector<SQLLEN> m_indicators;
};

class Handler : public IPRPageHandler
{
public:
    [[noreturn]] void OnServerError(const PRPage&) override { throw std::runtime_error("error page in the replay"); }
    void OnPage(const PRPage& in_page) override
    {
        const rapidjson::Value* columns = in_page.Find("columns");
        if (m_columns.empty() && nullptr != columns && columns->IsArray())
        {
            for (const rapidjson::Value& column : columns->GetArray())
                m_descriptions.push_back(DescribeJsonColumn(column, PRColumnSettings{}));
            m_columns.resize(m_descriptions.size());
        }
    }
    std::vector<PRColumnDescription> m_descriptions;
    std::vector<Column> m_columns;
};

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

double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4)
    {
        std::fprintf(stderr, "usage: nimbusway-replay DIR REPEAT native|char\n");
        return 2;
    }
    const bool allChar = 0 == std::strcmp(argv[3], "char");
    const int repeat = std::max(1, std::atoi(argv[2]));

    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(argv[1]))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::string> pages;
    for (const auto& file : files)
    {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        pages.push_back(text.str());
    }
    // Leading pages without data, the data pages REPEAT times, then the rest (the last has no link).
    std::vector<const std::string*> schedule;
    size_t first = 0;
    while (first < pages.size() && std::string::npos == pages[first].find("\"data\":"))
        schedule.push_back(&pages[first++]);
    size_t last = first;
    while (last < pages.size() && std::string::npos != pages[last].find("\"data\":") &&
           std::string::npos != pages[last].find("\"nextUri\":"))
        ++last;
    if (first == last)
    {
        std::fprintf(stderr, "nimbusway-replay: no data pages in %s\n", argv[1]);
        return 1;
    }
    for (int r = 0; r < repeat; ++r)
        for (size_t i = first; i < last; ++i)
            schedule.push_back(&pages[i]);
    for (size_t i = last; i < pages.size(); ++i)
        schedule.push_back(&pages[i]);

    Support::SqlDataTypeUtilities utilities;
    Support::SqlTypeMetadataFactory sqlFactory(&utilities, Support::ENC_UTF8, Support::ENC_UTF16_LE);
    Support::SqlCTypeMetadataFactory cFactory(Support::ENC_UTF8);
    Support::SqlConverterFactory registry;
    Support::SqlDataFactory dataFactory;

    ReplayClient client(schedule);
    Handler handler;
    PRResultPager pager(&client, nullptr, &handler);
    PRCellDecoder decoder;
    PRCell cell;
    const double cpuStart = CpuSeconds();
    const auto wallStart = std::chrono::steady_clock::now();
    pager.Execute("SELECT * FROM tpch.sf1.lineitem");
    uint64_t rows = 0;
    uint64_t checksum = 0;
    bool prepared = false;
    while (pager.MoveToNextRow())
    {
        std::vector<Column>& columns = handler.m_columns;
        if (!prepared)
        {
            // The cursor's set-up at the first fetch: a source value, a target and a converter per column.
            for (size_t c = 0; c < columns.size(); ++c)
            {
                const PRColumnDescription& d = handler.m_descriptions[c];
                Column& column = columns[c];
                column.m_tdwType = d.m_tdwType;
                column.m_metadata.reset(sqlFactory.CreateNewSqlTypeMetadata(d.m_sqlType, false));
                if (d.m_columnSize)
                {
                    column.m_metadata->SetColumnSize(*d.m_columnSize);
                    if (column.m_metadata->IsAnyCharacterType())
                        column.m_metadata->m_length = *d.m_columnSize;
                }
                if (d.m_precision)
                    column.m_metadata->SetPrecision(*d.m_precision);
                if (d.m_scale)
                    column.m_metadata->SetScale(*d.m_scale);
                if (d.m_isUtf8)
                    column.m_metadata->m_encoding = Support::ENC_UTF8;
                column.m_source = dataFactory.CreateNewSqlData(column.m_metadata.get());
                int16_t cType = NativeCType(d.m_sqlType, column.m_width);
                if (allChar)
                {
                    cType = SQL_C_CHAR;
                    column.m_width = TEXT_WIDTH;
                }
                column.m_data.resize(static_cast<size_t>(column.m_width) * ROWS);
                column.m_indicators.resize(ROWS);
                if (column.m_metadata->IsAnyCharacterType())
                {
                    column.m_output = std::make_unique<ODBC::CellOutput>(*column.m_metadata, cType);
                    continue;
                }
                column.m_target = std::make_unique<Support::SqlCData>(&cFactory, cType);
                column.m_target->GetMetadata()->m_bufferLength = column.m_width;
                column.m_target->m_buffer = column.m_data.data();
                column.m_converter =
                    registry.CreateSqlToCConverter(*column.m_metadata, *column.m_target->GetMetadata());
            }
            prepared = true;
        }
        const uint64_t slot = rows % ROWS;
        const rapidjson::Value& row = pager.GetCurrentRow();
        for (size_t c = 0; c < columns.size(); ++c)
        {
            Column& column = columns[c];
            decoder.Decode(row, static_cast<uint16_t>(c), column.m_tdwType, cell);
            StoreCell(cell, column.m_tdwType, static_cast<uint16_t>(c), column.m_source.get(), 0,
                      DSI::RETRIEVE_ALL_DATA);
            SQLLEN* indicator = &column.m_indicators[slot];
            uint8_t* target = column.m_data.data() + slot * static_cast<uint64_t>(column.m_width);
            if (column.m_output)
            {
                if (column.m_source->IsNull())
                    column.m_output->LoadBytes(nullptr, 0, true);
                else
                    column.m_output->LoadBytes(column.m_source->GetBuffer(), column.m_source->GetLength(), false);
                column.m_output->Deliver(target, column.m_width, indicator, indicator);
                continue;
            }
            if (column.m_source->IsNull())
            {
                *indicator = SQL_NULL_DATA;
                continue;
            }
            column.m_target->m_offset = static_cast<int64_t>(slot) * column.m_width;
            column.m_converter->Convert(*column.m_source, *column.m_target);
            *indicator = static_cast<SQLLEN>(column.m_target->m_length);
        }
        if (ROWS - 1 == slot)
            for (const Column& column : columns)
                checksum += column.m_data[0] + static_cast<uint64_t>(column.m_indicators[0]);
        ++rows;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpu = CpuSeconds() - cpuStart;
    std::printf("bytes %llu rows %llu cpu %.3f wall %.3f checksum %llu\n",
                static_cast<unsigned long long>(client.m_bytes), static_cast<unsigned long long>(rows), cpu, wall,
                static_cast<unsigned long long>(checksum));
    std::printf("%.1f MB of JSON per CPU-second (%s targets)\n", client.m_bytes / 1e6 / cpu,
                allChar ? "SQL_C_CHAR" : "native C");
    return 0;
}
