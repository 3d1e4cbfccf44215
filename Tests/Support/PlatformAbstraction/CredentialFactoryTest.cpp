/*
 * Checks that a CorvoCredentialFactory built with two null arguments yields no local credentials
 * and that authentication throws with a status code after clearing the output token.
 */
#include <gtest/gtest.h>

#include "ICredentialFactory.h"
#include "Support/PlatformAbstraction/ThrownError.h"

using namespace Corvo::Support;

TEST(CorvoCredentialFactory, ReportsNoCredentials)
{
    CorvoCredentialFactory factory(nullptr, nullptr);
    EXPECT_EQ(nullptr, factory.GetLocalCredentials());
    SecurityToken output{1, 2, 3};
    EXPECT_EQ("IntegratedSecurityAuthFailed Status Code: 2148074254",
              ErrorText([&] { factory.GetAuthenticatedCredentials(SecurityToken{9}, output); }));
    // The three bytes placed in output beforehand are gone after the failure.
    EXPECT_TRUE(output.empty());
}
