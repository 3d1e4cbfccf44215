/*
 * Out-of-line parts of EventHandlerHelper. Start fetches the driver's event handler and sends the
 * start event when one exists. End sends the end event with the function id passed as a pointer.
 * s_wanted starts false and is shared by every call.
 */
#include "CInterface/EventHandlerHelper.h"

#include "Corvo.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"

namespace Corvo::ODBC {
void EventHandlerHelper::End() noexcept
{
    try
    {
        // The function id travels as a pointer because the handler takes only an event number and
        // a pointer.
        m_handler(EVENT_END_FUNCTION, reinterpret_cast<void*>(m_functionId));
    }
    catch (...)
    {
        // A failing handler never changes the call's result at its end.
        Support::ILogger* log = Driver::HasInstance() ? Driver::GetInstanceUnlocked()->GetDriverLog() : nullptr;
        CORVO_LOG_CURRENT_EXCEPTION(log, "Corvo::ODBC", "EventHandlerHelper", "~EventHandlerHelper");
    }
}

std::atomic<bool> EventHandlerHelper::s_wanted{false};

void EventHandlerHelper::Start(uint32_t in_event, void* in_object)
{
    CORVO_ASSERT(in_object);
    // The handler is stored, so the destructor sends the end event only when a start event was
    // sent.
    m_handler = Driver::GetInstanceUnlocked()->GetEventHandler();
    if (nullptr != m_handler)
    {
        m_handler(in_event, in_object);
    }
}

} // namespace Corvo::ODBC
