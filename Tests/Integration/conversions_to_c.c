/* Result values read into the application's C types through the driver manager: a table of queries
 * and C types, each read with SQLGetData and with SQLBindCol, rendered to text and compared. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include "odbc_connect.h"

static int failures = 0;
static SQLHDBC g_dbc;

/* Copies the SQLSTATE of the first diagnostic record into out, which must hold six bytes. The
   message text is read and discarded. When there is no record, out becomes "none". */
static void State(SQLSMALLINT type, SQLHANDLE handle, char* out)
{
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    out[0] = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, (SQLCHAR*)out, &native, text, sizeof(text), &length)))
        strcpy(out, "none");
}

/* UTF-16 code units (unixODBC's SQLWCHAR) as UTF-8. */
static void Utf16ToUtf8(const SQLWCHAR* in, size_t units, char* out, size_t room)
{
    size_t n = 0;
    for (size_t i = 0; i < units && n + 4 < room; ++i)
    {
        unsigned c = in[i];
        /* Only a high surrogate with a following unit is combined. A high surrogate in the last
           position is encoded on its own as three bytes. */
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < units)
            c = 0x10000 + ((c - 0xD800) << 10) + (in[++i] - 0xDC00);
        if (c < 0x80)
            out[n++] = (char)c;
        else if (c < 0x800)
        {
            out[n++] = (char)(0xC0 | (c >> 6));
            out[n++] = (char)(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            out[n++] = (char)(0xE0 | (c >> 12));
            out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        }
        else
        {
            out[n++] = (char)(0xF0 | (c >> 18));
            out[n++] = (char)(0x80 | ((c >> 12) & 0x3F));
            out[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
            out[n++] = (char)(0x80 | (c & 0x3F));
        }
    }
    out[n] = 0;
}

/* The value in the buffer as text that a case can name. */
static void Render(SQLSMALLINT cType, const unsigned char* buffer, SQLLEN length, char* out, size_t room)
{
    switch (cType)
    {
        case SQL_C_CHAR:
            /* Relies on the terminator the driver wrote; callers zero the buffer beforehand. */
            snprintf(out, room, "%s", (const char*)buffer);
            return;
        case SQL_C_WCHAR:
            /* The byte length becomes units; an indicator of 24 is 12 UTF-16 units. */
            Utf16ToUtf8((const SQLWCHAR*)buffer, (size_t)length / sizeof(SQLWCHAR), out, room);
            return;
        case SQL_C_BINARY:
            out[0] = 0;
            /* Two hex digits per byte, stopping while room remains for the terminator. */
            for (SQLLEN i = 0; i < length && (size_t)(2 * i + 2) < room; ++i)
                sprintf(out + 2 * i, "%02X", buffer[i]);
            return;
        case SQL_C_DOUBLE:
        {
            double d;
            memcpy(&d, buffer, sizeof(d));
            /* Seventeen significant digits are enough to tell any two doubles apart; floats below
               use nine for the same reason. */
            snprintf(out, room, "%.17g", d);
            return;
        }
        case SQL_C_FLOAT:
        {
            float f;
            memcpy(&f, buffer, sizeof(f));
            snprintf(out, room, "%.9g", f);
            return;
        }
        case SQL_C_BIT:
            snprintf(out, room, "%u", buffer[0]);
            return;
        case SQL_C_TYPE_DATE:
        {
            SQL_DATE_STRUCT v;
            memcpy(&v, buffer, sizeof(v));
            snprintf(out, room, "%04d-%02u-%02u", v.year, v.month, v.day);
            return;
        }
        case SQL_C_TYPE_TIME:
        {
            SQL_TIME_STRUCT v;
            memcpy(&v, buffer, sizeof(v));
            snprintf(out, room, "%02u:%02u:%02u", v.hour, v.minute, v.second);
            return;
        }
        case SQL_C_TYPE_TIMESTAMP:
        {
            SQL_TIMESTAMP_STRUCT v;
            memcpy(&v, buffer, sizeof(v));
            /* The fraction is printed as its raw nanosecond count: a value of .250 prints as
               "fraction 250000000". */
            snprintf(out, room, "%04d-%02u-%02u %02u:%02u:%02u fraction %u", v.year, v.month, v.day, v.hour, v.minute,
                     v.second, (unsigned)v.fraction);
            return;
        }
        case SQL_C_NUMERIC:
        {
            SQL_NUMERIC_STRUCT v;
            memcpy(&v, buffer, sizeof(v));
            /* The sixteen little-endian bytes are folded from the most significant byte down into
               one 128-bit number. Decimal digits come out lowest first and are then reversed. Sign
               0 prints a minus sign. The scale is printed beside the digits, not applied, so 12345
               at scale 0 renders as "12345 scale 0". */
            unsigned __int128 magnitude = 0;
            for (int i = 15; i >= 0; --i)
                magnitude = (magnitude << 8) | v.val[i];
            char digits[64];
            int n = 0;
            do
            {
                digits[n++] = (char)('0' + (int)(magnitude % 10));
                magnitude /= 10;
            } while (magnitude);
            char text[80];
            int t = 0;
            if (!v.sign)
                text[t++] = '-';
            for (int i = n - 1; i >= 0; --i)
                text[t++] = digits[i];
            text[t] = 0;
            snprintf(out, room, "%s scale %d", text, v.scale);
            return;
        }
        case SQL_C_GUID:
        {
            SQLGUID g;
            memcpy(&g, buffer, sizeof(g));
            snprintf(out, room, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", (unsigned)g.Data1, g.Data2, g.Data3,
                     g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
            return;
        }
        default:
            /* This range check depends on the C interval type codes lying contiguously from YEAR
               to MINUTE_TO_SECOND. */
            if (cType >= SQL_C_INTERVAL_YEAR && cType <= SQL_C_INTERVAL_MINUTE_TO_SECOND)
            {
                SQL_INTERVAL_STRUCT v;
                memcpy(&v, buffer, sizeof(v));
                /* interval_type prints as its enumeration value, 7 for year to month and 10 for
                   day to second, and the fields print without padding. The result is "type 10 sign
                   0 3 4:5:6.789000" for 3 days 04:05:06.789. */
                if (SQL_IS_YEAR == v.interval_type || SQL_IS_MONTH == v.interval_type ||
                    SQL_IS_YEAR_TO_MONTH == v.interval_type)
                    snprintf(out, room, "type %d sign %d %u-%u", (int)v.interval_type, v.interval_sign,
                             (unsigned)v.intval.year_month.year, (unsigned)v.intval.year_month.month);
                else
                    snprintf(out, room, "type %d sign %d %u %u:%u:%u.%u", (int)v.interval_type, v.interval_sign,
                             (unsigned)v.intval.day_second.day, (unsigned)v.intval.day_second.hour,
                             (unsigned)v.intval.day_second.minute, (unsigned)v.intval.day_second.second,
                             (unsigned)v.intval.day_second.fraction);
                return;
            }
            snprintf(out, room, "?");
    }
}

typedef struct
{
    const char* sql;
    SQLSMALLINT cType;
    const char* expected; /* "NULL" for a NULL value */
} Case;

/* main reads every row twice, once with SQLGetData after the fetch and once with SQLBindCol before
   it, and expects the same text both ways. NUMERIC is read with the default descriptor, and its
   expected text keeps no fraction of 12345.678. */
static const Case CASES[] = {
    {"SELECT DATE '2024-02-29'", SQL_C_TYPE_DATE, "2024-02-29"},
    {"SELECT DATE '2024-02-29'", SQL_C_CHAR, "2024-02-29"},
    {"SELECT TIME '10:20:30'", SQL_C_TYPE_TIME, "10:20:30"},
    {"SELECT TIMESTAMP '2020-01-02 10:20:30.250'", SQL_C_TYPE_TIMESTAMP, "2020-01-02 10:20:30 fraction 250000000"},
    {"SELECT TIMESTAMP '2020-01-02 10:20:30.250'", SQL_C_CHAR, "2020-01-02 10:20:30.250"},
    {"SELECT CAST('12345678901234567890.123456' AS DECIMAL(38,6))", SQL_C_CHAR, "12345678901234567890.123456"},
    {"SELECT CAST('-42.5' AS DECIMAL(38,6))", SQL_C_WCHAR, "-42.500000"},
    {"SELECT CAST('12345.678' AS DECIMAL(38,3))", SQL_C_NUMERIC, "12345 scale 0"},
    {"SELECT CAST('12345.678' AS DECIMAL(38,3))", SQL_C_DOUBLE, "12345.678"},
    {"SELECT INTERVAL '3 04:05:06.789' DAY TO SECOND", SQL_C_CHAR, "3 04:05:06.789"},
    {"SELECT INTERVAL '3 04:05:06.789' DAY TO SECOND", SQL_C_INTERVAL_DAY_TO_SECOND, "type 10 sign 0 3 4:5:6.789000"},
    {"SELECT INTERVAL '2-3' YEAR TO MONTH", SQL_C_CHAR, "2-03"},
    {"SELECT INTERVAL '2-3' YEAR TO MONTH", SQL_C_INTERVAL_YEAR_TO_MONTH, "type 7 sign 0 2-3"},
    {"SELECT UUID '12151fd2-7586-11e9-8f9e-2a86e4085a59'", SQL_C_CHAR, "12151fd2-7586-11e9-8f9e-2a86e4085a59"},
    {"SELECT UUID '12151fd2-7586-11e9-8f9e-2a86e4085a59'", SQL_C_GUID, "12151FD2-7586-11E9-8F9E-2A86E4085A59"},
    {"SELECT X'01AB'", SQL_C_BINARY, "01AB"},
    {"SELECT X'01AB'", SQL_C_CHAR, "01AB"},
    {"SELECT 'h\xC3\xA9llo \xE2\x82\xAC'", SQL_C_CHAR, "h\xC3\xA9llo \xE2\x82\xAC"},
    {"SELECT 'h\xC3\xA9llo \xE2\x82\xAC'", SQL_C_WCHAR, "h\xC3\xA9llo \xE2\x82\xAC"},
    {"SELECT CAST(NULL AS INTEGER)", SQL_C_SLONG, "NULL"},
};

/* Variable-length types get 256 bytes and fixed structures 64. Both fit the 512-byte buffer in
   RunCase, and 64 is more than any of the structures rendered here. */
static SQLLEN BufferFor(SQLSMALLINT cType)
{
    return (SQL_C_CHAR == cType || SQL_C_WCHAR == cType || SQL_C_BINARY == cType) ? 256 : 64;
}

/* A failed step is reported with its return code and SQLSTATE. Otherwise the value is rendered
   using the indicator as its length, or as "NULL" for SQL_NULL_DATA, and then compared. */
static void Check(const Case* c, int bind, const unsigned char* buffer, SQLLEN indicator, SQLRETURN rc, SQLHSTMT stmt)
{
    const char* how = bind ? "SQLBindCol" : "SQLGetData";
    if (!SQL_SUCCEEDED(rc))
    {
        char state[6];
        State(SQL_HANDLE_STMT, stmt, state);
        ++failures;
        fprintf(stderr, "FAIL %s %s as C type %d: rc %d state %s\n", how, c->sql, c->cType, rc, state);
        return;
    }
    char text[512];
    if (SQL_NULL_DATA == indicator)
        strcpy(text, "NULL");
    else
        Render(c->cType, buffer, indicator, text, sizeof(text));
    if (0 != strcmp(text, c->expected))
    {
        ++failures;
        fprintf(stderr, "FAIL %s %s as C type %d: got [%s], expected [%s]\n", how, c->sql, c->cType, text, c->expected);
    }
}

/* Each step runs only if the one before succeeded, and the first failing return code reaches
   Check. The column is bound before SQLFetch so the fetch fills the buffer. In the other mode,
   SQLGetData follows the fetch. */
static void RunCase(const Case* c, int bind)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    unsigned char buffer[512];
    memset(buffer, 0, sizeof(buffer));
    SQLLEN indicator = 0;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)c->sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc) && bind)
        rc = SQLBindCol(stmt, 1, c->cType, buffer, BufferFor(c->cType), &indicator);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc) && !bind)
        rc = SQLGetData(stmt, 1, c->cType, buffer, BufferFor(c->cType), &indicator);
    Check(c, bind, buffer, indicator, rc, stmt);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* A NULL read without an indicator is an error (22002), not a silent success. */
static void NullWithoutIndicator(void)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    SQLINTEGER value = 7;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT CAST(NULL AS INTEGER)", SQL_NTS);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc))
        rc = SQLGetData(stmt, 1, SQL_C_SLONG, &value, 0, NULL);
    char state[6];
    State(SQL_HANDLE_STMT, stmt, state);
    if (SQL_ERROR != rc || 0 != strcmp(state, "22002"))
    {
        ++failures;
        fprintf(stderr, "FAIL NULL without indicator: rc %d state %s\n", rc, state);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Values that must not be lost: the state of the read, the indicator and what the buffer holds. */
typedef struct
{
    const char* sql;
    SQLSMALLINT cType;
    SQLLEN bufferLength;
    const char* state;    /* "" for SQL_SUCCESS */
    /* The expected indicator is compared only when the read succeeded. */
    SQLLEN indicator;     /* checked unless the read failed */
    const char* expected; /* the buffer as text, unless the read failed */
} LossCase;

/* Worked examples: TIME '10:20:30.100' as text is 12 characters, so an 11-byte buffer holds
   "10:20:30.1" and the terminator, with indicator 12 and 01004. 1e0 / 3 gives 17 characters, of
   which "0.333" fits in six bytes. The wide date's 12 characters report 24 bytes. The 22003, 22015
   and 22018 rows stop at their state. */
static const LossCase LOSS_CASES[] = {
    /* Empty is not NULL. */
    {"SELECT X''", SQL_C_BINARY, 16, "", 0, ""},
    {"SELECT to_utf8('')", SQL_C_CHAR, 16, "", 0, ""},
    {"SELECT X''", SQL_C_WCHAR, 16, "", 0, ""},
    {"SELECT ''", SQL_C_CHAR, 16, "", 0, ""},
    /* Infinity is not FLT_MAX; a double beyond the single range does not fit. */
    {"SELECT infinity()", SQL_C_FLOAT, 4, "", 4, "inf"},
    {"SELECT -infinity()", SQL_C_FLOAT, 4, "", 4, "-inf"},
    {"SELECT 1e39", SQL_C_FLOAT, 4, "22003", 0, ""},
    /* Truncation is always reported, with the whole length. */
    {"SELECT TIME '10:20:30.100'", SQL_C_CHAR, 11, "01004", 12, "10:20:30.1"},
    {"SELECT TIMESTAMP '2024-01-02 00:00:00.000000000001'", SQL_C_TYPE_TIMESTAMP, 16, "01S07", 16,
     "2024-01-02 00:00:00 fraction 0"},
    {"SELECT TIMESTAMP '2024-01-02 00:00:00.000000000001'", SQL_C_TYPE_DATE, 6, "01S07", 6, "2024-01-02"},
    {"SELECT TIMESTAMP '2024-01-02 10:20:30.000000000001'", SQL_C_TYPE_TIME, 6, "01S07", 6, "10:20:30"},
    /* Values the server holds beyond the ODBC ranges read as text. */
    {"SELECT DATE '+10000-01-01'", SQL_C_CHAR, 32, "", 12, "+10000-01-01"},
    {"SELECT DATE '+10000-01-01'", SQL_C_WCHAR, 64, "", 24, "+10000-01-01"},
    {"SELECT INTERVAL '2147483647' DAY", SQL_C_CHAR, 32, "", 23, "2147483647 00:00:00.000"},
    {"SELECT INTERVAL '2147483647' DAY", SQL_C_INTERVAL_DAY, 28, "22015", 0, ""},
    /* Each loss has its own state. */
    {"SELECT 1e0 / 3", SQL_C_CHAR, 6, "01004", 17, "0.333"},
    {"SELECT INTERVAL '3 04:05:06.789' DAY TO SECOND", SQL_C_CHAR, 13, "01004", 14, "3 04:05:06.7"},
    {"SELECT 'abc'", SQL_C_BIT, 1, "22018", 0, ""},
    {"SELECT 'abc'", SQL_C_TYPE_DATE, 6, "22018", 0, ""},
    {"SELECT ''", SQL_C_TYPE_TIMESTAMP, 16, "22018", 0, ""},
    {"SELECT '1.230'", SQL_C_BIT, 1, "01S07", 1, "1"},
};

/* The state is compared first, and the indicator and text are checked only when the read
   succeeded, so failing rows never look at their indicator or text. The indicator starts at -999,
   so a read that leaves it untouched cannot match a row's expected value. */
static void RunLossCase(const LossCase* c, int bind)
{
    const char* how = bind ? "SQLBindCol" : "SQLGetData";
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
    unsigned char buffer[128];
    memset(buffer, 0, sizeof(buffer));
    SQLLEN indicator = -999;
    SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)c->sql, SQL_NTS);
    if (SQL_SUCCEEDED(rc) && bind)
        rc = SQLBindCol(stmt, 1, c->cType, buffer, c->bufferLength, &indicator);
    if (SQL_SUCCEEDED(rc))
        rc = SQLFetch(stmt);
    if (SQL_SUCCEEDED(rc) && !bind)
        rc = SQLGetData(stmt, 1, c->cType, buffer, c->bufferLength, &indicator);
    char state[6] = "";
    /* The state stays empty for SQL_SUCCESS, matching the rows' "" for plain success. */
    if (SQL_SUCCESS != rc)
        State(SQL_HANDLE_STMT, stmt, state);
    if (0 != strcmp(state, c->state))
    {
        ++failures;
        fprintf(stderr, "FAIL %s %s as C type %d: state [%s], expected [%s]\n", how, c->sql, c->cType, state, c->state);
    }
    else if (SQL_SUCCEEDED(rc))
    {
        char text[512];
        Render(c->cType, buffer, indicator, text, sizeof(text));
        if (indicator != c->indicator || 0 != strcmp(text, c->expected))
        {
            ++failures;
            fprintf(stderr, "FAIL %s %s as C type %d: got [%s] length %ld, expected [%s] length %ld\n", how, c->sql,
                    c->cType, text, (long)indicator, c->expected, (long)c->indicator);
        }
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* Binary values as hexadecimal text fill the buffer to its terminator, as any text does (a cut may
 * fall between the two digits of a byte): bound in rowsets (converted in bulk and row by row) and
 * read with SQLGetData in pieces, narrow and wide, the pieces together being the value. */
static void HexFillsTheBuffer(void)
{
    static const char* const ROADS[] = {";BulkFetch=1", ";BulkFetch=0"};
    for (size_t road = 0; road < 2; ++road)
    {
        SQLHENV env = SQL_NULL_HENV;
        SQLHDBC dbc = SQL_NULL_HDBC;
        if (!ConnectTestDsn(ROADS[road], &env, &dbc))
        {
            ++failures;
            continue;
        }
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
        /* A row array of two lets one SQLFetch fill both rows. With column-wise binding, each
           row's buffer lies sizeof(narrow[0]) = 6 bytes after the previous one, and likewise six
           units for wide. */
        SQLSetStmtAttr(stmt, SQL_ATTR_ROW_ARRAY_SIZE, (SQLPOINTER)2, 0);
        char narrow[2][6];
        SQLWCHAR wide[2][6];
        SQLLEN narrowLength[2] = {0, 0};
        SQLLEN wideLength[2] = {0, 0};
        SQLRETURN rc =
            SQLExecDirect(stmt, (SQLCHAR*)"SELECT b, b FROM (VALUES X'DEADBEEF', X'DEADBEEF') t(b)", SQL_NTS);
        SQLBindCol(stmt, 1, SQL_C_CHAR, narrow, sizeof(narrow[0]), narrowLength);
        SQLBindCol(stmt, 2, SQL_C_WCHAR, wide, sizeof(wide[0]), wideLength);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        char state[6] = "none";
        State(SQL_HANDLE_STMT, stmt, state);
        /* DEADBEEF is eight hex digits and the buffer holds five and a terminator, so the fetch
           must warn 01004. */
        if (rc != SQL_SUCCESS_WITH_INFO || strcmp(state, "01004") != 0)
        {
            ++failures;
            fprintf(stderr, "FAIL hex cut%s: rc %d state %s\n", ROADS[road], rc, state);
        }
        for (int row = 0; row < 2; ++row)
        {
            char text[32];
            Utf16ToUtf8(wide[row], 5, text, sizeof(text));
            /* Each row must hold "DEADB", cutting the byte BE between its digits, and report the
               whole length: 8 bytes narrow, and 16 bytes for the 8 wide units. */
            if (strcmp(narrow[row], "DEADB") != 0 || narrowLength[row] != 8 || strcmp(text, "DEADB") != 0 ||
                wideLength[row] != 16)
            {
                ++failures;
                fprintf(stderr, "FAIL hex cut%s row %d: CHAR [%s] %ld, WCHAR [%s] %ld\n", ROADS[road], row, narrow[row],
                        (long)narrowLength[row], text, (long)wideLength[row]);
            }
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_ENV, env);
    }

    /* Pieces of five digits' room: each cut one is full, and together they are the value. */
    static const SQLSMALLINT TYPES[] = {SQL_C_CHAR, SQL_C_WCHAR};
    /* Each piece has room for five digits and a terminator, so DEADBEEF01 (ten digits) comes in
       two pieces and then SQL_NO_DATA. The eight-piece cap ends the loop if no-data never comes. */
    for (size_t t = 0; t < 2; ++t)
    {
        const SQLLEN unit = (SQL_C_CHAR == TYPES[t]) ? 1 : (SQLLEN)sizeof(SQLWCHAR);
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        SQLAllocHandle(SQL_HANDLE_STMT, g_dbc, &stmt);
        SQLRETURN rc = SQLExecDirect(stmt, (SQLCHAR*)"SELECT X'DEADBEEF01'", SQL_NTS);
        if (SQL_SUCCEEDED(rc))
            rc = SQLFetch(stmt);
        char whole[64] = "";
        int shortPiece = 0;
        for (int piece = 0; SQL_SUCCEEDED(rc) && piece < 8; ++piece)
        {
            unsigned char buffer[16];
            memset(buffer, 0, sizeof(buffer));
            SQLLEN length = 0;
            rc = SQLGetData(stmt, 1, TYPES[t], buffer, 6 * unit, &length);
            if (!SQL_SUCCEEDED(rc))
                break;
            char text[32];
            /* The zeroed buffer ends a shorter final piece at its data. A piece that warned 01004
               must carry exactly five digits, or shortPiece is set. */
            Render(TYPES[t], buffer, 5 * unit, text, sizeof(text));
            shortPiece = shortPiece || ((SQL_SUCCESS_WITH_INFO == rc) && (strlen(text) != 5));
            strcat(whole, text);
        }
        if (rc != SQL_NO_DATA || shortPiece || strcmp(whole, "DEADBEEF01") != 0)
        {
            ++failures;
            fprintf(stderr, "FAIL hex pieces as C type %d: [%s], a cut piece short of the buffer %d, last rc %d\n",
                    TYPES[t], whole, shortPiece, rc);
        }
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    }
}

/* Reads every table row in both modes, then the NULL, hex and loss checks, all on the shared
   connection. It returns 1 when the connection fails or any check failed. */
int main(void)
{
    SQLHENV env = SQL_NULL_HENV;
    if (!ConnectTestDsn(NULL, &env, &g_dbc))
        return 1;
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i)
    {
        RunCase(&CASES[i], 0);
        RunCase(&CASES[i], 1);
    }
    NullWithoutIndicator();
    HexFillsTheBuffer();
    for (size_t i = 0; i < sizeof(LOSS_CASES) / sizeof(LOSS_CASES[0]); ++i)
    {
        RunLossCase(&LOSS_CASES[i], 0);
        RunLossCase(&LOSS_CASES[i], 1);
    }
    SQLDisconnect(g_dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, g_dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("OK\n");
    return 0;
}
