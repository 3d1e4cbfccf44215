/* The ODBC functions of a C test that runs its cases twice: through the driver manager and straight
 * into the driver ($CORVO_DRIVER_LIBRARY, opened as a driver manager opens it). A case calls them
 * through the table, so that the same code serves both roads. */
#pragma once

#include <dlfcn.h>
#include <sql.h>
#include <sqlext.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The one list of ODBC entry points the table carries, as an X-macro: each use passes a macro X
   that expands every name once, so the member declarations, the driver-manager assignments and the
   dlsym lookups below cover the same set in the same order. A name added here needs an
   SQL-prefixed prototype in sql.h or sqlext.h, since every expansion pastes SQL in front of it. */
#define ODBC_CALL_NAMES(X)                                                                                             \
    X(AllocHandle)                                                                                                     \
    X(BindCol)                                                                                                         \
    X(BindParameter)                                                                                                   \
    X(Cancel)                                                                                                          \
    X(CloseCursor)                                                                                                     \
    X(CopyDesc)                                                                                                        \
    X(Disconnect)                                                                                                      \
    X(DriverConnect)                                                                                                   \
    X(EndTran)                                                                                                         \
    X(ExecDirect)                                                                                                      \
    X(Execute)                                                                                                         \
    X(Fetch)                                                                                                           \
    X(FreeHandle)                                                                                                      \
    X(FreeStmt)                                                                                                        \
    X(GetConnectAttr)                                                                                                  \
    X(GetData)                                                                                                         \
    X(GetDescField)                                                                                                    \
    X(GetDiagRec)                                                                                                      \
    X(GetFunctions)                                                                                                    \
    X(GetInfo)                                                                                                         \
    X(GetStmtAttr)                                                                                                     \
    X(MoreResults)                                                                                                     \
    X(NativeSql)                                                                                                       \
    X(Prepare)                                                                                                         \
    X(SetConnectAttr)                                                                                                  \
    X(SetCursorName)                                                                                                   \
    X(SetDescField)                                                                                                    \
    X(SetEnvAttr)                                                                                                      \
    X(SetStmtAttr)                                                                                                     \
    X(Tables)

/* A table of function pointers, one member per name in ODBC_CALL_NAMES, filled by
   LoadDriverManagerCalls or LoadDriverCalls, so a call through it reads calls->Fetch(stmt) rather
   than SQLFetch(stmt). */
struct OdbcCalls
{
    /* "through the driver manager" or "straight into the driver". */
    const char* m_road;
/* __typeof__ (a GCC and Clang extension) of &SQLFetch is the pointer type of the prototype in the
   ODBC headers, so each member keeps the exact parameter types and the compiler checks calls made
   through it. */
#define ODBC_CALL_MEMBER(name) __typeof__(&SQL##name) name;
    ODBC_CALL_NAMES(ODBC_CALL_MEMBER)
#undef ODBC_CALL_MEMBER
};

/* The driver manager's functions. */
static inline void LoadDriverManagerCalls(struct OdbcCalls* out_calls)
{
    /* A string literal, so the pointer stays valid for the whole program and nothing frees it. */
    out_calls->m_road = "through the driver manager";
/* Takes the address of the SQL functions this program is linked against; nothing here can fail, so
   the loader returns no status. */
#define ODBC_CALL_DM(name) out_calls->name = SQL##name;
    ODBC_CALL_NAMES(ODBC_CALL_DM)
#undef ODBC_CALL_DM
}

/* The driver's own exports; 0 (with the reason on stderr) when the library or one of them is
 * missing. */
static inline int LoadDriverCalls(struct OdbcCalls* out_calls)
{
    /* Set first, so the road is named even when loading fails below. */
    out_calls->m_road = "straight into the driver";
    const char* path = getenv("CORVO_DRIVER_LIBRARY");
    /* With the variable unset, dlopen is not tried and library stays NULL. RTLD_NOW resolves all
       of the library's undefined symbols at load, so a missing dependency fails here rather than
       at a first call; RTLD_LOCAL keeps its exports out of the symbols later loads resolve
       against. */
    void* library = path ? dlopen(path, RTLD_NOW | RTLD_LOCAL) : NULL;
    if (!library)
    {
        /* dlerror is read only when dlopen was attempted; for the unset case the variable's name
           is printed instead of a loader error. */
        fprintf(stderr, "FAIL: the driver library %s: %s\n", path ? path : "(CORVO_DRIVER_LIBRARY unset)",
                path ? dlerror() : "");
        return 0;
    }
/* dlsym returns void*, cast here to the member's type; the name looked up is the narrow one, for
   example "SQL" #name gives "SQLFetch" for Fetch. A missing export returns 0 at once and leaves
   the members after it untouched. */
#define ODBC_CALL_DRIVER(name)                                                                                         \
    out_calls->name = (__typeof__(&SQL##name))dlsym(library, "SQL" #name);                                             \
    if (!out_calls->name)                                                                                              \
    {                                                                                                                  \
        fprintf(stderr, "FAIL: the driver lacks SQL" #name "\n");                                                      \
        return 0;                                                                                                      \
    }
    /* One lookup per listed name, in list order, so the first missing export in that order is the
       one reported. On success the library is never closed, which keeps every loaded pointer
       valid. */
    ODBC_CALL_NAMES(ODBC_CALL_DRIVER)
#undef ODBC_CALL_DRIVER
    return 1;
}
