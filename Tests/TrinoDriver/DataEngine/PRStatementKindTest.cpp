/*
 * Tests three pieces that run statements without rows. ClassifyStatement reads a statement's first
 * word after any leading comments and sets three flags. ReadUpdateCount takes the first cell of a
 * parsed final page as the count, or throws RowsEffectedParseError. PRUpdateRunner is driven
 * through a ScriptedClient's queued pages: it returns the count, keeps the query id, and sends a
 * cancel by id when a later page is cut or Cancel is called mid-run. The mid-run cancel comes from
 * a second thread that waits for a blocked GET, all under a watchdog.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Common/ErrorKey.h"
#include "Common/Watchdog.h"
#include "ErrorException.h"
#include "PRStatementKind.h"
#include "TrinoDriver/DataEngine/ScriptedClient.h"

using namespace Corvo::Presto;

TEST(PRStatementKindTest, LeadingKeywordDecides)
{
    // m_endsTransaction defaults to false, so the three-field cases only check that the flag stays
    // unset.
    struct Case
    {
        const char* m_text;
        bool m_noResult;
        bool m_direct;
        bool m_endsTransaction = false;
    };
    // "CREATED_AT" and "DROPPED" are expected to count as CREATE and DROP, but "COMMITTED",
    // "ROLLBACK_x" and "USER_TABLE" are not. A quoted word never matches a keyword.
    for (const Case& c :
         {Case{"  insert into t values (1)", true, false}, Case{"CREATE TABLE t AS SELECT 1", true, false},
          Case{"\n\tdrop table t", true, false}, Case{"CREATED_AT", true, false}, Case{"DROPPED", true, false},
          Case{"alter table t add column c int", true, false}, Case{"ALTER VIEW v", false, false},
          Case{"set session x = 1", true, false}, Case{"Reset Session x", true, false},
          Case{"prepare s from select 1", true, true}, Case{"DEALLOCATE PREPARE s", true, true},
          Case{"execute s using 1", false, true},
          // Comments go before the keyword as the server skips them: a line comment ends at CR or LF.
          Case{"/* c */ insert into t values (1)", true, false}, Case{"-- c\rEXECUTE s USING 1", false, true},
          Case{"-- c\r\n/* d */\tPREPARE s FROM SELECT ?", true, true}, Case{"-- INSERT\nSELECT 1", false, false},
          Case{"/* INSERT */ SELECT 1", false, false}, Case{"-- c", false, false}, Case{"(select 1)", false, false},
          Case{"SELECT 1", false, false}, Case{"", false, false}, Case{"update t set a = 1", true, false},
          Case{"delete from t", true, false},
          // Transaction control is never prepared: a whole first word, whatever follows it.
          Case{"start transaction", true, true, false}, Case{"START\n-- c\nTRANSACTION READ ONLY", true, true, false},
          Case{"Commit", true, true, true}, Case{"/* c */ COMMIT WORK", true, true, true},
          Case{"rollback", true, true, true}, Case{"ROLLBACK;", true, true, true},
          Case{"COMMITTED", false, false, false}, Case{"\"COMMIT\"", false, false, false},
          Case{"ROLLBACK_x", false, false, false},
          // What the server cannot prepare runs as written, as a statement without rows.
          Case{"USE tpch.tiny", true, true}, Case{"/* c */ use memory.default", true, true},
          Case{"SET ROLE ALL", true, true}, Case{"set -- c\n role r IN memory", true, true},
          Case{"SET PATH tpch.tiny", true, true}, Case{"GRANT r TO USER u", true, true},
          Case{"GRANT SELECT ON t TO USER u", true, true}, Case{"revoke r from user u", true, true},
          Case{"USER_TABLE", false, false}, Case{"SET TIME ZONE 'UTC'", false, false},
          Case{"SET SESSION AUTHORIZATION u", true, false}, Case{"SET ROLES", false, false},
          Case{"\"USE\" x", false, false}})
    {
        // Labels every failure with the text, since one loop checks all cases.
        SCOPED_TRACE(c.m_text);
        const PRStatementKind kind = ClassifyStatement(c.m_text);
        EXPECT_EQ(c.m_noResult, kind.m_isNoResultStatement);
        EXPECT_EQ(c.m_direct, kind.m_isDirect);
        EXPECT_EQ(c.m_endsTransaction, kind.m_endsTransaction);
    }
}

TEST(PRStatementKindTest, UpdateCountOfTheFinalAnswer)
{
    struct Case
    {
        // Each page is parsed first, so only ReadUpdateCount decides whether a case throws.
        const char* m_page;
        int64_t m_count; // expected count, starting from -1
        bool m_throws;
    };
    for (const Case& c : {
             // bigint 5 gives 5, null gives 0, true gives 1, and 12.9 is cut to 12. A page with no
             // "data" leaves the count at -1. An empty data array, an empty row, a row that is not
             // an array, missing or typeless columns, or a string cell all throw.
             Case{R"({"data":[[5]],"columns":[{"type":"bigint"}]})", 5, false},
             Case{R"({"data":[[null]],"columns":[{"type":"bigint"}]})", 0, false},
             Case{R"({"columns":[{"type":"bigint"}]})", -1, false},
             Case{R"({"updateType":"CREATE TABLE"})", -1, false},
             Case{R"({"data":[[true]],"columns":[{"type":"boolean"}]})", 1, false},
             Case{R"({"data":[[12.9]],"columns":[{"type":"double"}]})", 12, false},
             Case{R"({"data":[],"columns":[{"type":"bigint"}]})", -1, true},
             Case{R"({"data":[[]],"columns":[{"type":"bigint"}]})", -1, true},
             Case{R"({"data":[[5]]})", -1, true},
             Case{R"({"data":[[5]],"columns":[]})", -1, true},
             Case{R"({"data":[[5]],"columns":[{"name":"rows"}]})", -1, true},
             Case{R"({"data":[["5"]],"columns":[{"type":"varchar"}]})", -1, true},
             Case{R"({"data":[["5"]],"columns":[{"type":"bigint"}]})", -1, true},
             Case{R"({"data":[5],"columns":[{"type":"bigint"}]})", -1, true},
         })
    {
        SCOPED_TRACE(c.m_page);
        PRPage page;
        page.Text() = c.m_page;
        int32_t code = 0;
        ASSERT_TRUE(page.Parse(code));
        // Every throwing case also expects -1, so a failed read must leave the count as it was.
        int64_t count = -1;
        try
        {
            ReadUpdateCount(page, count);
            EXPECT_FALSE(c.m_throws);
        }
        catch (const Corvo::Support::ErrorException& e)
        {
            EXPECT_TRUE(c.m_throws);
            EXPECT_EQ("RowsEffectedParseError", e.GetMessageKey().GetAsUTF8());
        }
        EXPECT_EQ(c.m_count, count);
    }
}

namespace {
using namespace CorvoTest;

} // namespace

TEST(PRUpdateRunnerTest, RowCountsFromTheAnswers)
{
    ScriptedClient client;
    ThrowingHandler handler;
    // One runner serves every run below, so a run's state must not carry over into the next.
    PRUpdateRunner runner(&client, &handler);

    // The final page's [[25]] is the count, and its "id" becomes the query id.
    client.m_pages = {Page(0, 3, -1), Page(1, 3, -1),
                      R"({"id":"q1","updateType":"INSERT","columns":[{"name":"rows","type":"bigint"}],"data":[[25]]})"};
    EXPECT_EQ(25, runner.Run("INSERT INTO t SELECT * FROM u"));
    EXPECT_EQ("q1", runner.GetQueryId());

    // A final page with no "data" gives -1, as DROP TABLE does.
    client.m_pages = {Page(0, 2, -1), R"({"id":"q2","updateType":"DROP TABLE"})"};
    EXPECT_EQ(-1, runner.Run("DROP TABLE t"));

    // Each failure surfaces as its own message key: a server error, an unreadable count, or text
    // that is not JSON.
    client.m_pages = {R"({"id":"q3","error":{"message":"Table not found"}})"};
    EXPECT_EQ("PRQueryError", CorvoTest::ThrownKey([&] { runner.Run("DROP TABLE missing"); }));
    client.m_pages = {R"({"id":"q4","columns":[{"type":"bigint"}],"data":[[]]})"};
    EXPECT_EQ("RowsEffectedParseError", CorvoTest::ThrownKey([&] { runner.Run("INSERT INTO t VALUES (1)"); }));
    client.m_pages = {"not json"};
    EXPECT_EQ("PRJSONParseError", CorvoTest::ThrownKey([&] { runner.Run("INSERT INTO t VALUES (1)"); }));
    // A later page that does not read (cut on its way) ends the query on the server; a final
    // page that does not read ends nothing more.
    EXPECT_TRUE(client.m_cancels.empty());
    // The middle page is cut JSON, so the run fails after the query has started. The runner then
    // sends one cancel, for "q1".
    client.m_pages = {Page(0, 3, -1), "{\"nextUri\":", Page(2, 3, -1)};
    EXPECT_EQ("PRJSONParseError", CorvoTest::ThrownKey([&] { runner.Run("INSERT INTO t VALUES (1)"); }));
    EXPECT_EQ(std::vector<std::string>{"q1"}, client.m_cancels);
    // Cleared so the later checks count only their own cancels.
    client.m_cancels.clear();

    // Nothing in flight: a cancel deletes nothing and fails nothing; the next run is refused
    // until the cancel is cleared.
    PRUpdateRunner idle(&client, &handler);
    // An idle runner sends no cancel, but the cancel stays pending.
    idle.Cancel();
    EXPECT_TRUE(client.m_cancels.empty());
    EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { idle.Run("DROP TABLE t"); }));
    // Until ClearCancel is called, every Run throws OperationCanceledError.
    idle.ClearCancel();
    client.m_pages = {R"({"id":"q5"})"};
    EXPECT_EQ(-1, idle.Run("DROP TABLE t"));

    // A cancel while the query runs (its second page never comes): the running thread cancels it
    // by its "id".
    client.m_pages = {R"({"id":"q5","nextUri":")" + ScriptedClient::Link(1) + R"("})", R"({"id":"q5"})"};
    // GETs from link 1 on block, so the run stays in flight until it is cancelled.
    client.m_blockGetsFrom = 1;
    // Counting requests from here means the waiting thread matches only this run's GET, not an
    // earlier one.
    const std::size_t before = client.Requests().size();
    std::thread canceller([&] {
        // Cancelling only after the GET is seen makes sure the cancel hits a running query rather
        // than an idle runner.
        client.WaitForRequest("GET " + ScriptedClient::Link(1), before);
        idle.Cancel();
    });
    {
        // If the cancel never unblocks the run, the test fails after two minutes instead of
        // hanging.
        CorvoTest::Watchdog watchdog(std::chrono::minutes(2), "a cancelled run");
        EXPECT_EQ("OperationCanceledError", CorvoTest::ThrownKey([&] { idle.Run("INSERT INTO t SELECT 1"); }));
        // Joined inside the watchdog's scope, so a hang in the canceller is bounded too.
        canceller.join();
    }
    // The cancel names the id from the first page.
    EXPECT_EQ(std::vector<std::string>{"q5"}, client.m_cancels);
}
