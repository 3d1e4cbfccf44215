// The DSI counterpart of an ODBC environment handle.
#pragma once

#include <cstdint>
#include <memory>

#include "ICredentialFactory.h"
#include "IDiagnosticSink.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "SharedPtr.h"
#include "Variant.h"

namespace Corvo::DSI {
class IConnection;
class IDriver;

class IEnvironment
{
public:
    virtual ~IEnvironment() = default;

    // The parent driver's message source, retained for the caller.
    virtual void GetMessageSource(Support::SharedPtr<Support::IMessageSource>& out_source) = 0;
    virtual IDiagnosticSink* GetWarningListener() = 0;
    // Not owned; the ODBC layer passes the diagnostics manager of its environment handle.
    virtual void SetWarningListener(IDiagnosticSink* in_listener) = 0;
    // Used when DSI_DRIVER_CREATE_CONNECTION_WITH_CREDENTIALS has bit 0 set and the driver's
    // credential factory yields credentials. Owned by the caller.
    virtual std::unique_ptr<IConnection> CreateConnection(Support::ICredentials* in_credentials) = 0;
    virtual std::unique_ptr<IConnection> CreateConnection() = 0;
    virtual Support::ILogger* GetEnvironmentLog() = 0;
    virtual IDriver* GetParentDriver() = 0;
    // The value stays the environment's; a key without a value throws DSIException
    // "DSIEnvPropNotFound".
    virtual Support::AttributeData* GetProperty(int32_t in_key) = 0;
    // Takes ownership of in_value in every case.
    virtual void SetProperty(int32_t in_key, Support::AttributeData* in_value) = 0;
};
} // namespace Corvo::DSI
