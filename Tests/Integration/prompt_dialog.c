/* SQLDriverConnect with SQL_DRIVER_COMPLETE and a connection string without Host, through the
 * driver manager. With a display ("display"), the driver shows its DSN dialog in connection-dialog
 * mode: the test, acting as the user through the set-up windows' hook, finds OK disabled, types the
 * host, presses OK, and the connection completes with an output string that holds the host. Without
 * a display ("no-display"), the driver says what is missing (08001) and that it cannot prompt (IM008). */
#include "odbc_check.h"
#include "../../Source/SetupViews/NimbuswaySetup.h"

#include <sql.h>
#include <sqlext.h>
#include <stdlib.h>
#include <string.h>

static int dialogs = 0;

static void Hook(void* context, const char* name, NimbuswaySetupWindow* window)
{
    (void)context;
    ++dialogs;
    CHECK(0 == strcmp(name, "PRMainDialog"), "unexpected window %s", name);
    if (0 != strcmp(name, "PRMainDialog"))
    {
        NimbuswaySetupPress(window, "2");
        return;
    }
    char port[32] = "";
    NimbuswaySetupGetText(window, "1013", port, sizeof(port));
    CHECK(0 != port[0], "the port of the connection string is not shown");
    /* Connection-dialog mode: no name, no description, no Test, no logging options. */
    CHECK(!NimbuswaySetupIsEnabled(window, "1001"), "the DSN name can be edited in a prompt");
    CHECK(!NimbuswaySetupIsVisible(window, "1015"), "Test is shown in a prompt");
    CHECK(!NimbuswaySetupIsEnabled(window, "1"), "OK is enabled without a host");
    CHECK(NimbuswaySetupFill(window, "1012", "127.0.0.1"), "cannot type the host");
    CHECK(NimbuswaySetupIsEnabled(window, "1"), "OK stays disabled with host and port");
    /* The catalog list connects from inside the prompting connect. */
    char catalogs[4096] = "";
    CHECK(NimbuswaySetupPress(window, "1014"), "cannot open the catalog list");
    NimbuswaySetupGetItems(window, "1014", catalogs, sizeof(catalogs));
    CHECK(NULL != strstr(catalogs, "tpch\n"), "the catalog list lacks tpch: %s", catalogs);
    CHECK(NimbuswaySetupPress(window, "1"), "cannot press OK");
}

static void States(SQLHDBC dbc, char* out_states, size_t in_size)
{
    out_states[0] = '\0';
    for (SQLSMALLINT record = 1;; ++record)
    {
        SQLCHAR state[6];
        SQLINTEGER native = 0;
        SQLCHAR text[512];
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLGetDiagRec(SQL_HANDLE_DBC, dbc, record, state, &native, text, sizeof(text), &length)))
            break;
        fprintf(stderr, "diagnostic: %s %s\n", (const char*)state, (const char*)text);
        strncat(out_states, (const char*)state, in_size - strlen(out_states) - 2);
        strncat(out_states, " ", in_size - strlen(out_states) - 1);
    }
}

int main(int argc, char** argv)
{
    const int withDisplay = (argc > 1) && (0 == strcmp(argv[1], "display"));
    if (withDisplay)
    {
        /* The program is linked with the set-up windows library that the driver loads: one library
         * per process, so the hook is the driver's too. */
        NimbuswaySetupSetHook(Hook, NULL);
    }
    else
    {
        unsetenv("DISPLAY");
        unsetenv("WAYLAND_DISPLAY");
    }
    SQLHENV env;
    SQLHDBC dbc;
    SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env);
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, (SQLPOINTER)SQL_OV_ODBC3, 0);
    SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc);
    char in[256];
    snprintf(in, sizeof(in), "DRIVER={Nimbusway Trino};Port=%d;UID=test;Catalog=tpch", ReadTrinoPort());
    SQLCHAR out[4096] = "";
    SQLSMALLINT outLength = 0;
    /* The window handle only says that a window is allowed. */
    const SQLRETURN result =
        SQLDriverConnect(dbc, (SQLHWND)1, (SQLCHAR*)in, SQL_NTS, out, sizeof(out), &outLength, SQL_DRIVER_COMPLETE);
    char states[256];
    States(dbc, states, sizeof(states));
    if (withDisplay)
    {
        CHECK(SQL_SUCCEEDED(result), "the prompted connection failed (%d): %s", (int)result, states);
        CHECK(1 == dialogs, "%d dialogs were shown", dialogs);
        CHECK(NULL != strstr((const char*)out, "Host=127.0.0.1"), "the output string lacks the host: %s",
              (const char*)out);
        if (SQL_SUCCEEDED(result))
            SQLDisconnect(dbc);
    }
    else
    {
        CHECK(SQL_ERROR == result, "a connection without host and display returned %d", (int)result);
        CHECK(NULL != strstr(states, "08001"), "no 08001 for the missing host: %s", states);
        CHECK(NULL != strstr(states, "IM008"), "no IM008 without a display: %s", states);
    }
    SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    SQLFreeHandle(SQL_HANDLE_ENV, env);
    if (failures)
        fprintf(stderr, "%d failure(s)\n", failures);
    else
        printf("prompt_dialog %s: all checks passed\n", argv[1]);
    return failures ? 1 : 0;
}
