#include "CInterface/EventHandlerHelper.h"

#include "Corvo.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"

namespace Corvo::ODBC {
EventHandlerHelper::~EventHandlerHelper() noexcept
{
    if (nullptr == m_handler)
    {
        return;
    }
    try
    {
        m_handler(EVENT_END_FUNCTION, reinterpret_cast<void*>(m_functionId));
    }
    catch (...)
    {
        // A failing handler never changes the call's result at its end.
        Support::ILogger* log = Driver::HasInstance() ? Driver::GetInstanceUnlocked()->GetDriverLog() : nullptr;
        CORVO_LOG_CURRENT_EXCEPTION(log, "Corvo::ODBC", "EventHandlerHelper", "~EventHandlerHelper");
    }
}

void EventHandlerHelper::Start(uint32_t in_event, void* in_object)
{
    m_handler = Driver::GetInstanceUnlocked()->GetEventHandler();
    if (nullptr != m_handler)
    {
        m_handler(in_event, in_object);
    }
}

void EventHandlerHelper::StartEnvironmentFunction(DSI::IEnvironment* in_environment)
{
    CORVO_ASSERT(in_environment);
    Start(EVENT_START_ENVIRONMENT_FUNCTION, in_environment);
}

void EventHandlerHelper::StartConnectionFunction(DSI::IConnection* in_connection)
{
    CORVO_ASSERT(in_connection);
    Start(EVENT_START_CONNECTION_FUNCTION, in_connection);
}

void EventHandlerHelper::StartStatementFunction(DSI::IStatement* in_statement)
{
    CORVO_ASSERT(in_statement);
    Start(EVENT_START_STATEMENT_FUNCTION, in_statement);
}
} // namespace Corvo::ODBC
