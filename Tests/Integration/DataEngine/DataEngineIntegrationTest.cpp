// The data engine against the test Trino server, below the ODBC layer: statements sent through
// the REST client, pages followed and prefetched, cells decoded by the column types.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <curl/curl.h>
#include <fstream>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>
#include <thread>
#include <unistd.h>

#include "PRCellDecoder.h"
#include "PRColumnDescription.h"
#include "PRConnectionSettings.h"
#include "PRPrestoQueryClient.h"
#include "PRResultPager.h"
#include "PRSessionState.h"
#include "PRStatementKind.h"
#include "PRUtils.h"
#include "PrestoAPI.h"
#include "Common/ErrorKey.h"
#include "Common/Watchdog.h"
#include "TrinoDriver/Common/StubServer.h"

using namespace Corvo::Presto;
using Corvo::Support::ErrorException;
using Clock = std::chrono::steady_clock;

namespace {
// Reads the TRINO_URL line of trino.env in TRINO_STATE_DIR (or the current directory when the
// variable is unset) and returns the text after the scheme's "://", the host and port that
// PRConnectionSettings takes; "" when the file or the line is missing, which SetUp turns into a
// failed assertion.
std::string ServerAddress()
{
    const char* state = std::getenv("TRINO_STATE_DIR");
    std::ifstream env(std::string(state ? state : ".") + "/trino.env");
    std::string line;
    while (std::getline(env, line))
    {
        if (line.rfind("TRINO_URL=", 0) == 0)
            return line.substr(line.find("://") + 3);
    }
    return "";
}

// libcurl write callback: appends each chunk to the std::string passed as CURLOPT_WRITEDATA and
// reports every byte as taken, since libcurl aborts the transfer when the returned count differs
// from size times count.
size_t Append(char* in_data, size_t in_size, size_t in_count, void* io_text)
{
    static_cast<std::string*>(io_text)->append(in_data, in_size * in_count);
    return in_size * in_count;
}

// The server's own view of a query, straight from its REST interface.
std::string QueryState(const std::string& in_address, const std::string& in_queryId)
{
    // The result of curl_easy_perform is not checked: a failed request leaves the body empty, the
    // parse then yields no object, and the function returns "".
    std::string body;
    CURL* curl = curl_easy_init();
    curl_slist* headers = curl_slist_append(nullptr, "X-Trino-User: test");
    const std::string url = "http://" + in_address + "/v1/query/" + in_queryId;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // An empty proxy string makes libcurl ignore any proxy set in the environment, so the request
    // goes straight to the local server.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Append);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
    curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    rapidjson::Document document;
    document.Parse(body.c_str());
    if (!document.IsObject() || !document.HasMember("state"))
        return "";
    std::string state = document["state"].GetString();
    // A failed query gets its error name appended, so a cancelled one reads "FAILED
    // USER_CANCELED", the exact string the cancel tests compare.
    if (document.HasMember("errorCode") && document["errorCode"].IsObject())
        state += std::string(" ") + document["errorCode"]["name"].GetString();
    return state;
}

// The server's state of a query once it has ended: the server ends a cancelled query on its own
// time (longer on a busy machine), so the wait has a generous bound and is not timed.
std::string EndedQueryState(const std::string& in_address, const std::string& in_queryId)
{
    std::string state;
    // At most 2400 polls 50 ms apart, about two minutes; if the query has not ended by then, the
    // last state read is returned and the caller's comparison fails.
    for (int i = 0; i < 2400; ++i)
    {
        state = QueryState(in_address, in_queryId);
        if ((state.rfind("FAILED", 0) == 0) || (state.rfind("FINISHED", 0) == 0))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return state;
}

// The process's peak resident memory, in kB.
long PeakMemoryKb()
{
    // VmHWM is the high-water mark of resident memory: it never falls, so a later reading minus an
    // earlier one is how far the peak rose between them.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
    {
        // For "VmHWM:   51234 kB", substr(6) is "   51234 kB" and std::stol skips the leading
        // blanks and stops at the space, giving 51234; -1 when the line is absent.
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    }
    return -1;
}

// Page handler for the pager: server errors become exceptions, and the first page that carries a
// "columns" array fills m_columns.
class Handler : public IPRPageHandler
{
public:
    explicit Handler(Corvo::Support::ILogger* in_log) : m_log(in_log) {}

    [[noreturn]] void OnServerError(const PRPage& in_page) override
    {
        // ParseAndThrowError always throws here, which is what lets this override be [[noreturn]];
        // the exception leaves through the pager's Execute or MoveToNextRow.
        PRUtils::ParseAndThrowError(in_page.GetDocument(), m_log, false);
    }

    void OnPage(const PRPage& in_page) override
    {
        const rapidjson::Value* columns = in_page.Find("columns");
        // Columns are kept from the first page that has them and never replaced, so a handler
        // reused for a different query must have m_columns cleared first, or its cells are decoded
        // with the old column types.
        if (!m_columns.empty() || (nullptr == columns))
            return;
        for (const rapidjson::Value& column : columns->GetArray())
            m_columns.push_back(DescribeJsonColumn(column, m_settings));
    }

    // Default column settings, used to map each JSON column to its description.
    PRColumnSettings m_settings;
    std::vector<PRColumnDescription> m_columns;

private:
    Corvo::Support::ILogger* m_log;
};

class DataEngineIntegrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_address = ServerAddress();
        ASSERT_FALSE(m_address.empty()) << "no test server in TRINO_STATE_DIR";
        // All three PrestoAPI objects and the client hold pointers into these settings, the
        // session and the auth state, so the session is reset from the filled settings before any
        // of them is built.
        m_settings.m_hostAndPort = m_address;
        m_settings.m_xPrestoUser = "test";
        m_settings.m_catalog = "tpch";
        m_settings.m_schema = "tiny";
        m_session.Reset(m_settings);
        m_api = std::make_unique<PrestoAPI>(&m_log, &m_settings, &m_session, &m_auth);
        // A second API object over the same settings, session and auth, passed to the client as
        // its second argument, next to the one that runs statements.
        m_cancelApi = std::make_unique<PrestoAPI>(&m_log, &m_settings, &m_session, &m_auth);
        m_client = std::make_unique<PRPrestoQueryClient>(m_api.get(), m_cancelApi.get());
    }

    // Every row of a query, each cell decoded; the number of rows.
    uint64_t ReadAll(PRResultPager& io_pager, Handler& io_handler, std::vector<std::vector<std::string>>* out_rows)
    {
        // Decoding runs for every cell even when out_rows is null, so the memory and timing tests
        // include the decode cost without keeping any text.
        PRCellDecoder decoder;
        PRCell cell;
        uint64_t rows = 0;
        while (io_pager.MoveToNextRow())
        {
            ++rows;
            std::vector<std::string> texts;
            for (size_t c = 0; c < io_handler.m_columns.size(); ++c)
            {
                // The column index is narrowed to the uint16_t the decoder takes; the type comes
                // from the handler, so the handler must have seen the columns by the time the
                // first row is read.
                decoder.Decode(io_pager.GetCurrentRow(), static_cast<uint16_t>(c), io_handler.m_columns[c].m_tdwType,
                               cell);
                if (out_rows)
                {
                    switch (cell.m_kind)
                    {
                        case PRCell::NULL_VALUE:
                            texts.push_back("NULL");
                            break;
                        // Booleans share the integer member, so true reads "1".
                        case PRCell::INTEGER:
                        case PRCell::BOOLEAN:
                            texts.push_back(std::to_string(cell.m_integer));
                            break;
                        case PRCell::REAL:
                            // std::to_string prints six decimals, which is why the expected real
                            // and double texts read "1.500000" and "2.250000".
                            texts.push_back(std::to_string(cell.m_real));
                            break;
                        default:
                            // Text cells are copied whole from m_text, embedded NUL bytes
                            // included, as the NUL and varbinary cases require.
                            texts.emplace_back(cell.m_text);
                    }
                }
            }
            if (out_rows)
                out_rows->push_back(texts);
        }
        return rows;
    }

    // Members are destroyed in reverse order, so the client and the API objects go before the log,
    // settings, session and auth state they point to.
    std::string m_address;
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_OFF};
    PRConnectionSettings m_settings;
    PRSessionState m_session;
    RESTAuthState m_auth;
    std::unique_ptr<PrestoAPI> m_api;
    std::unique_ptr<PrestoAPI> m_cancelApi;
    std::unique_ptr<PRPrestoQueryClient> m_client;
};
} // namespace

TEST_F(DataEngineIntegrationTest, NationHasItsRowsAndColumns)
{
    Handler handler(&m_log);
    PRResultPager pager(m_client.get(), &m_log, &handler);
    pager.Execute("SELECT * FROM tpch.tiny.nation");
    std::vector<std::vector<std::string>> rows;
    EXPECT_EQ(25u, ReadAll(pager, handler, &rows));
    ASSERT_EQ(4u, handler.m_columns.size());
    const char* names[] = {"nationkey", "name", "regionkey", "comment"};
    const int16_t types[] = {SQL_BIGINT, SQL_WVARCHAR, SQL_BIGINT, SQL_WVARCHAR};
    for (size_t c = 0; c < 4; ++c)
    {
        EXPECT_EQ(names[c], handler.m_columns[c].m_name);
        EXPECT_EQ(types[c], handler.m_columns[c].m_sqlType);
    }
    // The declared lengths of the varchar name and comment columns of the TPC-H nation table;
    // m_columnSize is optional and is dereferenced without a check.
    EXPECT_EQ(25u, *handler.m_columns[1].m_columnSize);
    EXPECT_EQ(152u, *handler.m_columns[3].m_columnSize);
    EXPECT_EQ("0", rows[0][0]);
    EXPECT_EQ("ALGERIA", rows[0][1]);
}

TEST_F(DataEngineIntegrationTest, EveryServerTypeMapsAndDecodes)
{
    struct TypeCase
    {
        const char* m_expression;
        const char* m_typeName;
        int16_t m_sqlType;
        const char* m_value;
    };
    const TypeCase cases[] = {
        {"true", "boolean", SQL_BIT, "1"},
        {"TINYINT '-7'", "tinyint", SQL_TINYINT, "-7"},
        {"SMALLINT '300'", "smallint", SQL_SMALLINT, "300"},
        {"INTEGER '70000'", "integer", SQL_INTEGER, "70000"},
        {"BIGINT '-9223372036854775808'", "bigint", SQL_BIGINT, "-9223372036854775808"},
        {"REAL '1.5'", "real", SQL_REAL, "1.500000"},
        {"DOUBLE '2.25'", "double", SQL_DOUBLE, "2.250000"},
        {"nan()", "double", SQL_DOUBLE, "nan"},
        {"DECIMAL '-12.30'", "decimal(4, 2)", SQL_DECIMAL, "-12.30"},
        {"CAST('ab' AS VARCHAR(5))", "varchar(5)", SQL_WVARCHAR, "ab"},
        {"CAST('ab' AS CHAR(3))", "char(3)", SQL_WCHAR, "ab "},
        {"'a' || chr(0) || 'b'", "varchar", SQL_WVARCHAR, "a\0b"},
        {"X'000102FF'", "varbinary", SQL_VARBINARY, "\x00\x01\x02\xFF"},
        {"JSON '{\"a\":[1,2]}'", "json", SQL_WVARCHAR, "{\"a\":[1,2]}"},
        {"DATE '2024-02-29'", "date", SQL_TYPE_DATE, "2024-02-29"},
        {"TIME '10:11:12.123'", "time(3)", SQL_TYPE_TIME, "10:11:12.123"},
        {"TIME '10:11:12 +01:00'", "time(0) with time zone", SQL_WVARCHAR, "10:11:12+01:00"},
        {"TIMESTAMP '2024-01-02 03:04:05.123456'", "timestamp(6)", SQL_TYPE_TIMESTAMP, "2024-01-02 03:04:05.123456"},
        // Every digit reaches the conversion, which reports those beyond the nanosecond.
        {"TIMESTAMP '2024-01-02 03:04:05.123456789012'", "timestamp(12)", SQL_TYPE_TIMESTAMP,
         "2024-01-02 03:04:05.123456789012"},
        {"TIMESTAMP '2024-01-02 03:04:05 UTC'", "timestamp(0) with time zone", SQL_WVARCHAR, "2024-01-02 03:04:05 UTC"},
        {"INTERVAL '3' MONTH", "interval year to month", SQL_INTERVAL_YEAR_TO_MONTH, "0-3"},
        {"INTERVAL '2' DAY", "interval day to second", SQL_INTERVAL_DAY_TO_SECOND, "2 00:00:00.000"},
        {"ARRAY['a','b']", "array(varchar(1))", SQL_WVARCHAR, "[\"a\",\"b\"]"},
        {"MAP(ARRAY['k'], ARRAY[1])", "map(varchar(1), integer)", SQL_WVARCHAR, "{\"k\":1}"},
        {"CAST(ROW(1, 'x') AS ROW(a INTEGER, b VARCHAR))", "row(a integer, b varchar)", SQL_WVARCHAR, "[1,\"x\"]"},
        {"UUID '12151fd2-7586-11e9-8f9e-2a86e4085a59'", "uuid", SQL_WVARCHAR, "12151fd2-7586-11e9-8f9e-2a86e4085a59"},
        {"IPADDRESS '10.0.0.1'", "ipaddress", SQL_WVARCHAR, "10.0.0.1"},
        {"CAST(NULL AS BIGINT)", "bigint", SQL_BIGINT, "NULL"},
    };
    std::string query = "SELECT ";
    for (const TypeCase& c : cases)
        query += std::string(&c == cases ? "" : ", ") + c.m_expression;

    Handler handler(&m_log);
    PRResultPager pager(m_client.get(), &m_log, &handler);
    pager.Execute(query);
    std::vector<std::vector<std::string>> rows;
    ASSERT_EQ(1u, ReadAll(pager, handler, &rows));
    ASSERT_EQ(std::size(cases), handler.m_columns.size());
    for (size_t c = 0; c < std::size(cases); ++c)
    {
        SCOPED_TRACE(cases[c].m_expression);
        EXPECT_EQ(cases[c].m_typeName, handler.m_columns[c].m_typeName);
        EXPECT_EQ(cases[c].m_sqlType, handler.m_columns[c].m_sqlType);
        // Cases 11 and 12 hold NUL bytes, which cut their const char* values short, so their
        // expected texts are rebuilt with explicit lengths of 3 and 4.
        const std::string expected = (c == 11)   ? std::string("a\0b", 3)
                                     : (c == 12) ? std::string("\x00\x01\x02\xFF", 4)
                                                 : std::string(cases[c].m_value);
        EXPECT_EQ(expected, rows[0][c]);
    }
}

TEST_F(DataEngineIntegrationTest, LargeResultKeepsMemoryFlat)
{
    Handler handler(&m_log);
    PRResultPager pager(m_client.get(), &m_log, &handler);
    pager.Execute("SELECT * FROM tpch.sf1.orders LIMIT 15000");
    EXPECT_EQ(15000u, ReadAll(pager, handler, nullptr));
    // The 15000-row run sets the baseline peak after the pager, decoder and client have all run
    // once, so the later growth measures only what more rows cost.
    const long smallPeak = PeakMemoryKb();

    // The memory a result holds is bounded by its pages (the one being read and two fetched
    // ahead, about 1 MB of text each), never by its rows (about 160 MB of text a pass).
    Handler bigHandler(&m_log);
    PRResultPager bigPager(m_client.get(), &m_log, &bigHandler);
    const auto start = Clock::now();
    bigPager.Execute("SELECT * FROM tpch.sf1.orders");
    EXPECT_EQ(1500000u, ReadAll(bigPager, bigHandler, nullptr));
    const long firstPeak = PeakMemoryKb();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The same pager runs the query twice more; the handler keeps the first pass's columns, which
    // still match since the query is the same.
    for (int pass = 0; pass < 2; ++pass)
    {
        bigPager.Execute("SELECT * FROM tpch.sf1.orders");
        EXPECT_EQ(1500000u, ReadAll(bigPager, bigHandler, nullptr));
    }
    const long bigPeak = PeakMemoryKb();
    std::printf("peak memory: 15000 rows %ld kB; 1500000 rows %ld kB (%.1f s), after two more passes %ld kB\n",
                smallPeak, firstPeak, seconds, bigPeak);
    // How many pages the worker is ahead, and so the peak, follows the machine's load: the bound
    // leaves room for several pages, far below what the rows of even one pass would take.
    EXPECT_LT(bigPeak - smallPeak, 32 * 1024) << "peak memory grew with the rows read";
}

TEST_F(DataEngineIntegrationTest, MemoryCatalogDdlAndDmlRowCounts)
{
    Handler handler(&m_log);
    PRUpdateRunner runner(m_client.get(), &handler);
    // The process id in the table name keeps concurrent runs of the suite from using the same
    // table.
    const std::string table = "memory.default.i16_nation_" + std::to_string(getpid());
    EXPECT_EQ(25, runner.Run("CREATE TABLE " + table + " AS SELECT * FROM tpch.tiny.nation"));
    EXPECT_EQ(1, runner.Run("INSERT INTO " + table + " VALUES (99, 'ATLANTIS', 0, 'sunk')"));
    // nationkey < 2 picks keys 0 and 1, two rows, so the table then holds 25 + 1 + 2 = 28 rows.
    EXPECT_EQ(2, runner.Run("INSERT INTO " + table + " SELECT * FROM " + table + " WHERE nationkey < 2"));

    PRResultPager pager(m_client.get(), &m_log, &handler);
    pager.Execute("SELECT count(*) FROM " + table);
    std::vector<std::vector<std::string>> rows;
    ReadAll(pager, handler, &rows);
    EXPECT_EQ("28", rows.at(0).at(0));

    // DROP TABLE reports no row count, which Run returns as -1.
    EXPECT_EQ(-1, runner.Run("DROP TABLE " + table));
}

TEST_F(DataEngineIntegrationTest, ServerErrorsComeBackAndTheStatementStaysUsable)
{
    Handler handler(&m_log);
    PRResultPager pager(m_client.get(), &m_log, &handler);
    struct Case
    {
        const char* m_query;
        const char* m_text;
    };
    // One error found when the table is resolved, one when the text is parsed, and one (division
    // by zero) raised while the query runs; the row loop drains the pages so an error that comes
    // with a later page is still thrown.
    for (const Case& c : {Case{"SELECT * FROM tpch.tiny.missing", "does not exist"},
                          Case{"SELEC 1", "mismatched input"}, Case{"SELECT 1/0", "Division by zero"}})
    {
        SCOPED_TRACE(c.m_query);
        try
        {
            pager.Execute(c.m_query);
            while (pager.MoveToNextRow())
            {}
            ADD_FAILURE() << "no error";
        }
        catch (const ErrorException& e)
        {
            EXPECT_EQ("PRQueryError", e.GetMessageKey().GetAsUTF8());
            ASSERT_FALSE(e.GetMessageParameters().empty());
            EXPECT_NE(std::string::npos, e.GetMessageParameters()[0].GetAsUTF8().find(c.m_text))
                << e.GetMessageParameters()[0].GetAsUTF8();
        }
        // Cleared before and after the follow-up query so that its columns, and then the next
        // case's, come from their own first page.
        handler.m_columns.clear();
        pager.Execute("SELECT 42");
        std::vector<std::vector<std::string>> rows;
        ReadAll(pager, handler, &rows);
        EXPECT_EQ("42", rows.at(0).at(0));
        handler.m_columns.clear();
    }

    PRUpdateRunner runner(m_client.get(), &handler);
    EXPECT_EQ("PRQueryError", CorvoTest::ThrownKey([&] { runner.Run("DROP TABLE memory.default.missing"); }));
}

TEST_F(DataEngineIntegrationTest, CancelEndsALongQueryOnTheServer)
{
    Handler handler(&m_log);
    PRResultPager pager(m_client.get(), &m_log, &handler);
    std::string key;
    // The thread runs the query and reads until the cancel makes a call throw; ThrownKey returns
    // the key of that error, and join later makes the write to key visible to the main thread.
    std::thread runner([&] {
        key = CorvoTest::ThrownKey([&] {
            pager.Execute("SELECT count(*) FROM tpch.sf100.lineitem a CROSS JOIN tpch.sf100.lineitem b");
            while (pager.MoveToNextRow())
            {}
        });
    });
    // Once the server runs it, the cancel ends the query, which would run for hours.
    std::string id;
    {
        CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a cancelled query");
        // The query id stays empty until the server's first response, so it is polled; the
        // watchdog bounds this wait and the join below to two minutes.
        while (id.empty())
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            id = pager.GetQueryId();
        }
        // Until the server lists it running (a query that ended by itself fails the checks below).
        for (std::string state = QueryState(m_address, id);
             (state != "RUNNING") && (state.rfind("FAILED", 0) != 0) && (state.rfind("FINISHED", 0) != 0);
             state = QueryState(m_address, id))
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Cancel is called from this thread while the runner thread is inside the pager.
        pager.Cancel();
        runner.join();
    }
    EXPECT_EQ("OperationCanceledError", key);
    EXPECT_EQ("FAILED USER_CANCELED", EndedQueryState(m_address, id));
}

TEST_F(DataEngineIntegrationTest, ClosingEarlyEndsTheServerQuery)
{
    Handler handler(&m_log);
    PRResultPager pager(m_client.get(), &m_log, &handler);
    pager.Execute("SELECT * FROM tpch.sf1.orders");
    // Ten rows of 1.5 million: the rest of the result is still on the server, so pages are pending
    // when Close is called.
    for (int i = 0; i < 10; ++i)
        ASSERT_TRUE(pager.MoveToNextRow());
    const std::string id = pager.GetQueryId();
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(pager.HasPendingPages());
    pager.Close();
    EXPECT_FALSE(pager.HasPendingPages());
    EXPECT_EQ("FAILED USER_CANCELED", EndedQueryState(m_address, id));
}

// Not a timed test: prints the driver's pace beside the floor, the same pages fetched by the
// REST client alone without parsing.
TEST_F(DataEngineIntegrationTest, BenchmarkOrdersAgainstTheFloor)
{
    const std::string query = "SELECT * FROM tpch.sf1.orders";
    std::string body;
    auto start = Clock::now();
    // The floor uses the same REST client as the pager, with no pager, decoder or JSON parse in
    // between.
    m_api->Execute(query, body, nullptr);
    uint64_t bytes = 0;
    for (;;)
    {
        bytes += body.size();
        // Only the link is looked for: a plain search, no parse.
        const size_t at = body.find("\"nextUri\":\"");
        if (std::string::npos == at)
            break;
        // 11 is the length of the searched text "nextUri":" , so from is the first character of
        // the link and the link ends at the next double quote; the last page has no link and ends
        // the loop.
        const size_t from = at + 11;
        const std::string link = body.substr(from, body.find('"', from) - from);
        m_api->GetNext(link, body, nullptr);
    }
    const double floor = std::chrono::duration<double>(Clock::now() - start).count();

    Handler handler(&m_log);
    PRResultPager pager(m_client.get(), &m_log, &handler);
    start = Clock::now();
    pager.Execute(query);
    EXPECT_EQ(1500000u, ReadAll(pager, handler, nullptr));
    const double driver = std::chrono::duration<double>(Clock::now() - start).count();
    // bytes is the sum of the page bodies; the last figure is the driver's time divided by the
    // floor's.
    std::printf("orders sf1 (%.0f MB of pages): floor %.2f s, data engine with every cell decoded %.2f s (%.2fx)\n",
                bytes / 1e6, floor, driver, driver / floor);
}
