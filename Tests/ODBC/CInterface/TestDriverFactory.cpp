// The DSI driver of the ODBC layer's tests: the driver factory hook of this test program. Its
// environment divides by zero when built, so that a caller trapping FE_DIVBYZERO would get a
// SIGFPE unless the entry frame masks it; its connections accept any settings and refuse to connect
// when the settings say "Fail=1".
#include "ODBC/CInterface/TestDriver.h"

#include <atomic>

#include "DSIConnection.h"
#include "DSIDriver.h"
#include "DSIEnvironment.h"
#include "DriverFactory.h"
#include "ErrorException.h"

namespace {
std::atomic<int> s_driversCreated{0};

class TestConnection : public Corvo::DSI::DSIConnection
{
public:
    using DSIConnection::DSIConnection;
    std::unique_ptr<Corvo::DSI::IStatement> CreateStatement() override
    {
        throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR, u"GenErr");
    }
    void Disconnect() override {}
    void DoReset() override {}
    void UpdateConnectionSettings(const Corvo::DSI::DSIConnSettingRequestMap&,
                                  Corvo::DSI::DSIConnSettingResponseMap&) override
    {}
    void Connect(const Corvo::DSI::DSIConnSettingRequestMap&) override
    {
        throw Corvo::Support::ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR, u"GenErr");
    }
};

class TestEnvironment : public Corvo::DSI::DSIEnvironment
{
public:
    explicit TestEnvironment(Corvo::DSI::IDriver* in_driver) : DSIEnvironment(in_driver)
    {
        volatile double zero = 0.0;
        m_infinity = 1.0 / zero;
    }
    std::unique_ptr<Corvo::DSI::IConnection> CreateConnection() override
    {
        return std::make_unique<TestConnection>(this);
    }

private:
    double m_infinity = 0.0;
};

class TestDriver : public Corvo::DSI::DSIDriver
{
public:
    std::unique_ptr<Corvo::DSI::IEnvironment> CreateEnvironment() override
    {
        return std::make_unique<TestEnvironment>(this);
    }
};
} // namespace

Corvo::DSI::IDriver* Corvo::Presto::DriverFactory(void*& out_moduleHandle)
{
    out_moduleHandle = nullptr;
    ++s_driversCreated;
    return new TestDriver();
}

int CorvoTest::DriversCreated()
{
    return s_driversCreated.load();
}
