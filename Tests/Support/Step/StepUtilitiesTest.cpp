/*
 * Tests the step hook. StepOpen reads STEP as a tag, a host and a port separated by colons,
 * connects there and keeps "@tag:" in its record. StepSend then sends that tag and a step name as
 * one message. Controller is the peer on a free loopback port: it records each message up to a NUL
 * byte and answers with the next scripted byte. The tests check that a nonzero answer drops the
 * connection and that bad settings give a null record.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstdlib>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "StepUtilities.h"

using namespace Corvo::Support;

namespace {

// A controller on a loopback port: reads each message and answers with the given bytes in turn.
class Controller
{
public:
    Controller()
    {
        // Port 0 from the zeroed address lets the system pick a free port, which getsockname reads
        // back for STEP.
        m_listener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 1);
        socklen_t length = sizeof address;
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~Controller()
    {
        if (m_thread.joinable())
            m_thread.join();
        close(m_listener);
    }
    // One reply byte per expected message: "\0\1" answers the first message with 0 and the second
    // with 1.
    void Serve(std::string in_replies)
    {
        m_thread = std::thread([this, in_replies] {
            int connection = accept(m_listener, nullptr, nullptr);
            for (char reply : in_replies)
            {
                std::string message;
                char c;
                while (recv(connection, &c, 1, 0) == 1 && c != '\0')
                    message += c;
                m_messages.push_back(message);
                send(connection, &reply, 1, 0);
            }
            // After the last reply, drains until the client closes, so the thread ends only once
            // the hook has let go of the socket.
            char c;
            while (recv(connection, &c, 1, 0) == 1)
            {}
            close(connection);
        });
    }
    int m_listener;
    int m_port;
    std::thread m_thread;
    // Written by the exchange thread and read only after it is joined.
    std::vector<std::string> m_messages;
};

} // namespace

TEST(StepHook, ExchangesUntilTheControllerAnswersNonZero)
{
    Controller controller;
    controller.Serve(std::string("\0\1", 2));
    setenv("STEP", ("worker:localhost:" + std::to_string(controller.m_port)).c_str(), 1);
    StepRecord* record = StepOpen(nullptr);
    ASSERT_NE(nullptr, record);
    EXPECT_STREQ("@worker:", record->tag);
    StepSend(record, "GetConnectionLock_SQLExecDirect");
    EXPECT_NE(-1, record->socket);
    StepSend(record, "FreeConnectionLock_SQLExecDirect"); // answered with 1: connection dropped
    EXPECT_EQ(-1, record->socket);
    // The connection is gone, so this never reaches the controller, which records just two
    // messages.
    StepSend(record, "ignored");
    StepClose(record);
    controller.m_thread.join();
    EXPECT_EQ((std::vector<std::string>{"@worker:GetConnectionLock_SQLExecDirect",
                                        "@worker:FreeConnectionLock_SQLExecDirect"}),
              controller.m_messages);
}

TEST(StepHook, BadSettingsNeverEndTheProcess)
{
    // An empty value, a port that is not a number, a port above 65535, an empty tag and an
    // overlong value.
    for (const std::string& value : std::vector<std::string>{"", "worker:localhost:notaport", "worker:localhost:70000",
                                                             ":localhost:1", std::string(2000, 'n')})
    {
        setenv("STEP", value.c_str(), 1);
        EXPECT_EQ(nullptr, StepOpen(nullptr)) << value;
    }
    unsetenv("STEP");
    EXPECT_EQ(nullptr, StepOpen("t"));
    // This test program does not export the step key: the hook stays off and steps do nothing.
    StepUtilities::GetStepKey();
    EXPECT_FALSE(StepUtilities::IsEnabled());
    StepUtilities::Step("anything");
    StepSend(nullptr, "x");
}
