/* The Python stub server of the integration tests, for faults a real server cannot produce. */
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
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

/* The stub server's control requests: a POST whose answer is 200, and whether the text of a GET's
 * answer holds in_needle. */
static inline int StubRequest(int in_port, const char* in_method, const char* in_path, const char* in_body,
                              const char* in_needle)
{
    const int s = socket(AF_INET, SOCK_STREAM, 0);
    struct sockaddr_in address = {0};
    address.sin_family = AF_INET;
    address.sin_port = htons((uint16_t)in_port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (s < 0 || 0 != connect(s, (struct sockaddr*)&address, sizeof(address)))
    {
        if (s >= 0)
            close(s);
        return 0;
    }
    char head[256];
    const int n = snprintf(head, sizeof(head),
                           "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n"
                           "Content-Length: %zu\r\nConnection: close\r\n\r\n",
                           in_method, in_path, strlen(in_body));
    int ok = write(s, head, (size_t)n) == n && write(s, in_body, strlen(in_body)) == (ssize_t)strlen(in_body);
    static char answer[1 << 20];
    size_t used = 0;
    ssize_t got = 0;
    while (ok && used + 1 < sizeof(answer) && (got = read(s, answer + used, sizeof(answer) - 1 - used)) > 0)
        used += (size_t)got;
    answer[used] = '\0';
    close(s);
    return ok && NULL != strstr(answer, " 200 ") && (NULL == in_needle || NULL != strstr(answer, in_needle));
}
