#include <gtest/gtest.h>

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
