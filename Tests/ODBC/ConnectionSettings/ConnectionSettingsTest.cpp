#include <gtest/gtest.h>

#include <string>

#include "ConnectionSettings/ConnectionSettings.h"
#include "ErrorException.h"
#include "ODBC/Common/FakeDSIConnection.h"
#include "ODBC/Common/RecordingLogger.h"
#include "ODBC/ODBCIniFile.h"
#include "ODBCDiagnostics/DiagManager.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
std::string ToText(const TextMap& in_map)
{
    std::string text;
    for (const auto& [key, value] : in_map)
        text += key.GetAsUTF8() + "=" + value.GetWStringValue().GetAsUTF8() + ";";
    return text;
}

std::string FromWide(const SQLWCHAR* in_text)
{
    std::string out;
    for (; *in_text; ++in_text)
        out += static_cast<char>(*in_text);
    return out;
}

std::string KeyOf(const ErrorException& in_error)
{
    return in_error.GetDiagnostic().GetMessageKey().GetAsUTF8();
}

class ConnectionSettingsTest : public testing::Test
{
protected:
    ConnectionSettingsTest() : m_diag(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()))
    {
        CorvoTest::UseOdbcIni();
        m_dsi.m_log = &m_log;
        m_context.m_dsiConnection = &m_dsi;
        m_context.m_diagManager = &m_diag;
        m_context.m_log = &m_log;
    }

    std::string Out(ConnectionSettings& io_settings, SQLSMALLINT in_bufferLength, bool* out_complete = nullptr,
                    bool* out_truncated = nullptr)
    {
        SQLWCHAR buffer[512] = {};
        SQLSMALLINT length = 0;
        bool truncated = false;
        const bool complete = io_settings.GetOutConnectionString(buffer, in_bufferLength, &length, truncated);
        if (out_complete)
            *out_complete = complete;
        if (out_truncated)
            *out_truncated = truncated;
        return FromWide(buffer);
    }

    CorvoTest::FakeDSIConnection m_dsi;
    CorvoTest::RecordingLogger m_log;
    DiagManager m_diag;
    ConnectionSettingsContext m_context;
};
} // namespace

TEST_F(ConnectionSettingsTest, ParsesAndMergesWithTheDsnEntry)
{
    const struct
    {
        const char* m_connectionString;
        const char* m_master;
        const char* m_output;
    } cases[] = {
        // The DSN entry fills what the string lacks; a key given in the string wins in any case.
        {"DSN=TestDSN;host=given", "Catalog=tpch;Driver=Nimbusway;DSN=TestDSN;host=given;Port=8080;PWD=dsn-secret;",
         "DSN=TestDSN;host=given;"},
        // DSN first decides even with DRIVER after it; the output puts DSN first.
        {"UID=u;DSN=TestDSN;DRIVER={X}",
         "Catalog=tpch;DRIVER=X;DSN=TestDSN;Host=dsn-host;Port=8080;PWD=dsn-secret;UID=u;",
         "DSN=TestDSN;DRIVER={X};UID=u;"},
        // DRIVER first: no DSN entry is read, DRIVER leads the output with its braces.
        {"DRIVER={X};DSN=TestDSN", "DRIVER=X;DSN=TestDSN;", "DRIVER={X};DSN=TestDSN;"},
        // The first occurrence of a key wins, in any letter case.
        {"DRIVER=X;UID=a;uid=b", "DRIVER=X;UID=a;", "DRIVER=X;UID=a;"},
        // Braces and doubled closing braces: unescaped for the engine, as written for the output.
        {"DRIVER=X;V={a;b};W={c}}d};Z={plain}", "DRIVER=X;V=a;b;W=c}d;Z=plain;",
         "DRIVER=X;V={a;b};W={c}}d};Z={plain};"},
        {"DSN=Missing;X=1", "DSN=Missing;X=1;", "DSN=Missing;X=1;"},
    };
    for (const auto& c : cases)
    {
        ConnectionSettings settings(m_context, corvo_wstring(c.m_connectionString));
        EXPECT_EQ(c.m_master, ToText(settings.GetMasterSettings())) << c.m_connectionString;
        EXPECT_EQ(c.m_output, Out(settings, 512)) << c.m_connectionString;
    }
    for (const char* secret : {"S3cret", "sek"})
        EXPECT_EQ(std::string::npos, m_log.All().find(secret)) << secret;
}

TEST_F(ConnectionSettingsTest, RefusesStringsWithoutDsnOrDriverAndBrokenGrammar)
{
    for (const char* text : {"UID=a;PWD=b", "", "DSN=x;KEY", "DSN={open"})
    {
        try
        {
            ConnectionSettings settings(m_context, corvo_wstring(text));
            ADD_FAILURE() << text;
        }
        catch (const ErrorException& e)
        {
            EXPECT_EQ("HY000", std::string(SQLState(e.GetDiagState()).GetChars(), 5)) << text;
        }
    }
}

TEST_F(ConnectionSettingsTest, SQLConnectArgumentsWinOverTheDsnAndThePasswordIsNeverLogged)
{
    ConnectionSettings settings(m_context, corvo_wstring("TestDSN"), corvo_wstring(""), corvo_wstring("s3cr3t"));
    EXPECT_EQ("Catalog=tpch;Driver=Nimbusway;DSN=TestDSN;Host=dsn-host;Port=8080;PWD=s3cr3t;UID=;",
              ToText(settings.GetMasterSettings()));
    EXPECT_EQ(std::string::npos, m_log.All().find("s3cr3t"));
    EXPECT_EQ(std::string::npos, m_log.All().find("dsn-secret"));
    EXPECT_NE(std::string::npos, m_log.All().find("PWD specified."));
}

TEST_F(ConnectionSettingsTest, ExchangeKeepsProcessedValuesEscapedAndNamesMissingKeys)
{
    m_dsi.m_wanted = {{"HOST", "Server", {}, true}, {"Catalog", "", {"a", "b"}, false}};
    m_dsi.m_processed = {{"Token", "a}b;c"}, {"Plain", "abc"}};
    ConnectionSettings settings(m_context, corvo_wstring("DRIVER=X;PWD=pw"));
    settings.UpdateSettings();
    EXPECT_FALSE(settings.IsRequiredUnknownSettingsEmpty());
    EXPECT_EQ("{[HOST]}", settings.GetMissingRequiredSettingsAsString().GetAsUTF8());
    EXPECT_EQ("", settings.GetMissingRequiredCredentialsAsString().GetAsUTF8());
    bool complete = true;
    EXPECT_EQ("HOST:Server=?;*Catalog={a,b};", Out(settings, 512, &complete));
    EXPECT_FALSE(complete);
    EXPECT_THROW(settings.GetResultConnectionString(), ErrorException);
    // The processed token is a secret: its value never reaches the log.
    EXPECT_EQ(std::string::npos, m_log.All().find("a}b;c"));

    m_dsi.m_wanted.clear();
    settings.UpdateSettings();
    EXPECT_EQ("DRIVER=X;Plain=abc;PWD=pw;Token={a}}b;c};", Out(settings, 512, &complete));
    EXPECT_TRUE(complete);
}

TEST_F(ConnectionSettingsTest, WithSaveFileTheOutputStringHoldsNoSecret)
{
    // The engine settles a secret of its own (as a prompt does) besides the keys of the string.
    m_dsi.m_processed = {{"AccessToken", "settled"}, {"Plain", "abc"}};
    const struct
    {
        const char* m_connectionString;
        const char* m_output;
    } cases[] = {
        {"DRIVER=X;savefile=/f.dsn;UID=u;PWD=p;ProxyPassword=pp;EncryptedPWD=_AB;ExtraCredentials=a:b;Host=h",
         "DRIVER=X;Host=h;Plain=abc;savefile=/f.dsn;UID=u;"},
        {"DSN=TestDSN;ClientPrivateKeyPWD=k;MySecret=s;SAVEFILE=/f.dsn", "DSN=TestDSN;Plain=abc;SAVEFILE=/f.dsn;"},
        // A value holding a secret: an address keeps its place without its user info, a value
        // holding a secret key's pair goes.
        {"DRIVER=X;SAVEFILE=/f.dsn;ProxyHost=http://bob:S3cretInHost@127.0.0.1;UID={u;PWD=S3cretM};Host=h",
         "DRIVER=X;Host=h;Plain=abc;ProxyHost=http://127.0.0.1;SAVEFILE=/f.dsn;"},
        // In braces, the value's content is searched: user info with blanks or quotes, with or
        // without a scheme, and a secret key's pair.
        {"DRIVER=X;SAVEFILE=/f.dsn;ProxyHost={http://alice:sek ritB@h.example};Server={u:sek'rit@h};"
         "Description={PROXYPWD=sekritA};URL={https://u:sek\"rit#@h/x}",
         "DRIVER=X;Plain=abc;ProxyHost={http://h.example};SAVEFILE=/f.dsn;Server={h};URL={https://h/x};"},
        // Without SAVEFILE every key stays as written.
        {"DRIVER=X;UID=u;PWD=p;ProxyPassword=pp;Host=h;ProxyHost=http://bob:S3cretInHost@127.0.0.1",
         "DRIVER=X;AccessToken=settled;Host=h;Plain=abc;ProxyHost=http://bob:S3cretInHost@127.0.0.1;ProxyPassword=pp;"
         "PWD=p;UID=u;"},
    };
    for (const auto& c : cases)
    {
        ConnectionSettings settings(m_context, corvo_wstring(c.m_connectionString));
        settings.UpdateSettings();
        EXPECT_EQ(c.m_output, Out(settings, 512)) << c.m_connectionString;
    }
    for (const char* secret : {"S3cret", "sek"})
        EXPECT_EQ(std::string::npos, m_log.All().find(secret)) << secret;
}

TEST_F(ConnectionSettingsTest, AnEngineAskingAgainForAGivenSettingFails)
{
    m_dsi.m_wanted = {{"UID", "", {}, true}, {"PWD", "", {}, true}};
    m_dsi.m_askAgain = {"UID"};
    ConnectionSettings settings(m_context, corvo_wstring("DRIVER=X;UID=me"));
    try
    {
        settings.UpdateSettings();
        FAIL();
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("UnableToEstConn", KeyOf(e));
        EXPECT_EQ("{[UID]}", e.GetMessageParameters().at(0).GetAsUTF8());
    }
    // With an invalid attribute reported, the same answer is a browse request instead.
    m_diag.PostWarning(static_cast<DiagState>(7), ODBC_ERROR, "InvalidConnStrAttr", -1, -1);
    settings.UpdateSettings();
    EXPECT_EQ("{[PWD] [UID]}", settings.GetMissingRequiredSettingsAsString().GetAsUTF8());
    EXPECT_EQ("{[PWD] [UID]}", settings.GetMissingRequiredCredentialsAsString().GetAsUTF8());
}

TEST_F(ConnectionSettingsTest, FurtherBrowseCallsAnswerTheRequest)
{
    m_dsi.m_wanted = {{"HOST", "", {}, true},
                      {"Mode", "", {"a", "b"}, true},
                      {"Catalog", "", {"x", "y"}, false},
                      {"Schema", "", {}, false}};
    ConnectionSettings settings(m_context, corvo_wstring("DRIVER=X;UID=me"));
    settings.UpdateSettings();

    const struct
    {
        const char* m_text;
        bool m_accepted;
        const char* m_thrownKey;
    } cases[] = {
        {"", false, nullptr},
        {"Mode=a", false, nullptr},                  // a required key is missing
        {"HOST=h;Mode=A", false, nullptr},           // allowed values compare exactly
        {"HOST=h;Mode=a;Catalog=z", false, nullptr}, // not an allowed optional value
        {"HOST=h;Mode=a;UID=other", false, "ConnAttrAlreadyPresent"},
        {"HOST=h;Mode=a;Color=red", false, "NonRequestedConnAttr"},
        {"HOST=;Mode=b;Catalog=x;catalog=z;Schema=s", true, nullptr}, // "?" takes the empty value; first wins
    };
    for (const auto& c : cases)
    {
        try
        {
            EXPECT_EQ(c.m_accepted, settings.AddAdditionalSettings(corvo_wstring(c.m_text))) << c.m_text;
            EXPECT_EQ(nullptr, c.m_thrownKey) << c.m_text;
        }
        catch (const ErrorException& e)
        {
            ASSERT_NE(nullptr, c.m_thrownKey) << c.m_text;
            EXPECT_EQ(c.m_thrownKey, KeyOf(e));
        }
    }
    EXPECT_EQ("Catalog=x;DRIVER=X;HOST=;Mode=b;Schema=s;UID=me;", ToText(settings.GetMasterSettings()));
}

TEST_F(ConnectionSettingsTest, TruncatedOutputIsReportedWithItsFullLength)
{
    ConnectionSettings settings(m_context, corvo_wstring("DRIVER=X;UID=me"));
    SQLWCHAR buffer[8];
    SQLSMALLINT length = 0;
    bool truncated = false;
    EXPECT_TRUE(settings.GetOutConnectionString(buffer, 8, &length, truncated));
    EXPECT_TRUE(truncated);
    EXPECT_EQ(16, length);
    EXPECT_EQ("DRIVER=", FromWide(buffer));
}

TEST_F(ConnectionSettingsTest, CloneAndAssignmentRestoreTheSettings)
{
    m_dsi.m_wanted = {{"HOST", "", {}, true}};
    ConnectionSettings settings(m_context, corvo_wstring("DRIVER=X;UID=me;PWD=pw"));
    settings.UpdateSettings();
    std::unique_ptr<ConnectionSettings> copy = settings.Clone();
    settings.RemoveCredentials();
    EXPECT_TRUE(settings.IsRequiredUnknownSettingsEmpty());
    EXPECT_EQ("DRIVER=X;", ToText(settings.GetMasterSettings()));
    settings = *copy;
    EXPECT_EQ("DRIVER=X;PWD=pw;UID=me;", ToText(settings.GetMasterSettings()));
    EXPECT_FALSE(settings.IsRequiredUnknownSettingsEmpty());

    settings.RemoveExceptDSNOrDriver();
    EXPECT_EQ("DRIVER=X;", ToText(settings.GetMasterSettings()));
}
