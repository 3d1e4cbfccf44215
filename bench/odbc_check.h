/* What the bench's ODBC clients share: a failed call ends the program with the handle's first
 * record, named by the program (BENCH_PROGRAM). */
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>

/* Looks up diagnostic record 1 on the handle and prints its SQLSTATE and message under the
   program's name, or only the call's name if there is no record. It then exits with status 1, so
   callers never need an error path after it. */
static void fail(SQLSMALLINT type, SQLHANDLE h, const char* what)
{
    SQLCHAR state[6], text[1024];
    SQLINTEGER native;
    SQLSMALLINT len;
    if (SQL_SUCCEEDED(SQLGetDiagRec(type, h, 1, state, &native, text, sizeof text, &len)))
        fprintf(stderr, "%s: %s: %s %s\n", BENCH_PROGRAM, what, state, text);
    else
        fprintf(stderr, "%s: %s failed\n", BENCH_PROGRAM, what);
    exit(1);
}
/* The do/while(0) wrapper lets the macro stand as one statement after an unbraced if.
   SQL_SUCCEEDED lets both SQL_SUCCESS and SQL_SUCCESS_WITH_INFO pass. */
#define CHECK(rc, type, h, what)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!SQL_SUCCEEDED(rc))                                                                                        \
            fail(type, h, what);                                                                                       \
    } while (0)
