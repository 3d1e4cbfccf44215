/* The Python stub server of the integration tests, for faults a real server cannot produce. */
#pragma once

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/types.h>
#include <unistd.h>

/* The stub server as a child process: it prints its port, and ends when its standard input
 * closes. */
static inline int StartStub(pid_t* out_pid, int* out_input)
{
    int input[2];
    int output[2];
    if (0 != pipe(input) || 0 != pipe(output))
        return 0;
    const pid_t pid = fork();
    if (0 == pid)
    {
        dup2(input[0], 0);
        dup2(output[1], 1);
        close(input[1]);
        close(output[0]);
        /* The test environment's PYTHONPATH is the folder of the integration tests. */
        const char* folder = getenv("PYTHONPATH");
        char script[1200];
        snprintf(script, sizeof(script), "%s/trino_stub.py", folder ? folder : ".");
        execl("/usr/bin/python3", "python3", script, (char*)NULL);
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    /* The test's other children do not keep the stub alive. */
    fcntl(input[1], F_SETFD, FD_CLOEXEC);
    char line[32] = "";
    size_t used = 0;
    while (used + 1 < sizeof(line) && 1 == read(output[0], line + used, 1) && '\n' != line[used])
        ++used;
    close(output[0]);
    *out_pid = pid;
    *out_input = input[1];
    return atoi(line);
}
