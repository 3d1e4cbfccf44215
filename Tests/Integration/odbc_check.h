/* What the C test programs that run through the driver manager share: a CHECK that counts failures
 * and goes on, so that one run reports every broken case, and the closing verdict. */
#pragma once

#include <stdio.h>
#include <stdlib.h>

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
