// A DSN's secret from load to save: decrypted into its plain key, encrypted back in its scope,
// never stored in clear, and never lost when it cannot be decrypted.
#include "Common/SecretKeyFolders.h"
#include "Dialogs/DSEncryptedConfiguration.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

using namespace Corvo::DriverSupport;
using Corvo::Support::corvo_wstring;

namespace {
// Builds the key pair every test hands to DSEncryptedConfiguration. PWD is the attribute that
// holds the clear value, and EncryptedPWD is the attribute that holds the sealed form.
DSEncryptedConfigKeys PasswordKeys()
{
    DSEncryptedConfigKeys keys;
    keys.m_plainKey = corvo_wstring(u"PWD");
    keys.m_encryptedKey = corvo_wstring(u"EncryptedPWD");
    return keys;
}

// Returns "<absent>" when the attribute is missing, so a test can tell a missing attribute from
// one stored as an empty string.
std::string Get(const DSDSNSettingsMap& in_settings, const char16_t* in_key)
{
    const auto found = in_settings.find(corvo_wstring(in_key));
    return (in_settings.end() == found) ? "<absent>" : found->second.GetAsUTF8();
}

class DSEncryptedConfigurationTest : public ::testing::Test
{
protected:
    // Saves PWD as a DSN would, then loads the stored form into a fresh map.
    DSDSNSettingsMap SaveAndReload(const std::string& in_password, bool in_forAllUsers, std::int32_t in_mode)
    {
        DSDSNSettingsMap settings;
        // The value goes in under lower-case "pwd" while the keys name "PWD", and the checks below
        // expect it sealed and removed. Those checks hold only if the settings map finds the entry
        // under either spelling.
        settings[corvo_wstring(u"pwd")] = corvo_wstring::CreateFromUTF8(in_password);
        DSEncryptedConfiguration save(settings, &m_log, in_mode, PasswordKeys());
        save.SetEncryptForAllUsers(in_forAllUsers);
        // Only FinalizeBeforeSave is called, so the returned map is exactly what a save would
        // store.
        save.FinalizeBeforeSave();
        return settings;
    }

    CorvoTest::SecretKeyFolders m_keys;
    CorvoTest::KeepingLogger m_log{Corvo::Support::LOG_TRACE};
};

TEST_F(DSEncryptedConfigurationTest, SecretsTravelEncryptedInTheirScope)
{
    for (const bool forAllUsers : {false, true})
    {
        DSDSNSettingsMap settings = SaveAndReload("pa55-SECRET", forAllUsers, DS_CONFIG_ADD_DSN);
        EXPECT_EQ("<absent>", Get(settings, u"PWD"));
        const std::string stored = Get(settings, u"EncryptedPWD");
        // The sealed form starts with an underscore and must not contain any part of the clear
        // secret's text.
        EXPECT_EQ('_', stored.front());
        EXPECT_EQ(std::string::npos, stored.find("SECRET"));

        DSEncryptedConfiguration load(settings, &m_log, DS_CONFIG_CONFIGURE_DSN, PasswordKeys());
        // The opposite scope is set before loading. The later scope check then shows that loading
        // takes the scope recorded in the stored text, not the one set here.
        load.SetEncryptForAllUsers(!forAllUsers);
        load.InitializeAfterLoad();
        EXPECT_EQ("pa55-SECRET", load.GetConfigVal().GetAsUTF8());
        // After loading, the clear value lives only in the configuration object and the sealed
        // attribute is gone from the map.
        EXPECT_EQ("<absent>", Get(settings, u"EncryptedPWD"));
        EXPECT_EQ(forAllUsers, load.IsEncryptForAllUsers());
        EXPECT_TRUE(load.IsEncryptConfigVal());
    }
    // The trace-level logger was shared by both passes, so no message at any level may carry the
    // secret.
    EXPECT_EQ(std::string::npos, m_log.All().find("SECRET"));

    // An empty password is stored empty; mode 0 (the connection dialog) changes nothing.
    DSDSNSettingsMap empty = SaveAndReload("", false, DS_CONFIG_ADD_DSN);
    // An empty password leaves an empty EncryptedPWD in the map rather than dropping the
    // attribute.
    EXPECT_EQ("", Get(empty, u"EncryptedPWD"));
    EXPECT_EQ("<absent>", Get(empty, u"PWD"));
    DSDSNSettingsMap prompt = SaveAndReload("x", false, DS_CONFIG_CONNECTION_DIALOG);
    EXPECT_EQ("x", Get(prompt, u"PWD"));
    EXPECT_EQ("<absent>", Get(prompt, u"EncryptedPWD"));
}

TEST_F(DSEncryptedConfigurationTest, LoadRules)
{
    // Both keys: the plain one is used and the stored one stays.
    DSDSNSettingsMap both;
    both[corvo_wstring(u"PWD")] = corvo_wstring(u"plain");
    // "_00" is never decrypted because the plain key wins; it only has to survive unchanged.
    both[corvo_wstring(u"EncryptedPWD")] = corvo_wstring(u"_00");
    DSEncryptedConfiguration withBoth(both, &m_log, DS_CONFIG_CONFIGURE_DSN, PasswordKeys());
    withBoth.InitializeAfterLoad();
    EXPECT_EQ("plain", withBoth.GetConfigVal().GetAsUTF8());
    EXPECT_EQ("_00", Get(both, u"EncryptedPWD"));
    EXPECT_NE(std::string::npos,
              m_log.All().find("The PWD attribute exists. Since PWD connection attribute takes precedence over "
                               "EncryptedPWD the EncryptedPWD attribute will not be read."));

    // Encryption turned off: the stored form goes and the plain value is left to the owner.
    DSDSNSettingsMap off = SaveAndReload("x", false, DS_CONFIG_ADD_DSN);
    // A newly typed clear value is placed over a map that already holds a sealed one.
    off[corvo_wstring(u"PWD")] = corvo_wstring(u"typed");
    DSEncryptedConfiguration plain(off, &m_log, DS_CONFIG_CONFIGURE_DSN, PasswordKeys());
    plain.SetEncryptConfigVal(false);
    corvo_wstring title;
    corvo_wstring text;
    // With encryption off, the call returns true and fills the title and text a dialog shows. The
    // fragments are compared exactly as the product writes them.
    EXPECT_TRUE(plain.GetConfigNotSavedInfoMsg(title, text));
    EXPECT_EQ("Configuration Value Not Saved", title.GetAsUTF8());
    EXPECT_NE(std::string::npos, text.GetAsUTF8().find("The value of the PWD configuration is not being saved."));
    EXPECT_NE(std::string::npos, text.GetAsUTF8().find("DSN Setup dialog dialog and selecting the Encryption Options"));
    // The stale sealed value is dropped and PWD stays in clear, as typed.
    plain.FinalizeBeforeSave();
    EXPECT_EQ("<absent>", Get(off, u"EncryptedPWD"));
    EXPECT_EQ("typed", Get(off, u"PWD"));
    // Once the value is optional and PWD is absent, no not-saved message is produced.
    plain.SetConfigOptional();
    off.erase(corvo_wstring(u"PWD"));
    EXPECT_FALSE(plain.GetConfigNotSavedInfoMsg(title, text));
}

TEST_F(DSEncryptedConfigurationTest, AnUnreadableStoredValueIsKept)
{
    const DSDSNSettingsMap saved = SaveAndReload("pa55-SECRET", false, DS_CONFIG_ADD_DSN);
    const std::string stored = Get(saved, u"EncryptedPWD");
    std::string damaged = stored;
    // One hex digit inside the sealed text is flipped; index 5 is past the leading underscore.
    damaged[5] = ('0' == damaged[5]) ? '1' : '0';
    // Another user, and a damaged value: the field shows empty, the stored value stays through a
    // save until the user types the secret again.
    for (const auto& [user, value] : {std::pair{"bob", stored}, std::pair{"alice", damaged}})
    {
        // After the switch, the original user's key cannot be reached, so even the undamaged value
        // fails to decrypt.
        m_keys.SwitchUser(user);
        // Only warnings and above are kept, so exactly one line shows that the decryption failure
        // is logged once.
        CorvoTest::KeepingLogger log(Corvo::Support::LOG_WARNING);
        DSDSNSettingsMap settings;
        settings[corvo_wstring(u"EncryptedPWD")] = corvo_wstring::CreateFromUTF8(value);
        DSEncryptedConfiguration configuration(settings, &log, DS_CONFIG_CONFIGURE_DSN, PasswordKeys());
        configuration.InitializeAfterLoad();
        EXPECT_TRUE(configuration.IsStoredValueUnreadable());
        EXPECT_EQ("", configuration.GetConfigVal().GetAsUTF8());
        EXPECT_EQ("<absent>", Get(settings, u"PWD"));
        const std::string all = log.All();
        EXPECT_EQ(1, std::count(all.begin(), all.end(), '\n')) << all;
        EXPECT_NE(std::string::npos, all.find("Error occurred while decrypting the config value.")) << all;
        configuration.FinalizeBeforeSave();
        // A save without a new value writes the stored text back unchanged, so an unreadable
        // secret is not lost.
        EXPECT_EQ(value, Get(settings, u"EncryptedPWD")) << user;
        // Once a value is typed, the next save seals it with the current user's key and the
        // unreadable flag clears.
        configuration.SetConfigVal(corvo_wstring(u"new-SECRET"));
        configuration.FinalizeBeforeSave();
        EXPECT_NE(value, Get(settings, u"EncryptedPWD"));
        EXPECT_FALSE(configuration.IsStoredValueUnreadable());
    }
}
} // namespace
