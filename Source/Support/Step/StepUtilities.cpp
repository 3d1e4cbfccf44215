/*
 * Lets a thread pause at named steps under an outside controller reached over a socket. StepOpen
 * reads the STEP environment setting as name, host and port separated by ':', connects, and
 * returns a calloc'd record holding the socket and an "@name:" tag. Step and StepSend send the tag
 * followed by a step name, StepSendText sends bare text, and each waits for a one-byte reply of 0.
 * Step does nothing until GetStepKey has found Corvo_GetStepKey and taken the thread-specific key
 * under which each thread's record is stored. A failed send, a failed receive, a nonzero reply or
 * an oversize message closes the socket, after which that record's exchanges do nothing.
 */
#include "StepUtilities.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <pthread.h>
#include <string>

#include "SharedLibrary.h"
#include "tools/memory.h"
#include "tools/sock.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

namespace {

constexpr size_t MAX_MESSAGE = 999;
constexpr int DEFAULT_PORT = 5305;

// Set by GetStepKey and read by Step on any thread; Step dereferences s_stepKey only after
// s_enabled is true.
std::atomic<pthread_key_t*> s_stepKey{nullptr};
std::atomic<bool> s_enabled{false};

void Drop(StepRecord* io_record)
{
    sock_close(io_record->socket);
    io_record->socket = -1;
}

// The message is the prefix and the text with its terminator, sent as one block. The reply starts
// at 1, so a receive that fails is treated the same as a refusal.
void Exchange(StepRecord* io_record, const char* in_prefix, const char* in_text)
{
    if (!io_record || io_record->socket == -1)
        return;
    size_t prefixLength = strlen(in_prefix);
    // The limit counts the terminator: a prefix of 10 bytes and a text of 989 give 1000, which is
    // over 999, and the connection is dropped.
    size_t textLength = strlen(in_text);
    if (prefixLength + textLength + 1 > MAX_MESSAGE)
    {
        // Too long for the controller's message: leave the thread unpaused rather than end the process.
        CORVO_TRACE(1, "Step message too long (%zu bytes), closing the step connection", prefixLength + textLength + 1);
        Drop(io_record);
        return;
    }
    char message[MAX_MESSAGE];
    corvo_memcpy(message, sizeof message, in_prefix, prefixLength);
    corvo_memcpy(message + prefixLength, sizeof message - prefixLength, in_text, textLength + 1);
    int32_t length = static_cast<int32_t>(prefixLength + textLength + 1);
    unsigned char reply = 1;
    if (sock_send(io_record->socket, message, length) != length || sock_recv(io_record->socket, &reply, 1) != 1 ||
        reply != 0)
        Drop(io_record);
}

} // namespace

void StepUtilities::GetStepKey()
{
    using GetKeyFunction = pthread_key_t* (*)();
    GetKeyFunction getKey = nullptr;
    try
    {
        SharedLibrary self(nullptr, nullptr);
        // An exception while opening the program or looking up the symbol leaves getKey null, so
        // the hook stays off rather than failing.
        getKey = reinterpret_cast<GetKeyFunction>(self.GetSymbol("Corvo_GetStepKey", false));
    }
    catch (...)
    {}
    if (!getKey)
    {
        CORVO_TRACE(2, "%s", "can't get Corvo_stepKey");
        return;
    }
    s_stepKey = getKey();
    s_enabled = s_stepKey != nullptr;
}

bool StepUtilities::IsEnabled()
{
    return s_enabled;
}

void StepUtilities::Step(const char* in_name)
{
    if (!s_enabled)
        return;
    // Each thread's record comes from its own thread-specific slot; a thread that never stored one
    // gets null, and StepSend ignores null.
    StepSend(static_cast<StepRecord*>(pthread_getspecific(*s_stepKey)), in_name);
}

void StepSend(StepRecord* io_record, const char* in_name)
{
    if (io_record)
        Exchange(io_record, io_record->tag, in_name);
}

void StepSendText(StepRecord* io_record, const char* in_text)
{
    Exchange(io_record, "", in_text);
}

StepRecord* StepOpen(const char* in_threadName)
{
    const char* value = getenv("STEP");
    if (!value || !*value)
        return nullptr;
    std::string setting(value);
    if (setting.size() > MAX_MESSAGE - 1)
    {
        CORVO_TRACE(1, "%s", "STEP value too long, step hook stays off");
        return nullptr;
    }
    // "worker:box:6000" gives the default name "worker", host "box" and port text "6000"; "worker"
    // alone leaves host and port empty, and "worker:box" leaves the port empty.
    size_t firstColon = setting.find(':');
    std::string defaultName = setting.substr(0, firstColon);
    std::string host, portText;
    if (firstColon != std::string::npos)
    {
        size_t secondColon = setting.find(':', firstColon + 1);
        host = setting.substr(firstColon + 1,
                              secondColon == std::string::npos ? std::string::npos : secondColon - firstColon - 1);
        if (secondColon != std::string::npos)
            portText = setting.substr(secondColon + 1);
    }
    int port = DEFAULT_PORT;
    if (!portText.empty())
    {
        char* end = nullptr;
        long parsed = strtol(portText.c_str(), &end, 10);
        // The whole text must be a number from 0 to 65535; 0 and an empty port both keep
        // DEFAULT_PORT.
        if (*end != '\0' || parsed < 0 || parsed > 65535)
        {
            CORVO_TRACE(1, "STEP port \"%s\" is not a port number, step hook stays off", portText.c_str());
            return nullptr;
        }
        if (parsed != 0)
            port = static_cast<int>(parsed);
    }
    // A thread name given by the caller wins over the first field of the setting; with neither, no
    // record is made.
    std::string name = (in_threadName && *in_threadName) ? in_threadName : defaultName;
    if (name.empty())
        return nullptr;
    std::string tag = "@" + name + ":";
    // The tag and its terminator must leave room in MAX_MESSAGE for a step name after them.
    if (tag.size() + 1 >= MAX_MESSAGE)
        return nullptr;
    // sock_connect refuses a null host; "localhost" and no host mean this machine.
    if (host.empty() || host == "localhost")
        host = "127.0.0.1";
    sock_init();
    SOCKET socket = sock_connect(host.c_str(), port, false);
    if (socket == INVALID_SOCKET)
    {
        sock_exit();
        return nullptr;
    }
    // calloc zeroes the record before the socket and tag are filled in; StepClose releases it with
    // free.
    StepRecord* record = static_cast<StepRecord*>(calloc(1, sizeof(StepRecord)));
    if (!record)
    {
        sock_close(socket);
        sock_exit();
        return nullptr;
    }
    record->socket = socket;
    corvo_memcpy(record->tag, sizeof record->tag, tag.c_str(), tag.size() + 1);
    return record;
}

void StepClose(StepRecord* in_record)
{
    if (!in_record)
        return;
    if (in_record->socket != -1)
        sock_close(in_record->socket);
    free(in_record);
    // Balances the sock_init in StepOpen, which runs only for a record that was actually returned.
    sock_exit();
}

} // namespace Support
} // namespace Corvo
