/* A small C program through the driver manager: it traps division by zero, connects with a
   connection string and checks that its floating-point traps survive every call of the driver. */
#define _GNU_SOURCE
#include <fenv.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <sql.h>
#include <sqlext.h>

static int fail(const char* what, SQLSMALLINT type, SQLHANDLE handle)
{
    SQLCHAR state[6] = "", message[512] = "";
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (handle != NULL)
    {
        SQLGetDiagRec(type, handle, 1, state, &native, message, sizeof(message), &length);
    }
    fprintf(stderr, "FAIL: %s [%s] %s\n", what, state, message);
    return 1;
}

int main(void)
{
    feenableexcept(FE_DIVBYZERO);
    SQLHENV env = NULL;
    SQLHDBC dbc = NULL;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env)))
        return fail("environment", 0, NULL);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc)))
        return fail("connection", SQL_HANDLE_ENV, env);
    char connect[256];
    snprintf(connect, sizeof(connect), "DSN=%s",
             getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino");
    SQLCHAR out[1024];
    SQLSMALLINT outLength = 0;
    SQLRETURN rc =
        SQLDriverConnect(dbc, NULL, (SQLCHAR*)connect, SQL_NTS, out, sizeof(out), &outLength, SQL_DRIVER_NOPROMPT);
    if (!SQL_SUCCEEDED(rc))
    {
        /* A refused connect must come with a diagnostic record. */
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLCHAR message[512] = "";
        SQLSMALLINT length = 0;
        if (SQLGetDiagRec(SQL_HANDLE_DBC, dbc, 1, state, &native, message, sizeof(message), &length) != SQL_SUCCESS)
            return fail("connect failed without a diagnostic", 0, NULL);
        printf("connect refused: [%s] %s\n", state, message);
        /* IM states come from the driver manager: the driver itself was not reached. */
        if (strncmp((const char*)state, "IM", 2) == 0)
            return fail("the driver manager answered for the driver", 0, NULL);
    }
    else
    {
        printf("connected: %s\n", out);
        SQLDisconnect(dbc);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (fegetexcept() != FE_DIVBYZERO)
        return fail("the floating-point traps changed", 0, NULL);
    return 0;
}
