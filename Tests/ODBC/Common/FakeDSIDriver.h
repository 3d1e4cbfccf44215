// A data-engine driver and environment for the ODBC layer's tests: deterministic message texts, a
// recording log, and connections of FakeDSIConnection that the test can reach.
#pragma once

#include <memory>
#include <vector>

#include "DSIDriver.h"
#include "DSIEnvironment.h"
#include "ODBC/Common/FakeDSIConnection.h"
#include "ODBC/Common/RecordingLogger.h"
#include "Support/FakeMessageSource.h"

namespace CorvoTest {
class FakeDSIDriver : public Corvo::DSI::DSIDriver
{
public:
    FakeDSIDriver() : m_source(new FakeMessageSource()) {}

    std::unique_ptr<Corvo::DSI::IEnvironment> CreateEnvironment() override;
    Corvo::Support::ILogger* GetDriverLog() override { return &m_log; }
    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> GetMessageSource() override { return m_source; }

    RecordingLogger m_log;
    // Prepares each new connection before the ODBC layer sees it.
    std::function<void(FakeDSIConnection&)> m_onNewConnection;
    std::vector<FakeDSIConnection*> m_connections;

private:
    Corvo::Support::SharedPtr<Corvo::Support::IMessageSource> m_source;
};

class FakeDSIEnvironment : public Corvo::DSI::DSIEnvironment
{
public:
    explicit FakeDSIEnvironment(FakeDSIDriver* in_driver) : DSIEnvironment(in_driver), m_driver(in_driver) {}

    std::unique_ptr<Corvo::DSI::IConnection> CreateConnection() override
    {
        auto connection = std::make_unique<FakeDSIConnection>();
        connection->m_environment = this;
        connection->m_log = &m_driver->m_log;
        if (m_driver->m_onNewConnection)
            m_driver->m_onNewConnection(*connection);
        m_driver->m_connections.push_back(connection.get());
        return connection;
    }

private:
    FakeDSIDriver* m_driver;
};

inline std::unique_ptr<Corvo::DSI::IEnvironment> FakeDSIDriver::CreateEnvironment()
{
    return std::make_unique<FakeDSIEnvironment>(this);
}
} // namespace CorvoTest
