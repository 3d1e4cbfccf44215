// The driver factory of the ODBC layer's test program: the DSI layer's test driver, with an
// environment that divides by zero while it is built (a caller trapping FE_DIVBYZERO would get a
// SIGFPE unless the entry frame masks it) and connections whose native-SQL translation throws what
// the text names ("BAD_ALLOC", "RUNTIME_ERROR"), to show what reaches the C boundary.
// One definition for the whole ODBCTests program: other ODBC tests use this factory too.
#include <new>
#include <stdexcept>

#include "DSI/TestDriver/TestDriver.h"

namespace {
using namespace Corvo::DSI;

class ThrowingConnection : public Test::TestConnection
{
public:
    using TestConnection::TestConnection;
    void ToNativeSql(const Corvo::Support::corvo_wstring& in_sql, Corvo::Support::corvo_wstring& out_nativeSql) override
    {
        const std::string text = in_sql.GetAsUTF8();
        if ("BAD_ALLOC" == text)
        {
            throw std::bad_alloc();
        }
        if ("RUNTIME_ERROR" == text)
        {
            throw std::runtime_error("runtime failure");
        }
        TestConnection::ToNativeSql(in_sql, out_nativeSql);
    }
};

class DividingEnvironment : public Test::TestEnvironment
{
public:
    explicit DividingEnvironment(IDriver* in_driver) : TestEnvironment(in_driver)
    {
        volatile double zero = 0.0;
        m_infinity = 1.0 / zero;
    }
    std::unique_ptr<IConnection> CreateConnection() override { return std::make_unique<ThrowingConnection>(this); }

private:
    double m_infinity = 0.0;
};

class OdbcTestDriver : public Test::TestDriver
{
public:
    std::unique_ptr<IEnvironment> CreateEnvironment() override { return std::make_unique<DividingEnvironment>(this); }
};
} // namespace

Corvo::DSI::IDriver* Corvo::Presto::DriverFactory(void*& out_moduleHandle)
{
    out_moduleHandle = nullptr;
    if (Test::TestDriverCounters::s_failNextFactory.exchange(false))
    {
        throw DSIException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::corvo_wstring(u"DSINoDriverFactory"));
    }
    return new OdbcTestDriver();
}
