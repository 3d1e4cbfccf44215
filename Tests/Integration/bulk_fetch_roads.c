/* Row arrays fetched in bulk (BulkFetch=1, whole columns converted at once) and row by row
 * (BulkFetch=0) through the driver manager give the same bytes: every Trino type read into every C
 * type the row-by-row road converts it to, in one wide query, rowset after rowset: the buffers,
 * the lengths and indicators, the row statuses (SQL_ROW_NOROW past the end), the rows fetched, the
 * return codes and the set of diagnostics; also under SQL_ATTR_MAX_LENGTH, with
 * SQL_ATTR_RETRIEVE_DATA off and with indicators apart from the lengths. Then a result of several
 * pages in rowsets of 1,000 rows, and cells the server sends that no type holds (a stub server):
 * each fails its own row alike on both roads. */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"
#include "odbc_connect.h"
#include "stub_server.h"

/* Seven rows in rowsets of three means the fetches return 3, 3 and 1 rows, then SQL_NO_DATA: four
   fetches in all. */
#define ROWS 7
#define ROWSET 3
/* 30 bases times 39 C types make 1,170 candidate columns, within this bound. The bound also sizes
   the static bind arrays of RunWide. */
#define MAX_COLUMNS 1600
/* The bytes per cell for the fixed-size C types. A column's three cells lie at a stride of its
   bound length, so the 24-, 40- and 20-byte character and binary buffers fit as well: 3 × 40 =
   120, which is at most 3 × 48 = 144. */
#define WIDTH 48

/* One Trino type and its values, as SQL expressions of that type. */
typedef struct
{
    /* Serves both as the column name of the VALUES table and as the label in reports. */
    const char* name;
    const char* type;
    /* values[r] is row r of this base; WideQuery casts it to type. */
    const char* values[ROWS];
} Base;

/* Row r of every base together forms row r of the VALUES table. With rowsets of 3, the seventh
   value of each base lands alone in the third rowset. */
static const Base BASES[] = {
    {"bool", "boolean", {"true", "false", "NULL", "true", "false", "true", "NULL"}},
    {"tiny", "tinyint", {"0", "-128", "127", "NULL", "1", "100", "-1"}},
    {"small", "smallint", {"-32768", "32767", "300", "NULL", "0", "255", "-129"}},
    {"int", "integer", {"2147483647", "-2147483648", "70000", "NULL", "0", "65536", "-40000"}},
    {"big", "bigint", {"9223372036854775807", "-9223372036854775808", "4294967296", "NULL", "0", "255", "-1"}},
    {"real", "real", {"1.5", "3.4e38", "nan()", "NULL", "-infinity()", "1e-45", "-2.5"}},
    {"dbl", "double", {"2.5", "1e308", "nan()", "NULL", "infinity()", "0.1", "-123456789.987"}},
    {"dec", "decimal(10,2)", {"12345678.91", "-0.01", "0", "NULL", "99.50", "127.00", "-128.99"}},
    {"long_dec",
     "decimal(38,10)",
     {"1234567890123456789012345678.1234567890", "-0.0000000001", "0", "NULL", "12.5",
      "9999999999999999999999999999.9999999999", "-1"}},
    {"text",
     "varchar",
     {"'hello'", "''", "'h\xc3\xa9llo w\xc3\xb6rld \xe2\x98\x83 \xf0\x9f\x98\x80'", "NULL", "rpad('x', 300, 'yz')",
      "'  42  '", "'2024-01-02 03:04:05'"}},
    {"num_text", "varchar(20)", {"'123'", "'-1.5e3'", "'1e400'", "NULL", "'0'", "'3.99'", "'abc'"}},
    {"time_text",
     "varchar",
     {"'12:34:56'", "'2024-02-29'", "'2024-02-29 12:34:56.789'", "NULL", "'25:00:00'", "'{t ''01:02:03''}'",
      "'12151fd2-7586-11e9-8f9e-2a86e4085a59'"}},
    {"interval_text", "varchar", {"'1 02:03:04'", "'-3'", "'2-6'", "NULL", "'99999999999'", "'5'", "'12:30'"}},
    {"chars", "char(5)", {"'ab'", "'abcde'", "''", "NULL", "'\xc3\xa9'", "'1'", "'  '"}},
    {"bin",
     "varbinary",
     {"X''", "X'00FF10'", "to_utf8(rpad('b', 100, 'c'))", "NULL", "X'41'", "X'00'",
      "X'DEADBEEFDEADBEEFDEADBEEFDEADBEEFDEADBEEF'"}},
    {"json",
     "json",
     {"JSON '{\"a\":[1,2.5,\"x\"]}'", "JSON '[]'", "JSON '\"str\"'", "NULL", "JSON '123'", "JSON 'true'",
      "JSON '{\"k\":{\"n\":[null,1e10]}}'"}},
    {"date",
     "date",
     {"DATE '2024-02-29'", "DATE '0001-01-01'", "DATE '9999-12-31'", "NULL", "DATE '1970-01-01'", "DATE '10000-01-01'",
      "DATE '-0001-12-31'"}},
    {"time3",
     "time(3)",
     {"TIME '12:34:56.789'", "TIME '00:00:00.000'", "TIME '23:59:59.999'", "NULL", "TIME '01:02:03.000'",
      "TIME '12:00:00.5'", "TIME '00:00:01'"}},
    {"time12",
     "time(12)",
     {"TIME '12:34:56.123456789012'", "TIME '00:00:00.000000000000'", "TIME '23:59:59.999999999999'", "NULL",
      "TIME '01:02:03.123456789000'", "TIME '12:00:00.5'", "TIME '00:00:01'"}},
    {"ts3",
     "timestamp(3)",
     {"TIMESTAMP '2024-01-02 03:04:05.678'", "TIMESTAMP '1970-01-01 00:00:00.000'",
      "TIMESTAMP '9999-12-31 23:59:59.999'", "NULL", "TIMESTAMP '2024-02-29 00:00:00'",
      "TIMESTAMP '0001-01-01 00:00:00'", "TIMESTAMP '2000-01-01 12:00:00.5'"}},
    {"ts12",
     "timestamp(12)",
     {"TIMESTAMP '2024-01-02 03:04:05.123456789012'", "TIMESTAMP '2024-01-02 03:04:05.123456789000'",
      "TIMESTAMP '1970-01-01 00:00:00.000000000001'", "NULL", "TIMESTAMP '2024-02-29 00:00:00'",
      "TIMESTAMP '2000-01-01 12:00:00.5'", "TIMESTAMP '2000-01-01 00:00:00'"}},
    {"tstz",
     "timestamp(3) with time zone",
     {"TIMESTAMP '2024-01-02 03:04:05.678 UTC'", "TIMESTAMP '1970-01-01 00:00:00 +01:00'", "NULL", "NULL",
      "TIMESTAMP '2024-02-29 12:00:00 America/New_York'", "NULL", "TIMESTAMP '2000-01-01 00:00:00 UTC'"}},
    {"timetz",
     "time(3) with time zone",
     {"TIME '12:34:56.789 +01:00'", "TIME '00:00:00 +00:00'", "NULL", "NULL", "TIME '23:59:59.999 -08:00'", "NULL",
      "TIME '01:02:03 +00:00'"}},
    {"ds",
     "interval day to second",
     {"INTERVAL '2' DAY", "INTERVAL '-1 02:03:04.5' DAY TO SECOND", "INTERVAL '0.001' SECOND", "NULL",
      "INTERVAL '2147483647' DAY", "INTERVAL '100' HOUR", "INTERVAL '59' MINUTE"}},
    {"ym",
     "interval year to month",
     {"INTERVAL '3' YEAR", "INTERVAL '-1-6' YEAR TO MONTH", "INTERVAL '11' MONTH", "NULL", "INTERVAL '178956970' YEAR",
      "INTERVAL '0' MONTH", "INTERVAL '25' MONTH"}},
    {"arr",
     "array(integer)",
     {"ARRAY[1,2,NULL]", "ARRAY[]", "NULL", "NULL", "ARRAY[2147483647]", "ARRAY[0]", "ARRAY[-1,-2]"}},
    {"map",
     "map(varchar,integer)",
     {"MAP(ARRAY['a','b'], ARRAY[1,2])", "MAP()", "NULL", "NULL", "MAP(ARRAY['\xc3\xa9'], ARRAY[NULL])",
      "MAP(ARRAY['k'], ARRAY[0])", "MAP(ARRAY['z'], ARRAY[-5])"}},
    {"row",
     "row(x integer, y varchar)",
     {"ROW(1, 'a')", "ROW(NULL, NULL)", "NULL", "NULL", "ROW(-1, 'q\"uote')", "ROW(0, '')", "ROW(7, 'z')"}},
    {"uuid",
     "uuid",
     {"UUID '12151fd2-7586-11e9-8f9e-2a86e4085a59'", "UUID '00000000-0000-0000-0000-000000000000'", "NULL", "NULL",
      "UUID 'ffffffff-ffff-ffff-ffff-ffffffffffff'", "NULL", "UUID '12151fd2-7586-11e9-8f9e-2a86e4085a59'"}},
    {"ip",
     "ipaddress",
     {"IPADDRESS '10.0.0.1'", "IPADDRESS '::1'", "NULL", "NULL", "IPADDRESS '192.168.0.255'", "NULL",
      "IPADDRESS '2001:db8::ff00:42:8329'"}},
};
#define BASE_COUNT (sizeof(BASES) / sizeof(BASES[0]))

typedef struct
{
    SQLSMALLINT type;
    const char* name;
    /* The buffer length given to SQLBindCol, which is also the stride between a column's cells in
       RunWide's dump. */
    SQLLEN length;
} CType;

/* Character and binary buffers are short, so that long values are cut. */
static const CType CTYPES[] = {
    {SQL_C_CHAR, "CHAR", 24},
    {SQL_C_WCHAR, "WCHAR", 40},
    {SQL_C_BINARY, "BINARY", 20},
    {SQL_C_BIT, "BIT", WIDTH},
    {SQL_C_STINYINT, "STINYINT", WIDTH},
    {SQL_C_UTINYINT, "UTINYINT", WIDTH},
    {SQL_C_TINYINT, "TINYINT", WIDTH},
    {SQL_C_SSHORT, "SSHORT", WIDTH},
    {SQL_C_USHORT, "USHORT", WIDTH},
    {SQL_C_SHORT, "SHORT", WIDTH},
    {SQL_C_SLONG, "SLONG", WIDTH},
    {SQL_C_ULONG, "ULONG", WIDTH},
    {SQL_C_LONG, "LONG", WIDTH},
    {SQL_C_SBIGINT, "SBIGINT", WIDTH},
    {SQL_C_UBIGINT, "UBIGINT", WIDTH},
    {SQL_C_FLOAT, "FLOAT", WIDTH},
    {SQL_C_DOUBLE, "DOUBLE", WIDTH},
    {SQL_C_NUMERIC, "NUMERIC", WIDTH},
    {SQL_C_TYPE_DATE, "TYPE_DATE", WIDTH},
    {SQL_C_TYPE_TIME, "TYPE_TIME", WIDTH},
    {SQL_C_TYPE_TIMESTAMP, "TYPE_TIMESTAMP", WIDTH},
    {SQL_C_DATE, "DATE", WIDTH},
    {SQL_C_TIME, "TIME", WIDTH},
    {SQL_C_TIMESTAMP, "TIMESTAMP", WIDTH},
    {SQL_C_GUID, "GUID", WIDTH},
    {SQL_C_DEFAULT, "DEFAULT", WIDTH},
    {SQL_C_INTERVAL_YEAR, "INTERVAL_YEAR", WIDTH},
    {SQL_C_INTERVAL_MONTH, "INTERVAL_MONTH", WIDTH},
    {SQL_C_INTERVAL_YEAR_TO_MONTH, "INTERVAL_YEAR_TO_MONTH", WIDTH},
    {SQL_C_INTERVAL_DAY, "INTERVAL_DAY", WIDTH},
    {SQL_C_INTERVAL_HOUR, "INTERVAL_HOUR", WIDTH},
    {SQL_C_INTERVAL_MINUTE, "INTERVAL_MINUTE", WIDTH},
    {SQL_C_INTERVAL_SECOND, "INTERVAL_SECOND", WIDTH},
    {SQL_C_INTERVAL_DAY_TO_HOUR, "INTERVAL_DAY_TO_HOUR", WIDTH},
    {SQL_C_INTERVAL_DAY_TO_MINUTE, "INTERVAL_DAY_TO_MINUTE", WIDTH},
    {SQL_C_INTERVAL_DAY_TO_SECOND, "INTERVAL_DAY_TO_SECOND", WIDTH},
    {SQL_C_INTERVAL_HOUR_TO_MINUTE, "INTERVAL_HOUR_TO_MINUTE", WIDTH},
    {SQL_C_INTERVAL_HOUR_TO_SECOND, "INTERVAL_HOUR_TO_SECOND", WIDTH},
    {SQL_C_INTERVAL_MINUTE_TO_SECOND, "INTERVAL_MINUTE_TO_SECOND", WIDTH},
};
#define CTYPE_COUNT (sizeof(CTYPES) / sizeof(CTYPES[0]))

/* A column of the wide query: base b read as C type c. */
typedef struct
{
    /* An index into BASES, except in StubCells, where it indexes the stub's columns. */
    int base;
    /* An index into CTYPES. */
    int ctype;
} Pair;

/* Filled by FindPairs and rewritten by StubCells. Column i of the query is pair i, named c<i>. */
static Pair g_pairs[MAX_COLUMNS];
static int g_pairCount = 0;
/* What a pair's base is called in reports. */
static const char* const* g_labels;

/* A growing text. */
typedef struct
{
    char* text;
    /* The bytes held, not counting the terminator that Append always writes after them. */
    size_t size;
    size_t capacity;
} Text;

/* When the text plus the new bytes plus a terminator would not fit, capacity becomes twice that
   need. For example, with size 10, adding 5 needs 16 bytes, so capacity becomes 32. A
   zero-initialised Text has a NULL text until its first append, which is why readers test it. */
static void Append(Text* io_text, const void* in_bytes, size_t in_size)
{
    if (io_text->size + in_size + 1 > io_text->capacity)
    {
        io_text->capacity = 2 * (io_text->size + in_size + 1);
        io_text->text = realloc(io_text->text, io_text->capacity);
    }
    memcpy(io_text->text + io_text->size, in_bytes, in_size);
    io_text->size += in_size;
    io_text->text[io_text->size] = 0;
}

static void Appendf(Text* io_text, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
#include <stdarg.h>
static void Appendf(Text* io_text, const char* in_format, ...)
{
    char piece[2048];
    va_list arguments;
    va_start(arguments, in_format);
    /* n is the formatted length, and the piece is appended with that length. */
    const int n = vsnprintf(piece, sizeof(piece), in_format, arguments);
    va_end(arguments);
    Append(io_text, piece, (size_t)n);
}

/* SELECT every base once per C type (the columns g_pairs lists) FROM the values. */
static char* WideQuery(void)
{
    /* Every base appears in each VALUES row, while the SELECT lists only the pairs. With pairs
       (0,0) and (1,0), the text starts "SELECT bool AS c0, tiny AS c1 FROM (VALUES (CAST(true AS
       boolean), CAST(0 AS tinyint), ...". The caller frees the result. */
    Text query = {0};
    Appendf(&query, "SELECT ");
    for (int i = 0; i < g_pairCount; ++i)
        Appendf(&query, "%s%s AS c%d", i ? ", " : "", BASES[g_pairs[i].base].name, i);
    Appendf(&query, " FROM (VALUES ");
    for (int r = 0; r < ROWS; ++r)
    {
        Appendf(&query, "%s(", r ? ", " : "");
        for (size_t b = 0; b < BASE_COUNT; ++b)
            Appendf(&query, "%sCAST(%s AS %s)", b ? ", " : "", BASES[b].values[r], BASES[b].type);
        Appendf(&query, ")");
    }
    Appendf(&query, ") AS t(");
    for (size_t b = 0; b < BASE_COUNT; ++b)
        Appendf(&query, "%s%s", b ? ", " : "", BASES[b].name);
    Appendf(&query, ")");
    return query.text;
}

static void StatementDiagnostics(SQLHSTMT in_statement, Text* io_out)
{
    /* One line per record, sorted: the set, whatever order records of one row come in. */
    char* lines[4096];
    int count = 0;
    /* Reads at most 4096 records and stops at the first record number SQLGetDiagRec does not
       return. */
    for (SQLSMALLINT i = 1; count < 4096; ++i)
    {
        SQLCHAR state[6];
        SQLINTEGER native = 0;
        SQLCHAR message[1024];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(
                SQLGetDiagRec(SQL_HANDLE_STMT, in_statement, i, state, &native, message, sizeof(message), &length)))
            break;
        SQLLEN row = 0;
        SQLINTEGER column = 0;
        /* The row and column numbers are part of each line, so a record attached to a different
           row or column makes the texts differ. */
        SQLGetDiagField(SQL_HANDLE_STMT, in_statement, i, SQL_DIAG_ROW_NUMBER, &row, 0, NULL);
        SQLGetDiagField(SQL_HANDLE_STMT, in_statement, i, SQL_DIAG_COLUMN_NUMBER, &column, 0, NULL);
        char line[1200];
        snprintf(line, sizeof(line), "row %ld column %d %s %d %s", (long)row, (int)column, (const char*)state,
                 (int)native, (const char*)message);
        lines[count++] = strdup(line);
    }
    /* An exchange sort puts the lines in strcmp order, so both roads produce the same text when
       they give the same records in a different order. */
    for (int i = 0; i < count; ++i)
        for (int j = i + 1; j < count; ++j)
            if (strcmp(lines[j], lines[i]) < 0)
            {
                char* swap = lines[i];
                lines[i] = lines[j];
                lines[j] = swap;
            }
    for (int i = 0; i < count; ++i)
    {
        Appendf(io_out, "  %s\n", lines[i]);
        free(lines[i]);
    }
}

enum Mode
{
    PLAIN,
    MAX_LENGTH,
    RETRIEVE_OFF,
    SEPARATE_INDICATORS
};
/* Indexed by enum Mode, so the names must follow the enum's order. */
static const char* MODE_NAMES[] = {"plain", "SQL_ATTR_MAX_LENGTH 5", "SQL_ATTR_RETRIEVE_DATA off",
                                   "indicators apart from lengths"};

/* Everything a fetch of the wide query leaves, rowset after rowset: per rowset the return code,
 * rows fetched, statuses, every buffer, length and indicator, and the diagnostics. */
typedef struct
{
    /* At most ROWS + 2 fetches are kept; this is the bound on RunWide's loop. */
    Text fetches[ROWS + 2];
    int count;
} Outcome;

/* Returns 0 when the query fails to execute, 1 otherwise. The row-array size, status array and
   rows-fetched pointer are set before execution. */
static int RunWide(SQLHDBC in_connection, const char* in_query, enum Mode in_mode, Outcome* out_outcome)
{
    memset(out_outcome, 0, sizeof(*out_outcome));
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_STMT, in_connection, &statement);
    SQLUSMALLINT statuses[ROWSET];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)ROWSET, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    if (MAX_LENGTH == in_mode)
        SQLSetStmtAttr(statement, SQL_ATTR_MAX_LENGTH, (SQLPOINTER)5, 0);
    if (RETRIEVE_OFF == in_mode)
        SQLSetStmtAttr(statement, SQL_ATTR_RETRIEVE_DATA, (SQLPOINTER)SQL_RD_OFF, 0);
    if (!SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)in_query, SQL_NTS)))
    {
        Text diagnostics = {0};
        StatementDiagnostics(statement, &diagnostics);
        fprintf(stderr, "the wide query failed:\n%s", diagnostics.text ? diagnostics.text : "");
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return 0;
    }
    /* These arrays are static: data alone is 1,600 × 144 = 230,400 bytes. The same arrays are
       bound again on every run. */
    static unsigned char data[MAX_COLUMNS][ROWSET * WIDTH];
    static SQLLEN lengths[MAX_COLUMNS][ROWSET];
    static SQLLEN indicators[MAX_COLUMNS][ROWSET];
    SQLHDESC ard = NULL;
    /* The row descriptor is needed to give each column an indicator pointer apart from its length. */
    SQLGetStmtAttr(statement, SQL_ATTR_APP_ROW_DESC, &ard, 0, NULL);
    for (int i = 0; i < g_pairCount; ++i)
    {
        const CType* c = &CTYPES[g_pairs[i].ctype];
        /* Column-wise binding places cell r of column i at data[i] + r × length, with its length
           in lengths[i][r]. */
        SQLBindCol(statement, (SQLUSMALLINT)(i + 1), c->type, data[i], c->length, lengths[i]);
        /* This must follow SQLBindCol, which points both the length and the indicator field at
           lengths[i]. Set first, it would be overwritten. */
        if (SEPARATE_INDICATORS == in_mode)
            SQLSetDescField(ard, (SQLSMALLINT)(i + 1), SQL_DESC_INDICATOR_PTR, indicators[i], 0);
    }
    for (;;)
    {
        /* What neither road writes must read the same afterwards. */
        memset(data, 0xAB, sizeof(data));
        memset(lengths, 0x5A, sizeof(lengths));
        memset(indicators, 0x3C, sizeof(indicators));
        memset(statuses, 0xEE, sizeof(statuses));
        /* 12345 is a count no fetch of three rows reports, so a count left unwritten shows in the
           text. */
        fetched = 12345;
        const SQLRETURN rc = SQLFetch(statement);
        Text* out = &out_outcome->fetches[out_outcome->count++];
        /* Gives a line such as "return 0, rows fetched 3, statuses 0 0 0". The third rowset of
           seven rows ends its statuses with " 3 3", SQL_ROW_NOROW being 3; the SEEN and ENDED
           lists look for this. */
        Appendf(out, "return %d, rows fetched %lu, statuses", (int)rc, (unsigned long)fetched);
        for (int r = 0; r < ROWSET; ++r)
            Appendf(out, " %u", (unsigned)statuses[r]);
        Appendf(out, "\n");
        for (int i = 0; i < g_pairCount; ++i)
        {
            const CType* c = &CTYPES[g_pairs[i].ctype];
            Appendf(out, "c%d %s as %s:", i, g_labels[g_pairs[i].base], c->name);
            for (int r = 0; r < ROWSET; ++r)
            {
                Appendf(out, " [");
                /* Every byte of the buffer is dumped in hex, including sentinel bytes that neither
                   road wrote. */
                for (SQLLEN b = 0; b < c->length; ++b)
                    Appendf(out, "%02x", data[i][r * c->length + b]);
                Appendf(out, " %ld", (long)lengths[i][r]);
                if (SEPARATE_INDICATORS == in_mode)
                    Appendf(out, " %ld", (long)indicators[i][r]);
                Appendf(out, "]");
            }
            Appendf(out, "\n");
        }
        StatementDiagnostics(statement, out);
        /* A rowset whose every row failed returns SQL_ERROR; the next fetch goes on. */
        if ((SQL_NO_DATA == rc) || (out_outcome->count == ROWS + 2))
            break;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return 1;
}

/* The first line where two texts differ, for the report. */
static void ReportDifference(const char* in_what, const char* in_bulk, const char* in_rows)
{
    /* Steps through both texts one line at a time and prints the first pair of lines that differ. */
    while (*in_bulk && *in_rows)
    {
        const char* endBulk = strchr(in_bulk, '\n');
        const char* endRows = strchr(in_rows, '\n');
        const size_t lengthBulk = endBulk ? (size_t)(endBulk - in_bulk) : strlen(in_bulk);
        const size_t lengthRows = endRows ? (size_t)(endRows - in_rows) : strlen(in_rows);
        if ((lengthBulk != lengthRows) || (0 != memcmp(in_bulk, in_rows, lengthBulk)))
        {
            fprintf(stderr, "%s differs:\n  bulk: %.*s\n  rows: %.*s\n", in_what, (int)lengthBulk, in_bulk,
                    (int)lengthRows, in_rows);
            return;
        }
        /* Skips the newline as well, when there is one. */
        in_bulk += lengthBulk + (endBulk ? 1 : 0);
        in_rows += lengthRows + (endRows ? 1 : 0);
    }
    /* Reached when one text ends first, or when no line difference was found. */
    fprintf(stderr, "%s differs in its length\n", in_what);
}

/* Which C types the row-by-row road reads each base into: SQLGetData on the first row. */
static void FindPairs(SQLHDBC in_connection)
{
    /* Lists every pair, ordered by C type and then by base, so pair c × 30 + b reads base b as C
       type c, up to MAX_COLUMNS. */
    g_pairCount = 0;
    for (size_t c = 0; c < CTYPE_COUNT; ++c)
        for (size_t b = 0; b < BASE_COUNT && g_pairCount < MAX_COLUMNS; ++b)
            g_pairs[g_pairCount++] = (Pair){(int)b, (int)c};
    char* query = WideQuery();
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_STMT, in_connection, &statement);
    const int executed = SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)query, SQL_NTS));
    if (!executed)
    {
        Text diagnostics = {0};
        StatementDiagnostics(statement, &diagnostics);
        fprintf(stderr, "the probe query failed:\n%s", diagnostics.text ? diagnostics.text : "");
        free(diagnostics.text);
    }
    CHECK(executed, "the probe query runs");
    CHECK(!executed || SQL_SUCCEEDED(SQLFetch(statement)), "the probe query has a row");
    Pair supported[MAX_COLUMNS];
    int count = 0;
    /* Reads the columns in ascending order, which SQLGetData allows on any driver. Each call gets
       a 384-byte buffer, larger than any bound cell. */
    for (int i = 0; executed && i < g_pairCount; ++i)
    {
        unsigned char buffer[WIDTH * 8];
        SQLLEN length = 0;
        const SQLRETURN rc = SQLGetData(statement, (SQLUSMALLINT)(i + 1), CTYPES[g_pairs[i].ctype].type, buffer,
                                        sizeof(buffer), &length);
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLSMALLINT textLength = 0;
        if (!SQL_SUCCEEDED(rc))
            SQLGetDiagRec(SQL_HANDLE_STMT, statement, 1, state, &native, NULL, 0, &textLength);
        /* Only 07006, a conversion the driver refuses, drops a pair. A pair whose first-row value
           fails in another way, for example with 22003, keeps its column, because the conversion
           itself exists. */
        if (SQL_SUCCEEDED(rc) || (0 != strcmp((const char*)state, "07006")))
            supported[count++] = g_pairs[i];
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    free(query);
    /* The kept pairs stay in their order. If the probe query failed, none are kept, and the check
       in main fails. */
    memcpy(g_pairs, supported, sizeof(Pair) * (size_t)count);
    g_pairCount = count;
}

/* Whether a log file in the folder holds the text. */
static int LogHolds(const char* in_folder, const char* in_text)
{
    DIR* folder = opendir(in_folder);
    struct dirent* entry;
    int found = 0;
    /* Opens every entry of the folder in turn and stops at the first line, in any file, that
       contains the text. */
    while (folder && !found && (entry = readdir(folder)))
    {
        char path[1200];
        snprintf(path, sizeof(path), "%s/%s", in_folder, entry->d_name);
        FILE* file = fopen(path, "r");
        char line[4096];
        while (file && !found && fgets(line, sizeof(line), file))
            found = NULL != strstr(line, in_text);
        if (file)
            fclose(file);
    }
    if (folder)
        closedir(folder);
    return found;
}

/* Compares the roads; the bulk road's fetches must show each text of in_expected somewhere (so
 * that the cases reach what they are meant to). */
static void CompareRoads(const char* in_what, SQLHDBC in_bulk, SQLHDBC in_rows, const char* in_query, enum Mode in_mode,
                         const char* const* in_expected)
{
    static Outcome bulk;
    static Outcome rows;
    /* The same query and mode run on each road's own connection, the bulk road first. */
    const int ranBulk = RunWide(in_bulk, in_query, in_mode, &bulk);
    const int ranRows = RunWide(in_rows, in_query, in_mode, &rows);
    CHECK(ranBulk && ranRows, "%s (%s): both roads run", in_what, MODE_NAMES[in_mode]);
    CHECK(bulk.count == rows.count, "%s (%s): %d fetches in bulk, %d row by row", in_what, MODE_NAMES[in_mode],
          bulk.count, rows.count);
    /* Compares the fetches one by one and reports, for each differing fetch, its first differing
       line. */
    for (int f = 0; f < bulk.count && f < rows.count; ++f)
    {
        const int same = 0 == strcmp(bulk.fetches[f].text, rows.fetches[f].text);
        CHECK(same, "%s (%s): fetch %d differs", in_what, MODE_NAMES[in_mode], f + 1);
        if (!same)
            ReportDifference("the fetch", bulk.fetches[f].text, rows.fetches[f].text);
    }
    /* A NULL list requires nothing. Only the bulk road's fetches are searched; where the fetches
       match, the row-by-row road shows the same text. */
    for (const char* const* expected = in_expected; expected && *expected; ++expected)
    {
        int found = 0;
        for (int f = 0; f < bulk.count && !found; ++f)
            found = NULL != strstr(bulk.fetches[f].text, *expected);
        CHECK(found, "%s (%s): no fetch shows \"%s\"", in_what, MODE_NAMES[in_mode], *expected);
    }
    for (int f = 0; f < bulk.count; ++f)
        free(bulk.fetches[f].text);
    for (int f = 0; f < rows.count; ++f)
        free(rows.fetches[f].text);
}

/* ---- A result of many pages in rowsets of 1,000 rows ---------------------------------------------- */

#define LARGE_ROWSET 1000
#define LARGE_COLUMNS 16
#define LARGE_WIDTH 64

static uint64_t Fnv(uint64_t in_hash, const void* in_bytes, size_t in_size)
{
    const unsigned char* bytes = in_bytes;
    /* FNV-1a: each byte is XORed into the hash, which is then multiplied by the 64-bit FNV prime. */
    for (size_t i = 0; i < in_size; ++i)
        in_hash = (in_hash ^ bytes[i]) * 1099511628211ull;
    return in_hash;
}

/* A digest of every rowset (buffers, lengths, statuses, rows fetched, return codes and the number
 * of diagnostics); each column read as its own C type (SQL_C_DEFAULT) or as text. */
static uint64_t RunLarge(SQLHDBC in_connection, const char* in_query, SQLSMALLINT in_cType, long* out_rows)
{
    SQLHSTMT statement;
    SQLAllocHandle(SQL_HANDLE_STMT, in_connection, &statement);
    static unsigned char data[LARGE_COLUMNS][LARGE_ROWSET * LARGE_WIDTH];
    static SQLLEN lengths[LARGE_COLUMNS][LARGE_ROWSET];
    static SQLUSMALLINT statuses[LARGE_ROWSET];
    SQLULEN fetched = 0;
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)(uintptr_t)LARGE_ROWSET, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROW_STATUS_PTR, statuses, 0);
    SQLSetStmtAttr(statement, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
    /* The FNV-1a 64-bit offset basis. A run whose query fails returns 0 instead, which
       CompareLarge rejects. */
    uint64_t hash = 14695981039346656037ull;
    *out_rows = 0;
    if (!SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)in_query, SQL_NTS)))
    {
        SQLFreeHandle(SQL_HANDLE_STMT, statement);
        return 0;
    }
    SQLSMALLINT columns = 0;
    SQLNumResultCols(statement, &columns);
    /* Binds at most 16 columns, each in 64-byte cells; text longer than 63 bytes is cut alike on
       both roads. */
    for (SQLSMALLINT c = 0; c < columns && c < LARGE_COLUMNS; ++c)
        SQLBindCol(statement, (SQLUSMALLINT)(c + 1), in_cType, data[c], LARGE_WIDTH, lengths[c]);
    for (;;)
    {
        memset(data, 0xAB, sizeof(data));
        memset(lengths, 0x5A, sizeof(lengths));
        memset(statuses, 0xEE, sizeof(statuses));
        const SQLRETURN rc = SQLFetch(statement);
        SQLINTEGER records = 0;
        /* Only the number of records enters the digest, not their text. */
        SQLGetDiagField(SQL_HANDLE_STMT, statement, 0, SQL_DIAG_NUMBER, &records, 0, NULL);
        hash = Fnv(hash, &rc, sizeof(rc));
        hash = Fnv(hash, &records, sizeof(records));
        hash = Fnv(hash, statuses, sizeof(statuses));
        /* The whole arrays enter the digest, including the sentinel bytes of cells and columns a
           fetch did not write. */
        hash = Fnv(hash, data, sizeof(data));
        hash = Fnv(hash, lengths, sizeof(lengths));
        /* A failing fetch ends the loop, and the check then fails because it was not SQL_NO_DATA. */
        if (SQL_NO_DATA == rc || !SQL_SUCCEEDED(rc))
        {
            CHECK(SQL_NO_DATA == rc, "orders: a fetch failed (%d)", (int)rc);
            break;
        }
        /* Added only for fetches that return rows. The 15,000 orders come in 15 rowsets of 1,000,
           and the 16th fetch returns SQL_NO_DATA. */
        hash = Fnv(hash, &fetched, sizeof(fetched));
        *out_rows += (long)fetched;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, statement);
    return hash;
}

static void CompareLarge(SQLHDBC in_bulk, SQLHDBC in_rows)
{
    /* Ordered: the order of an unordered scan differs from run to run. */
    static const char* const QUERY = "SELECT * FROM tpch.tiny.orders ORDER BY orderkey";
    static const SQLSMALLINT TYPES[] = {SQL_C_DEFAULT, SQL_C_CHAR};
    /* Runs both roads once with each column read as its default C type and once with each read as
       text. */
    for (size_t t = 0; t < sizeof(TYPES) / sizeof(TYPES[0]); ++t)
    {
        long bulkRows = 0;
        long rowRows = 0;
        const uint64_t bulk = RunLarge(in_bulk, QUERY, TYPES[t], &bulkRows);
        const uint64_t rows = RunLarge(in_rows, QUERY, TYPES[t], &rowRows);
        CHECK(15000 == bulkRows && 15000 == rowRows, "orders: %ld rows in bulk, %ld row by row", bulkRows, rowRows);
        /* A digest of 0 means the query failed on that road. */
        CHECK(0 != bulk && bulk == rows, "orders as C type %d: the rowsets differ between the roads", TYPES[t]);
    }
}

/* ---- Cells no type holds, from a stub server ------------------------------------------------------ */

static void StubCells(void)
{
    pid_t stub = 0;
    int stubInput = -1;
    /* A port at or below zero means the stub did not start, and the test stops there. */
    const int port = StartStub(&stub, &stubInput);
    CHECK(port > 0, "the stub server starts");
    if (port <= 0)
        return;
    char keys[256];
    SQLHENV environment[2];
    SQLHDBC connection[2];
    int connected = 1;
    for (int road = 0; road < 2; ++road)
    {
        /* Road 0 fetches in bulk and road 1 row by row, matching the (bulk, rows) order of
           CompareRoads' arguments. */
        snprintf(keys, sizeof(keys), ";Host=127.0.0.1;Port=%d;BulkFetch=%d", port, 1 - road);
        connected = connected && ConnectTestDsn(keys, &environment[road], &connection[road]);
    }
    CHECK(connected, "both roads connect to the stub");
    /* A page whose cells are beyond their types or of another kind: each fails its own row. */
    const char* page =
        "{\\\"id\\\":\\\"q1\\\",\\\"stats\\\":{\\\"state\\\":\\\"FINISHED\\\"},\\\"columns\\\":["
        "{\\\"name\\\":\\\"t\\\",\\\"type\\\":\\\"tinyint\\\"},{\\\"name\\\":\\\"i\\\",\\\"type\\\":\\\"integer\\\"},"
        "{\\\"name\\\":\\\"b\\\",\\\"type\\\":\\\"varbinary\\\"},{\\\"name\\\":\\\"d\\\",\\\"type\\\":\\\"date\\\"},"
        "{\\\"name\\\":\\\"v\\\",\\\"type\\\":\\\"varchar\\\",\\\"typeSignature\\\":{\\\"rawType\\\":\\\"varchar\\\","
        "\\\"arguments\\\":[]}},{\\\"name\\\":\\\"x\\\",\\\"type\\\":\\\"double\\\"}],\\\"data\\\":["
        "[1,2,\\\"AAE=\\\",\\\"2024-01-02\\\",\\\"a\\\",1.5],"
        "[300,2,\\\"AAE=\\\",\\\"2024-01-02\\\",\\\"b\\\",2.5],"
        "[3,\\\"x\\\",\\\"A=A=\\\",\\\"2024-13-45\\\",[1,{\\\"k\\\":null}],\\\"NaN\\\"],"
        "[4,2147483648,\\\"\\\",\\\"+5877641-06-23\\\",12345678901234567890123,1e2],"
        "[null,1.0,null,null,null,true],"
        "[5,6,\\\"AAE=\\\",\\\"2024-01-02\\\",\\\"c\\\",-0]]}";
    /* The page is escaped twice. Each \\\" in the source is \" in the page text, which, as part of
       the script's JSON string "body", reads as a plain quote in the page. */
    char script[4096];
    snprintf(script, sizeof(script),
             "{\"responses\":[{\"path\":\"/v1/statement\",\"method\":\"POST\",\"repeat\":-1,\"body\":\"%s\"}]}", page);
    /* The stub is reset and given its page after both connections are made, before any query. */
    CHECK(connected && StubRequest(port, "POST", "/__reset", "{}", NULL) &&
              StubRequest(port, "POST", "/__script", script, NULL),
          "the stub takes its page");
    if (connected)
    {
        static const char* const STUB_COLUMNS[] = {"t", "i", "b", "d", "v", "x"};
        /* Reports now name the stub's columns, since each pair's base is a column index. */
        g_labels = STUB_COLUMNS;
        /* Every column as text, in every mode; then each as its own C type. */
        g_pairCount = 0;
        /* Each stub column is read as CTYPES[0], SQL_C_CHAR. */
        for (int column = 0; column < 6; ++column)
            g_pairs[g_pairCount++] = (Pair){column, 0};
        /* Rows 2 to 5 fail (22003 and the cell errors), the others do not; the last rowset is cut. */
        static const char* const FAILED[] = {"statuses 0 5 5", "statuses 5 5 0", "22003", NULL};
        /* With retrieval off no cell is converted, so no failure text is required in that mode. */
        for (enum Mode mode = PLAIN; mode <= SEPARATE_INDICATORS; ++mode)
            CompareRoads("cells no type holds", connection[0], connection[1], "SELECT stub", mode,
                         RETRIEVE_OFF == mode ? NULL : FAILED);
        /* Indices into CTYPES: SLONG (10) for t and i, BINARY (2) for b, TYPE_DATE (18) for d,
           WCHAR (1) for v, DOUBLE (16) for x. */
        static const int NATIVE[] = {10, 10, 2, 18, 1, 16};
        for (int column = 0; column < 6; ++column)
            g_pairs[column].ctype = NATIVE[column];
        CompareRoads("cells no type holds, native types", connection[0], connection[1], "SELECT stub", PLAIN, FAILED);
    }
    for (int road = 0; road < 2; ++road)
    {
        SQLDisconnect(connection[road]);
        SQLFreeHandle(SQL_HANDLE_DBC, connection[road]);
        SQLFreeHandle(SQL_HANDLE_ENV, environment[road]);
    }
    /* Closes the stub's input, then waits for the stub process to end. */
    close(stubInput);
    waitpid(stub, NULL, 0);
}

int main(void)
{
    /* Labels for the wide query, one per base; StubCells later replaces them with its column
       names. */
    static const char* BASE_NAMES[BASE_COUNT];
    for (size_t b = 0; b < BASE_COUNT; ++b)
        BASE_NAMES[b] = BASES[b].name;
    g_labels = BASE_NAMES;
    /* The bulk road's connection logs, to show that its rowsets went in bulk. */
    char logTemplate[] = "/tmp/bulk_fetch_roads_XXXXXX";
    const char* logFolder = mkdtemp(logTemplate);
    char keys[1300];
    /* Only the bulk connection logs, so a line found in the folder comes from the bulk road. If
       mkdtemp fails, the log goes to /tmp. */
    snprintf(keys, sizeof(keys), ";BulkFetch=1;LogLevel=5;LogPath=%s", logFolder ? logFolder : "/tmp");
    SQLHENV bulkEnvironment, rowsEnvironment;
    SQLHDBC bulk, rows;
    /* A failed connect ends the run with 1 before any check. */
    if (!ConnectTestDsn(keys, &bulkEnvironment, &bulk) || !ConnectTestDsn(";BulkFetch=0", &rowsEnvironment, &rows))
        return 1;
    /* The pairs are found on the row-by-row connection. */
    FindPairs(rows);
    CHECK(g_pairCount > 500, "only %d pairs of Trino type and C type convert", g_pairCount);
    /* Saved for the final message, because StubCells rewrites g_pairCount. */
    const int pairs = g_pairCount;
    /* Built once from the kept pairs and shared by all four modes. */
    char* query = WideQuery();
    /* Cut text, lost digits, values beyond a C type, and the rows past the end. */
    static const char* const SEEN[] = {"01004", "01S07", "22003", " 3 3\n", NULL};
    static const char* const ENDED[] = {" 3 3\n", NULL};
    for (enum Mode mode = PLAIN; mode <= SEPARATE_INDICATORS; ++mode)
        CompareRoads("every type into every C type", bulk, rows, query, mode, RETRIEVE_OFF == mode ? ENDED : SEEN);
    free(query);
    CompareLarge(bulk, rows);
    /* The bulk road must have logged a rowset taken in bulk, and no rowset may have fallen back to
       row by row. */
    CHECK(logFolder && LogHolds(logFolder, "in bulk"), "the bulk road was taken (its log line in %s)",
          logFolder ? logFolder : "(no folder)");
    CHECK(!logFolder || !LogHolds(logFolder, "fetching row by row"), "no rowset fell back to row by row");
    /* The bulk connection is disconnected before its log folder is removed. */
    SQLDisconnect(bulk);
    if (logFolder)
    {
        char command[1300];
        snprintf(command, sizeof(command), "rm -rf '%s'", logFolder);
        CHECK(0 == system(command), "the log folder goes");
    }
    SQLDisconnect(rows);
    SQLFreeHandle(SQL_HANDLE_DBC, bulk);
    SQLFreeHandle(SQL_HANDLE_DBC, rows);
    SQLFreeHandle(SQL_HANDLE_ENV, bulkEnvironment);
    SQLFreeHandle(SQL_HANDLE_ENV, rowsEnvironment);

    /* Runs after the wide comparisons, because it rewrites g_pairs and g_labels. */
    StubCells();
    if (failures)
        fprintf(stderr, "%d failures\n", failures);
    else
        printf("bulk and row-by-row fetches agree on %d pairs of Trino type and C type\n", pairs);
    return failures ? 1 : 0;
}
