// The tools library's socket layer: TCP and UDP sockets over POSIX sockets, address texts, host
// lookup and CIDR lists, with one error vocabulary (the thread's errno, read in the layer's form)
// and a trace line for every call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <netinet/in.h>
#include <sys/socket.h>

namespace Corvo {

using SOCKET = int;
inline constexpr SOCKET INVALID_SOCKET = -1;

// Error numbers in the layer's form; the rest pass through unchanged.
inline constexpr int SOCK_ERR_INTR = 4;
inline constexpr int SOCK_ERR_WOULDBLOCK = 11;
inline constexpr int SOCK_ERR_INPROGRESS = 112;
inline constexpr int SOCK_ERR_INVALID = 22;
inline constexpr int SOCK_ERR_NOMEM = 12;
inline constexpr int SOCK_ERR_OVERFLOW = 119; // a host lookup's output buffer overflowed
inline constexpr int SOCK_ERR_NAMECUT = 38;   // a host name was cut to fit

enum sock_opt : int
{
    SOCK_KEEPALIVE = 0,
    SOCK_NODELAY = 1,
    SOCK_CORK = 2,
    SOCK_NOWAIT = 3,
    SOCK_EXCLOSE = 4,
    SOCK_RCVSIZE = 5,
    SOCK_SNDSIZE = 6,
    SOCK_ERRNO = 7,
    SOCK_LINGER = 8,
    SOCK_QUACK = 9,
    SOCK_REUSEADDR = 10,
    SOCK_IPV6ONLY = 11,
    SOCK_MUCAST_LOOP = 12,
    SOCK_MUCAST_TTL = 13,
    SOCK_LOOPBACK_FAST_PATH = 14,
};

enum sock_kind : int
{
    UDP4 = 0,
    UDP6 = 1,
    TCP4 = 2,
    TCP6 = 3
};

// ---- core ---------------------------------------------------------------------------------

void sock_init();
void sock_exit();
int getSockErr();
void sock_error(char* out_text, int32_t* out_code); // out_text has room for 512 characters
int sock_error_string(int32_t in_error, char* out_text);
int sock_setopt(SOCKET in_socket, int in_option, int32_t in_value);
int sock_getopt(SOCKET in_socket, int in_option);

// The last error in the layer's form, and storing one.
int sock_last_error();
void sock_set_error(int in_error);

// ---- addresses ----------------------------------------------------------------------------

inline constexpr size_t IPSTR_SIZE = 46;
using IPSTR = char[IPSTR_SIZE];

// An address text; invalid when no terminator lies within its 46 bytes.
struct IP
{
    IPSTR Data;

    IP();
    explicit IP(const char* in_text);
    static size_t GetLengthToCopy(const char* in_text);
    void Set(const char* in_text);
    bool IsValid() const;
    const char* GetText() const;
    int GetType(char* out_text = nullptr) const;
    // in_allowedTypes: 1 IPv4, 2 IPv6, 0 or 3 either.
    static IP FromHostnameOrIP(const char* in_text, bool in_validate, int in_allowedTypes);
};

// Address types: 0 none, 1 IPv4, 2 IPv6, 3 IPv4-mapped IPv6.
int GetAddressType(const char* in_text, char* out_text);

bool ip_is_loopback(const char* in_text);
bool ip_is_mucast(const char* in_text);

// Resolves a host name or address text into blank-separated address texts; returns the number
// of addresses examined (also those that did not fit, error SOCK_ERR_OVERFLOW), -1 for bad
// arguments.
int host_ips(const char* in_host, int32_t in_port, char* out_ips, size_t in_size, unsigned in_max);
int host_ip(const char* in_host, int32_t in_port, char* out_ip);

// CIDR ranges as the standard defines them: IPv4 prefixes 0 to 32, IPv6 prefixes 0 to 128.
bool in_cidr(const char* in_address, const char* in_range);
// True when the address lies in any range of the list, or the list is null or empty.
bool in_cidrs(const char* in_address, const char* in_list, const char* in_separators);

// ---- operations ---------------------------------------------------------------------------

SOCKET sock_connect(const char* in_host, int32_t in_port, bool in_nowait);
SOCKET sock_connects(const char* in_host, int32_t in_port, int in_limitSecs);
SOCKET sock_bind(const char* in_host, int32_t in_port);
SOCKET sock_accept(SOCKET in_listener);
int sock_send(SOCKET in_socket, const void* in_data, int32_t in_count);
int sock_recv(SOCKET in_socket, void* out_data, int32_t in_size);
int sock_peek(SOCKET in_socket, void* out_data, int32_t in_size, bool in_nowait);
int sock_ready(SOCKET in_socket, int in_mode, int in_waitSecs);
void sock_close(SOCKET in_socket);
int sock_addr(SOCKET in_socket, char* out_ip, int32_t* out_port, char* out_name, int in_size);
int sock_peer(SOCKET in_socket, char* out_ip, int32_t* out_port, char* out_name, int in_size);
int sock_type(SOCKET in_socket);
const char* sock_type_name(int in_kind);
int sock_flush(SOCKET in_socket);

SOCKET udp_open(int in_kind);
SOCKET udp_bind(const char* in_host, int32_t in_port);
int udp_recv(SOCKET in_socket, void* out_data, int32_t in_size, char* out_ip, int32_t* out_port);
int udp_send(SOCKET in_socket, const void* in_data, int32_t in_count, const char* in_host, int32_t in_port);

// Local named pipes: Unix stream sockets in the abstract namespace, named by the pipe path
// "\\.\PIPE\<name>". A server end takes one client (pipe_accept), as a pipe instance does.
using PIPE_HANDLE = intptr_t;
inline constexpr PIPE_HANDLE INVALID_PIPE_HANDLE = -1;
PIPE_HANDLE pipe_bind(const char* in_name);
// A name that starts with a backslash is the full pipe path.
PIPE_HANDLE pipe_connect(const char* in_name);
// Waits for a client; 0 when one has connected, -1 on failure.
int pipe_accept(PIPE_HANDLE in_server);
// The bytes waiting, up to 4 (0 when none), or -1.
int pipe_peek(PIPE_HANDLE in_pipe);
int pipe_recv(PIPE_HANDLE in_pipe, void* out_data, int32_t in_size);
int pipe_send(PIPE_HANDLE in_pipe, const void* in_data, int32_t in_count);
// Non-zero on success.
int pipe_close(PIPE_HANDLE in_pipe);

// A connected pair of blocking loopback sockets: element 0 accepted, element 1 connecting.
int unpipe(SOCKET* out_pair);

void sock_dump(FILE* in_stream, SOCKET in_first, SOCKET in_last);

} // namespace Corvo
