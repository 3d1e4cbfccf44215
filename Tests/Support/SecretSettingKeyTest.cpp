#include <gtest/gtest.h>

#include "Common/TestLocale.h"
#include "SecretSettingKey.h"

using namespace Corvo::Support;

TEST(SecretSettingKey, MasksEverySecretKind)
{
    struct
    {
        const char* key;
        const char* shown;
    } cases[] = {{"PWD", "*****"},
                 {"pwd", "*****"},
                 {"LDAPPassword", "*****"},
                 {"ClientPrivateKeyPassword", "*****"},
                 {"ProxyPwd", "*****"},
                 {"EncryptedPWD", "*****"},
                 {"AccessToken", "***"},
                 {"refresh_token", "***"},
                 {"ClientSecret", "***"},
                 {"EncryptedAccessKey", "***"},
                 {"ExtraCredentials", "***"},
                 {"UID", "v"},
                 {"Host", "v"},
                 {"LogLevel", "v"},
                 {"DSN", "v"},
                 {"", "v"}};
    for (auto& c : cases)
    {
        EXPECT_EQ(c.shown, MaskSettingValue(c.key, "v")) << c.key;
        EXPECT_EQ(std::string(c.shown) != "v", IsSecretSettingKey(c.key)) << c.key;
    }
}

// Under a Turkish locale the C library upper-cases 'i' to itself: "Credential" must still match.
TEST(SecretSettingKey, MatchesUnderTurkishLocale)
{
    Corvo::Test::ScopedLocale turkish("tr_TR.UTF-8");
    ASSERT_TRUE(turkish.Switched());
    for (const char* key : {"ExtraCredential", "ClientSecret", "id_token", "Encryptedpassword", "ProxyPwd"})
    {
        EXPECT_TRUE(IsSecretSettingKey(key)) << key;
        EXPECT_NE("v", MaskSettingValue(key, "v")) << key;
    }
    EXPECT_FALSE(IsSecretSettingKey("ClientId"));
}
