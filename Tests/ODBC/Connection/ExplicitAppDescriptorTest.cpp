#include <gtest/gtest.h>

#include <memory>

#include "Connection/ExplicitAppDescriptor.h"
#include "ODBC/Common/FakeDescriptorContext.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
// A statement's side: it drops the descriptor by going back to its implicit one.
class FakeUser : public IAppDescriptorListener
{
public:
    void Use(Descriptor* in_descriptor)
    {
        m_current = in_descriptor;
        in_descriptor->RegisterListener(this);
    }
    void SwitchAway()
    {
        m_current->UnregisterListener(this);
        m_current = nullptr;
    }
    void DropDescriptor(Descriptor* in_descriptor) override
    {
        ++m_drops;
        if (m_current == in_descriptor)
        {
            in_descriptor->UnregisterListener(this);
            m_current = nullptr;
        }
    }

    Descriptor* m_current = nullptr;
    int m_drops = 0;
};
} // namespace

TEST(ExplicitAppDescriptorTest, FreeingSendsItsUsersBackAndSparesFormerOnes)
{
    CorvoTest::FakeDescriptorContext context;
    auto descriptor = std::make_unique<ExplicitAppDescriptor>(
        SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()), nullptr, &context);
    EXPECT_TRUE(descriptor->IsExplicit());
    EXPECT_EQ(SQL_DESC_ALLOC_USER, descriptor->GetHeader().m_allocType);

    FakeUser first, second, former;
    first.Use(descriptor.get());
    first.Use(descriptor.get());
    second.Use(descriptor.get());
    former.Use(descriptor.get());
    former.SwitchAway();
    descriptor->UnregisterListener(&former);
    EXPECT_EQ(2u, descriptor->GetUserCount());

    descriptor.reset();
    EXPECT_EQ(1, first.m_drops);
    EXPECT_EQ(1, second.m_drops);
    EXPECT_EQ(0, former.m_drops);
    EXPECT_EQ(nullptr, first.m_current);
}
