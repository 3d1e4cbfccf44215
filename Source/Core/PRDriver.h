// The Trino driver's DSI driver and environment, and its ODBC behaviour hooks.
#pragma once

#include "DSIDriver.h"
#include "DSIEnvironment.h"
#include "ODBCSemantics.h"

#include <memory>

namespace Corvo::Presto {
class PRDriver : public Corvo::DSI::DSIDriver
{
public:
    PRDriver();
    ~PRDriver() override;

    std::unique_ptr<Corvo::DSI::IEnvironment> CreateEnvironment() override;
    Corvo::Support::ILogger* GetDriverLog() override;
    // The GSSAPI factory when the Kerberos client's library loads, else the platform's own.
    std::unique_ptr<Corvo::Support::ICredentialFactory> CreateCredentialFactory() override;
    std::unique_ptr<Corvo::DSI::ODBCSemantics> CreateODBCSemantics() override;

private:
    std::unique_ptr<Corvo::Support::ILogger> m_log;
};

class PREnvironment : public Corvo::DSI::DSIEnvironment
{
public:
    explicit PREnvironment(Corvo::DSI::IDriver* in_driver);
    ~PREnvironment() override;

    std::unique_ptr<Corvo::DSI::IConnection> CreateConnection(Corvo::Support::ICredentials* in_credentials) override;
    std::unique_ptr<Corvo::DSI::IConnection> CreateConnection() override;
};

class PRODBCSemantics : public Corvo::DSI::ODBCSemantics
{
public:
    bool UsesTurkicCaseMapping(Corvo::DSI::IConnection* in_connection) override;
    bool AllowAutocommitOffWithoutTransactions(Corvo::DSI::IConnection* in_connection) override;
    // A connection without a current catalog lists every catalog: no filter.
    Corvo::Support::corvo_wstring GetCatalogFilterForNullCatalog(int32_t in_catalogFunction,
                                                                 Corvo::DSI::IStatement* in_statement) override;
    // An empty UID or PWD (PHP's odbc_connect and Perl DBI pass "" for "not given") leaves the
    // DSN's value standing; otherwise such a connect runs as the default user.
    void IgnoreEmptyUidPwd(bool& out_ignoreEmptyUid, bool& out_ignoreEmptyPwd) override
    {
        out_ignoreEmptyUid = true;
        out_ignoreEmptyPwd = true;
    }
};

// The product this driver registers before it is created.
void RegisterProductInfo();
} // namespace Corvo::Presto
