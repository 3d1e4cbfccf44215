/* Runs connection steps through the driver manager and prints what each gave, one line per step,
 * for a script to check (kerberos_auth.py):
 *   open:NAME:KEYS   connect the connection NAME (made on first use) with "DSN=<test DSN>;KEYS"
 *                    -> "open NAME <return> STATE|message STATE|message ..." (every record)
 *   start:NAME:KEYS  the same connect on a thread of its own; its line comes when it ends, while
 *                    the next steps run
 *   join:NAME        waits for the connect that start began
 *   hold:WHAT        waits for a line on standard input (the script's word that WHAT happened)
 *   user:NAME        SELECT current_user on it -> "user NAME <value>" or "user NAME error STATE|message"
 *   close:NAME       SQLDisconnect -> "close NAME <return>"
 * Connections stay open until closed or the program ends, so several live at once in one process. */
#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define MAX_CONNECTIONS 8
#define MAX_TEXT 8192

static SQLHENV g_env;

static const char* TestDsnName(void)
{
    return getenv("CORVO_TEST_DSN") ? getenv("CORVO_TEST_DSN") : "NimbuswayTrino";
}
static struct
{
    char name[32];
    SQLHDBC dbc;
    /* A connect that start began, and its connection string. */
    pthread_t thread;
    int started;
    char connection[MAX_TEXT];
} g_connections[MAX_CONNECTIONS];

static int Find(const char* in_name)
{
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
    {
        if (g_connections[i].dbc && (0 == strcmp(g_connections[i].name, in_name)))
            return i;
    }
    for (int i = 0; i < MAX_CONNECTIONS; ++i)
    {
        if (!g_connections[i].dbc)
        {
            snprintf(g_connections[i].name, sizeof(g_connections[i].name), "%s", in_name);
            SQLAllocHandle(SQL_HANDLE_DBC, g_env, &g_connections[i].dbc);
            return i;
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

/* Connects the connection of the slot and prints its line whole, whichever thread runs it. */
static void* Open(void* in_slot)
{
    const int slot = (int)(intptr_t)in_slot;
    const SQLRETURN rc = SQLDriverConnect(g_connections[slot].dbc, NULL, (SQLCHAR*)g_connections[slot].connection,
                                          SQL_NTS, NULL, 0, NULL, SQL_DRIVER_NOPROMPT);
    flockfile(stdout);
    printf("open %s %s", g_connections[slot].name, ReturnName(rc));
    PrintDiagnostics(SQL_HANDLE_DBC, g_connections[slot].dbc);
    printf("\n");
    fflush(stdout);
    funlockfile(stdout);
    return NULL;
}

int main(int argc, char** argv)
{
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &g_env);
    SQLSetEnvAttr(g_env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    for (int i = 1; i < argc; ++i)
    {
        char step[MAX_TEXT];
        snprintf(step, sizeof(step), "%s", argv[i]);
        char* name = strchr(step, ':');
        if (!name)
            return 2;
        *name++ = '\0';
        char* keys = strchr(name, ':');
        if (keys)
            *keys++ = '\0';
        if (0 == strcmp(step, "hold"))
        {
            char line[64];
            if (!fgets(line, sizeof(line), stdin))
                return 2;
            continue;
        }
        const int slot = Find(name);
        SQLHDBC dbc = g_connections[slot].dbc;
        if (((0 == strcmp(step, "open")) || (0 == strcmp(step, "start"))) && keys)
        {
            snprintf(g_connections[slot].connection, sizeof(g_connections[slot].connection), "DSN=%s;%s", TestDsnName(),
                     keys);
            if (0 == strcmp(step, "open"))
                Open((void*)(intptr_t)slot);
            else if (0 != pthread_create(&g_connections[slot].thread, NULL, Open, (void*)(intptr_t)slot))
                return 2;
            else
                g_connections[slot].started = 1;
            continue;
        }
        if (0 == strcmp(step, "join"))
        {
            if (g_connections[slot].started)
                pthread_join(g_connections[slot].thread, NULL);
            g_connections[slot].started = 0;
            continue;
        }
        if (0 == strcmp(step, "user"))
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
                flockfile(stdout);
                printf("user %s error", name);
                PrintDiagnostics(statement ? SQL_HANDLE_STMT : SQL_HANDLE_DBC, statement ? statement : dbc);
                printf("\n");
                funlockfile(stdout);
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
        if (g_connections[i].started)
            pthread_join(g_connections[i].thread, NULL);
        if (g_connections[i].dbc)
        {
            SQLDisconnect(g_connections[i].dbc);
            SQLFreeHandle(SQL_HANDLE_DBC, g_connections[i].dbc);
        }
    }
    SQLFreeHandle(SQL_HANDLE_ENV, g_env);
    return 0;
}
