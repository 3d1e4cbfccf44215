// The scoped announcement of one ODBC call to the data engine's event handler: a start event with
// the data-engine object the call works on, and an end event with the function's number when the
// call leaves, also by an exception. The Trino driver registers no handler, so nothing is called.
#pragma once

#include <atomic>
#include <cstdint>

#include "IDriver.h"

namespace Corvo::DSI {
class IEnvironment;
class IConnection;
class IStatement;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class EventHandlerHelper
{
public:
    explicit EventHandlerHelper(uintptr_t in_functionId) : m_functionId(in_functionId) {}
    ~EventHandlerHelper() noexcept
    {
        if (nullptr != m_handler)
            End();
    }
    EventHandlerHelper(const EventHandlerHelper&) = delete;
    EventHandlerHelper& operator=(const EventHandlerHelper&) = delete;

    // With a handler registered each asserts its argument, and the handler's exceptions reach the
    // caller; without one they only read the flag below.
    void StartEnvironmentFunction(DSI::IEnvironment* in_environment)
    {
        if (IsWanted())
            Start(EVENT_START_ENVIRONMENT_FUNCTION, in_environment);
    }
    void StartConnectionFunction(DSI::IConnection* in_connection)
    {
        if (IsWanted())
            Start(EVENT_START_CONNECTION_FUNCTION, in_connection);
    }
    void StartStatementFunction(DSI::IStatement* in_statement)
    {
        if (IsWanted())
            Start(EVENT_START_STATEMENT_FUNCTION, in_statement);
    }

    // Whether the data engine registered a handler; set when the Driver is made.
    static bool IsWanted() { return s_wanted.load(std::memory_order_relaxed); }
    static void SetWanted(bool in_wanted) { s_wanted.store(in_wanted, std::memory_order_relaxed); }

    static constexpr uint32_t EVENT_START_ENVIRONMENT_FUNCTION = 2;
    static constexpr uint32_t EVENT_START_CONNECTION_FUNCTION = 3;
    static constexpr uint32_t EVENT_START_STATEMENT_FUNCTION = 4;
    static constexpr uint32_t EVENT_END_FUNCTION = 5;

private:
    void Start(uint32_t in_event, void* in_object);
    void End() noexcept;

    static std::atomic<bool> s_wanted;

    uintptr_t m_functionId;
    DSI::DSIEventHandler m_handler = nullptr;
};
} // namespace Corvo::ODBC
