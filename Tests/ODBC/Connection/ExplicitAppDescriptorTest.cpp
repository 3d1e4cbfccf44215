#include <gtest/gtest.h>

#include <memory>

#include "Connection/ExplicitAppDescriptor.h"
#include "ODBC/Common/FakeDescriptorContext.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
// A statement's side: it gives the descriptor roles (row and parameter descriptor) and, when the
// descriptor is dropped, leaves every role it still gives it.
class FakeUser : public IAppDescriptorListener
{
public:
    void Use(Descriptor* in_descriptor)
    {
        m_current = in_descriptor;
        ++m_roles;
        in_descriptor->RegisterListener(this);
    }
    void Leave()
    {
        m_current->UnregisterListener(this);
        if (0 == --m_roles)
            m_current = nullptr;
    }
    void DropDescriptor(Descriptor* in_descriptor) override
    {
        ++m_drops;
        while ((m_current == in_descriptor) && (m_roles > 0))
            Leave();
    }

    Descriptor* m_current = nullptr;
    int m_roles = 0;
    int m_drops = 0;
};
} // namespace

TEST(ExplicitAppDescriptorTest, FreeingSendsItsUsersBackFromEveryRoleAndSparesFormerOnes)
{
    CorvoTest::FakeDescriptorContext context;
    auto descriptor = std::make_unique<ExplicitAppDescriptor>(
        SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()), nullptr, &context);
    EXPECT_TRUE(descriptor->IsExplicit());
    EXPECT_EQ(SQL_DESC_ALLOC_USER, descriptor->GetHeader().m_allocType);

    // "both" is row and parameter descriptor, then leaves one role: it still uses the descriptor.
    FakeUser both, one, former;
    both.Use(descriptor.get());
    both.Use(descriptor.get());
    both.Leave();
    one.Use(descriptor.get());
    former.Use(descriptor.get());
    former.Leave();
    descriptor->UnregisterListener(&former);
    EXPECT_EQ(2u, descriptor->GetUserCount());

    descriptor.reset();
    EXPECT_EQ(1, both.m_drops);
    EXPECT_EQ(1, one.m_drops);
    EXPECT_EQ(0, former.m_drops);
    EXPECT_EQ(0, both.m_roles);
    EXPECT_EQ(nullptr, both.m_current);
    EXPECT_EQ(nullptr, one.m_current);
}
