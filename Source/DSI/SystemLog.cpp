/*
 * Maps the logger's event levels 1 to 4 onto syslog priorities and passes open, close, mask checks
 * and writes straight to syslog.
 */
#include "SystemLog.h"

#include <syslog.h>

namespace {
int ToPriority(std::uint8_t in_eventLevel)
{
    switch (in_eventLevel)
    {
        case 1:
            return LOG_CRIT;
        case 2:
            return LOG_ERR;
        case 3:
            return LOG_WARNING;
        // Level 4 and any unknown level become informational.
        default:
            return LOG_INFO;
    }
}
} // namespace

namespace Corvo::DSI::SystemLog {
void Open(const char* in_ident)
{
    ::openlog(in_ident, LOG_PID, LOG_USER);
}

void Close()
{
    ::closelog();
}

bool IsEnabled(std::uint8_t in_eventLevel)
{
    // A zero mask reads the current mask without changing it.
    return 0 != (::setlogmask(0) & LOG_MASK(ToPriority(in_eventLevel)));
}

void Write(std::uint8_t in_eventLevel, const char* in_text)
{
    ::syslog(ToPriority(in_eventLevel), "%s", in_text);
}
} // namespace Corvo::DSI::SystemLog
