#include "DSIDriverSingleton.h"

#include <atomic>
#include <mutex>

#include "Corvo.h"

using namespace Corvo::DSI;

namespace {
std::atomic<IDriver*> s_dsiDriver{nullptr};
std::mutex s_registrationMutex;
} // namespace

void DSIDriverSingleton::SetInstance(IDriver* in_driver, void* /*in_moduleHandle*/)
{
    std::lock_guard<std::mutex> lock(s_registrationMutex);
    IDriver* previous = s_dsiDriver.load();
    if (nullptr != previous)
    {
        Support::ILogger* log = previous->GetDriverLog();
        CORVO_ASSERT(log);
        Support::ILogger::UnregisterGlobalLoggerSink(log);
    }
    if (nullptr != in_driver)
    {
        Support::ILogger* log = in_driver->GetDriverLog();
        CORVO_ASSERT(log);
        Support::ILogger::RegisterGlobalLoggerSink(log);
    }
    s_dsiDriver.store(in_driver);
}

IDriver* DSIDriverSingleton::GetDSIDriver()
{
    return s_dsiDriver.load();
}
