#include "DriverFactory.h"

#include "DSIException.h"

// Weak so that the Trino driver's (or a test program's) definition takes its place; without
// one, the first environment allocation fails instead of the library failing to link.
__attribute__((weak)) Corvo::DSI::IDriver* Corvo::Presto::DriverFactory(void*& out_moduleHandle)
{
    out_moduleHandle = nullptr;
    CORVO_THROW(Corvo::DSI::DSIException(Corvo::Support::DIAG_GENERAL_ERROR,
                                         Corvo::Support::corvo_wstring(u"DSINoDriverFactory")));
}
