#include "Connection/ExplicitAppDescriptor.h"

#include <vector>

namespace Corvo::ODBC {
using namespace Corvo::Support;

ExplicitAppDescriptor::ExplicitAppDescriptor(SharedPtr<IMessageSource> in_messageSource, ILogger* in_log,
                                             IDescriptorContext* in_context)
    : AppDescriptor(std::move(in_messageSource), in_log, true, &m_descriptorLock, in_context)
{
    m_header.m_allocType = SQL_DESC_ALLOC_USER;
}

ExplicitAppDescriptor::~ExplicitAppDescriptor()
{
    // Dropping unregisters the user, so walk a copy. Each user goes back to its own descriptors,
    // in every role this one played, under its lock; the connection frees this under its
    // descriptor-use lock, which a statement that goes holds while it leaves its explicit
    // descriptors, so every user found is alive.
    std::vector<IAppDescriptorListener*> users;
    {
        CriticalSectionLock lock(m_descriptorLock);
        for (const auto& [user, roles] : m_users)
            users.push_back(user);
    }
    for (IAppDescriptorListener* user : users)
        user->DropDescriptor(this);
}

void ExplicitAppDescriptor::RegisterListener(IAppDescriptorListener* in_listener)
{
    CriticalSectionLock lock(m_descriptorLock);
    ++m_users[in_listener];
}

void ExplicitAppDescriptor::UnregisterListener(IAppDescriptorListener* in_listener)
{
    CriticalSectionLock lock(m_descriptorLock);
    const auto user = m_users.find(in_listener);
    if ((m_users.end() != user) && (0 == --user->second))
        m_users.erase(user);
}

std::size_t ExplicitAppDescriptor::GetUserCount()
{
    CriticalSectionLock lock(m_descriptorLock);
    return m_users.size();
}
} // namespace Corvo::ODBC
