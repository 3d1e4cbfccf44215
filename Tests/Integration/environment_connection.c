/* The environment, the connection and their diagnostics through the driver manager: connection
 * strings and their output, browse connect, attributes the connection refuses, SQLGetFunctions,
 * empty credentials beside a DSN, SQLGetInfo on both entries and the ODBC 2 states of an ODBC 2
 * application. */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"

/* The SQLSTATE of the first record, or "none". */
static const char* State(SQLSMALLINT type, SQLHANDLE handle)
{
    /* The buffer is static, so the returned pointer stays valid after the call, but each call
       overwrites it; callers that need two states at once must copy the first. Six bytes hold a
       five-character SQLSTATE and its terminator, and "none" fits too. */
    static char state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    /* Only record 1 is read and its message text is thrown away; with no record, or a failing
       call, the answer is "none". */
    if (!SQL_SUCCEEDED(SQLGetDiagRec(type, handle, 1, (SQLCHAR*)state, &native, text, sizeof(text), &length)))
    {
        strcpy(state, "none");
    }
    return state;
}

static SQLHENV NewEnvironment(SQLINTEGER version)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    /* The version travels inside the pointer argument as an integer. ODBC needs it set on the
       environment before a connection handle can be allocated there. */
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(intptr_t)version, 0);
    return env;
}

static const char* Dsn(void)
{
    /* The CORVO_TEST_DSN variable chooses the DSN; when it is unset, the name below is used. */
    const char* dsn = getenv("CORVO_TEST_DSN");
    return dsn ? dsn : "NimbuswayTrino";
}

static void OutputConnectionString(SQLHENV env)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[256];
    /* The braces keep the semicolon inside the value of Extra. The expected output below repeats
       the unknown key with its braces and ends the last pair with ';'. */
    snprintf(in, sizeof(in), "DSN=%s;Extra={a;b}", Dsn());
    SQLCHAR out[512];
    SQLSMALLINT length = 0;
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, out, sizeof(out), &length, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "SQLDriverConnect: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    char expected[256];
    snprintf(expected, sizeof(expected), "DSN=%s;Extra={a;b};", Dsn());
    CHECK(strcmp((char*)out, expected) == 0, "output string %s", out);
    /* The returned length counts characters without the terminator. */
    CHECK(length == (SQLSMALLINT)strlen(expected), "length %d", length);
    SQLDisconnect(dbc);

    /* A short output buffer: 01004, the full length, and an open connection. */
    SQLCHAR small[8];
    /* The same handle connects again after the disconnect, into an 8-byte buffer. With the default
       DSN the full output "DSN=NimbuswayTrino;Extra={a;b};" is 31 characters, so length must still
       be 31 while the buffer holds 7 characters and a terminator. */
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, small, sizeof(small), &length, SQL_DRIVER_NOPROMPT);
    CHECK(rc == SQL_SUCCESS_WITH_INFO, "truncated connect: %d", rc);
    CHECK(strcmp(State(SQL_HANDLE_DBC, dbc), "01004") == 0, "truncation state %s", State(SQL_HANDLE_DBC, dbc));
    CHECK(length == (SQLSMALLINT)strlen(expected), "truncated length %d", length);
    CHECK(strlen((char*)small) == sizeof(small) - 1, "truncated text %s", small);

    /* The connection is still open from the truncated connect, and SQLGetFunctions is asked about
       it in that state. */
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    rc = SQLGetFunctions(dbc, SQL_API_ODBC3_ALL_FUNCTIONS, bitmap);
    CHECK(SQL_SUCCEEDED(rc), "SQLGetFunctions: %d", rc);
    CHECK(SQL_FUNC_EXISTS(bitmap, SQL_API_SQLDRIVERCONNECT), "SQLDriverConnect reported missing");
    CHECK(SQL_FUNC_EXISTS(bitmap, SQL_API_SQLFETCHSCROLL), "SQLFetchScroll reported missing");

    /* Attributes the connection refuses once connected. */
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_PACKET_SIZE, (SQLPOINTER)4096, 0);
    /* The packet size is refused once connected (HY011). SQL_ATTR_AUTO_IPD is then expected to
       give HY092 on the connection. */
    CHECK(rc == SQL_ERROR && strcmp(State(SQL_HANDLE_DBC, dbc), "HY011") == 0, "packet size: %d %s", rc,
          State(SQL_HANDLE_DBC, dbc));
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTO_IPD, (SQLPOINTER)1, 0);
    CHECK(rc == SQL_ERROR && strcmp(State(SQL_HANDLE_DBC, dbc), "HY092") == 0, "auto IPD: %d %s", rc,
          State(SQL_HANDLE_DBC, dbc));

    /* Record 0 is an error, one past the count is the end. */
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[256];
    /* These reads use the diagnostics that the auto IPD call left, which are expected to hold
       exactly one record. Any other call on dbc before them would replace that record. The length
       variable from the connect above is reused here. */
    rc = SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 2, state, &native, text, sizeof(text), &length);
    CHECK(rc == SQL_NO_DATA, "record 2: %d", rc);
    rc = SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 0, state, &native, text, sizeof(text), &length);
    CHECK(rc == SQL_ERROR, "record 0: %d", rc);
    SQLCHAR origin[32];
    /* The class origin of that same single record is expected to be "ISO 9075". */
    rc = SQLGetDiagField(SQL_HANDLE_DBC, dbc, 1, SQL_DIAG_CLASS_ORIGIN, origin, sizeof(origin), &length);
    CHECK(SQL_SUCCEEDED(rc) && strcmp((char*)origin, "ISO 9075") == 0, "class origin %s", origin);

    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* Without a window the driver cannot prompt: a complete string connects, an incomplete one names the
 * missing settings and ends in IM008. */
static void CompletionWithoutAWindow(SQLHENV env)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[256];
    snprintf(in, sizeof(in), "DSN=%s", Dsn());
    /* With a null window handle, SQL_DRIVER_COMPLETE cannot prompt. A null output buffer of length
       0 is passed because the output string is not read. */
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_COMPLETE);
    CHECK(SQL_SUCCEEDED(rc), "complete string: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    SQLDisconnect(dbc);
    /* The string names a driver but no DSN, so settings are missing and the connect must fail. */
    rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)"DRIVER={Nimbusway Trino}", SQL_NTS, NULL, 0, NULL, SQL_DRIVER_COMPLETE);
    CHECK(rc == SQL_ERROR, "incomplete string: %d", rc);
    int sawIm008 = 0;
    int sawMissing = 0;
    /* The loop has no condition: it ends at the first record that SQLGetDiagRec does not return.
       The two flags stay set once seen, so IM008 and 08001 may come in any order. */
    for (SQLSMALLINT record = 1;; ++record)
    {
        SQLCHAR state[6];
        SQLINTEGER native = 0;
        SQLCHAR text[512];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, record, state, &native, text, sizeof(text), &length)))
            break;
        sawIm008 = sawIm008 || strcmp((char*)state, "IM008") == 0;
        sawMissing = sawMissing || strcmp((char*)state, "08001") == 0;
    }
    CHECK(sawIm008 && sawMissing, "incomplete string: IM008 %d, 08001 %d", sawIm008, sawMissing);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static void BrowseConnect(SQLHENV env)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[256];
    snprintf(in, sizeof(in), "DSN=%s", Dsn());
    SQLCHAR out[1024];
    SQLSMALLINT length = 0;
    /* A complete DSN is expected to connect on the first call rather than ask for more attributes.
       The output must then begin with "DSN=". */
    SQLRETURN rc = SQLBrowseConnect(dbc, (SQLCHAR*)in, SQL_NTS, out, sizeof(out), &length);
    /* The DSN is complete: the first call connects. */
    CHECK(SQL_SUCCEEDED(rc), "browse with the DSN: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    CHECK(strstr((char*)out, "DSN=") == (char*)out, "browse output %s", out);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* A connection to the test DSN, checked. */
static SQLHDBC ConnectDsn(SQLHENV env)
{
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[256];
    snprintf(in, sizeof(in), "DSN=%s", Dsn());
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "connect: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    return dbc;
}

static void StatementsTakeTheConnectionsStatementAttributes(SQLHENV env)
{
    SQLHDBC dbc = ConnectDsn(env);
    SQLRETURN rc;
    SQLHSTMT before = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &before);
    /* The attribute is set after before was allocated and before after, so the checks show whether
       it reaches an existing statement as well as a new one. */
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0);
    CHECK(SQL_SUCCEEDED(rc), "metadata id on the connection: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    SQLHSTMT after = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &after);
    SQLULEN value = 0;
    /* value is reset before each read, so a read that writes nothing shows up as 0 instead of the
       earlier answer. */
    SQLGetStmtAttr(before, SQL_ATTR_METADATA_ID, &value, 0, NULL);
    CHECK(value == SQL_TRUE, "existing statement's metadata id %lu", (unsigned long)value);
    value = 0;
    SQLGetStmtAttr(after, SQL_ATTR_METADATA_ID, &value, 0, NULL);
    CHECK(value == SQL_TRUE, "new statement's metadata id %lu", (unsigned long)value);
    /* A descriptor the application allocates: freeing it sends its statements back to their own. */
    SQLHDESC explicitDescriptor = SQL_NULL_HDESC;
    rc = SQLAllocHandle(SQL_HANDLE_DESC, dbc, &explicitDescriptor);
    CHECK(SQL_SUCCEEDED(rc), "descriptor allocation: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    SQLHDESC implicitDescriptor = SQL_NULL_HDESC;
    /* The implicit row descriptor is saved before being replaced, so that it can be compared once
       the explicit one is freed. */
    SQLGetStmtAttr(before, SQL_ATTR_APP_ROW_DESC, &implicitDescriptor, 0, NULL);
    rc = SQLSetStmtAttr(before, SQL_ATTR_APP_ROW_DESC, explicitDescriptor, 0);
    CHECK(SQL_SUCCEEDED(rc), "explicit row descriptor: %d %s", rc, State(SQL_HANDLE_STMT, before));
    SQLSMALLINT allocType = 0;
    SQLGetDescField(explicitDescriptor, 0, SQL_DESC_ALLOC_TYPE, &allocType, 0, NULL);
    CHECK(allocType == SQL_DESC_ALLOC_USER, "allocation type %d", allocType);
    /* The explicit descriptor is freed while before still uses it. The check below expects before
       to go back to the descriptor saved above. */
    rc = SQLFreeHandle(SQL_HANDLE_DESC, explicitDescriptor);
    CHECK(SQL_SUCCEEDED(rc), "descriptor free: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    SQLHDESC current = SQL_NULL_HDESC;
    SQLGetStmtAttr(before, SQL_ATTR_APP_ROW_DESC, &current, 0, NULL);
    CHECK(current == implicitDescriptor, "row descriptor after the free %p, implicit %p", current, implicitDescriptor);

    SQLFreeHandle(SQL_HANDLE_STMT, before);
    SQLFreeHandle(SQL_HANDLE_STMT, after);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

/* The DSN's user, whoever runs the query, reads back through current_user. */
static void CurrentUser(SQLHDBC dbc, char* out, size_t room)
{
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    SQLLEN length = 0;
    /* "(none)" stays in out if the query or the fetch fails. room bounds SQLGetData, which
       truncates a longer name. */
    strcpy(out, "(none)");
    if (SQL_SUCCEEDED(SQLExecDirect(stmt, (SQLCHAR*)"SELECT current_user", SQL_NTS)) && SQL_SUCCEEDED(SQLFetch(stmt)))
        SQLGetData(stmt, 1, SQL_C_CHAR, out, (SQLLEN)room, &length);
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
}

/* An empty user or password, as PHP's odbc_connect and Perl's DBI pass them, is not given: the
 * DSN's UID stands. A user that is given still wins. */
static void EmptyCredentialsKeepTheDsnUser(SQLHENV env)
{
    static const struct
    {
        /* A NULL keys entry makes the case call SQLConnect with an empty user and password instead
           of SQLDriverConnect. */
        const char* keys; /* NULL: SQLConnect with empty user and password */
        const char* user;
    } CASES[] = {
        {NULL, "test"}, {";UID=;PWD=", "test"}, {";UID=", "test"}, {";UID={}", "test"}, {";UID=other;PWD=", "other"},
    };
    /* Five cases run: four with empty or absent credentials expect "test", and one names "other"
       beside an empty password. */
    for (size_t i = 0; i < sizeof(CASES) / sizeof(CASES[0]); ++i)
    {
        SQLHDBC dbc = SQL_NULL_HDBC;
        SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
        SQLRETURN rc;
        char in[256];
        /* When keys is NULL, in is just "DSN=<dsn>"; the failure message then names SQLConnect
           instead of this string. */
        snprintf(in, sizeof(in), "DSN=%s%s", Dsn(), CASES[i].keys ? CASES[i].keys : "");
        if (CASES[i].keys)
            rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
        else
            rc = SQLConnect(dbc, (SQLCHAR*)Dsn(), SQL_NTS, (SQLCHAR*)"", SQL_NTS, (SQLCHAR*)"", SQL_NTS);
        CHECK(SQL_SUCCEEDED(rc), "connect %s: %d %s", in, rc, State(SQL_HANDLE_DBC, dbc));
        char user[128];
        CurrentUser(dbc, user, sizeof(user));
        CHECK(strcmp(user, CASES[i].user) == 0, "connect %s runs as %s, expected %s", CASES[i].keys ? in : "SQLConnect",
              user, CASES[i].user);
        SQLDisconnect(dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    }
}

/* The ANSI and the wide SQLGetInfo answer every information type alike: the same return code and
 * SQLSTATE, and the same text for a text value. */
static void GetInfoAlikeOnBothEntries(SQLHENV env)
{
    SQLHDBC dbc = ConnectDsn(env);
    int differences = 0;
    /* The counter is unsigned, so the loop can reach 0xFFFF and still end; a 16-bit counter would
       wrap to 0 and never stop. Every information type code is tried. */
    for (unsigned type = 0; type <= 0xFFFF; ++type)
    {
        unsigned char narrow[1024];
        SQLWCHAR wide[512];
        memset(narrow, 0, sizeof(narrow));
        memset(wide, 0, sizeof(wide));
        /* Both lengths start at -1, so a call that writes no length can be told apart from one
           that reports 0. */
        SQLSMALLINT narrowLength = -1;
        SQLSMALLINT wideLength = -1;
        const SQLRETURN narrowRc = SQLGetInfo(dbc, (SQLUSMALLINT)type, narrow, sizeof(narrow), &narrowLength);
        char narrowState[6];
        /* The narrow state is copied because the next State call, after SQLGetInfoW, overwrites
           the buffer that State returns. */
        strcpy(narrowState, State(SQL_HANDLE_DBC, dbc));
        /* sizeof(wide) is a size in bytes, which is what SQLGetInfoW takes for its buffer length. */
        const SQLRETURN wideRc = SQLGetInfoW(dbc, (SQLUSMALLINT)type, wide, sizeof(wide), &wideLength);
        const char* wideState = State(SQL_HANDLE_DBC, dbc);
        int same = (narrowRc == wideRc) && (strcmp(narrowState, wideState) == 0);
        /* A text value: the wide length in bytes is twice the narrow one, unit for unit (unixODBC
         * answers the wide SQL_XOPEN_CLI_YEAR itself, with its own year). */
        if (same && SQL_SUCCEEDED(narrowRc) && (narrowLength > 0) && (wideLength == 2 * narrowLength) &&
            (SQL_XOPEN_CLI_YEAR != type))
            for (SQLSMALLINT k = 0; k < narrowLength; ++k)
                same = same && (wide[k] == narrow[k]);
        /* Only the first ten differences are reported one by one, while differences counts all of
           them for the final check. */
        if (!same && (++differences <= 10))
            CHECK(0, "SQLGetInfo %u: ANSI %d %s, wide %d %s", type, narrowRc, narrowState, wideRc, wideState);
        if (SQL_DTC_TRANSITION_COST == type)
            CHECK(narrowRc == SQL_ERROR && strcmp(narrowState, "HYC00") == 0, "SQL_DTC_TRANSITION_COST: %d %s",
                  narrowRc, narrowState);
    }
    CHECK(differences == 0, "%d information types answered differently", differences);
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
}

static void Odbc2Application(void)
{
    /* A separate environment declares ODBC 2, so states come back in their ODBC 2 form: the
       refused auto IPD attribute must give S1092 here, not HY092. */
    SQLHENV env = NewEnvironment(SQL_OV_ODBC2);
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[256];
    snprintf(in, sizeof(in), "DSN=%s", Dsn());
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "ODBC 2 connect: %d %s", rc, State(SQL_HANDLE_DBC, dbc));
    rc = SQLSetConnectAttr(dbc, SQL_ATTR_AUTO_IPD, (SQLPOINTER)1, 0);
    CHECK(rc == SQL_ERROR && strcmp(State(SQL_HANDLE_DBC, dbc), "S1092") == 0, "ODBC 2 state %s",
          State(SQL_HANDLE_DBC, dbc));
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

int main(void)
{
    /* All the ODBC 3 tests share this one environment. It is freed before the ODBC 2 test, which
       builds its own. */
    SQLHENV env = NewEnvironment(SQL_OV_ODBC3);
    OutputConnectionString(env);
    BrowseConnect(env);
    CompletionWithoutAWindow(env);
    StatementsTakeTheConnectionsStatementAttributes(env);
    EmptyCredentialsKeepTheDsnUser(env);
    GetInfoAlikeOnBothEntries(env);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    Odbc2Application();
    /* The exit status is 1 whenever failures is not zero. */
    if (failures)
    {
        fprintf(stderr, "%d failures\n", failures);
        return 1;
    }
    printf("environment and connection: all checks passed\n");
    return 0;
}
