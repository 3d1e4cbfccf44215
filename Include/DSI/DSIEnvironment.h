// The base of a driver's environment: environment properties under a lock, no connections of its
// own.
#pragma once

#include <map>
#include <memory>

#include "CriticalSection.h"
#include "DSIDriverProperties.h"
#include "IEnvironment.h"

namespace Corvo::DSI {
class DSIEnvironment : public IEnvironment
{
public:
    explicit DSIEnvironment(IDriver* in_parentDriver);
    ~DSIEnvironment() override;

    void GetMessageSource(Support::SharedPtr<Support::IMessageSource>& out_source) override;
    IDiagnosticSink* GetWarningListener() override { return m_warningListener; }
    void SetWarningListener(IDiagnosticSink* in_listener) override { m_warningListener = in_listener; }
    // Throws DSIException "FuncNotSupported".
    std::unique_ptr<IConnection> CreateConnection(Support::ICredentials* in_credentials) override;
    std::unique_ptr<IConnection> CreateConnection() override = 0;
    Support::ILogger* GetEnvironmentLog() override;
    IDriver* GetParentDriver() override { return m_parentDriver; }
    Support::AttributeData* GetProperty(int32_t in_key) override;
    // DSI_ENV_OUTPUT_NTS cannot be turned off: an int32 0 throws "EnvAttrOutputNtsNotSupported"
    // (HYC00); any other value leaves the stored one as it is.
    void SetProperty(int32_t in_key, Support::AttributeData* in_value) override;

private:
    Support::CriticalSection m_mutex;
    std::map<int32_t, std::unique_ptr<Support::AttributeData>> m_properties;
    IDiagnosticSink* m_warningListener = nullptr;
    IDriver* m_parentDriver;
};
} // namespace Corvo::DSI
