#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "Common/CountingNew.h"
#include "Common/ErrorKey.h"
#include "Common/Watchdog.h"
#include "ErrorException.h"
#include "PRResultPager.h"
#include "TrinoDriver/DataEngine/ScriptedClient.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::Presto;
using Corvo::Support::ErrorException;

namespace {
using namespace CorvoTest;

std::vector<int64_t> ReadAll(PRResultPager& io_pager)
{
    std::vector<int64_t> values;
    while (io_pager.MoveToNextRow())
        values.push_back(io_pager.GetCurrentRow()[0].GetInt64());
    return values;
}

std::vector<int64_t> Range(int64_t in_from, int64_t in_to)
{
    std::vector<int64_t> values;
    for (int64_t v = in_from; v < in_to; ++v)
        values.push_back(v);
    return values;
}

} // namespace

TEST(PRResultPagerTest, FollowsEveryPageOnceInOrder)
{
    // Queued pages without data first, then five pages of rows, one of them empty.
    ScriptedClient client;
    const size_t count = 8;
    const int rows[count] = {-1, -1, 3, 0, 3, -1, 3, 2};
    for (size_t i = 0, value = 0; i < count; ++i)
    {
        client.m_pages.push_back(Page(i, count, rows[i], static_cast<int>(value)));
        value += rows[i] > 0 ? rows[i] : 0;
    }
    ThrowingHandler handler;
    {
        PRResultPager pager(&client, nullptr, &handler);
        pager.Execute("SELECT n FROM t");
        EXPECT_EQ(Range(0, 11), ReadAll(pager));
        EXPECT_FALSE(pager.MoveToNextRow());
        EXPECT_EQ("q1", pager.GetQueryId());
        EXPECT_FALSE(pager.HasPendingPages());
    }
    const auto requests = client.Requests();
    ASSERT_EQ(count, requests.size());
    EXPECT_EQ("POST SELECT n FROM t", requests[0]);
    for (size_t i = 1; i < count; ++i)
        EXPECT_EQ("GET " + ScriptedClient::Link(i), requests[i]);
    // Read to its end: nothing to end on the server.
    EXPECT_TRUE(client.m_cleared.empty());
    EXPECT_EQ(static_cast<int>(count), handler.m_pages);
}

TEST(PRResultPagerTest, StatementsWithoutRowsAndEmptyData)
{
    ScriptedClient client;
    client.m_pages = {Page(0, 2, -1), Page(1, 2, -1, 0, R"(,"updateType":"CREATE TABLE")")};
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler);
    pager.Execute("CREATE TABLE t (a int)");
    EXPECT_FALSE(pager.MoveToNextRow());
    EXPECT_EQ(2u, client.Requests().size());

    // "data": [] is a page with rows (none): the rows of the next pages follow.
    client.m_pages = {Page(0, 3, 0), Page(1, 3, 0), Page(2, 3, 1, 7)};
    pager.Execute("SELECT 7");
    EXPECT_EQ(std::vector<int64_t>{7}, ReadAll(pager));
}

TEST(PRResultPagerTest, ServerErrorInALaterPage)
{
    ScriptedClient client;
    client.m_pages = {Page(0, 3, 2, 0), Page(1, 3, 2, 2),
                      Page(2, 3, -1, 0, R"(,"error":{"message":"Division by zero","errorCode":8})")};
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler);
    pager.Execute("SELECT 1/x");
    std::vector<int64_t> values;
    const std::string key = CorvoTest::ThrownKey([&] {
        while (pager.MoveToNextRow())
            values.push_back(pager.GetCurrentRow()[0].GetInt64());
    });
    EXPECT_EQ("PRQueryError", key);
    EXPECT_EQ(Range(0, 4), values);
    EXPECT_FALSE(pager.MoveToNextRow());

    // An error in the first page comes from Execute, and the pager stays usable.
    client.m_pages = {Page(0, 1, -1, 0, R"(,"error":{"message":"Table not found"})")};
    EXPECT_EQ("PRQueryError", CorvoTest::ThrownKey([&] { pager.Execute("SELECT * FROM missing"); }));
    client.m_pages = {Page(0, 1, 2, 5)};
    pager.Execute("SELECT n FROM t");
    EXPECT_EQ(Range(5, 7), ReadAll(pager));
}

TEST(PRResultPagerTest, FailedFetchIsThrownAgainUntilTheNextExecution)
{
    ScriptedClient client;
    client.m_pages = {Page(0, 4, 2, 0), Page(1, 4, 2, 2), Page(2, 4, 2, 4), Page(3, 4, 2, 6)};
    client.m_failures[2] = "503";
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler);
    pager.Execute("SELECT n FROM t");
    std::vector<int64_t> values;
    EXPECT_EQ("PRHttpErr", CorvoTest::ThrownKey([&] {
                  while (pager.MoveToNextRow())
                      values.push_back(pager.GetCurrentRow()[0].GetInt64());
              }));
    EXPECT_EQ(Range(0, 4), values);
    // Nobody reads the rest: the query is cancelled on the server, once.
    EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
    EXPECT_EQ("PRHttpErr", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
    EXPECT_EQ("PRHttpErr", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
    EXPECT_EQ(1u, client.m_cancels.size());

    client.m_failures.clear();
    pager.Execute("SELECT n FROM t");
    EXPECT_EQ(Range(0, 8), ReadAll(pager));
}

TEST(PRResultPagerTest, BrokenAndDeepPagesFailOnEitherThreadAndEndTheQuery)
{
    const std::string deep = R"({"id":"q1","x":)" + std::string(200000, '[') + std::string(200000, ']') + "}";
    struct Case
    {
        std::string m_page;
        const char* m_key;
    };
    // A page cut on its way reads as a broken one.
    for (const Case& c : {Case{"{\"nextUri\":", "PRJSONParseError"}, Case{deep, "PRJSONTooDeep"}})
    {
        SCOPED_TRACE(c.m_key);
        // A later page, parsed by the prefetch worker...
        ScriptedClient client;
        client.m_pages = {Page(0, 3, 1, 0), c.m_page, Page(2, 3, 1, 2)};
        ThrowingHandler handler;
        PRResultPager pager(&client, nullptr, &handler);
        pager.Execute("SELECT n FROM t");
        ASSERT_TRUE(pager.MoveToNextRow());
        EXPECT_EQ(c.m_key, CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
        EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
        // ...a page before the first rows, read while the statement executes...
        client.m_cancels.clear();
        client.m_pages[0] = Page(0, 3, -1);
        EXPECT_EQ(c.m_key, CorvoTest::ThrownKey([&] { pager.Execute("SELECT n FROM t"); }));
        EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
        // ...and the first answer, which names no query yet.
        client.m_cancels.clear();
        client.m_pages[0] = c.m_page;
        EXPECT_EQ(c.m_key, CorvoTest::ThrownKey([&] { pager.Execute("SELECT n FROM t"); }));
        EXPECT_TRUE(client.m_cancels.empty());
    }
}

TEST(PRResultPagerTest, CloseAndDestroyEndTheServerQueryWhenPagesRemain)
{
    ScriptedClient client;
    const size_t count = 50;
    for (size_t i = 0; i < count; ++i)
        client.m_pages.push_back(Page(i, count, 10, static_cast<int>(i * 10)));
    ThrowingHandler handler;
    {
        PRResultPager pager(&client, nullptr, &handler);
        pager.Execute("SELECT n FROM t");
        for (int i = 0; i < 25; ++i)
            ASSERT_TRUE(pager.MoveToNextRow());
        EXPECT_EQ(24, pager.GetCurrentRow()[0].GetInt64());
        pager.Close();
        EXPECT_FALSE(pager.MoveToNextRow());
        ASSERT_EQ(1u, client.m_cleared.size());
        // The worker is at most two pages ahead of the reader.
        EXPECT_LE(client.Requests().size(), 1u + 2u + 2u + 1u);

        // A second execution of the same pager delivers every row.
        pager.Execute("SELECT n FROM t");
        EXPECT_EQ(Range(0, 500), ReadAll(pager));
        EXPECT_EQ(1u, client.m_cleared.size());

        pager.Execute("SELECT n FROM t");
        ASSERT_TRUE(pager.MoveToNextRow());
    }
    // Destroyed in the middle of the query: its pending link is deleted.
    EXPECT_EQ(2u, client.m_cleared.size());
}

namespace {
// The connection's side of the transaction: which transaction queries run in and how one that is
// left early ends.
class RecordingKeeper : public IPRTransactionKeeper
{
public:
    std::string m_transaction;
    PRQueryEnding m_ending = PRQueryEnding::CANCEL;
    std::string m_heard;

    std::string QueryStarting(const RESTInterrupt&) override
    {
        m_heard += "start;";
        return m_transaction;
    }
    void QueryEnded(const std::string& in_transactionId) override { m_heard += "ended " + in_transactionId + ";"; }
    PRQueryEnding ChooseEnding(const std::string& in_transactionId) override
    {
        m_heard += "choose " + in_transactionId + ";";
        return m_ending;
    }
    void RenewTransaction(const std::string& in_transactionId) noexcept override
    {
        m_heard += "renew " + in_transactionId + ";";
    }
};
} // namespace

TEST(PRResultPagerTest, QueryLeftEarlyInATransactionEndsAsTheConnectionChooses)
{
    struct Case
    {
        const char* m_name;
        const char* m_transaction;
        PRQueryEnding m_ending;
        bool m_failLastPage;
        bool m_cancel;
        const char* m_heard;
        bool m_deleted;
    };
    const Case cases[] = {
        {"no transaction", "", PRQueryEnding::READ_TO_END, false, false, "start;", true},
        {"only reads", "t1", PRQueryEnding::CANCEL_AND_RENEW, false, false, "start;choose t1;renew t1;ended t1;", true},
        {"holds writes", "t1", PRQueryEnding::READ_TO_END, false, false, "start;choose t1;ended t1;", false},
        // The rest cannot be read: the transaction is lost, never begun again over its writes.
        {"rest fails", "t1", PRQueryEnding::READ_TO_END, true, false, "start;choose t1;ended t1;", true},
        {"transaction over", "t1", PRQueryEnding::CANCEL, false, false, "start;choose t1;ended t1;", true},
        // A cancel ends the query whatever becomes of the transaction.
        {"cancelled", "t1", PRQueryEnding::READ_TO_END, false, true, "start;ended t1;", true},
    };
    const size_t count = 20;
    for (const Case& c : cases)
    {
        ScriptedClient client;
        for (size_t i = 0; i < count; ++i)
            client.m_pages.push_back(Page(i, count, 10, static_cast<int>(i * 10)));
        if (c.m_failLastPage)
            client.m_failures[count - 1] = "broken";
        RecordingKeeper keeper;
        keeper.m_transaction = c.m_transaction;
        keeper.m_ending = c.m_ending;
        ThrowingHandler handler;
        PRResultPager pager(&client, nullptr, &handler, false, &keeper);
        pager.Execute("SELECT n FROM t");
        ASSERT_TRUE(pager.MoveToNextRow()) << c.m_name;
        if (c.m_cancel)
            pager.Cancel();
        pager.Close();
        EXPECT_EQ(c.m_heard, keeper.m_heard) << c.m_name;
        // Ended once on the server: by its pending link, or by its id when cancelled.
        EXPECT_EQ(c.m_deleted ? 1u : 0u, client.m_cleared.size() + client.m_cancels.size()) << c.m_name;
        const auto requests = client.Requests();
        if (!c.m_deleted)
        {
            EXPECT_EQ("GET " + ScriptedClient::Link(count - 1), requests.back()) << c.m_name;
        }
    }

    // Read to its end, or failed: the query leaves its transaction once, nothing is chosen.
    ScriptedClient client;
    client.m_pages = {Page(0, 2, 1), Page(1, 2, 1, 1)};
    RecordingKeeper keeper;
    keeper.m_transaction = "t2";
    ThrowingHandler handler;
    {
        PRResultPager pager(&client, nullptr, &handler, false, &keeper);
        pager.Execute("SELECT n FROM t");
        EXPECT_EQ(Range(0, 2), ReadAll(pager));
        EXPECT_FALSE(pager.MoveToNextRow());
        client.m_pages = {Page(0, 1, -1, 0, R"(,"error":{"message":"boom"})")};
        EXPECT_THROW(pager.Execute("SELECT n FROM t"), ErrorException);
    }
    EXPECT_EQ("start;ended t2;start;ended t2;", keeper.m_heard);
    EXPECT_TRUE(client.m_cleared.empty());
}

// A page the worker could not get ends its query at once. Closed before the reader reaches that
// error, the read-only transaction the query's cancel aborted is begun again; one with writes is
// not (its loss shows at the next statement).
TEST(PRResultPagerTest, AQueryEndedByAFailedPageRenewsOnlyATransactionWithoutWrites)
{
    for (const auto& [chosen, heard] :
         {std::pair{PRQueryEnding::CANCEL_AND_RENEW, "start;choose t1;renew t1;ended t1;"},
          std::pair{PRQueryEnding::READ_TO_END, "start;choose t1;ended t1;"}})
    {
        ScriptedClient client;
        for (size_t i = 0; i < 4; ++i)
            client.m_pages.push_back(Page(i, 4, 2, static_cast<int>(i * 2)));
        client.m_failures[2] = "broken";
        RecordingKeeper keeper;
        keeper.m_transaction = "t1";
        keeper.m_ending = chosen;
        ThrowingHandler handler;
        PRResultPager pager(&client, nullptr, &handler, false, &keeper);
        pager.Execute("SELECT n FROM t");
        // Into page 1: the worker, started for it, asks for page 2 next.
        for (int i = 0; i < 3; ++i)
            ASSERT_TRUE(pager.MoveToNextRow());
        {
            CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "the worker's cancel of the failed query");
            for (;;)
            {
                {
                    std::lock_guard<std::mutex> lock(client.m_lock);
                    if (!client.m_cancels.empty())
                        break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        }
        pager.Close();
        EXPECT_EQ(heard, keeper.m_heard);
        EXPECT_EQ(1u, client.m_cancels.size());
        EXPECT_TRUE(client.m_cleared.empty());
    }
}

TEST(PRResultPagerTest, CancelWhileReadingAndWhileTheStatementIsSent)
{
    ScriptedClient client;
    const size_t count = 10;
    for (size_t i = 0; i < count; ++i)
        client.m_pages.push_back(Page(i, count, 5, static_cast<int>(i * 5)));
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler);
    pager.Execute("SELECT n FROM t");
    ASSERT_TRUE(pager.MoveToNextRow());
    // The cancel starts the query's cancel without waiting for it.
    pager.Cancel();
    EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
    EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
    EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
    EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { pager.Execute("SELECT 1"); }));
    EXPECT_EQ(1u, client.m_cancels.size());
    pager.ClearCancel();
    pager.Execute("SELECT n FROM t");
    EXPECT_EQ(Range(0, 50), ReadAll(pager));

    CorvoTest::Watchdog watchdog(std::chrono::seconds(20), "cancels");
    // The reader waits for a page the worker never gets: the cancel ends the wait, the worker's
    // request and the query.
    client.m_blockGetsFrom = 1;
    client.m_cancels.clear();
    const size_t before = client.Requests().size();
    pager.Execute("SELECT n FROM t");
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(pager.MoveToNextRow());
    std::thread waiting([&] {
        client.WaitForRequest("GET " + ScriptedClient::Link(1), before);
        pager.Cancel();
    });
    EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
    waiting.join();
    EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
    pager.ClearCancel();
    client.m_blockGetsFrom = SIZE_MAX;

    // The statement's POST is in flight: the cancel cuts it at once (the client then cancels
    // the query its answer names).
    client.m_blockExecuteUntilAbort = true;
    const size_t beforePost = client.Requests().size();
    std::thread canceller([&] {
        client.WaitForRequest("POST SELECT n FROM t", beforePost);
        pager.Cancel();
    });
    EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { pager.Execute("SELECT n FROM t"); }));
    canceller.join();
}

TEST(PRResultPagerTest, ACancelDuringAFetchThatDidNotWaitEndsTheQuery)
{
    // The cancel comes while a fetch returns rows at hand, and the statement clears its flag when
    // the next fetch begins: the query is cancelled on the server at once, whatever the worker
    // does, and the result is gone.
    struct Case
    {
        const char* m_name;
        // Rows read before the cancel, and the page from which the worker waits on the server.
        int m_rowsRead;
        size_t m_blockFrom;
    };
    const Case cases[] = {
        {"no worker yet", 1, SIZE_MAX},
        {"worker waiting on the server", 6, 2},
        {"worker with its pages ready", 6, SIZE_MAX},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        ScriptedClient client;
        const size_t count = 10;
        for (size_t i = 0; i < count; ++i)
            client.m_pages.push_back(Page(i, count, 5, static_cast<int>(i * 5)));
        client.m_blockGetsFrom = c.m_blockFrom;
        ThrowingHandler handler;
        PRResultPager pager(&client, nullptr, &handler);
        CorvoTest::Watchdog watchdog(std::chrono::seconds(20), c.m_name);
        pager.Execute("SELECT n FROM t");
        for (int i = 0; i < c.m_rowsRead; ++i)
            ASSERT_TRUE(pager.MoveToNextRow());
        if (SIZE_MAX != c.m_blockFrom)
            client.WaitForRequest("GET " + ScriptedClient::Link(c.m_blockFrom));
        pager.Cancel();
        EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
        pager.ClearCancel();
        EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
        EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
        pager.Close();
        EXPECT_EQ(1u, client.m_cancels.size());
        EXPECT_TRUE(client.m_cleared.empty());
    }
}

TEST(PRResultPagerTest, QueryTimeoutEndsEveryWaitAndCancelsTheQuery)
{
    // Page 1 never comes: first the worker waits for it, then Execute's own loop does.
    ScriptedClient client;
    client.m_pages = {Page(0, 3, 2, 0), Page(1, 3, 2, 2), Page(2, 3, 2, 4)};
    client.m_blockGetsFrom = 1;
    ThrowingHandler handler;
    PRStopControl stop;
    stop.m_interrupt = std::make_shared<RESTInterrupt>();
    stop.m_queryTimeout = [] { return 1; };
    PRResultPager pager(&client, nullptr, &handler, false, nullptr, stop);
    CorvoTest::Watchdog watchdog(std::chrono::seconds(20), "query timeouts");
    pager.Execute("SELECT n FROM t");
    ASSERT_TRUE(pager.MoveToNextRow());
    ASSERT_TRUE(pager.MoveToNextRow());
    EXPECT_EQ("PRQueryTimeout", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
    EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
    EXPECT_EQ("PRQueryTimeout", CorvoTest::ThrownKey([&] { pager.MoveToNextRow(); }));
    EXPECT_FALSE(stop.m_interrupt->HasDeadline());

    client.m_cancels.clear();
    client.m_pages[0] = R"({"id":"q2","nextUri":")" + ScriptedClient::Link(1) + R"("})";
    EXPECT_EQ("PRQueryTimeout", CorvoTest::ThrownKey([&] { pager.Execute("SELECT n FROM t"); }));
    EXPECT_EQ(std::vector<std::string>{"q2"}, client.m_cancels);
    EXPECT_FALSE(stop.m_interrupt->HasDeadline());
}

TEST(PRResultPagerTest, APageThatDoesNotComeEndsTheQuery)
{
    // Nobody reads a query whose execution failed: it is cancelled at once, not at the close.
    ScriptedClient client;
    client.m_pages = {R"({"id":"q1","nextUri":")" + ScriptedClient::Link(1) + R"("})", Page(1, 2, 1, 0)};
    client.m_failures[1] = "504";
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler);
    EXPECT_EQ("PRHttpErr", CorvoTest::ThrownKey([&] { pager.Execute("SELECT n FROM t"); }));
    EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
    EXPECT_FALSE(pager.HasPendingPages());
}

TEST(PRResultPagerTest, RowsWithoutColumnsAreAnError)
{
    ScriptedClient client;
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler);
    client.m_pages = {R"({"id":"q1","data":[[1],[2]]})"};
    EXPECT_EQ("PRDataWithoutColumns", CorvoTest::ThrownKey([&] { pager.Execute("SELECT n FROM t"); }));
    // Columns named on an earlier page of the query hold for later ones; no rows need none.
    client.m_pages = {Page(0, 3, 1, 0), R"({"id":"q1","nextUri":")" + ScriptedClient::Link(2) + R"(","data":[[7]]})",
                      R"({"id":"q1","data":[]})"};
    pager.Execute("SELECT n FROM t");
    EXPECT_EQ((std::vector<int64_t>{0, 7}), ReadAll(pager));
}

TEST(PRResultPagerTest, PartialResultEmulationKeepsFirstAndLastPages)
{
    ScriptedClient client;
    client.m_pages = {Page(0, 3, 2, 0), Page(1, 3, 2, 2), Page(2, 3, 2, 4)};
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler, true);
    pager.Execute("SELECT n FROM t");
    EXPECT_EQ((std::vector<int64_t>{0, 1, 4, 5}), ReadAll(pager));
}

TEST(PRResultPagerTest, CloseCutsTheWorkersRequestAndReadsNothingMore)
{
    ScriptedClient client;
    for (size_t i = 0; i < 4; ++i)
        client.m_pages.push_back(Page(i, 4, 2, static_cast<int>(i * 2)));
    client.m_blockGetsFrom = 2;
    ThrowingHandler handler;
    PRResultPager pager(&client, nullptr, &handler);
    pager.Execute("SELECT n FROM t");
    // The worker starts once the first page is read, brings page 1 and asks for page 2, which
    // never comes: only a cut request lets the close return.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(pager.MoveToNextRow());
    CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a close while the worker waits");
    client.WaitForRequest("GET " + ScriptedClient::Link(2));
    pager.Close();
    EXPECT_FALSE(pager.MoveToNextRow());
    // The page never read is deleted on the server.
    ASSERT_EQ(1u, client.m_cleared.size());
    EXPECT_EQ(ScriptedClient::Link(2), client.m_cleared[0]);
}

// A result held unread, or read as far as its first page goes, holds about what that page holds:
// a parameter array keeps one result per set, and an application may keep many statements open.
// The worker's buffers come with the first page it must fetch.
TEST(PRResultPagerTest, AResultHoldsWhatItsFirstPageHolds)
{
    struct Case
    {
        const char* m_name;
        std::string m_page;
        // Decoded into typed columns (bytes decoded from base64 are copied into the page's own).
        std::vector<PRColumnSpec> m_specs;
    };
    const Case cases[] = {
        {"one row, no page follows", Page(0, 1, 1, 7), {}},
        {"one row, a page follows", Page(0, 2, 1, 7), {}},
        {"one row of bytes, decoded",
         R"({"id":"q1","columns":[{"name":"b","type":"varbinary"}],"data":[["AAEC"]]})",
         {{Corvo::Support::TDW_SQL_VARBINARY}}},
    };
    // The page's text, its document and its columns take a few kilobytes; a pager that made every
    // page's full arena and the worker's buffers up front held about 200.
    constexpr size_t BOUND = 32 * 1024;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        ScriptedClient client;
        client.m_pages = {c.m_page, Page(1, 2, 0)};
        ThrowingHandler handler;
        t_allocatedBytes = 0;
        t_counting = true;
        {
            PRResultPager pager(&client, nullptr, &handler);
            if (!c.m_specs.empty())
                pager.SetColumnSpecs(c.m_specs);
            pager.Execute("SELECT n FROM t");
            const bool moved = pager.MoveToNextRow();
            const int64_t value = !moved              ? -1
                                  : c.m_specs.empty() ? pager.GetCurrentRow()[0].GetInt64()
                                                      : pager.GetColumns().GetColumn(0).GetLength(0);
            // Without a next page the result ends without a worker.
            const bool movedAgain = c.m_page.find("nextUri") == std::string::npos ? pager.MoveToNextRow() : false;
            t_counting = false;
            EXPECT_TRUE(moved);
            // The number, or the length of the bytes.
            EXPECT_EQ(c.m_specs.empty() ? 7 : 3, value);
            EXPECT_FALSE(movedAgain);
        }
        t_counting = false;
        EXPECT_LT(t_allocatedBytes, BOUND);
    }
}
