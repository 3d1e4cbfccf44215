/*
 * Wraps POSIX sockets for the program: TCP connect, listen and accept, UDP send and receive with
 * multicast joining, address parsing and name resolution, CIDR matching, local "pipes" made from
 * abstract Unix-domain sockets, and a loopback socket pair. Errors travel through errno;
 * getaddrinfo codes are stored there as they are, and sock_last_error and sock_set_error translate
 * the in-progress and would-block cases to SOCK_ERR codes. getSockErr folds errno into 0, -1 or -2
 * for return values, which is why many calls clear errno first. INxADDR holds an address of either
 * IP family and feeds the text, port, multicast and normalization helpers. Many public functions
 * first assert, under one mutex, that sock_init has been called more often than sock_exit.
 */
#include "tools/sock.h"

#include "tools/strutil.h"
#include "tools/swatch.h"
#include "tools/trace.h"

#include <algorithm>
#include <arpa/inet.h>
#include <stdexcept>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <netdb.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace Corvo {

namespace {

// Guards g_initCount, which counts sock_init calls minus sock_exit calls; zero means not
// initialized.
std::mutex g_lock;
size_t g_initCount = 0;

// Reads the count under the lock, so it sees what sock_init on another thread left.
void AssertInitialized()
{
    std::lock_guard<std::mutex> lock(g_lock);
    TASSERT(g_initCount);
}

// An address record of either family.
struct INxADDR
{
    // Zeroed storage, so fields left unset read as zero; the family field decides which view is
    // valid.
    sockaddr_storage storage{};
    sockaddr* Addr() { return reinterpret_cast<sockaddr*>(&storage); }
    const sockaddr* Addr() const { return reinterpret_cast<const sockaddr*>(&storage); }
    int Family() const { return storage.ss_family; }
    // Any family other than AF_INET gets the sockaddr_in6 size, so this is meant only for the two
    // IP families.
    socklen_t Length() const { return Family() == AF_INET ? sizeof(sockaddr_in) : sizeof(sockaddr_in6); }
    const sockaddr_in* V4() const { return reinterpret_cast<const sockaddr_in*>(&storage); }
    const sockaddr_in6* V6() const { return reinterpret_cast<const sockaddr_in6*>(&storage); }
    sockaddr_in* V4() { return reinterpret_cast<sockaddr_in*>(&storage); }
    sockaddr_in6* V6() { return reinterpret_cast<sockaddr_in6*>(&storage); }

    // Parses an IPv4 or IPv6 text; false when it is neither.
    bool FromText(const char* in_text, int32_t in_port)
    {
        // Cleared before each attempt, so a failed IPv4 parse leaves nothing in the IPv6 view; the
        // port is cut to 16 bits, so 65536 becomes 0.
        storage = {};
        if (inet_pton(AF_INET, in_text, &V4()->sin_addr) == 1)
        {
            V4()->sin_family = AF_INET;
            V4()->sin_port = htons(static_cast<uint16_t>(in_port));
            return true;
        }
        storage = {};
        if (inet_pton(AF_INET6, in_text, &V6()->sin6_addr) == 1)
        {
            V6()->sin6_family = AF_INET6;
            V6()->sin6_port = htons(static_cast<uint16_t>(in_port));
            return true;
        }
        return false;
    }
};

// Writes the address text; true on failure.
bool ai2ip(const INxADDR& in_addr, char* out_ip)
{
    // out_ip is emptied first, so a caller that ignores failure reads an empty string; it must
    // hold IPSTR_SIZE bytes. The result is true on failure, so callers assert !ai2ip(...).
    TASSERT(out_ip);
    out_ip[0] = 0;
    const void* bytes = in_addr.Family() == AF_INET ? static_cast<const void*>(&in_addr.V4()->sin_addr)
                                                    : static_cast<const void*>(&in_addr.V6()->sin6_addr);
    if (!inet_ntop(in_addr.Family(), bytes, out_ip, IPSTR_SIZE))
    {
        CORVO_TRACE(1, "inet_ntop(%d, %p, out_ip, %zu) failed:", in_addr.Family(), bytes, IPSTR_SIZE);
        return true;
    }
    return false;
}

int PortOf(const INxADDR& in_addr)
{
    // Returns the port in host byte order.
    return ntohs(in_addr.Family() == AF_INET ? in_addr.V4()->sin_port : in_addr.V6()->sin6_port);
}

void ininfo(const INxADDR& in_addr, char* out_ip, int32_t* out_port)
{
    // Each output is optional; a failed text conversion stops at the assertion.
    if (out_ip)
        TASSERT(!ai2ip(in_addr, out_ip));
    if (out_port)
        *out_port = PortOf(in_addr);
}

bool CanNormalize(const INxADDR& in_addr)
{
    // True only for IPv4-mapped IPv6 addresses, i.e. ::ffff:a.b.c.d.
    return in_addr.Family() == AF_INET6 && IN6_IS_ADDR_V4MAPPED(&in_addr.V6()->sin6_addr);
}

void Normalize(INxADDR& io_addr)
{
    TASSERT(CanNormalize(io_addr));
    const sockaddr_in6 v6 = *io_addr.V6();
    io_addr.storage = {};
    io_addr.V4()->sin_family = AF_INET;
    io_addr.V4()->sin_port = v6.sin6_port;
    memcpy(&io_addr.V4()->sin_addr, v6.sin6_addr.s6_addr + 12, 4);
}

bool inx_is_mucast(const INxADDR& in_addr)
{
    if (in_addr.Family() == AF_INET)
        return (ntohl(in_addr.V4()->sin_addr.s_addr) & 0xF0000000u) == 0xE0000000u;
    return IN6_IS_ADDR_MULTICAST(&in_addr.V6()->sin6_addr);
}

// A getaddrinfo error is kept as the thread's error (EAI codes are negative, errno values not).
addrinfo* GETADDRINFO(const char* in_node, const char* in_service, const addrinfo* in_hints)
{
    TASSERT(in_node || in_service);
    addrinfo* list = nullptr;
    const int rc = getaddrinfo(in_node, in_service, in_hints, &list);
    if (rc != 0)
    {
        // With EAI_SYSTEM the real cause is already in errno; any other EAI code goes into errno
        // as it is, so callers compare errno with EAI_SOCKTYPE or EAI_SERVICE. On success the
        // caller owns the list and must freeaddrinfo it.
        const int err = rc == EAI_SYSTEM ? errno : rc;
        CORVO_TRACE(1, "node=%s svc=%s >%d %s", in_node ? in_node : "<NULL>", in_service ? in_service : "<NULL>", rc,
                    gai_strerror(rc));
        errno = err;
        return nullptr;
    }
    CORVO_TRACE(1, "node=%s svc=%s > family=%d", in_node ? in_node : "<NULL>", in_service ? in_service : "<NULL>",
                list->ai_family);
    return list;
}

SOCKET sockit(int in_family, int in_type, int in_protocol)
{
    // SOCK_CLOEXEC keeps every socket made here from passing to programs started with exec.
    return socket(in_family, in_type | SOCK_CLOEXEC, in_protocol);
}

// Closes a socket on a failure path, keeping the error that made it fail.
SOCKET CloseKeepingError(SOCKET in_socket)
{
    if (in_socket != INVALID_SOCKET)
    {
        // close can overwrite errno, so the error of the failed step is saved and restored.
        const int err = errno;
        close(in_socket);
        errno = err;
    }
    // Always INVALID_SOCKET, so a failure path can return the call directly.
    return INVALID_SOCKET;
}

// One row per SOCK_ option number, and the option number is the index.
struct OptInfo
{
    int level; // -1: not available on this platform
    int option;
};

// SOCK_NOWAIT goes through fcntl; exclusive address use is POSIX's default, so SOCK_REUSEADDR
// has nothing to switch; the Windows-only options are not available.
constexpr OptInfo OPTIONS[] = {
    {SOL_SOCKET, SO_KEEPALIVE},
    {IPPROTO_TCP, TCP_NODELAY},
    {-1, 0},
    {0, 0},
    {-1, 0},
    {SOL_SOCKET, SO_RCVBUF},
    {SOL_SOCKET, SO_SNDBUF},
    {SOL_SOCKET, SO_ERROR},
    {SOL_SOCKET, SO_LINGER},
    {-1, 0},
    {-1, 0},
    {IPPROTO_IPV6, IPV6_V6ONLY},
    {IPPROTO_IP, IP_MULTICAST_LOOP},
    {IPPROTO_IP, IP_MULTICAST_TTL},
    {-1, 0},
};
// The static_assert below ties the table length to the last option number, so a new option needs a
// row here.
constexpr int OPTION_COUNT = sizeof(OPTIONS) / sizeof(OPTIONS[0]);
static_assert(OPTION_COUNT == SOCK_LOOPBACK_FAST_PATH + 1);

// Waits for a connection under way to finish and reports its outcome as the thread's error.
int FinishConnect(SOCKET in_socket)
{
    // A connecting socket becomes writable once the attempt ends, whether it succeeded or failed;
    // this waits without limit and restarts after signals.
    pollfd p{in_socket, POLLOUT, 0};
    int rc;
    do
    {
        rc = poll(&p, 1, -1);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0)
        return -1;
    int err = 0;
    socklen_t len = sizeof err;
    // SO_ERROR holds the connection's outcome; errno is set to it, so it is 0 on success.
    if (getsockopt(in_socket, SOL_SOCKET, SO_ERROR, &err, &len) != 0)
        return -1;
    errno = err;
    return err ? -1 : 0;
}

} // namespace

// ---- core ---------------------------------------------------------------------------------

void sock_init()
{
    // Calls may nest; the assertion keeps the count from wrapping.
    std::lock_guard<std::mutex> lock(g_lock);
    TASSERT(g_initCount < SIZE_MAX);
    ++g_initCount;
}

void sock_exit()
{
    // Must pair with an earlier sock_init; a zero count fails the assertion.
    std::lock_guard<std::mutex> lock(g_lock);
    TASSERT(g_initCount);
    --g_initCount;
}

// Returns errno unchanged apart from the in-progress and would-block codes; both EWOULDBLOCK and
// EAGAIN are tested, because a platform may give them different values.
int sock_last_error()
{
    const int e = errno;
    if (e == EINPROGRESS)
        return SOCK_ERR_INPROGRESS;
    if (e == EWOULDBLOCK || e == EAGAIN)
        return SOCK_ERR_WOULDBLOCK;
    return e;
}

void sock_set_error(int in_error)
{
    // Only SOCK_ERR_INPROGRESS is translated back; every other code, including SOCK_ERR_INVALID
    // and SOCK_ERR_OVERFLOW, is stored in errno as given.
    errno = in_error == SOCK_ERR_INPROGRESS ? EINPROGRESS : in_error;
}

int getSockErr()
{
    // -2 for would-block, -1 for any other nonzero error, and 0 when errno is 0, which is why
    // callers clear errno before the call they measure.
    const int e = sock_last_error();
    CORVO_TRACE(4, "err = %d ", e);
    return e == SOCK_ERR_WOULDBLOCK ? -2 : e ? -1 : 0;
}

int sock_error_string(int32_t in_error, char* out_text)
{
    TASSERT(out_text);
    const char* text;
    char scratch[512];
    // Negative codes are getaddrinfo codes, since GETADDRINFO stores them in errno unchanged.
    if (in_error < 0)
    {
        text = gai_strerror(in_error);
    }
    else
    {
        // The result is used as a string pointer, the GNU form of strerror_r, which may return
        // either scratch or a static message.
        text = strerror_r(in_error == SOCK_ERR_INPROGRESS ? EINPROGRESS : in_error, scratch, sizeof scratch);
    }
    // out_text must hold 512 bytes; a longer message is cut, and the return is the length written,
    // at most 511.
    const int n = snprintf(out_text, 512, "%s", text ? text : "");
    return n < 0 ? 0 : std::min(n, 511);
}

void sock_error(char* out_text, int32_t* out_code)
{
    // With neither output wanted, nothing is read.
    if (!out_text && !out_code)
        return;
    const int e = sock_last_error();
    if (out_code)
        *out_code = e;
    if (out_text)
        sock_error_string(e, out_text);
}

int sock_setopt(SOCKET in_socket, int in_option, int32_t in_value)
{
    AssertInitialized();
    // The multicast loop and TTL options are passed as one byte, hence the range 0..255.
    if (in_option < 0 || in_option >= OPTION_COUNT ||
        ((in_option == SOCK_MUCAST_LOOP || in_option == SOCK_MUCAST_TTL) && (in_value < 0 || in_value > 255)))
    {
        sock_set_error(SOCK_ERR_INVALID);
        return getSockErr();
    }
    // Cleared so that the unavailable-option path, which reports success, leaves no stale error
    // behind.
    errno = 0;
    const OptInfo& opt = OPTIONS[in_option];
    // Options this platform lacks succeed without doing anything.
    if (opt.level < 0)
    {
        CORVO_TRACE(2, "%s(%d): unimpl", corvo_sock_opt_name(in_option), in_value);
        return 0;
    }
    int rc;
    if (in_option == SOCK_NOWAIT)
    {
        // Reads the flags and writes them back, so other status flags survive; a nonzero value
        // sets O_NONBLOCK.
        const int flags = fcntl(in_socket, F_GETFL);
        rc = flags < 0 ? -1 : fcntl(in_socket, F_SETFL, in_value ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK));
    }
    else if (in_option == SOCK_LINGER)
    {
        // A positive value turns lingering on for that many seconds, taken modulo 65536 (70000
        // gives 4464); zero or a negative value turns it off.
        const linger l{in_value > 0 ? 1 : 0, in_value > 0 ? static_cast<int>(static_cast<uint16_t>(in_value)) : 0};
        rc = setsockopt(in_socket, opt.level, opt.option, &l, sizeof l);
    }
    else if (in_option == SOCK_MUCAST_LOOP || in_option == SOCK_MUCAST_TTL)
    {
        // These options take a single byte, not an int.
        const unsigned char b = static_cast<unsigned char>(in_value);
        rc = setsockopt(in_socket, opt.level, opt.option, &b, sizeof b);
    }
    else
    {
        // Passed as an int; for SOCK_KEEPALIVE any nonzero value enables it.
        rc = setsockopt(in_socket, opt.level, opt.option, &in_value, sizeof in_value);
    }
    // Timing is set only after keepalive itself was enabled with a positive value.
    if (rc == 0 && in_option == SOCK_KEEPALIVE && in_value > 0)
    {
        // The first probe and the interval such that ten probes end after about in_value seconds;
        // POSIX counts both in whole seconds.
        const int64_t total = int64_t(in_value) * 1000;
        int64_t time, interval;
        if (in_value <= 10)
        {
            // Short totals are split into eleven equal parts: for 5 s, 5000 / 11 = 454 ms, which
            // rounds down to 0 s and is then clamped to 1 s for both idle and interval.
            time = interval = std::max<int64_t>(1, total / 11);
        }
        else
        {
            // For 30 s the first probe comes after 20 s, then ten probes one second apart.
            time = total - 10000;
            interval = 1000;
        }
        // The kernel takes whole seconds, so values round down, with 1 as the minimum.
        const int idle = static_cast<int>(std::max<int64_t>(1, time / 1000));
        const int intvl = static_cast<int>(std::max<int64_t>(1, interval / 1000));
        const int count = 10;
        // The first failure stops the chain, and rc keeps that failure.
        rc = setsockopt(in_socket, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
        if (rc == 0)
            rc = setsockopt(in_socket, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof intvl);
        if (rc == 0)
            rc = setsockopt(in_socket, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
    }
    CORVO_TRACE(4, "skt=%d opt=%s val=%d > %d ", in_socket, corvo_sock_opt_name(in_option), in_value, rc);
    return rc == 0 ? 0 : getSockErr();
}

int sock_getopt(SOCKET in_socket, int in_option)
{
    AssertInitialized();
    // SOCK_NOWAIT is set through fcntl and has no getsockopt form, so it cannot be read here.
    if (in_socket == INVALID_SOCKET || in_option < 0 || in_option >= OPTION_COUNT || in_option == SOCK_NOWAIT)
    {
        sock_set_error(SOCK_ERR_INVALID);
        return getSockErr();
    }
    const OptInfo& opt = OPTIONS[in_option];
    // Options this platform lacks read as 0.
    if (opt.level < 0)
    {
        CORVO_TRACE(2, "%s: unimplemented", corvo_sock_opt_name(in_option));
        return 0;
    }
    if (in_option == SOCK_LINGER)
    {
        linger l{};
        socklen_t len = sizeof l;
        if (getsockopt(in_socket, opt.level, opt.option, &l, &len) != 0)
        {
            CORVO_TRACE(1, "LINGER:");
            return getSockErr();
        }
        // Returns the linger seconds only while lingering is on, otherwise 0.
        return l.l_onoff ? l.l_linger : 0;
    }
    if (in_option == SOCK_MUCAST_LOOP || in_option == SOCK_MUCAST_TTL)
    {
        unsigned char b = 0;
        socklen_t len = sizeof b;
        if (getsockopt(in_socket, opt.level, opt.option, &b, &len) != 0)
            return getSockErr();
        // The single-byte options are widened to int.
        return b;
    }
    int32_t value = 0;
    socklen_t len = sizeof value;
    if (getsockopt(in_socket, opt.level, opt.option, &value, &len) != 0)
        return getSockErr();
    return value;
}

// ---- addresses ----------------------------------------------------------------------------

IP::IP()
{
    // The 0xCD fill has no zero byte, so GetLengthToCopy finds no terminator and the object stays
    // invalid until Set succeeds.
    memset(Data, 0xCD, sizeof Data);
}

IP::IP(const char* in_text) : IP()
{
    Set(in_text);
}

size_t IP::GetLengthToCopy(const char* in_text)
{
    // Looks for the terminator only within IPSTR_SIZE bytes and returns the length including it,
    // so "::1" gives 4; a null pointer or no terminator in that span gives 0.
    const void* nul = in_text ? memchr(in_text, 0, IPSTR_SIZE) : nullptr;
    if (!nul)
    {
        CORVO_TRACE(3, "Special case, source address isn't null-terminated or too long.");
        return 0;
    }
    return static_cast<const char*>(nul) - in_text + 1;
}

void IP::Set(const char* in_text)
{
    // Setting from its own Data has nothing to copy.
    if (in_text == Data)
        return;
    const size_t n = GetLengthToCopy(in_text);
    // Invalid text resets the object to the invalid fill rather than keeping the previous address.
    if (n)
        memcpy(Data, in_text, n);
    else
        memset(Data, 0xCD, sizeof Data);
}

bool IP::IsValid() const
{
    return GetLengthToCopy(Data) != 0;
}

const char* IP::GetText() const
{
    return IsValid() ? Data : "<INVALID>";
}

int IP::GetType(char* out_text) const
{
    // An invalid object reports type 0 without any lookup.
    return IsValid() ? GetAddressType(Data, out_text) : 0;
}

IP IP::FromHostnameOrIP(const char* in_text, bool in_validate, int in_allowedTypes)
{
    IP ip(in_text);
    // Without validation the result may be invalid; the caller must check IsValid.
    if (!in_validate)
        return ip;
    if (!ip.IsValid())
        CORVO_THROW(std::runtime_error("Invalid address! Either not null terminated, or too long."));
    // An allowed-types value outside 0..3 aborts, while bad address text throws.
    if (in_allowedTypes < 0 || in_allowedTypes > 3)
        TABORT("Invalid in_allowedTypes=%d!", in_allowedTypes);
    if (in_allowedTypes == 1 || in_allowedTypes == 2)
    {
        // Only 1 and 2 are enforced, and hostnames are resolved for the check; an IPv4-mapped IPv6
        // text reports 3, so it fails both.
        if (GetAddressType(ip.Data, nullptr) != in_allowedTypes)
            CORVO_THROW(std::runtime_error("Invalid address for expected type!"));
    }
    return ip;
}

int GetAddressType(const char* in_text, char* out_text)
{
    AssertInitialized();
    INxADDR addr;
    int type = 0;
    // Literal addresses are parsed without any lookup.
    if (in_text && addr.FromText(in_text, 0))
    {
        type = addr.Family() == AF_INET ? 1 : 2;
    }
    else if (in_text)
    {
        addrinfo* list = nullptr;
        // Only the first resolved address counts; a family other than IPv4 or IPv6 gives 0.
        if (getaddrinfo(in_text, nullptr, nullptr, &list) == 0 && list)
        {
            memcpy(&addr.storage, list->ai_addr, list->ai_addrlen);
            type = addr.Family() == AF_INET ? 1 : addr.Family() == AF_INET6 ? 2 : 0;
            freeaddrinfo(list);
        }
    }
    // An IPv4-mapped address becomes type 3, and out_text then shows the dotted IPv4 form.
    if (type == 2 && CanNormalize(addr))
    {
        Normalize(addr);
        type = 3;
    }
    if (out_text)
    {
        // out_text needs IPSTR_SIZE bytes; it is emptied when the type is 0.
        if (type)
            TASSERT(!ai2ip(addr, out_text));
        else
            out_text[0] = 0;
    }
    return type;
}

bool ip_is_loopback(const char* in_text)
{
    return in_text && (strcmp(in_text, "::1") == 0 || strcmp(in_text, "127.0.0.1") == 0);
}

bool ip_is_mucast(const char* in_text)
{
    INxADDR addr;
    // A null or non-literal text, which is never resolved, falls back to the address ::, which is
    // not multicast, so the result is false.
    if (!in_text || !addr.FromText(in_text, 0))
    {
        addr.storage = {};
        addr.storage.ss_family = AF_INET6;
    }
    return inx_is_mucast(addr);
}

int host_ips(const char* in_host, int32_t in_port, char* out_ips, size_t in_size, unsigned in_max)
{
    // A port above 65535 is rejected; zero or a negative port means no service is looked up.
    if (!out_ips || !in_size || in_port > 65535)
    {
        sock_set_error(SOCK_ERR_INVALID);
        return -1;
    }
    out_ips[0] = 0;
    // An empty host gives zero addresses and clears errno.
    if (!in_host || !*in_host)
    {
        errno = 0;
        return 0;
    }
    INxADDR literal;
    // A literal address is written as parsed, with no lookup, and counts as one.
    if (literal.FromText(in_host, in_port))
    {
        errno = 0;
        IPSTR ip;
        if (ai2ip(literal, ip))
            return 0;
        // Never write past the caller's buffer, even for a literal address.
        if (strlen(ip) >= in_size)
        {
            sock_set_error(SOCK_ERR_OVERFLOW);
            return 1;
        }
        memcpy(out_ips, ip, strlen(ip) + 1);
        return 1;
    }
    char service[8];
    addrinfo hints{};
    // A numeric port plus AI_NUMERICSERV avoids a services lookup; eight bytes hold the five
    // digits.
    if (in_port > 0)
    {
        snprintf(service, sizeof service, "%hu", static_cast<unsigned short>(in_port));
        hints.ai_flags = AI_NUMERICSERV;
    }
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = GETADDRINFO(in_host, in_port > 0 ? service : nullptr, &hints);
    // If the TCP hints are refused, the lookup is retried for UDP; errno holds the EAI code from
    // GETADDRINFO.
    if (!list && (errno == EAI_SOCKTYPE || errno == EAI_SERVICE))
    {
        hints.ai_socktype = SOCK_DGRAM;
        hints.ai_protocol = IPPROTO_UDP;
        list = GETADDRINFO(in_host, in_port > 0 ? service : nullptr, &hints);
    }
    if (!list)
        return 0;
    // count includes every address visited up to in_max, even those that did not fit; appended
    // counts only the ones written.
    unsigned count = 0, appended = 0;
    size_t used = 0;
    bool overflow = false;
    for (addrinfo* cur = list; cur && count < in_max; cur = cur->ai_next, ++count)
    {
        INxADDR addr;
        memcpy(&addr.storage, cur->ai_addr, cur->ai_addrlen);
        IPSTR ip;
        TASSERT(!ai2ip(addr, ip));
        // need includes the separating space, and the strict < keeps one byte for the terminator.
        const size_t need = strlen(ip) + (appended ? 1 : 0);
        if (!overflow && need < in_size - used)
        {
            if (appended)
                out_ips[used++] = ' ';
            memcpy(out_ips + used, ip, strlen(ip));
            used += strlen(ip);
            ++appended;
        }
        else
        {
            // After the first overflow every later address is skipped, even a shorter one, so the
            // output is always a prefix of the list.
            if (!overflow)
                CORVO_TRACE(1, "Output buffer overflow after returning %u IPs", appended);
            overflow = true;
            CORVO_TRACE(1, "No space to return '%s'", ip);
        }
    }
    out_ips[used] = 0;
    freeaddrinfo(list);
    CORVO_TRACE(3, "host=%s port=%d > count=%u ips='%s' ", in_host, in_port, count, out_ips);
    // Overflow is reported through errno, and the return is the number of addresses visited, not
    // the number written.
    errno = overflow ? SOCK_ERR_OVERFLOW : 0;
    return static_cast<int>(count);
}

int host_ip(const char* in_host, int32_t in_port, char* out_ip)
{
    // out_ip must hold IPSTR_SIZE bytes; the result is 0 only when exactly one address was found.
    return host_ips(in_host, in_port, out_ip, IPSTR_SIZE, 1) == 1 ? 0 : -1;
}

bool in_cidr(const char* in_address, const char* in_range)
{
    AssertInitialized();
    char base[IPSTR_SIZE] = {};
    unsigned prefix = 0;
    char trailing = 0;
    bool match = false;
    if (in_address && in_range && sscanf(in_range, "%45[0-9a-fA-F.:]/%u%c", base, &prefix, &trailing) == 2)
    {
        unsigned char a[16], b[16];
        unsigned bits = 0;
        // Both texts must be the same family; otherwise bits stays 0 and there is no match.
        if (inet_pton(AF_INET, base, b) == 1 && inet_pton(AF_INET, in_address, a) == 1)
            bits = 32;
        else if (inet_pton(AF_INET6, base, b) == 1 && inet_pton(AF_INET6, in_address, a) == 1)
            bits = 128;
        // A prefix wider than the family fails; /0 matches every address of that family.
        if (bits && prefix <= bits)
        {
            match = true;
            // Compares the whole bytes covered by the prefix.
            for (unsigned i = 0; i < prefix / 8; ++i)
                match = match && a[i] == b[i];
            if (match && prefix % 8)
            {
                const unsigned char mask = static_cast<unsigned char>(0xFF << (8 - prefix % 8));
                match = ((a[prefix / 8] ^ b[prefix / 8]) & mask) == 0;
            }
        }
    }
    CORVO_TRACE(3, "%s %s: %u", in_address ? in_address : "<NULL>", in_range ? in_range : "<NULL>", match ? 1u : 0u);
    return match;
}

bool in_cidrs(const char* in_address, const char* in_list, const char* in_separators)
{
    // A null or empty list means no restriction, so every address passes.
    if (!in_list || !*in_list)
        return true;
    const std::string list(in_list);
    // A null separator set finds no separator, so the whole list is one piece.
    const std::string seps(in_separators ? in_separators : "");
    size_t pos = 0;
    // Ends once a piece reaches the end of the list; "a,,b" split on "," gives "a", "" and "b",
    // and the empty piece is skipped. Pieces are not trimmed, so spaces must be among the
    // separators.
    while (pos <= list.size())
    {
        const size_t end = std::min(list.find_first_of(seps, pos), list.size());
        const std::string piece = list.substr(pos, end - pos);
        // A piece longer than any range text cannot be a range.
        if (!piece.empty() && piece.size() <= 48 && in_cidr(in_address, piece.c_str()))
            return true;
        pos = end + 1;
    }
    CORVO_TRACE(1, "%s not in %s", in_address ? in_address : "<NULL>", in_list);
    return false;
}

// ---- operations ---------------------------------------------------------------------------

SOCKET sock_connect(const char* in_host, int32_t in_port, bool in_nowait)
{
    AssertInitialized();
    const char nw = in_nowait ? 'y' : 'n';
    CORVO_TRACE(1, "host=%s port=%d nowait=%c", in_host ? in_host : "<NULL>", in_port, nw);
    char service[8];
    snprintf(service, sizeof service, "%hu", static_cast<unsigned short>(in_port));
    IPSTR ip;
    // Resolves to a single address text first; the lookup below, with numeric flags, only builds
    // the socket address from it.
    if (host_ips(in_host, in_port, ip, sizeof ip, 1) != 1)
        return INVALID_SOCKET;
    addrinfo hints{};
    hints.ai_flags = AI_NUMERICSERV | AI_NUMERICHOST;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo* list = GETADDRINFO(ip, service, &hints);
    if (!list)
        return INVALID_SOCKET;
    // The socket's family follows the resolved address.
    SOCKET fd = sockit(list->ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET)
    {
        freeaddrinfo(list);
        return INVALID_SOCKET;
    }
    // Non-blocking mode is set before connect, so connect returns at once with EINPROGRESS instead
    // of waiting.
    TASSERT(!sock_setopt(fd, SOCK_NODELAY, 1));
    if (in_nowait)
        TASSERT(!sock_setopt(fd, SOCK_NOWAIT, 1));
    // Cleared so that the error read below comes from connect.
    errno = 0;
    int rc = connect(fd, list->ai_addr, list->ai_addrlen);
    // An interrupted connect goes on in the background; a blocking caller waits for its outcome.
    if (rc < 0 && errno == EINTR)
        rc = in_nowait ? (errno = EINPROGRESS, -1) : FinishConnect(fd);
    freeaddrinfo(list);
    CORVO_TRACE(1, "host=%s port=%d nowait=%c > %d ", in_host, in_port, nw, rc);
    const int err = sock_last_error();
    // A non-blocking attempt still in progress counts as success; the caller must wait for
    // writability, as sock_connects and unpipe do.
    if (rc == 0 || (in_nowait && (err == SOCK_ERR_WOULDBLOCK || err == SOCK_ERR_INPROGRESS)))
        return fd;
    return CloseKeepingError(fd);
}

SOCKET sock_connects(const char* in_host, int32_t in_port, int in_limitSecs)
{
    AssertInitialized();
    CORVO_TRACE(1, "host=%s port=%d timeout=%d", in_host ? in_host : "<NULL>", in_port, in_limitSecs);
    // Up to 999 addresses, separated by spaces, in 9999 bytes; addresses that do not fit are
    // dropped, yet n still counts them.
    std::vector<char> ips(9999);
    const int n = host_ips(in_host, in_port, ips.data(), ips.size(), 999);
    // With no address, errno is whatever host_ips left.
    if (n < 1)
        return INVALID_SOCKET;
    CORVO_TRACE(2, "ips[%d]: %s", n, ips.data());
    swatch* watch;
    try
    {
        // swatch_new may throw, which is turned into INVALID_SOCKET.
        watch = swatch_new();
    }
    catch (...)
    {
        CORVO_TRACE(1, "failed to create swatch");
        return INVALID_SOCKET;
    }
    size_t pending = 0;
    // strtok splits the buffer in place; each address is a literal, so sock_connect skips the
    // lookup. Failed attempts are skipped, and only started ones are watched and counted in
    // pending.
    for (char* ip = strtok(ips.data(), " "); ip; ip = strtok(nullptr, " "))
    {
        const SOCKET fd = sock_connect(ip, in_port, true);
        if (fd != INVALID_SOCKET)
        {
            swatch_need(watch, fd, 1);
            ++pending;
        }
    }
    SOCKET result = INVALID_SOCKET;
    // Keeps the last attempt's error for the case where nothing is pending.
    int lastError = errno;
    using Clock = std::chrono::steady_clock;
    // A limit of 0 means one second; a negative limit means no deadline, and the wait is -1.
    const int limit = in_limitSecs == 0 ? 1 : in_limitSecs;
    const auto deadline = Clock::now() + std::chrono::seconds(limit < 0 ? 0 : limit);
    std::vector<SOCKET> ready, writy, all;
    std::vector<swatch_error> errors;
    // A socket becomes writable also when its connection fails: only one without a pending
    // socket error has connected. Keep waiting for the others until the limit.
    while (pending && result == INVALID_SOCKET)
    {
        int wait = -1;
        if (limit >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                break;
            // Remaining milliseconds round up to whole seconds: 1 ms left waits 1, and 1500 waits
            // 2.
            wait = static_cast<int>((left + 999) / 1000);
        }
        errors.clear();
        const int rc = swatch_get(watch, wait, ready, writy, &errors);
        if (rc < 0)
            break;
        // Nothing became ready within the wait, so the result is a timeout.
        if (rc == 0)
        {
            errno = ETIMEDOUT;
            lastError = errno;
            break;
        }
        // Each writable socket has finished connecting; the first whose SO_ERROR is 0 wins, and
        // every other one, including a later success in the same batch, is closed.
        for (SOCKET fd : writy)
        {
            --pending;
            int err = 0;
            socklen_t len = sizeof err;
            if (result == INVALID_SOCKET && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
            {
                result = fd;
            }
            else
            {
                lastError = err ? err : errno;
                close(fd);
            }
        }
        // Sockets the watch reports as failed count as done; without an SO_ERROR value,
        // ECONNREFUSED is used.
        for (const swatch_error& e : errors)
        {
            --pending;
            int err = 0;
            socklen_t len = sizeof err;
            getsockopt(e.skt, SOL_SOCKET, SO_ERROR, &err, &len);
            lastError = err ? err : ECONNREFUSED;
            close(e.skt);
        }
    }
    // The winner goes back to blocking mode, as sock_connects callers receive it.
    if (result != INVALID_SOCKET)
        sock_setopt(result, SOCK_NOWAIT, 0);
    // Closes every socket still held by the watch.
    swatch_list(watch, all);
    for (SOCKET fd : all)
        close(fd);
    swatch_delete(watch);
    // On failure errno holds the last attempt's error.
    if (result == INVALID_SOCKET)
        errno = lastError;
    CORVO_TRACE(1, "host=%s port=%d timeout=%d > %d:", in_host, in_port, in_limitSecs, result);
    return result;
}

SOCKET sock_bind(const char* in_host, int32_t in_port)
{
    AssertInitialized();
    IPSTR ip;
    // Resolves the host to one literal, and FromText rebuilds the address with the port.
    if (host_ips(in_host, in_port, ip, sizeof ip, 1) != 1)
        return INVALID_SOCKET;
    INxADDR addr;
    if (!addr.FromText(ip, in_port))
        return INVALID_SOCKET;
    CORVO_TRACE(2, "host=%s port=%d > ip=%s fam=%d addrlen=%d", in_host, in_port, ip, addr.Family(),
                static_cast<int>(addr.Length()));
    SOCKET fd = sockit(addr.Family(), SOCK_STREAM, IPPROTO_TCP);
    if (fd == INVALID_SOCKET)
        return INVALID_SOCKET;
    // Clearing IPV6_V6ONLY lets an IPv6 listener accept IPv4 connections too.
    if (addr.Family() == AF_INET6)
    {
        const int off = 0;
        if (setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off) != 0)
            return CloseKeepingError(fd);
    }
    // Option, bind and listen run in this order, and failed names the step for the trace.
    const char* failed = nullptr;
    if (sock_setopt(fd, SOCK_REUSEADDR, 1) != 0)
        failed = "sock_setopt(SOCK_REUSEADDR)";
    else if (bind(fd, addr.Addr(), addr.Length()) != 0)
        failed = "bind";
    else if (listen(fd, SOMAXCONN) != 0)
        failed = "listen";
    if (failed)
    {
        CORVO_TRACE(1, "%s failed:", failed);
        return CloseKeepingError(fd);
    }
    CORVO_TRACE(1, "host=%s port=%d > skt=%d ", in_host, in_port, fd);
    return fd;
}

SOCKET sock_accept(SOCKET in_listener)
{
    AssertInitialized();
    SOCKET fd;
    do
    {
        errno = 0;
        // No peer address is collected; the new descriptor is close-on-exec, and signals restart
        // the call.
        fd = accept4(in_listener, nullptr, nullptr, SOCK_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    CORVO_TRACE(3, "accept:%d ", fd);
    if (fd >= 0)
    {
        // errno is cleared afterwards, so a failed option does not show as the accept's error.
        sock_setopt(fd, SOCK_NODELAY, 1);
        errno = 0;
    }
    CORVO_TRACE(1, "asock=%d > skt=%d ", in_listener, fd);
    // On failure returns -2 when a non-blocking listener has nothing pending, otherwise -1.
    return fd >= 0 ? fd : getSockErr();
}

int sock_send(SOCKET in_socket, const void* in_data, int32_t in_count)
{
    AssertInitialized();
    ssize_t rc;
    do
    {
        errno = 0;
        // No SIGPIPE: a peer that has gone is an error result, not the end of the host process.
        rc = send(in_socket, in_data, static_cast<size_t>(std::max(in_count, 0)), MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    CORVO_TRACE(3, "skt=%d size=%d > %d ", in_socket, in_count, static_cast<int>(rc));
    if (rc > 0 && corvo_trace_enabled(4))
        corvo_tdump(4, __PRETTY_FUNCTION__, __FILE__, __LINE__, static_cast<const unsigned char*>(in_data), rc, "buf");
    // Returns the bytes the kernel took, which can be fewer than in_count; a negative count sends
    // nothing.
    return rc < 0 ? getSockErr() : static_cast<int>(rc);
}

namespace {
// Shared by receive and peek; 0 means the peer shut down, or that in_size was not positive.
int Receive(SOCKET in_socket, void* out_data, int32_t in_size, int in_flags)
{
    ssize_t rc;
    do
    {
        errno = 0;
        rc = recv(in_socket, out_data, static_cast<size_t>(std::max(in_size, 0)), in_flags);
    } while (rc < 0 && errno == EINTR);
    if (rc > 0 && corvo_trace_enabled(3))
        corvo_tdump(3, __PRETTY_FUNCTION__, __FILE__, __LINE__, static_cast<const unsigned char*>(out_data), rc, "buf");
    return rc < 0 ? getSockErr() : static_cast<int>(rc);
}
} // namespace

int sock_recv(SOCKET in_socket, void* out_data, int32_t in_size)
{
    AssertInitialized();
    const int rc = Receive(in_socket, out_data, in_size, 0);
    CORVO_TRACE(2, "skt=%d size=%d > %d ", in_socket, in_size, rc);
    return rc;
}

int sock_peek(SOCKET in_socket, void* out_data, int32_t in_size, bool in_nowait)
{
    AssertInitialized();
    // MSG_PEEK leaves the bytes queued, so the next sock_recv returns them again.
    const int rc = Receive(in_socket, out_data, in_size, MSG_PEEK);
    CORVO_TRACE(2, "< skt=%d size=%d nowait=%c > %d ", in_socket, in_size, in_nowait ? 'y' : 'n', rc);
    return rc;
}

int sock_ready(SOCKET in_socket, int in_mode, int in_waitSecs)
{
    AssertInitialized();
    // Mode 0 waits for readability, any other mode for writability.
    pollfd p{in_socket, static_cast<short>(in_mode == 0 ? POLLIN : POLLOUT), 0};
    int rc;
    do
    {
        errno = 0;
        // Seconds become milliseconds; a negative wait means no limit.
        rc = poll(&p, 1, in_waitSecs < 0 ? -1 : in_waitSecs * 1000);
    } while (rc < 0 && errno == EINTR);
    CORVO_TRACE(2, "< skt=%d mode=%c wait=%d > %d ", in_socket, in_mode == 0 ? 'r' : 'w', in_waitSecs, rc);
    // 1 when ready, 0 on timeout, -1 on error; poll also returns 1 for error or hang-up events,
    // because revents is not inspected.
    return rc < 0 ? -1 : rc;
}

void sock_close(SOCKET in_socket)
{
    // INVALID_SOCKET is ignored; a failing close is only traced.
    if (in_socket == INVALID_SOCKET)
        return;
    CORVO_TRACE(2, "skt=%d", in_socket);
    if (close(in_socket) != 0)
        CORVO_TRACE(1, "closesocket(%d) failed: %d", in_socket, errno);
}

int sock_addr(SOCKET in_socket, char* out_ip, int32_t* out_port, char* out_name, int in_size)
{
    AssertInitialized();
    TASSERT(in_size >= 0);
    const bool wantName = out_name && in_size > 0;
    IPSTR local;
    // A local buffer stands in when out_ip is null, so the wildcard test below still works.
    char* ip = out_ip ? out_ip : local;
    ip[0] = 0;
    INxADDR addr;
    socklen_t len = sizeof addr.storage;
    // Fails with -1 and errno from getsockname.
    if (getsockname(in_socket, addr.Addr(), &len) != 0)
        return -1;
    ininfo(addr, ip, out_port);
    CORVO_TRACE(1, "ip=%s port=%d", ip, PortOf(addr));
    errno = 0;
    int rc = 0;
    if (wantName)
    {
        // A specific local address is named by reverse lookup; a nonzero result makes the call
        // return -1.
        if (strcmp(ip, "::") != 0 && strcmp(ip, "0.0.0.0") != 0)
        {
            rc = getnameinfo(addr.Addr(), len, out_name, in_size, nullptr, 0, 0);
            CORVO_TRACE(1, "getnameinfo(%s) > %d", ip, rc);
        }
        else
        {
            // A wildcard address has no name of its own, so the host name is resolved instead, and
            // ip is overwritten with its first address.
            char host[1024] = {};
            if (gethostname(host, sizeof host - 1) != 0)
            {
                CORVO_TRACE(1, "gethostname(%p, %zu) failed:", static_cast<void*>(host), sizeof host - 1);
                return -1;
            }
            CORVO_TRACE(2, "hostname=\"%s\"", host);
            addrinfo hints{};
            hints.ai_flags = AI_PASSIVE | AI_CANONNAME;
            addrinfo* list = GETADDRINFO(host, nullptr, &hints);
            if (!list)
            {
                rc = -1;
            }
            else
            {
                INxADDR first;
                memcpy(&first.storage, list->ai_addr, list->ai_addrlen);
                TASSERT(!ai2ip(first, ip));
                const char* canon = list->ai_canonname ? list->ai_canonname : "";
                // A canonical name that does not fit sets SOCK_ERR_NAMECUT and is cut by snprintf,
                // yet the call still returns 0.
                if (strlen(canon) >= static_cast<size_t>(in_size))
                    sock_set_error(SOCK_ERR_NAMECUT);
                snprintf(out_name, in_size, "%s", canon);
                freeaddrinfo(list);
            }
        }
    }
    CORVO_TRACE(2, "< skt=%d > ip=%s port=%d name=%s > %d ", in_socket, ip, out_port ? *out_port : -9,
                wantName ? out_name : "<NULL>", rc);
    return rc == 0 ? 0 : -1;
}

int sock_peer(SOCKET in_socket, char* out_ip, int32_t* out_port, char* out_name, int in_size)
{
    AssertInitialized();
    INxADDR addr;
    socklen_t len = sizeof addr.storage;
    // Returns getSockErr's value, e.g. -1 on an unconnected socket.
    if (getpeername(in_socket, addr.Addr(), &len) != 0)
        return getSockErr();
    ininfo(addr, out_ip, out_port);
    if (out_name && in_size > 0)
    {
        // NI_NAMEREQD fails when the address has no name, and NI_NOFQDN keeps only the short host
        // name.
        const int rc = getnameinfo(addr.Addr(), len, out_name, in_size, nullptr, 0, NI_NAMEREQD | NI_NOFQDN);
        if (rc != 0)
        {
            // Stores the EAI code in errno, as GETADDRINFO does.
            errno = rc == EAI_SYSTEM ? errno : rc;
            return getSockErr();
        }
    }
    return 0;
}

int sock_type(SOCKET in_socket)
{
    if (in_socket == INVALID_SOCKET)
        return -1;
    int type = 0;
    socklen_t len = sizeof type;
    INxADDR addr;
    socklen_t alen = sizeof addr.storage;
    // The result combines the socket type with the family of its local address.
    if (getsockopt(in_socket, SOL_SOCKET, SO_TYPE, &type, &len) != 0 || getsockname(in_socket, addr.Addr(), &alen) != 0)
        return -1;
    // Every family other than AF_INET6, AF_UNIX included, counts as the IPv4 kind.
    const bool v6 = addr.Family() == AF_INET6;
    if (type == SOCK_STREAM)
        return v6 ? TCP6 : TCP4;
    if (type == SOCK_DGRAM)
        return v6 ? UDP6 : UDP4;
    return -1;
}

const char* sock_type_name(int in_kind)
{
    // Indexed by kind, so the order must follow the numbering of UDP4, UDP6, TCP4 and TCP6.
    static constexpr const char* NAMES[] = {"UDP4", "UDP6", "TCP4", "TCP6"};
    if (in_kind == -1)
        return "INVALID";
    return in_kind >= 0 && in_kind < 4 ? NAMES[in_kind] : "UNKNOWN";
}

int sock_flush(SOCKET in_socket)
{
    // Acts only when the option reads nonzero; clearing and setting it again leaves it set as
    // found, and the second set's result is returned.
    if (sock_getopt(in_socket, SOCK_CORK) != 0)
    {
        sock_setopt(in_socket, SOCK_CORK, 0);
        return sock_setopt(in_socket, SOCK_CORK, 1);
    }
    return 0;
}

SOCKET udp_open(int in_kind)
{
    AssertInitialized();
    TASSERT(in_kind == UDP4 || in_kind == UDP6);
    // The kind picks the family; no address is bound.
    return sockit(in_kind == UDP4 ? AF_INET : AF_INET6, SOCK_DGRAM, IPPROTO_UDP);
}

SOCKET udp_bind(const char* in_host, int32_t in_port)
{
    AssertInitialized();
    IPSTR ip;
    INxADDR addr;
    // The host is resolved to one literal, and FromText adds the port.
    if (host_ips(in_host, in_port, ip, sizeof ip, 1) != 1 || !addr.FromText(ip, in_port))
        return INVALID_SOCKET;
    SOCKET fd = sockit(addr.Family(), SOCK_DGRAM, IPPROTO_UDP);
    if (fd == INVALID_SOCKET)
        return INVALID_SOCKET;
    // The option is set before bind; on either failure the socket is closed, keeping the error.
    if (sock_setopt(fd, SOCK_REUSEADDR, 1) != 0 || bind(fd, addr.Addr(), addr.Length()) != 0)
        return CloseKeepingError(fd);
    // A socket bound to a multicast address also joins that group.
    if (inx_is_mucast(addr))
    {
        int rc;
        if (addr.Family() == AF_INET)
        {
            ip_mreq req{};
            req.imr_multiaddr = addr.V4()->sin_addr;
            // Joins on any interface; the zeroed IPv6 request uses interface index 0.
            req.imr_interface.s_addr = htonl(INADDR_ANY);
            rc = setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &req, sizeof req);
        }
        else
        {
            ipv6_mreq req{};
            req.ipv6mr_multiaddr = addr.V6()->sin6_addr;
            rc = setsockopt(fd, IPPROTO_IPV6, IPV6_JOIN_GROUP, &req, sizeof req);
        }
        if (rc != 0)
        {
            CORVO_TRACE(1, "setsockopt(usock, IPPROTO_IP, IP_ADD_MEMBERSHIP) failed :");
            return CloseKeepingError(fd);
        }
        // Loopback is turned on and the TTL set to 15 for what this socket sends.
        if (sock_setopt(fd, SOCK_MUCAST_LOOP, 1) != 0 || sock_setopt(fd, SOCK_MUCAST_TTL, 15) != 0)
            return CloseKeepingError(fd);
    }
    CORVO_TRACE(2, "%s %d -> %d:", in_host, in_port, fd);
    return fd;
}

int udp_recv(SOCKET in_socket, void* out_data, int32_t in_size, char* out_ip, int32_t* out_port)
{
    AssertInitialized();
    // out_port is required, out_ip is optional.
    TASSERT(out_port);
    INxADDR from;
    ssize_t rc;
    do
    {
        errno = 0;
        // Reset on every try, because recvfrom overwrites it.
        socklen_t len = sizeof from.storage;
        rc = recvfrom(in_socket, out_data, static_cast<size_t>(std::max(in_size, 0)), 0, from.Addr(), &len);
    } while (rc < 0 && errno == EINTR);
    CORVO_TRACE(2, "< skt=%d size=%d > %d ", in_socket, in_size, static_cast<int>(rc));
    if (rc < 0)
        return getSockErr();
    // The return is the datagram size.
    ininfo(from, out_ip, out_port);
    return static_cast<int>(rc);
}

int udp_send(SOCKET in_socket, const void* in_data, int32_t in_count, const char* in_host, int32_t in_port)
{
    AssertInitialized();
    IPSTR ip;
    INxADDR to;
    // The destination is resolved on every call; failure returns -1 directly, not through
    // getSockErr.
    if (host_ips(in_host, in_port, ip, sizeof ip, 1) != 1 || !to.FromText(ip, in_port))
        return -1;
    ssize_t rc;
    do
    {
        errno = 0;
        rc = sendto(in_socket, in_data, static_cast<size_t>(std::max(in_count, 0)), MSG_NOSIGNAL, to.Addr(),
                    to.Length());
    } while (rc < 0 && errno == EINTR);
    CORVO_TRACE(2, "skt=%d to=%s:%d size=%d > %d ", in_socket, ip, in_port, in_count, static_cast<int>(rc));
    return rc < 0 ? getSockErr() : static_cast<int>(rc);
}

namespace {
// Prepended to pipe names to form the socket name.
constexpr char PIPE_PREFIX[] = "\\\\.\\PIPE\\";

// The abstract socket address of a pipe path; false when the path does not fit.
bool PipeAddress(const std::string& in_path, sockaddr_un& out_address, socklen_t& out_length)
{
    // The zeroed first byte of sun_path puts the name in Linux's abstract namespace, so no file is
    // created.
    out_address = {};
    out_address.sun_family = AF_UNIX;
    // The leading zero byte and the path must both fit in sun_path.
    if (in_path.size() + 1 > sizeof out_address.sun_path)
    {
        errno = ENAMETOOLONG;
        return false;
    }
    memcpy(out_address.sun_path + 1, in_path.data(), in_path.size());
    // The length counts the leading zero byte and the name but no terminator, because abstract
    // names are length-delimited: a 20-byte path gives offsetof + 21.
    out_length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + in_path.size());
    return true;
}
} // namespace

PIPE_HANDLE pipe_bind(const char* in_name)
{
    AssertInitialized();
    // A null name binds the prefix alone.
    const std::string path = std::string(PIPE_PREFIX) + (in_name ? in_name : "");
    sockaddr_un address;
    socklen_t length;
    SOCKET fd = INVALID_SOCKET;
    if (PipeAddress(path, address, length))
    {
        fd = sockit(AF_UNIX, SOCK_STREAM, 0);
        // Listens with a backlog of 255.
        if (fd != INVALID_SOCKET &&
            (bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd, 255) != 0))
            fd = CloseKeepingError(fd);
    }
    CORVO_TRACE(1, "path:%s -> handle:%p", in_name ? in_name : "<NULL>",
                reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    return fd;
}

PIPE_HANDLE pipe_connect(const char* in_name)
{
    AssertInitialized();
    const std::string name = in_name ? in_name : "";
    // A name starting with a backslash is taken as the full path; any other is prefixed, so "x"
    // reaches the socket that pipe_bind("x") made.
    const std::string path = (!name.empty() && name[0] == '\\') ? name : std::string(PIPE_PREFIX) + name;
    sockaddr_un address;
    socklen_t length;
    SOCKET fd = INVALID_SOCKET;
    if (PipeAddress(path, address, length))
    {
        fd = sockit(AF_UNIX, SOCK_STREAM, 0);
        if (fd != INVALID_SOCKET && connect(fd, reinterpret_cast<sockaddr*>(&address), length) != 0)
            fd = CloseKeepingError(fd);
    }
    CORVO_TRACE(1, "path:%s -> handle:%p", path.c_str(), reinterpret_cast<void*>(static_cast<intptr_t>(fd)));
    return fd;
}

int pipe_accept(PIPE_HANDLE in_server)
{
    AssertInitialized();
    SOCKET client;
    do
    {
        client = accept4(static_cast<SOCKET>(in_server), nullptr, nullptr, SOCK_CLOEXEC);
    } while (client < 0 && errno == EINTR);
    if (client < 0)
        return -1;
    // The server handle becomes the connection to its one client, as a pipe instance does.
    const int rc = dup3(client, static_cast<SOCKET>(in_server), O_CLOEXEC);
    // dup3 closes the listening descriptor it replaces, so the server handle stops listening and
    // serves one client per bind; errno is saved across the close.
    const int err = errno;
    close(client);
    errno = err;
    return rc < 0 ? -1 : 0;
}

int pipe_peek(PIPE_HANDLE in_pipe)
{
    char bytes[4];
    // Peeks at up to 4 bytes without blocking and without consuming them.
    const ssize_t rc = recv(static_cast<SOCKET>(in_pipe), bytes, sizeof bytes, MSG_PEEK | MSG_DONTWAIT);
    if (rc >= 0)
        return static_cast<int>(rc);
    // Nothing waiting gives 0, and so does a peer that has shut down, since recv then returns 0.
    return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
}

int pipe_recv(PIPE_HANDLE in_pipe, void* out_data, int32_t in_size)
{
    ssize_t rc;
    do
    {
        // Signals restart the call; -1 leaves the cause in errno.
        rc = recv(static_cast<SOCKET>(in_pipe), out_data, static_cast<size_t>(std::max(in_size, 0)), 0);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? -1 : static_cast<int>(rc);
}

int pipe_send(PIPE_HANDLE in_pipe, const void* in_data, int32_t in_count)
{
    ssize_t rc;
    do
    {
        rc = send(static_cast<SOCKET>(in_pipe), in_data, static_cast<size_t>(std::max(in_count, 0)), MSG_NOSIGNAL);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? -1 : static_cast<int>(rc);
}

int pipe_close(PIPE_HANDLE in_pipe)
{
    // Returns 1 on success and 0 on failure, unlike the other functions here.
    return close(static_cast<SOCKET>(in_pipe)) == 0 ? 1 : 0;
}

int unpipe(SOCKET* out_pair)
{
    if (!out_pair)
    {
        sock_set_error(SOCK_ERR_INVALID);
        return -1;
    }
    out_pair[0] = out_pair[1] = INVALID_SOCKET;
    // Port 0 lets the system choose a free port, which sock_addr then reads back.
    const SOCKET listener = sock_bind("localhost", 0);
    if (listener == INVALID_SOCKET)
        return -1;
    IPSTR ip;
    int32_t port = 0;
    // Closes whatever is open, resets both slots, and keeps the errno of the failed step.
    auto fail = [&] {
        const int err = errno;
        close(listener);
        if (out_pair[0] != INVALID_SOCKET)
            close(out_pair[0]);
        if (out_pair[1] != INVALID_SOCKET)
            close(out_pair[1]);
        out_pair[0] = out_pair[1] = INVALID_SOCKET;
        errno = err;
        return -1;
    };
    if (sock_addr(listener, ip, &port, nullptr, 0) != 0)
        return fail();
    TASSERT(port);
    // pair[1] is the connecting side; it is non-blocking, because the accept that completes the
    // connection runs later on this same thread.
    out_pair[1] = sock_connect(ip, port, true);
    if (out_pair[1] == INVALID_SOCKET)
        return fail();
    // Allows one second for the connection to complete.
    const int writy = sock_ready(out_pair[1], 1, 1);
    if (writy <= 0)
    {
        CORVO_TRACE(1, "sock_ready(pair[1], 1, 1) > rc:");
        if (writy == 0)
            errno = ETIMEDOUT;
        return fail();
    }
    // pair[0] is the accepted side.
    const SOCKET accepted = sock_accept(listener);
    if (accepted < 0)
    {
        CORVO_TRACE(1, "%d ", accepted);
        return fail();
    }
    out_pair[0] = accepted;
    // The connecting side goes back to blocking, matching the accepted one.
    TASSERT(!sock_setopt(out_pair[1], SOCK_NOWAIT, 0));
    close(listener);
    errno = 0;
    return 0;
}

void sock_dump(FILE* in_stream, SOCKET in_first, SOCKET in_last)
{
    FILE* out = in_stream ? in_stream : stderr;
    if (in_last == INVALID_SOCKET)
    {
        // A fresh socket gets the lowest free descriptor number, and that number becomes the last
        // one listed.
        in_last = sockit(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
        if (in_last == INVALID_SOCKET)
        {
            fputs("sock_dump(): Failed to create socket\n", out);
            return;
        }
        close(in_last);
    }
    for (SOCKET s = in_first; s <= in_last; ++s)
    {
        IPSTR ip = "";
        int32_t port = 0;
        char name[1000] = "";
        fprintf(out, "%3u: ", static_cast<unsigned>(s));
        // The size leaves the last byte for the terminator; descriptors that are not sockets print
        // empty values.
        if (sock_addr(s, ip, &port, name, sizeof name - 1) != 0)
        {
            ip[0] = 0;
            port = 0;
            name[0] = 0;
        }
        fprintf(out, "%s:%d %s >", ip, port, *name ? name : "?");
        ip[0] = 0;
        port = 0;
        name[0] = 0;
        // Values are reset first, so the peer line never repeats the local address.
        if (sock_peer(s, ip, &port, name, sizeof name - 1) != 0)
        {
            ip[0] = 0;
            port = 0;
            name[0] = 0;
        }
        fprintf(out, "> %s:%d %s\n", ip, port, *name ? name : "?");
    }
}

} // namespace Corvo
