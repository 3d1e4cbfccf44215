/* Runs connection steps through the driver manager and prints what each gave, one line per step,
 * for a script to check (kerberos_auth.py):
 *   open:NAME:KEYS   connect the connection NAME (made on first use) with "DSN=<test DSN>;KEYS"
 *                    -> "open NAME <return> STATE|message STATE|message ..." (every record)
 *   user:NAME        SELECT current_user on it -> "user NAME <value>" or "user NAME error STATE|message"
 *   close:NAME       SQLDisconnect -> "close NAME <return>"
 * Connections stay open until closed or the program ends, so several live at once in one process. */
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_CONNECTIONS 8

static SQLHENV g_env;

static const char* TestDsnName(void)
{
    return getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino";
}
static struct
{
    char name[32];
    SQLHDBC dbc;
} g_connections[MAX_CONNECTIONS];

static SQLHDBC Find(const char* in_name)
{
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
    {
        if (g_connections[i].dbc && (0 == strcmp(g_connections[i].name, in_name)))
            return g_connections[i].dbc;
    }
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
    {
        if (!g_connections[i].dbc)
        {
            snprintf(g_connections[i].name, sizeof(g_connections[i].name), "%s", in_name);
            SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_connections[i].dbc);
            return g_connections[i].dbc;
        }
    }
    fprintf(stderr, "too many connections\n");
    exit(2);
}

static const char* ReturnName(SQLRETURN in_rc)
{
    switch (in_rc)
    {
        case SQL_SUCCESS:
            return "SUCCESS";
        case SQL_SUCCESS_WITH_INFO:
            return "SUCCESS_WITH_INFO";
        case SQL_ERROR:
            return "ERROR";
        default:
            return "OTHER";
    }
}

/* Every diagnostic record of the handle as " STATE|message". */
static void PrintDiagnostics(SQLSMALLINT in_type, SQLHANDLE in_handle)
{
    for (SQLSMALLINT record = 1;; ++record)
    {
        SQLCHAR state[6] = "";
        SQLINTEGER native = 0;
        SQLCHAR text[1024] = "";
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(in_type, in_handle, record, state, &native, text, sizeof(text), &length)))
            break;
        for (char* c = (char*)text; *c; ++c)
        {
            if (('\n' == *c) || ('\r' == *c))
                *c = ' ';
        }
        printf(" %s|%s", (const char*)state, (const char*)text);
    }
}

int main(int argc, char** argv)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    for (int i = 1; i < argc; ++i)
    {
        char step[8192];
        snprintf(step, sizeof(step), "%s", argv[i]);
        char* name = strchr(step, ':');
        if (!name)
            return 2;
        *name++ = '\0';
        char* keys = strchr(name, ':');
        if (keys)
            *keys++ = '\0';
        SQLHDBC dbc = Find(name);
        if ((0 == strcmp(step, "open")) && keys)
        {
            char connection[8192];
            snprintf(connection, sizeof(connection), "DSN=%s;%s", TestDsnName(), keys);
            const SQLRETURN rc =
                SQLDriverConnect(dbc, NULL, (SQLCHAR*)connection, SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
            printf("open %s %s", name, ReturnName(rc));
            PrintDiagnostics(SQL_HANDLE_DBC, dbc);
            printf("\n");
        }
        else if (0 == strcmp(step, "user"))
        {
            SQLHSTMT statement = NULL;
            SQLCHAR user[256] = "";
            SQLLEN length = 0;
            SQLAllocHandle(SQL_HANDLE_STMT, dbc, &statement);
            if (statement && SQL_SUCCEEDED(SQLExecDirect(statement, (SQLCHAR*)"SELECT current_user", SQL_NTS)) &&
                SQL_SUCCEEDED(SQLFetch(statement)) &&
                SQL_SUCCEEDED(SQLGetData(statement, 1, SQL_C_CHAR, user, sizeof(user), &length)))
            {
                printf("user %s %s\n", name, (const char*)user);
            }
            else
            {
                printf("user %s error", name);
                PrintDiagnostics(statement ? SQL_HANDLE_STMT : SQL_HANDLE_DBC, statement ? statement : dbc);
                printf("\n");
            }
            if (statement)
                SQLFreeHandle(SQL_HANDLE_STMT, statement);
        }
        else if (0 == strcmp(step, "close"))
        {
            printf("close %s %s\n", name, ReturnName(SQLDisconnect(dbc)));
        }
        else
        {
            return 2;
        }
        fflush(stdout);
    }
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
    {
        if (g_connections[i].dbc)
        {
            SQLDisconnect(g_connections[i].dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, g_connections[i].dbc);
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    return 0;
}
