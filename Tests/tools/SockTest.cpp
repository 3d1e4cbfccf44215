// Sockets over loopback, the socket watch, host lookup and CIDR lists.
#include "tools/sock.h"
#include "tools/swatch.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <unistd.h>

using namespace Corvo;

namespace {

// Each test in this fixture runs between sock_init and sock_exit; tests declared with plain TEST
// skip both calls, which the death test relies on.
class Sock : public ::testing::Test
{
protected:
    void SetUp() override { sock_init(); }
    void TearDown() override { sock_exit(); }
};

// A port on loopback with nothing listening.
int32_t ClosedPort()
{
    // Binding to port 0 lets the system pick a free port. Reading it back and closing the socket
    // leaves a port that nothing listens on, so a connect to it is refused.
    const SOCKET s = sock_bind("127.0.0.1", 0);
    int32_t port = 0;
    sock_addr(s, nullptr, &port, nullptr, 0);
    sock_close(s);
    return port;
}

} // namespace

// Ranges are matched by prefix length. /33 is out of range for IPv4 and matches nothing. An IPv4
// address never matches an IPv6 range, even ::/0. A range with no prefix length, or with text
// after the number, never matches.
TEST_F(Sock, CidrRangesFollowTheStandard)
{
    struct Case
    {
        const char* address;
        const char* range;
        bool match;
    } const cases[] = {
        {"10.1.2.3", "10.0.0.0/8", true},
        {"11.1.2.3", "10.0.0.0/8", false},
        {"10.0.0.1", "10.0.0.1/32", true},
        {"10.0.0.2", "10.0.0.1/32", false},
        {"203.0.113.9", "0.0.0.0/0", true},
        {"192.168.1.1", "192.168.0.0/23", true},
        {"192.168.2.1", "192.168.0.0/23", false},
        {"10.0.0.1", "10.0.0.0/33", false},
        {"2001:db8::1", "2001:db8::/32", true},
        {"2001:db9::1", "2001:db8::/32", false},
        {"10.0.0.1", "::/0", false},
        {"10.0.0.1", "10.0.0.0", false},
        {"10.0.0.1", "10.0.0.0/8x", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.match, in_cidr(c.address, c.range)) << c.address << " in " << c.range;
    // An empty entry between commas matches nothing, so it does not let every address through. An
    // empty or null list matches any address.
    EXPECT_TRUE(in_cidrs("192.168.1.1", "10.0.0.0/8,192.168.0.0/16", ","));
    EXPECT_FALSE(in_cidrs("172.16.0.1", "10.0.0.0/8,,192.168.0.0/16", ","));
    EXPECT_TRUE(in_cidrs("172.16.0.1", "", ","));
    EXPECT_TRUE(in_cidrs("172.16.0.1", nullptr, ","));
}

TEST_F(Sock, HostLookup)
{
    char out[64];
    // An empty host name yields zero addresses and leaves the output as an empty string.
    EXPECT_EQ(0, host_ips("", 80, out, sizeof out, 5));
    EXPECT_STREQ("", out);
    EXPECT_EQ(1, host_ips("127.0.0.1", 80, out, sizeof out, 5));
    EXPECT_STREQ("127.0.0.1", out);
    // Port 65536 is past the 16-bit range, so the call returns -1 and records SOCK_ERR_INVALID.
    EXPECT_EQ(-1, host_ips("127.0.0.1", 65536, out, sizeof out, 5));
    EXPECT_EQ(SOCK_ERR_INVALID, sock_last_error());
    // A literal that does not fit is not written past the buffer.
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(1, host_ips("127.0.0.1", 80, small, sizeof small, 1));
    EXPECT_EQ(SOCK_ERR_OVERFLOW, sock_last_error());
    EXPECT_EQ(0, small[0]);
    EXPECT_GE(host_ips("localhost", 0, out, sizeof out, 5), 1);
    EXPECT_TRUE(strstr(out, "127.0.0.1") || strstr(out, "::1")) << out;

    char text[IPSTR_SIZE];
    // An IPv4-mapped IPv6 address gets its own type code, and its IPv4 text is written to text.
    EXPECT_EQ(3, GetAddressType("::ffff:10.0.0.1", text));
    EXPECT_STREQ("10.0.0.1", text);
    EXPECT_EQ(2, GetAddressType("fe80::1", text));
    EXPECT_THROW(IP::FromHostnameOrIP("::1", true, 1), std::runtime_error);
    EXPECT_EQ(std::string("<INVALID>"), IP().GetText());
    EXPECT_TRUE(ip_is_mucast("239.1.2.3"));
    EXPECT_TRUE(ip_is_mucast("ff02::1"));
    EXPECT_FALSE(ip_is_mucast("fe80::1"));
}

TEST_F(Sock, PairCarriesBytesBothWaysAndReportsClose)
{
    SOCKET pair[2];
    // unpipe fills both slots with a connected socket pair, so bytes sent on either end arrive at
    // the other.
    ASSERT_EQ(0, unpipe(pair));
    EXPECT_EQ(5, sock_send(pair[1], "hello", 5));
    char in[16] = {};
    // Peeking leaves the bytes queued, so the recv that follows still gets all 5.
    EXPECT_EQ(5, sock_peek(pair[0], in, sizeof in, false));
    EXPECT_EQ(5, sock_recv(pair[0], in, sizeof in));
    EXPECT_STREQ("hello", in);
    EXPECT_EQ(2, sock_send(pair[0], "ok", 2));
    EXPECT_EQ(2, sock_recv(pair[1], in, sizeof in));
    // Both directions have been drained, so nothing is ready at a zero timeout.
    EXPECT_EQ(0, sock_ready(pair[0], 0, 0));
    EXPECT_EQ(TCP4, sock_type(pair[0]) == TCP4 ? TCP4 : sock_type(pair[0]) == TCP6 ? TCP4 : -1);
    sock_close(pair[1]);
    // After the peer closes, recv returns 0 (end of stream), not an error.
    EXPECT_EQ(0, sock_recv(pair[0], in, sizeof in));
    // Sending to a closed peer is an error result, never a signal that ends the process.
    int rc = 0;
    // The first sends can still succeed into the local buffer before the peer's reset arrives. The
    // loop stops at the first negative result, trying at most 20 times.
    for (int i = 0; i < 20 && rc >= 0; ++i)
        rc = sock_send(pair[0], "x", 1);
    EXPECT_EQ(-1, rc);
    sock_close(pair[0]);
    EXPECT_EQ(-1, unpipe(nullptr));
    EXPECT_STREQ("UNKNOWN", sock_type_name(7));
    EXPECT_STREQ("INVALID", sock_type_name(-1));
}

TEST_F(Sock, RefusedConnectionsFail)
{
    const int32_t port = ClosedPort();
    EXPECT_EQ(INVALID_SOCKET, sock_connect("127.0.0.1", port, false));
    // The refusal is reported through errno as well as through the INVALID_SOCKET result.
    EXPECT_EQ(ECONNREFUSED, errno);
    EXPECT_EQ(INVALID_SOCKET, sock_connect("", port, false));
    // A refusal ends the wait long before the time limit.
    const auto t0 = std::chrono::steady_clock::now();
    // A time limit of 120 seconds is given. The check below allows 60, so only an early end on
    // refusal passes.
    EXPECT_EQ(INVALID_SOCKET, sock_connects("127.0.0.1", port, 120));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(60));
}

TEST_F(Sock, ConnectsReachesAListener)
{
    const SOCKET listener = sock_bind("127.0.0.1", 0);
    ASSERT_NE(INVALID_SOCKET, listener);
    int32_t port = 0;
    // sock_addr reports the port the system chose for the port-0 bind.
    ASSERT_EQ(0, sock_addr(listener, nullptr, &port, nullptr, 0));
    ASSERT_NE(0, port);
    const SOCKET client = sock_connects("127.0.0.1", port, 5);
    ASSERT_NE(INVALID_SOCKET, client);
    const SOCKET server = sock_accept(listener);
    ASSERT_GE(server, 0);
    EXPECT_EQ(3, sock_send(client, "abc", 3));
    char in[4] = {};
    EXPECT_EQ(3, sock_recv(server, in, 3));
    char ip[IPSTR_SIZE];
    int32_t peerPort = 0;
    // The accepted socket's peer is the loopback client, so its address text is 127.0.0.1.
    EXPECT_EQ(0, sock_peer(server, ip, &peerPort, nullptr, 0));
    EXPECT_STREQ("127.0.0.1", ip);
    sock_close(client);
    sock_close(server);
    sock_close(listener);
}

TEST_F(Sock, Options)
{
    SOCKET pair[2];
    ASSERT_EQ(0, unpipe(pair));
    EXPECT_EQ(0, sock_setopt(pair[0], SOCK_KEEPALIVE, 30));
    // Keep-alive reads back as on (1), not as the 30 passed when it was set.
    EXPECT_EQ(1, sock_getopt(pair[0], SOCK_KEEPALIVE));
    EXPECT_EQ(0, sock_setopt(pair[0], SOCK_LINGER, 3));
    EXPECT_EQ(3, sock_getopt(pair[0], SOCK_LINGER));
    // SOCK_NOWAIT can be set but not read: getopt returns -1 and records SOCK_ERR_INVALID.
    EXPECT_EQ(-1, sock_getopt(pair[0], SOCK_NOWAIT));
    EXPECT_EQ(SOCK_ERR_INVALID, sock_last_error());
    EXPECT_EQ(0, sock_setopt(pair[0], SOCK_CORK, 1));
    // A multicast TTL of 256 does not fit in a byte and is rejected. Option number 15 is past the
    // known options.
    EXPECT_EQ(-1, sock_setopt(pair[0], SOCK_MUCAST_TTL, 256));
    EXPECT_EQ(-1, sock_setopt(pair[0], 15, 1));
    EXPECT_EQ(0, sock_setopt(pair[0], SOCK_NOWAIT, 1));
    char in[4];
    // With SOCK_NOWAIT on and nothing queued, recv returns -2 instead of blocking.
    EXPECT_EQ(-2, sock_recv(pair[0], in, sizeof in));
    sock_close(pair[0]);
    sock_close(pair[1]);
}

TEST_F(Sock, WatchReportsOnceOrSteadily)
{
    SOCKET a[2], b[2];
    ASSERT_EQ(0, unpipe(a));
    ASSERT_EQ(0, unpipe(b));
    swatch* w = swatch_new();
    std::vector<SOCKET> ready, writy, all;
    std::vector<swatch_error> errors;
    // With nothing watched, a -1 timeout returns 0 immediately rather than waiting.
    EXPECT_EQ(0, swatch_get(w, -1, ready, writy, &errors)); // empty: at once

    swatch_need(w, a[1], 1);   // one-shot writable
    swatch_add(w, b[0], true); // steady readable
    swatch_add(w, b[0], true); // one entry only
    // Only the one-shot writable interest fires. b[0] has no data yet, so ready stays empty.
    EXPECT_EQ(1, swatch_get(w, 0, ready, writy, &errors));
    EXPECT_EQ(std::vector<SOCKET>{a[1]}, writy);
    EXPECT_TRUE(ready.empty());
    swatch_list(w, all);
    EXPECT_EQ(std::vector<SOCKET>{b[0]}, all); // the writable interest fired and is gone

    sock_send(b[1], "x", 1);
    for (int i = 0; i < 2; ++i)
    {
        // A steady readable entry is reported on every call while its byte stays unread.
        EXPECT_EQ(1, swatch_get(w, 1, ready, writy, &errors));
        EXPECT_EQ(std::vector<SOCKET>{b[0]}, ready); // stays watched while data waits
    }
    // Without steady the socket hears only of errors and hang-ups, once.
    swatch_add(w, a[0], false);
    shutdown(a[0], SHUT_RDWR); // a hang-up in both directions
    swatch_del(w, b[0]);
    // b[0] was removed, so the only report is the hang-up on a[0], which lands in errors rather
    // than in ready or writy.
    EXPECT_EQ(1, swatch_get(w, 1, ready, writy, &errors));
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ(a[0], errors[0].skt);
    swatch_list(w, all);
    EXPECT_TRUE(all.empty());
    swatch_delete(w);
    for (SOCKET s : {a[0], a[1], b[0], b[1]})
        sock_close(s);
}

// Runs without the fixture, so sock_init was never called. Each call breaks a precondition and
// must abort with the quoted assertion text: a one-shot need on a socket that already has a steady
// entry, adding INVALID_SOCKET, and using in_cidr before initialisation.
TEST(SockDeath, ContractViolationsAbort)
{
    swatch* w = swatch_new();
    swatch_add(w, 5, true);
    EXPECT_DEATH(swatch_need(w, 5, 1), "has_steady|HasSteady");
    EXPECT_DEATH(swatch_add(w, INVALID_SOCKET, false), "INVALID_SOCKET != skt");
    EXPECT_DEATH(in_cidr("10.0.0.1", "10.0.0.0/8"), "g_initCount");
    swatch_delete(w);
}

TEST_F(Sock, NamedPipesCarryBytesBothWays)
{
    const std::string name = "corvo-test-" + std::to_string(getpid());
    const PIPE_HANDLE server = pipe_bind(name.c_str());
    ASSERT_NE(INVALID_PIPE_HANDLE, server);
    // The client names the pipe with the "\\.\PIPE\" prefix, while the server binds with the bare
    // name.
    const PIPE_HANDLE client = pipe_connect(("\\\\.\\PIPE\\" + name).c_str());
    ASSERT_NE(INVALID_PIPE_HANDLE, client);
    ASSERT_EQ(0, pipe_accept(server));
    EXPECT_EQ(0, pipe_peek(server));
    EXPECT_EQ(6, pipe_send(client, "hello!", 6));
    char in[8] = {};
    // The bytes can arrive late. The loop polls every 1 ms, up to 100 times, until pipe_peek
    // reports at least 4, so the check below does not race the send.
    for (int i = 0; i < 100 && pipe_peek(server) < 4; ++i)
        usleep(1000);
    EXPECT_EQ(4, pipe_peek(server));
    EXPECT_EQ(6, pipe_recv(server, in, sizeof in));
    EXPECT_STREQ("hello!", in);
    EXPECT_EQ(2, pipe_send(server, "ok", 2));
    EXPECT_EQ(2, pipe_recv(client, in, sizeof in));
    EXPECT_NE(0, pipe_close(client));
    // Once the client end is closed, the server's recv returns 0.
    EXPECT_EQ(0, pipe_recv(server, in, sizeof in));
    EXPECT_NE(0, pipe_close(server));
    EXPECT_EQ(INVALID_PIPE_HANDLE, pipe_connect(name.c_str())); // nobody listens any more
}
