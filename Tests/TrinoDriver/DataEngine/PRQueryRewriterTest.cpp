#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/ChildProcess.h"
#include "Common/Watchdog.h"
#include "ErrorException.h"
#include "PRQueryRewriter.h"
#include "PRSqlLexer.h"

using Corvo::Presto::RewriteQuery;
using Corvo::Presto::WithoutFinalSemicolon;

namespace {
struct RewriteCase
{
    const char* m_in;
    const char* m_out;
};

void ExpectRewrites(std::initializer_list<RewriteCase> in_cases, const char* in_app = "")
{
    for (const RewriteCase& c : in_cases)
        EXPECT_EQ(c.m_out, RewriteQuery(std::string_view(c.m_in), std::string_view(in_app))) << "input: " << c.m_in;
}
} // namespace

TEST(PRQueryRewriterTest, DateTimeAndTimestampEscapes)
{
    ExpectRewrites({
        {"SELECT * FROM t WHERE d = {d '2024-01-31'}", "SELECT * FROM t WHERE d = DATE '2024-01-31'"},
        {"SELECT {d '2024-02-29'}", "SELECT DATE '2024-02-29'"},
        {"SELECT {ts '2024-01-31 10:00:00'}", "SELECT TIMESTAMP '2024-01-31 10:00:00'"},
        {"SELECT {t '10:00:00'}", "SELECT TIME '10:00:00'"},
        {"SELECT { ts  '2024-01-31 10:00:00.5' }", "SELECT TIMESTAMP '2024-01-31 10:00:00.5'"},
        // Escape keywords are case-insensitive.
        {"SELECT {D '2024-02-29'}, {TS '2024-01-01 00:00:00'}, {T '23:59:59'}",
         "SELECT DATE '2024-02-29', TIMESTAMP '2024-01-01 00:00:00', TIME '23:59:59'"},
        {"SELECT x FROM t WHERE d IN ({d '2024-01-01'},{d '2024-01-02'})",
         "SELECT x FROM t WHERE d IN (DATE '2024-01-01',DATE '2024-01-02')"},
    });
}

// Every interval kind with its sign; the server takes only default precisions, so they go.
TEST(PRQueryRewriterTest, IntervalEscapes)
{
    ExpectRewrites({
        {"SELECT {INTERVAL '1' DAY}", "SELECT INTERVAL '1' DAY"},
        {"SELECT {interval -'1' year}, {INTERVAL +'2' MONTH}", "SELECT INTERVAL -'1' year, INTERVAL +'2' MONTH"},
        {"SELECT {INTERVAL '163' HOUR(3)}", "SELECT INTERVAL '163' HOUR"},
        {"SELECT {INTERVAL '-16 23:39:56.23' DAY(2) TO SECOND(2)}", "SELECT INTERVAL '-16 23:39:56.23' DAY TO SECOND"},
        {"SELECT {INTERVAL - '4.5' SECOND (2, 1)}", "SELECT INTERVAL - '4.5' SECOND"},
        {"SELECT {INTERVAL '1-2' YEAR(4) TO MONTH}", "SELECT INTERVAL '1-2' YEAR TO MONTH"},
        {"SELECT ts + {INTERVAL '10:30' MINUTE TO SECOND}-x", "SELECT ts + INTERVAL '10:30' MINUTE TO SECOND-x"},
        // Of another form: as written, for the server to refuse.
        {"SELECT {INTERVAL 1 DAY}", "SELECT {INTERVAL 1 DAY}"},
        {"SELECT {INTERVAL '1' FORTNIGHT}", "SELECT {INTERVAL '1' FORTNIGHT}"},
        {"SELECT {INTERVAL '1' DAY(x)}", "SELECT {INTERVAL '1' DAY(x)}"},
        {"SELECT {INTERVAL '1' DAY TO}", "SELECT {INTERVAL '1' DAY TO}"},
        {"SELECT {INTERVAL '1' DAY, 2}", "SELECT {INTERVAL '1' DAY, 2}"},
    });
}

// A NULL written where ODBC takes a string is a varchar NULL, so that the server can choose the
// function; elsewhere, and outside escapes, it stays as written.
TEST(PRQueryRewriterTest, NullStringArgumentsAreTyped)
{
    ExpectRewrites({
        {"SELECT {fn LEFT(NULL, 2)}", "SELECT SUBSTR(CAST(NULL AS varchar), 1, 2)"},
        {"SELECT {fn RIGHT(null, NULL)}", "SELECT REVERSE(SUBSTR(REVERSE(CAST(NULL AS varchar)), 1, NULL))"},
        {"SELECT {fn SUBSTRING(NULL, 1, 2)}", "SELECT SUBSTR(CAST(NULL AS varchar), 1, 2)"},
        {"SELECT {fn CONCAT(NULL, NULL)}", "SELECT CONCAT(CAST(NULL AS varchar), CAST(NULL AS varchar))"},
        {"SELECT {fn INSERT(NULL, 1, 2, NULL)}", "SELECT INSERT(CAST(NULL AS varchar), 1, 2, CAST(NULL AS varchar))"},
        {"SELECT {fn ABS(NULL)}, substr(NULL, 1, 2), {fn LEFT(NULLIF(s, ''), 2)}",
         "SELECT ABS(NULL), substr(NULL, 1, 2), SUBSTR(NULLIF(s, ''), 1, 2)"},
    });
}

// Markers that stand alone where ODBC takes a string are told, by their order in the rewritten
// text, so that a NULL value goes there as a varchar NULL as well.
TEST(PRQueryRewriterTest, MarkersWhereAStringGoesAreTold)
{
    struct Case
    {
        const char* m_text;
        std::vector<bool> m_isStringMarker;
    };
    const Case cases[] = {
        {"SELECT {fn LEFT(?, ?)}", {true, false}},
        {"SELECT ?, {fn CONCAT(?, ?)} WHERE x = ?", {false, true, true, false}},
        // Written in place or handed to a lambda: the markers keep their order.
        {"SELECT {fn LOCATE(?, ?, ?)}, {fn RIGHT( ? , 2)}", {true, true, false, true}},
        {"SELECT {fn UCASE({fn LEFT(?, ?)})}, {fn SUBSTRING(?, 1, 2)}", {true, false, true}},
        // Only a marker alone: an expression, a function outside an escape, no string argument.
        {"SELECT {fn LEFT(? || 'a', 2)}, substr(?, 1, 2), {fn ABS(?)}", {}},
        {"SELECT TOP 2 {fn LCASE(?)} FROM t", {true}},
        {"SELECT '?', {fn LEFT(?, 1)} -- ?", {true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.m_text);
        EXPECT_EQ(c.m_isStringMarker, Corvo::Presto::RewriteQueryMapped(c.m_text, "").m_isStringMarker);
    }
}

TEST(PRQueryRewriterTest, ScalarFunctionEscapes)
{
    ExpectRewrites({
        {"SELECT {fn UCASE('a')}", "SELECT UPPER('a')"},
        {"SELECT {FN UCASE(x)} FROM t", "SELECT UPPER(x) FROM t"},
        {"SELECT {Fn lcase(x)}", "SELECT LOWER(x)"},
        {"SELECT {fn UCASE({fn LCASE(x)})}", "SELECT UPPER(LOWER(x))"},
        {"SELECT {fn UCASE(fname)} FROM fn", "SELECT UPPER(fname) FROM fn"},
        {"SELECT f(a,{fn CURDATE()})", "SELECT f(a,CURRENT_DATE)"},
        // The current time and timestamp are the session's, without a time zone.
        {"SELECT {fn CURRENT_TIMESTAMP()}, {fn NOW()}, {fn CURTIME}",
         "SELECT LOCALTIMESTAMP, LOCALTIMESTAMP, LOCALTIME"},
        // A date_exp or time_exp may be text too.
        {"SELECT {fn DAYOFWEEK(d)} * 2", "SELECT (DAY_OF_WEEK(CAST(d AS timestamp(12))) % 7 + 1) * 2"},
        {"SELECT {fn HOUR('10:00:00')}", "SELECT HOUR(CAST('10:00:00' AS time(12)))"},
        {"SELECT {fn WEEK(d)}", "SELECT ((DAY_OF_YEAR(CAST(d AS timestamp(12))) + 6) / 7)"},
        {"SELECT {fn LOCATE('a', s)}", "SELECT TRANSFORM(ARRAY[ROW('a', s)], r -> STRPOS(r[2], r[1]))[1]"},
        {"SELECT {fn LOCATE('a', s, 3)}",
         "SELECT TRANSFORM(ARRAY[ROW('a', s, 3)], r -> IF(STRPOS(SUBSTR(r[2], GREATEST(r[3], 1)), r[1]) = 0, 0, "
         "STRPOS(SUBSTR(r[2], GREATEST(r[3], 1)), r[1]) + GREATEST(r[3], 1) - 1))[1]"},
        // Comments outside the argument list follow the function.
        {"SELECT {fn CURRENT_TIMESTAMP(3)}, {fn CURTIME( /* now */ )}",
         "SELECT LOCALTIMESTAMP(3), LOCALTIME /* now */"},
        {"SELECT {fn CURRENT_TIMESTAMP(?) /* x */}", "SELECT LOCALTIMESTAMP(?) /* x */"},
        {"SELECT {fn LEFT /* l */ (s, 2) -- c\n}", "SELECT SUBSTR(s, 1, 2) /* l */ -- c\n"},
        // A blank before "(" belongs to neither the name nor the arguments.
        {"SELECT {fn LEFT (s, 2)}", "SELECT SUBSTR(s, 1, 2)"},
        // All of the text when it is shorter than asked for.
        {"SELECT {fn RIGHT(s, n + 1)}", "SELECT REVERSE(SUBSTR(REVERSE(s), 1, n + 1))"},
        // ODBC's blanks are spaces only.
        {"SELECT {fn LTRIM(s)}, {fn RTRIM(s)}", "SELECT LTRIM(s, ' '), RTRIM(s, ' ')"},
        // ODBC's ATAN2 takes x first; a seed decides RAND's float.
        {"SELECT {fn ATAN2(x, y)}", "SELECT TRANSFORM(ARRAY[ROW(x, y)], r -> ATAN2(r[2], r[1]))[1]"},
        {"SELECT {fn RAND()}, {fn RAND(7)}",
         "SELECT RAND(), (BITWISE_RIGHT_SHIFT(FROM_BIG_ENDIAN_64(XXHASH64(TO_BIG_ENDIAN_64(CAST(7 AS bigint)))), 11) / "
         "9007199254740992e0)"},
        {"SELECT {fn USER()}, {fn DATABASE()}", "SELECT CURRENT_USER, CURRENT_CATALOG"},
        {"SELECT {fn IFNULL(a, 'x,y')}", "SELECT COALESCE(a, 'x,y')"},
        {"SELECT {fn CONVERT(f(a, b), SQL_INTEGER)}", "SELECT CAST(f(a, b) AS integer)"},
        {"SELECT {fn CONVERT(x, sql_wvarchar)}", "SELECT CAST(x AS varchar)"},
        // Character types keep every character; ODBC's names are the server's types.
        {"SELECT {fn CONVERT(x, SQL_CHAR)}, {fn CONVERT(x, SQL_WCHAR)}",
         "SELECT CAST(x AS varchar), CAST(x AS varchar)"},
        {"SELECT {fn CONVERT(x, SQL_FLOAT)}, {fn CONVERT(x, SQL_REAL)}, {fn CONVERT(x, SQL_NUMERIC)}",
         "SELECT CAST(x AS double), CAST(x AS real), CAST(x AS decimal)"},
        {"SELECT {fn CONVERT(x, SQL_TIMESTAMP)}", "SELECT CAST(x AS timestamp(9))"},
        {"SELECT {fn CONVERT(x, varchar(3))}", "SELECT CAST(x AS varchar(3))"},
        // A date at midnight, a time on the current date.
        {"SELECT {fn TIMESTAMPADD(SQL_TSI_DAY, 1, d)}", "SELECT DATE_ADD('day', 1, CAST(d AS timestamp(12)))"},
        {"SELECT {fn TIMESTAMPDIFF(SQL_TSI_HOUR, a, b)}",
         "SELECT DATE_DIFF('hour', CAST(a AS timestamp(12)), CAST(b AS timestamp(12)))"},
        // The server has no unit of ODBC's billionths of a second: it refuses the name.
        {"SELECT {fn TIMESTAMPADD(SQL_TSI_FRAC_SECOND, 1, d)}",
         "SELECT DATE_ADD('SQL_TSI_FRAC_SECOND', 1, CAST(d AS timestamp(12)))"},
        {"SELECT {fn ABS(x)}", "SELECT ABS(x)"},
        {"SELECT {fn SUBSTRING(s, 1, 2)}", "SELECT SUBSTR(s, 1, 2)"},
        {"SELECT {fn CONVERT({d '2024-01-01'}, SQL_VARCHAR)}", "SELECT CAST(DATE '2024-01-01' AS varchar)"},
        // ODBC's LENGTH leaves out trailing blanks.
        {"SELECT {fn LENGTH(s)}", "SELECT LENGTH(RTRIM(s, ' '))"},
        {"SELECT {fn LENGTH('a, b ')}", "SELECT LENGTH(RTRIM('a, b ', ' '))"},
        {"SELECT a FROM {oj t LEFT OUTER JOIN u ON t.k = u.k}", "SELECT a FROM t LEFT OUTER JOIN u ON t.k = u.k"},
        {"SELECT a FROM t WHERE a LIKE 'x!%' {escape '!'}", "SELECT a FROM t WHERE a LIKE 'x!%' ESCAPE '!'"},
    });
}

// Every escape writes each argument once and where it stands among the others, so that the
// application's markers keep their count and their order of binding: with a marker and a numbered
// comment for each argument, the rewritten text holds them in the same sequence.
TEST(PRQueryRewriterTest, MarkersKeepTheirCountAndOrder)
{
    for (const char* escape : {
             "CHAR(#)",
             "LCASE(#)",
             "UCASE(#)",
             "SUBSTRING(#, #, #)",
             "SUBSTRING(#, #)",
             "LOG(#)",
             "DAYOFMONTH(#)",
             "DAYOFYEAR(#)",
             "CURRENT_TIMESTAMP(#)",
             "CURTIME(#)",
             "DAYOFWEEK(#)",
             "LENGTH(#)",
             "LEFT(#, #)",
             "RIGHT(#, #)",
             "LOCATE(#, #)",
             "LOCATE(#, #, #)",
             "IFNULL(#, #)",
             "CONVERT(#, SQL_INTEGER)",
             "TIMESTAMPADD(SQL_TSI_DAY, #, #)",
             "TIMESTAMPDIFF(SQL_TSI_DAY, #, #)",
             "TIMESTAMPADD(#, #, #)",
             "ABS(#)",
             "LOCATE(#, {fn IFNULL(#, {fn DAYOFWEEK(#)})}, #)",
             "ATAN2(#, #)",
             "RAND(#)",
             "WEEK(#)",
             "HOUR(#)",
             "LTRIM(#)",
             "CONVERT(#, SQL_CHAR)",
             "TIMESTAMPDIFF(SQL_TSI_HOUR, #, #)",
             "CURRENT_TIME(#)",
         })
    {
        std::string text = std::string("SELECT {fn ") + escape + "}";
        std::string expected;
        for (size_t at = text.find('#'), n = 1; std::string::npos != at; at = text.find('#'), ++n)
        {
            const std::string argument = "?/*" + std::to_string(n) + "*/";
            text.replace(at, 1, argument);
            expected += argument;
        }
        const std::string rewritten = RewriteQuery(std::string_view(text), std::string_view(""));
        std::string seen;
        Corvo::Presto::ForEachSqlToken(rewritten, [&](const Corvo::Presto::SqlToken& in_token) {
            if (in_token.Is(rewritten, '?') || in_token.IsComment())
                seen += in_token.TextIn(rewritten);
        });
        EXPECT_EQ(expected, seen) << text << " -> " << rewritten;
    }
}

// A {fn ...} escape is a name and an optional argument list. One with anything else, arguments not
// closed or an empty argument stays as written, markers and all, for the server to refuse: it was
// cut at the list, which took the markers after it out of the statement and bound their values to
// the markers that followed.
TEST(PRQueryRewriterTest, EscapesThatAreNoFunctionCallStayAsWritten)
{
    for (const char* text : {
             "SELECT ? AS a, {fn CURRENT_TIMESTAMP(3) AT TIME ZONE ?} AS b, ? AS c",
             "SELECT {fn CURDATE() + ?}",
             "SELECT {fn CURDATE(?}, ?",
             "SELECT {fn DAYOFWEEK(?) + (?)}",
             "SELECT {fn LOCATE(?, ?) + LOCATE(?, ?)}",
             "SELECT {fn LEFT(?, )}, ?",
             "SELECT {fn LEFT(?]}, ?",
             "SELECT {fn 'x'(?)}",
             "SELECT {fn 1(?)}",
             "SELECT {fn}",
             "SELECT {fn UCASE(?) 'x'}",
         })
        EXPECT_EQ(text, RewriteQuery(std::string_view(text), std::string_view(""))) << text;
    // Escapes inside one left as written stay as written too.
    ExpectRewrites(
        {{"SELECT {fn UCASE({fn LCASE(?)}) + ?}, {fn UCASE(?)}", "SELECT {fn UCASE({fn LCASE(?)}) + ?}, UPPER(?)"}});
}

// Each place of the rewritten text leads back into the application's text: a copied character to
// itself, the words an escape or TOP became to that escape or TOP, the end to the end.
TEST(PRQueryRewriterTest, TheMapLeadsBackToTheApplicationsText)
{
    struct Case
    {
        const char* m_in;
        const char* m_app;   // "PowerPivot" or ""
        const char* m_piece; // found in the rewritten text
        size_t m_source;     // where its first character stands in m_in
    };
    const Case cases[] = {
        {"SELECT {fn UCASE('a')}, x", "", "x", 24},
        {"SELECT {fn UCASE('a')}, x", "", "'a'", 17},
        {"SELECT {fn UCASE('a')}, x", "", "UPPER", 7},
        {"SELECT {fn UCASE('a')}, x", "", "(", 16},
        {"SELECT 1, {fn LOCATE(?, s)}", "", "s)", 24},
        {"SELECT 1, {fn LOCATE(?, s)}", "", "STRPOS", 10},
        {"SELECT {fn UCASE({fn LCASE(x)})} y", "", "x)", 27},
        {"SELECT {fn UCASE({fn LCASE(x)})} y", "", "LOWER", 17},
        {"SELECT {fn UCASE({fn LCASE(x)})} y", "", "y", 33},
        {"SELECT {fn CONVERT(x, SQL_INTEGER)}", "", "integer", 22},
        {"SELECT {fn CURDATE( /* c */ )} z", "", "/* c */", 20},
        {"SELECT {d '2024-01-01'}, {t '10:00:00'}", "", "TIME", 25},
        {"SELECT {INTERVAL '163' HOUR(3)}, x", "", "INTERVAL", 7},
        {"SELECT {INTERVAL '163' HOUR(3)}, x", "", "'163' HOUR", 17},
        {"SELECT {INTERVAL '163' HOUR(3)}, x", "", "x", 33},
        {"SELECT TOP 5 a FROM t", "", "a FROM", 13},
        {"SELECT TOP 5 a FROM t", "", " LIMIT", 7},
        {"SELECT TOP 5 FROM {fn UCASE(t)}", "", "* ", 7},
        {"SELECT TOP 5 FROM {fn UCASE(t)}", "", "t)", 28},
        {"SELECT [t].* FROM [s].[t]", "PowerPivot", "s.t", 19},
        {"SELECT [t].* FROM [s].[t]", "PowerPivot", "t.*", 8},
    };
    for (const Case& c : cases)
    {
        const Corvo::Presto::RewrittenQuery query =
            Corvo::Presto::RewriteQueryMapped(std::string_view(c.m_in), std::string_view(c.m_app));
        const size_t at = query.m_text.find(c.m_piece);
        ASSERT_NE(std::string::npos, at) << query.m_text;
        EXPECT_EQ(c.m_source, query.m_map.ToSource(at)) << c.m_in << " -> " << query.m_text << " at " << c.m_piece;
        EXPECT_EQ(std::string_view(c.m_in).size(), query.m_map.ToSource(query.m_text.size())) << c.m_in;
    }
}

TEST(PRQueryRewriterTest, LiteralsQuotedIdentifiersAndCommentsStayAsWritten)
{
    ExpectRewrites({
        {"SELECT '{fn x}'", "SELECT '{fn x}'"},
        {"SELECT '{d ''2024-01-01''}', {d '2024-01-01'}", "SELECT '{d ''2024-01-01''}', DATE '2024-01-01'"},
        {"SELECT \"{fn UCASE(x)}\" FROM t", "SELECT \"{fn UCASE(x)}\" FROM t"},
        {"SELECT \"a\"\"{d\" FROM t", "SELECT \"a\"\"{d\" FROM t"},
        {"SELECT {fn UCASE(x)} FROM t WHERE s = '{abc}'", "SELECT UPPER(x) FROM t WHERE s = '{abc}'"},
        {"SELECT 1 -- {fn UCASE(x)}\n, {fn LCASE(y)}", "SELECT 1 -- {fn UCASE(x)}\n, LOWER(y)"},
        {"SELECT /* {ts '1'} TOP 5 */ 1", "SELECT /* {ts '1'} TOP 5 */ 1"},
        {"SELECT x FROM t WHERE s = ' top 5 '", "SELECT x FROM t WHERE s = ' top 5 '"},
        {"SELECT 'it''s {d', {d '2024-01-01'}", "SELECT 'it''s {d', DATE '2024-01-01'"},
        // Unterminated pieces stay as written, and the rewriting ends.
        {"SELECT {d '2024-01-01'", "SELECT {d '2024-01-01'"},
        {"SELECT 'abc", "SELECT 'abc"},
        {"SELECT {fn UCASE(x)} /* open", "SELECT UPPER(x) /* open"},
        // Braces that are no ODBC escape are the server's own.
        {"SELECT {x}", "SELECT {x}"},
        // A unit becomes a string only when that changes no quote or comment of its own.
        {"SELECT {fn TIMESTAMPADD(day, 1, d)}", "SELECT DATE_ADD('day', 1, CAST(d AS timestamp(12)))"},
        {"SELECT {fn TIMESTAMPADD('day', 1, d)}", "SELECT DATE_ADD('day', 1, CAST(d AS timestamp(12)))"},
        {"SELECT {fn TIMESTAMPADD(x' OR '1'='1, 1, d)}", "SELECT TIMESTAMPADD(x' OR '1'='1, 1, d)"},
        {"SELECT {fn TIMESTAMPDIFF(SQL_/*c*/TSI_DAY, a, b)}", "SELECT TIMESTAMPDIFF(SQL_/*c*/TSI_DAY, a, b)"},
        // No LIMIT goes into a literal left open.
        {"SELECT TOP 10 a = {d 1'02-401-BY a;", "SELECT TOP 10 a = {d 1'02-401-BY a;"},
        {"SELECT TOP 10 a FROM t WHERE s = 'x", "SELECT TOP 10 a FROM t WHERE s = 'x"},
        // A comment inside an escape keeps the line end that closes it.
        {"SELECT {fn UCASE(x) -- up\n} FROM t", "SELECT UPPER(x) -- up\n FROM t"},
        {"SELECT {fn LEFT(s -- c\n, 2)} FROM t", "SELECT SUBSTR(s -- c\n, 1, 2) FROM t"},
        {"SELECT {d '2024-01-01' /* c */ --\n}, 1", "SELECT DATE '2024-01-01' /* c */ --\n, 1"},
        {"SELECT {fn F -- (\n(x)} FROM t", "SELECT F -- (\n(x) FROM t"},
        {"SELECT {fn F /* ( */} FROM t", "SELECT F /* ( */ FROM t"},
        // A "--" comment ends at CR as at LF; a backquoted identifier is read whole.
        {"SELECT 1 -- {fn UCASE(x)}\r, {fn LCASE(y)}", "SELECT 1 -- {fn UCASE(x)}\r, LOWER(y)"},
        {"SELECT {fn UCASE(x) -- up\r} FROM t", "SELECT UPPER(x) -- up\r FROM t"},
        {"SELECT `{fn x}` FROM t", "SELECT `{fn x}` FROM t"},
        // What an escape is rewritten to never runs into the text around it.
        {"SELECT {escape '\\'}'x'", "SELECT ESCAPE '\\' 'x'"},
        {"SELECT 1 -{oj -1} FROM t", "SELECT 1 - -1 FROM t"},
        {"SELECT {fn CURDATE()}x", "SELECT CURRENT_DATE x"},
        {"SELECT {d '0'``}``", "SELECT DATE '0'`` ``"},
    });
}

TEST(PRQueryRewriterTest, TopBecomesLimit)
{
    ExpectRewrites({
        {"SELECT TOP 10 a FROM t ORDER BY a", "SELECT a FROM t ORDER BY a LIMIT 10"},
        {"select top 5 from t", "select * from t LIMIT 5"},
        {"SELECT * FROM (SELECT TOP 3 a FROM t) x", "SELECT * FROM (SELECT a FROM t LIMIT 3) x"},
        {"SELECT DISTINCT TOP 2 a FROM t;", "SELECT DISTINCT a FROM t LIMIT 2;"},
        {"SELECT TOP 2 a FROM t -- two rows", "SELECT a FROM t LIMIT 2 -- two rows"},
        {"SELECT TOP 2 a FROM t -- two\r, b", "SELECT a FROM t -- two\r, b LIMIT 2"},
        {"SELECT TOP 5", "SELECT TOP 5"},
        {"SELECT TOP x FROM t", "SELECT TOP x FROM t"},
        {"SELECT top FROM t", "SELECT top FROM t"},
        {"SELECT TOP 1 a FROM (SELECT TOP 2 b FROM u) v", "SELECT a FROM (SELECT b FROM u LIMIT 2) v LIMIT 1"},
    });
    try
    {
        RewriteQuery(std::string_view("SELECT (SELECT TOP 3 a FROM t"), std::string_view(""));
        FAIL() << "accepted";
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ("MalformedQueryErr", e.GetMessageKey().GetAsUTF8());
    }
}

TEST(PRQueryRewriterTest, EscapesInEveryStatementTopOnlyInSelect)
{
    ExpectRewrites({
        {"INSERT INTO t VALUES (1, {ts '2024-01-31 10:00:00'}, {d '2024-01-31'}, {t '10:00:00'})",
         "INSERT INTO t VALUES (1, TIMESTAMP '2024-01-31 10:00:00', DATE '2024-01-31', TIME '10:00:00')"},
        {"UPDATE t SET s = {fn UCASE(s)} WHERE d < {d '2024-01-01'}",
         "UPDATE t SET s = UPPER(s) WHERE d < DATE '2024-01-01'"},
        {"DELETE FROM t WHERE ts = {ts '2024-01-01 00:00:00'}",
         "DELETE FROM t WHERE ts = TIMESTAMP '2024-01-01 00:00:00'"},
        {"MERGE INTO t USING u ON t.k = u.k WHEN MATCHED THEN UPDATE SET d = {fn CURDATE()}",
         "MERGE INTO t USING u ON t.k = u.k WHEN MATCHED THEN UPDATE SET d = CURRENT_DATE"},
        {"WITH x AS (SELECT {d '2024-01-01'} d) SELECT d FROM x",
         "WITH x AS (SELECT DATE '2024-01-01' d) SELECT d FROM x"},
        {"CREATE TABLE t AS SELECT {fn LCASE(s)} s FROM u", "CREATE TABLE t AS SELECT LOWER(s) s FROM u"},
        {"EXPLAIN SELECT {d '2024-01-01'}", "EXPLAIN SELECT DATE '2024-01-01'"},
        // The text EXECUTE IMMEDIATE runs is a literal: the server reads it as written.
        {"EXECUTE IMMEDIATE 'SELECT {d ''2024-01-01''}'", "EXECUTE IMMEDIATE 'SELECT {d ''2024-01-01''}'"},
        {"INSERT INTO \"{d\" VALUES ('{ts x}') -- {fn x}", "INSERT INTO \"{d\" VALUES ('{ts x}') -- {fn x}"},
        // TOP is another database's SELECT syntax: other statements keep what they say.
        {"INSERT INTO t SELECT TOP 2 a FROM u", "INSERT INTO t SELECT TOP 2 a FROM u"},
        {"WITH x AS (SELECT 1 a) SELECT TOP 1 a FROM x", "WITH x AS (SELECT 1 a) SELECT TOP 1 a FROM x"},
        {"/* top */ (SELECT TOP 1 a FROM t)", "/* top */ (SELECT a FROM t LIMIT 1)"},
    });
}

TEST(PRQueryRewriterTest, PowerPivotBracketsGoOnlyForThatApplication)
{
    ExpectRewrites({{"SELECT [t].* FROM [s].[t]", "SELECT t.* FROM s.t"},
                    {"SELECT [t].* FROM [s].[t] WHERE x = '[keep]'", "SELECT t.* FROM s.t WHERE x = '[keep]'"},
                    {"SELECT [a]-[-b].* FROM [s].[t]", "SELECT a- -b.* FROM s.t"}},
                   "PowerPivot");
    ExpectRewrites({{"SELECT [t].* FROM [s].[t]", "SELECT [t].* FROM [s].[t]"}}, "Excel");
}

// Whether a statement is PowerPivot's bracketed SELECT is told in time that grows with its length:
// a regular expression with nested repetitions took minutes over a few hundred characters.
TEST(PRQueryRewriterTest, PowerPivotStatementIsToldInLinearTime)
{
    CorvoTest::Watchdog watchdog(std::chrono::seconds(20), "the PowerPivot test");
    std::string text = "SELECT [";
    for (int i = 0; i < 40; ++i)
        text += "[t].";
    EXPECT_EQ(text + "x", RewriteQuery(std::string_view(text + "x"), std::string_view("PowerPivot")));
    // The same over lines and repetitions: blanks of any kind between the words, a "]" on the line
    // of its "[", a "." or none before "*".
    ExpectRewrites({{"x SELECT\t[a].[b]* \n FROM\r\n[s]\n.[t]", "x SELECT\ta.b* \n FROM\r\ns\n.t"},
                    {"SELECT [a][b].* FROM [t]", "SELECT a b.* FROM t"},
                    {"SELECT [a\n].* FROM [t]", "SELECT [a\n].* FROM [t]"},
                    {"SELECT [a].* FROM [t\n]", "SELECT [a].* FROM [t\n]"},
                    {"SELECT [a].*FROM [t]", "SELECT [a].*FROM [t]"},
                    {"select [a].* from [t]", "select [a].* from [t]"},
                    {"SELECT [a] FROM [t]", "SELECT [a] FROM [t]"}},
                   "PowerPivot");
}

TEST(PRQueryRewriterTest, WideTextKeepsNonAsciiCharacters)
{
    const Corvo::Support::corvo_wstring out =
        RewriteQuery(Corvo::Support::corvo_wstring(u"SELECT {fn UCASE('\u00e9\u4e2d')}, '\U0001F600'"),
                     Corvo::Support::corvo_wstring(u""));
    EXPECT_EQ(u"SELECT UPPER('\u00e9\u4e2d'), '\U0001F600'", std::u16string(out.GetConstBuffer(), out.GetLength()));
}

// A TOP clause with nothing selected after its number stays as written; rewriting it once copied
// the rest of the statement twice, and again on every pass, without end.
TEST(PRQueryRewriterTest, TopWithoutSelectListEnds)
{
    CorvoTest::Watchdog watchdog(std::chrono::seconds(20), "the TOP rewriting");
    ExpectRewrites({
        {"SELECT (SELECT TOP 10 ) b", "SELECT (SELECT TOP 10 ) b"},
        {"SELECT TOP 5 ;", "SELECT TOP 5 ;"},
        {"SELECT {fn!OM AMPT{\v)SELECT TOP 10 ) b\x0FQL_INTEGER!OM AMPT{\v)SELECT TOP 10 ) b\x0FQ)}",
         "SELECT {fn!OM AMPT{\v)SELECT TOP 10 ) b\x0FQL_INTEGER!OM AMPT{\v)SELECT TOP 10 ) b\x0FQ)}"},
    });
}

// Escapes nested beyond any real statement end the rewriting's descent: the deepest stay as
// written, without exhausting the stack or taking time that grows with the square of the depth.
TEST(PRQueryRewriterTest, DeeplyNestedEscapesStayBounded)
{
    CORVO_IN_CHILD("", {
        const size_t depth = 100000;
        std::string text = "SELECT ";
        for (size_t i = 0; i < depth; ++i)
            text += "{fn UCASE(";
        text += "x";
        for (size_t i = 0; i < depth; ++i)
            text += ")}";
        const std::string out = RewriteQuery(std::string_view(text), std::string_view(""));
        EXPECT_EQ(0u, out.find("SELECT UPPER(UPPER("));
        EXPECT_NE(std::string::npos, out.find("{fn UCASE("));
        EXPECT_EQ(text.size() - 64 * 5, out.size());
    });
}

// The server refuses a final ";": it goes when it is the last token the server reads, whatever
// comments follow it, and never out of a literal or comment.
TEST(PRQueryRewriterTest, FinalSemicolonIsTheLastTokenTheServerReads)
{
    for (const RewriteCase& c : std::initializer_list<RewriteCase>{
             {"SELECT 1;", "SELECT 1"},
             {"SELECT 1 ;  \t\r\n", "SELECT 1 "},
             {"SELECT 1; -- done", "SELECT 1 -- done"},
             {"SELECT 1; /* a */ -- b\r", "SELECT 1 /* a */ -- b\r"},
             {"SELECT 1;;", "SELECT 1;"},
             {"SELECT 1 -- done;", "SELECT 1 -- done;"},
             {"SELECT 1 /* ; */", "SELECT 1 /* ; */"},
             {"SELECT ';'", "SELECT ';'"},
             {"SELECT 'a;", "SELECT 'a;"},
             {";", ";"},
             {"-- c\n;", "-- c\n;"},
         })
        EXPECT_EQ(c.m_out, WithoutFinalSemicolon(c.m_in)) << c.m_in;
}
