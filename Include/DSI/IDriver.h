// The one driver object of the process: it makes environments, owns the driver log and the
// driver's message source, answers driver properties and hands out the factories of the type
// machinery, credentials and the ODBC behaviour hooks.
#pragma once

#include <cstdint>
#include <memory>

#include "ICredentialFactory.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "SharedPtr.h"
#include "ThreadPool.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TypeSupportFactory.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IEnvironment;
class ODBCSemantics;
class DriverInformation;

// The data engine's handler of ODBC call events: an event code and a data-engine object or an
// ODBC function id.
using DSIEventHandler = void (*)(uint32_t in_event, void* in_argument);

class IDriver : public Support::IConversionSettings
{
public:
    // Removes the temporary folder, when one was set and it is empty by now.
    ~IDriver() override;

    // A new environment, owned by the caller.
    virtual std::unique_ptr<IEnvironment> CreateEnvironment() = 0;

    // The driver-wide log, created on first use; never null.
    virtual Support::ILogger* GetDriverLog() = 0;

    // What the thread pool's threads call when they start and finish; null for none.
    virtual Support::ThreadPool::ThreadCallback GetThreadCallback() = 0;

    virtual void* GetModuleHandle() = 0;

    // The driver's message source, retained for the caller.
    virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;

    // The value stays the driver's; a key without a value throws DSIException
    // "DSIDriverPropNotFound".
    virtual Support::AttributeData* GetProperty(int32_t in_key) = 0;

    virtual bool IsCleanedUp() = 0;

    // Releases the driver's resources before its destruction; called at most once.
    virtual void CleanUp() = 0;

    // Also records the folder of the driver library.
    virtual void SetModuleHandle(void* in_moduleHandle) = 0;

    // A new factory, owned by the caller.
    virtual std::unique_ptr<Support::TypeSupportFactory> CreateTypeSupportFactory() = 0;

    // A new factory, owned by the caller.
    virtual std::unique_ptr<Support::ICredentialFactory> CreateCredentialFactory() = 0;

    // The folder the driver library was loaded from, ending in a separator; the message files
    // are looked up relative to it.
    virtual const Support::corvo_wstring& GetDriverDirectory() = 0;

    // A new hook object, owned by the caller.
    virtual std::unique_ptr<ODBCSemantics> CreateODBCSemantics() = 0;

    // A new description of this driver, owned by the caller.
    virtual std::unique_ptr<DriverInformation> CreateDriverInformation() = 0;

    // The driver's private temporary folder; the driver removes it when destroyed.
    virtual void SetTemporaryFolder(const Support::corvo_wstring& in_path);

    // The ODBC layer's event handler; null: no driver of this system raises events.
    virtual DSIEventHandler GetEventHandler() { return nullptr; }

protected:
    Support::corvo_wstring m_temporaryFolder;
};
} // namespace Corvo::DSI
