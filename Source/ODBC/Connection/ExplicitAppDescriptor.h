// An application descriptor the application allocated on a connection (SQLAllocHandle with
// SQL_HANDLE_DESC). It remembers the statements that use it as their application row or parameter
// descriptor, so that freeing it sends each of them back to its own implicit descriptor.
#pragma once

#include <map>

#include "CriticalSection.h"
#include "Descriptor/AppDescriptor.h"

namespace Corvo::ODBC {
namespace Detail {
// Built before the AppDescriptor base, which keeps a pointer to it as the descriptor's lock.
struct ExplicitDescriptorLock
{
    Support::CriticalSection m_descriptorLock;
};
} // namespace Detail

class ExplicitAppDescriptor : private Detail::ExplicitDescriptorLock, public AppDescriptor
{
public:
    // The message source of the connection's data-engine connection, the connection's log, and
    // the connection as the descriptor's context.
    ExplicitAppDescriptor(Support::SharedPtr<Support::IMessageSource> in_messageSource, Support::ILogger* in_log,
                          IDescriptorContext* in_context);
    // Each user drops the descriptor (and unregisters itself) before the descriptor goes.
    ~ExplicitAppDescriptor() override;

    bool IsExplicit() const override { return true; }
    // A user registers once for each role it gives the descriptor (a statement's row and parameter
    // descriptor may be the same one) and unregisters once as it leaves each; it stays a user until
    // it has left every role. Removing a stranger changes nothing.
    void RegisterListener(IAppDescriptorListener* in_listener) override;
    void UnregisterListener(IAppDescriptorListener* in_listener) override;

    std::size_t GetUserCount();

private:
    // Each user with the number of its roles.
    std::map<IAppDescriptorListener*, std::size_t> m_users;
};
} // namespace Corvo::ODBC
