/* What the C test programs that run through the driver manager share: a CHECK that counts failures
 * and goes on, so that one run reports every broken case, and the closing verdict. */
#pragma once

#include <pthread.h>
#include <sql.h>
#include <sqlext.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static int failures = 0;

#define CHECK(condition, ...)                                                                                          \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!(condition))                                                                                              \
        {                                                                                                              \
            ++failures;                                                                                                \
            fprintf(stderr, "FAIL line %d: ", __LINE__);                                                               \
            fprintf(stderr, __VA_ARGS__);                                                                              \
            fputc('\n', stderr);                                                                                       \
        }                                                                                                              \
    } while (0)

/* The port of the test server, from the fixture's $TRINO_STATE_DIR/trino.env; 0 when unknown. */
static inline int ReadTrinoPort(void)
{
    const char* folder = getenv("TRINO_STATE_DIR");
    char path[1024];
    snprintf(path, sizeof(path), "%s/trino.env", folder ? folder : ".");
    FILE* file = fopen(path, "r");
    int port = 0;
    char line[256];
    while (file && fgets(line, sizeof(line), file))
        if (1 == sscanf(line, "TRINO_PORT=%d", &port))
            break;
    if (file)
        fclose(file);
    return port;
}

static void* WatchdogThread(void* in_seconds)
{
    sleep((unsigned)(uintptr_t)in_seconds);
    fprintf(stderr, "WATCHDOG: the test did not end within %u s\n", (unsigned)(uintptr_t)in_seconds);
    fflush(NULL);
    _exit(3);
    return NULL;
}

/* Fails the test when the program has not ended within in_seconds: the waits of a test have no
 * limit of their own. */
static inline void StartWatchdog(unsigned in_seconds)
{
    pthread_t watchdog;
    pthread_create(&watchdog, NULL, WatchdogThread, (void*)(uintptr_t)in_seconds);
}

/* Whether one of the handle's records has the SQLSTATE; the others are printed. */
static inline int HasDiagState(SQLSMALLINT in_type, SQLHANDLE in_handle, const char* in_state)
{
    SQLCHAR state[6];
    SQLINTEGER native = 0;
    SQLCHAR text[512];
    SQLSMALLINT length = 0;
    for (SQLSMALLINT record = 1;
         SQL_SUCCEEDED(SQLGetDiagRec(in_type, in_handle, record, state, &native, text, sizeof(text), &length));
         ++record)
    {
        if (0 == strcmp((const char*)state, in_state))
            return 1;
        fprintf(stderr, "  diagnostic %s: %s\n", (const char*)state, (const char*)text);
    }
    return 0;
}
