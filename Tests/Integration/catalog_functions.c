/* Catalog functions through the driver manager from C: SQL_ATTR_METADATA_ID identifiers, an ODBC 2
 * application's exact catalogs, column names and date codes, and the argument checks. */
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "odbc_check.h"

/* The SQLSTATE of the statement's first diagnostic record, or "none" when SQLGetDiagRec finds
   none; the buffer is static, so each call overwrites the string the previous call returned, and a
   CHECK that passes State twice prints the same text twice. */
static const char* State(SQLHSTMT stmt)
{
    static char state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_STMT, stmt, 1, (SQLCHAR*)state, &native, text, sizeof(text), &length)))
    {
        strcpy(state, "none");
    }
    return state;
}

/* Allocates an environment of the given ODBC version and connects through the DSN named by
   CORVO_TEST_DSN, or a fixed name without it; a failed connect is reported by CHECK, but the
   handle is still returned, so the case's later calls fail on their own. */
static SQLHDBC Connect(SQLHENV* out_env, SQLINTEGER version)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)(intptr_t)version, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    const char* dsn = getenv("CORVO_TEST_DSN");
    char in[256];
    snprintf(in, sizeof(in), "DSN=%s", dsn ? dsn : "NimbuswayTrino");
    SQLRETURN rc = SQLDriverConnect(dbc, NULL, (SQLCHAR*)in, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    CHECK(SQL_SUCCEEDED(rc), "connect: %d", rc);
    *out_env = env;
    return dbc;
}

static void Disconnect(SQLHENV env, SQLHDBC dbc)
{
    SQLDisconnect(dbc);
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
}

/* The rows of the statement's result; -1 when the call failed. */
static int CountRows(SQLHSTMT stmt, SQLRETURN rc)
{
    /* A failed catalog call has no cursor to read, so -1 keeps it apart from an empty result of 0
       rows. */
    if (!SQL_SUCCEEDED(rc))
        return -1;
    int rows = 0;
    while (SQL_SUCCEEDED(SQLFetch(stmt)))
        ++rows;
    /* Closing here lets the same statement run the next catalog call without finding a cursor
       still open (24000). */
    SQLCloseCursor(stmt);
    return rows;
}

static SQLRETURN Tables(SQLHSTMT stmt, const char* catalog, const char* schema, const char* table)
{
    /* A NULL argument goes with length 0 and any other as null-terminated; the table type is
       always NULL, so no type is filtered out. */
    return SQLTables(stmt, (SQLCHAR*)catalog, catalog ? SQL_NTS : 0, (SQLCHAR*)schema, schema ? SQL_NTS : 0,
                     (SQLCHAR*)table, table ? SQL_NTS : 0, NULL, 0);
}

static void MetadataId(void)
{
    SQLHENV env;
    SQLHDBC dbc = Connect(&env, SQL_OV_ODBC3);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* With SQL_ATTR_METADATA_ID true the catalog arguments are identifiers, not search patterns,
       which every case of the table below relies on. */
    SQLRETURN rc = SQLSetStmtAttr(stmt, SQL_ATTR_METADATA_ID, (SQLPOINTER)SQL_TRUE, 0);
    CHECK(SQL_SUCCEEDED(rc), "SQL_ATTR_METADATA_ID: %d", rc);
    const struct
    {
        const char* catalog;
        const char* schema;
        const char* table;
        int rows;
    } cases[] = {
        {"tpch", "tiny", "nation", 1},
        /* Identifiers ignore case; quotes delimit them; trailing blanks go. */
        {"TPCH", "TINY", "NATION", 1},
        {"\"tpch\"", "\"tiny\"", "\"nation\"", 1},
        {"tpch", "tiny", "nation   ", 1},
        /* No wildcards: % and _ are characters of the name. */
        {"tpch", "tiny", "nat%", 0},
        {"tpch", "tiny", "n_tion", 0},
        {"tpch", "tiny", "it's", 0},
        /* A catalog the server lacks names nothing. */
        {"nocatalog", "tiny", "nation", 0},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        /* The cases share one statement: CountRows closes each cursor before the next SQLTables,
           and a call that fails shows as -1 against the expected count. */
        const int rows = CountRows(stmt, Tables(stmt, cases[i].catalog, cases[i].schema, cases[i].table));
        CHECK(rows == cases[i].rows, "identifier case %zu (%s): %d rows, %s", i, cases[i].table, rows, State(stmt));
    }
    /* An identifier argument must not be NULL. */
    rc = Tables(stmt, NULL, "tiny", "nation");
    /* The call just above gives a NULL catalog, which identifier mode refuses with HY009 instead
       of taking it for any catalog. */
    CHECK(rc == SQL_ERROR && strcmp(State(stmt), "HY009") == 0, "NULL catalog identifier: %d %s", rc, State(stmt));
    /* The table name is NULL here; in identifier mode that is HY009 too, although the column name
       may stay NULL. */
    rc = SQLColumns(stmt, (SQLCHAR*)"tpch", SQL_NTS, (SQLCHAR*)"tiny", SQL_NTS, NULL, 0, NULL, 0);
    CHECK(rc == SQL_ERROR && strcmp(State(stmt), "HY009") == 0, "NULL table identifier: %d %s", rc, State(stmt));
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(env, dbc);
}

static SQLRETURN NegativeLength(SQLHSTMT stmt)
{
    /* A length of -5 is neither SQL_NTS nor a count of characters, so HY090 is expected. */
    return SQLTables(stmt, (SQLCHAR*)"tpch", -5, NULL, 0, NULL, 0, NULL, 0);
}

static SQLRETURN LoneEscape(SQLHSTMT stmt)
{
    /* In C source "nation\\" ends the name with one backslash, an escape with nothing after it to
       escape. */
    return Tables(stmt, "tpch", "tiny", "nation\\");
}

static SQLRETURN EscapeOfAnotherCharacter(SQLHSTMT stmt)
{
    /* Here the backslash stands before 'i', which is neither % nor _, so this escape is refused as
       well. */
    return Tables(stmt, "tpch", "tiny", "nat\\ion");
}

static SQLRETURN PrimaryKeysWithoutTable(SQLHSTMT stmt)
{
    /* SQLPrimaryKeys, SQLStatistics and SQLSpecialColumns take no pattern and need a table name,
       so NULL is HY009 even without SQL_ATTR_METADATA_ID. */
    return SQLPrimaryKeys(stmt, (SQLCHAR*)"tpch", SQL_NTS, (SQLCHAR*)"tiny", SQL_NTS, NULL, 0);
}

static SQLRETURN StatisticsWithoutTable(SQLHSTMT stmt)
{
    return SQLStatistics(stmt, (SQLCHAR*)"tpch", SQL_NTS, (SQLCHAR*)"tiny", SQL_NTS, NULL, 0, SQL_INDEX_ALL, SQL_QUICK);
}

static SQLRETURN SpecialColumnsWithoutTable(SQLHSTMT stmt)
{
    return SQLSpecialColumns(stmt, SQL_BEST_ROWID, (SQLCHAR*)"tpch", SQL_NTS, (SQLCHAR*)"tiny", SQL_NTS, NULL, 0,
                             SQL_SCOPE_SESSION, SQL_NULLABLE);
}

static void ArgumentChecks(void)
{
    SQLHENV env;
    SQLHDBC dbc = Connect(&env, SQL_OV_ODBC3);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    const struct
    {
        const char* name;
        SQLRETURN (*call)(SQLHSTMT);
        const char* state;
    } cases[] = {
        {"negative name length", NegativeLength, "HY090"},
        {"trailing lone escape", LoneEscape, "22025"},
        {"escape before a letter", EscapeOfAnotherCharacter, "22025"},
        {"SQLPrimaryKeys without a table", PrimaryKeysWithoutTable, "HY009"},
        {"SQLStatistics without a table", StatisticsWithoutTable, "HY009"},
        {"SQLSpecialColumns without a table", SpecialColumnsWithoutTable, "HY009"},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i)
    {
        const SQLRETURN rc = cases[i].call(stmt);
        CHECK(rc == SQL_ERROR && strcmp(State(stmt), cases[i].state) == 0, "%s: %d %s, expected %s", cases[i].name, rc,
              State(stmt), cases[i].state);
        /* Closes after every case, so a cursor left by a call that wrongly succeeded cannot make
           the next case fail with 24000. */
        SQLFreeStmt(stmt, SQL_CLOSE);
    }
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(env, dbc);
}

static void ColumnNames(SQLHSTMT stmt, const char* const* expected, int count)
{
    for (int i = 0; i < count; ++i)
    {
        SQLCHAR name[64] = "";
        SQLSMALLINT length = 0;
        /* Names are read into 64 bytes; a longer name would come back truncated and fail the
           comparison. */
        SQLColAttribute(stmt, (SQLUSMALLINT)(i + 1), SQL_DESC_NAME, name, sizeof(name), &length, NULL);
        CHECK(strcmp((char*)name, expected[i]) == 0, "column %d is %s, expected %s", i + 1, name, expected[i]);
    }
}

static void Odbc2Application(void)
{
    SQLHENV env;
    SQLHDBC dbc = Connect(&env, SQL_OV_ODBC2);
    SQLHSTMT stmt = SQL_NULL_HSTMT;
    SQLAllocHandle(SQL_HANDLE_STMT, dbc, &stmt);
    /* The catalog is matched exactly: tpc% names no catalog. */
    CHECK(CountRows(stmt, Tables(stmt, "tpc%", "tiny", "nation")) == 0, "ODBC 2 catalog pattern");
    /* The ODBC 2 application's catalog argument is matched exactly: the exact name finds the one
       nation table, where "tpc%" just above found none. */
    CHECK(CountRows(stmt, Tables(stmt, "tpch", "tiny", "nation")) == 1, "ODBC 2 exact catalog");
    /* A NULL catalog is the connection's catalog, matched exactly too. */
    CHECK(CountRows(stmt, Tables(stmt, NULL, "tiny", "nation")) == 1, "ODBC 2 null catalog");
    /* With a NULL catalog only the connection's catalog is searched, so
       information_schema.schemata appears once rather than once per catalog. */
    CHECK(CountRows(stmt, Tables(stmt, NULL, "information_schema", "schemata")) == 1,
          "ODBC 2 null catalog lists one catalog's schemata");

    SQLRETURN rc = Tables(stmt, "tpch", "tiny", "nation");
    const char* const tableNames[] = {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"};
    /* An ODBC 2 environment gets the ODBC 2 column names, TABLE_QUALIFIER and TABLE_OWNER where
       ODBC 3 has TABLE_CAT and TABLE_SCHEM. */
    ColumnNames(stmt, tableNames, 5);
    SQLCloseCursor(stmt);

    rc = SQLColumns(stmt, (SQLCHAR*)"tpch", SQL_NTS, (SQLCHAR*)"tiny", SQL_NTS, (SQLCHAR*)"orders", SQL_NTS,
                    (SQLCHAR*)"orderdate", SQL_NTS);
    CHECK(SQL_SUCCEEDED(rc), "SQLColumns: %d %s", rc, State(stmt));
    const char* const columnNames[] = {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "COLUMN_NAME", "DATA_TYPE",
                                       "TYPE_NAME",       "PRECISION",   "LENGTH",     "SCALE",       "RADIX"};
    /* For SQLColumns the ODBC 2 names include PRECISION, LENGTH and RADIX where ODBC 3 has
       COLUMN_SIZE, BUFFER_LENGTH and NUM_PREC_RADIX. */
    ColumnNames(stmt, columnNames, 10);
    rc = SQLFetch(stmt);
    CHECK(SQL_SUCCEEDED(rc), "fetch orderdate: %d", rc);
    SQLSMALLINT dataType = 0;
    SQLGetData(stmt, 5, SQL_C_SSHORT, &dataType, 0, NULL);
    /* SQL_DATE (9) is the ODBC 2 date code; an ODBC 3 application would be given SQL_TYPE_DATE
       (91) for the same column. */
    CHECK(dataType == SQL_DATE, "ODBC 2 date type %d", dataType);
    SQLCloseCursor(stmt);

    rc = SQLGetTypeInfo(stmt, SQL_DATE);
    /* The ODBC 2 date code must name exactly one type row. */
    CHECK(CountRows(stmt, rc) == 1, "ODBC 2 SQLGetTypeInfo(SQL_DATE)");
    SQLFreeHandle(SQL_HANDLE_STMT, stmt);
    Disconnect(env, dbc);
}

int main(void)
{
    MetadataId();
    ArgumentChecks();
    Odbc2Application();
    if (failures)
    {
        fprintf(stderr, "%d failure(s)\n", failures);
        return 1;
    }
    puts("catalog functions from C: ok");
    return 0;
}
