// Reading server answers: versions, errors, warnings, login pages; and the capability table.
#include "Common/ErrorKey.h"
#include "IDiagnosticSink.h"
#include "PRConnectionSettings.h"
#include "PRServerCapabilities.h"
#include "PRUtils.h"
#include "PrestoAPI.h"
#include "TrinoDriver/Common/StubServer.h"

#include <gtest/gtest.h>

using namespace Corvo::Presto;
using CorvoTest::ThrownKey;

namespace {
// Each case runs one version text through ParseServerVersion and checks the return value and all
// four outputs. "0.140" is refused while "0.141" gives major 0, minor 141 and distro 0. "0.208-e"
// and "0.208-t.3" both give minor 208, distro 1 and the letter before any dot as edition.
// "0.208-ea" and "0.208-SNAPSHOT" are accepted, but their distro and edition stay as seeded. Texts
// with an empty part, "413-e.9", and "99999999999" (beyond a 32-bit major) are refused and write
// nothing.
TEST(PRUtilsTest, ServerVersions)
{
    struct Case
    {
        // The text handed to the parser; the remaining members are the expected return value and
        // the expected outputs after the call.
        const char* m_text;
        bool m_accepted;
        std::uint32_t m_major;
        std::uint32_t m_minor;
        std::int32_t m_distro;
        const char* m_edition;
    };
    // Outputs start at 7, 7, -1, "-": unchanged outputs keep those.
    const Case cases[] = {
        {"405", true, 405, 0, 3, "-"},       {"0.141", true, 0, 141, 0, "-"},
        {"0.140", false, 7, 7, -1, "-"},     {"0.208.1", true, 0, 208, -1, "-"},
        {"0.208-e", true, 0, 208, 1, "e"},   {"0.208-t.3", true, 0, 208, 1, "t"},
        {"0.208-ea", true, 0, 208, -1, "-"}, {"0.208-SNAPSHOT", true, 0, 208, -1, "-"},
        {"1.0", true, 1, 0, 3, "-"},         {"413-e.9", false, 7, 7, -1, "-"},
        {".5", false, 7, 7, -1, "-"},        {"5.", false, 7, 7, -1, "-"},
        {"", false, 7, 7, -1, "-"},          {"99999999999", false, 7, 7, -1, "-"},
    };
    for (const Case& c : cases)
    {
        // The outputs are in/out parameters seeded with values no accepted case produces, so a
        // case can tell an output left alone from one the parser wrote.
        std::uint32_t major = 7;
        std::uint32_t minor = 7;
        std::int32_t distro = -1;
        std::string edition = "-";
        EXPECT_EQ(c.m_accepted, PRUtils::ParseServerVersion(c.m_text, major, minor, distro, edition, nullptr))
            << c.m_text;
        EXPECT_EQ(c.m_major, major) << c.m_text;
        EXPECT_EQ(c.m_minor, minor) << c.m_text;
        EXPECT_EQ(c.m_distro, distro) << c.m_text;
        EXPECT_EQ(c.m_edition, edition) << c.m_text;
    }
}

// ParseAndThrowError picks its key from the document's contents: the first document (errorType, no
// failureInfo) throws PRConnectionError, and the second (failureInfo, no errorType) throws
// PRQueryError. A document without errorCode throws PRJSONParseError.
TEST(PRUtilsTest, ServerErrors)
{
    // The logger keeps what is written at LOG_ERROR, so the checks can search the text with
    // find().
    CorvoTest::KeepingLogger log(Corvo::Support::LOG_ERROR);
    rapidjson::Document denied;
    denied.Parse(R"({"error": {"message": "Access Denied", "errorName": "PERMISSION_DENIED", "errorType": "USER_ERROR",
                     "errorCode": 4}})");
    EXPECT_EQ("PRConnectionError", ThrownKey([&] { PRUtils::ParseAndThrowError(denied, &log, true); }));
    // The logged line carries the message, errorName and errorType one after another, each with
    // its label.
    EXPECT_NE(std::string::npos, log.All().find("| Message: Access Denied Name: PERMISSION_DENIED Type: USER_ERROR"));

    rapidjson::Document failed;
    failed.Parse(R"({"error": {"message": "Access Denied", "errorName": "PERMISSION_DENIED", "errorCode": 4,
                     "failureInfo": {"stack": ["a", "b"]}}})");
    std::string text;
    std::string code;
    // The return is false here, yet text and code are filled: the code arrives as the JSON number
    // 4 and comes back as the string "4". The log line puts the message, " : ", and then each
    // stack frame on a line of its own.
    EXPECT_FALSE(PRUtils::ParseAndLogError(failed, &log, text, code));
    EXPECT_EQ("Access Denied", text);
    EXPECT_EQ("4", code);
    EXPECT_NE(std::string::npos, log.All().find("Access Denied : \na\nb"));
    EXPECT_EQ("PRQueryError", ThrownKey([&] { PRUtils::ParseAndThrowError(failed, &log, true); }));

    // Without errorCode nothing can be reported, so the call throws a parse error whose first
    // parameter names the missing member.
    rapidjson::Document noCode;
    noCode.Parse(R"({"error": {"message": "m"}})");
    try
    {
        PRUtils::ParseAndThrowError(noCode, &log, true);
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        EXPECT_EQ("PRJSONParseError", e.GetMessageKey().GetAsUTF8());
        EXPECT_EQ("errorCode member not found.", e.GetMessageParameters()[0].GetAsUTF8());
    }

    rapidjson::Document document;
    // Trailing text after a document ("{} x") and empty input both return true, while one whole
    // document with blanks around it returns false.
    EXPECT_TRUE(PRUtils::ParseServerResponse("{} x", document, nullptr, nullptr, nullptr));
    EXPECT_TRUE(PRUtils::ParseServerResponse("", document, nullptr, nullptr, nullptr));
    EXPECT_FALSE(PRUtils::ParseServerResponse(" {\"a\": 1} ", document, nullptr, nullptr, nullptr));
}

// The server's "line L:C: " moves where the map says, or is left out where the map has no place;
// a message without that form, or without a map, stays as it came.
TEST(PRUtilsTest, ErrorPositionsMovedIntoTheApplicationsText)
{
    // Line 1 moves 19 columns left; its first 19 columns and line 3 have no place.
    const PRUtils::PositionMap map = [](const PRUtils::TextPosition& in_at) -> std::optional<PRUtils::TextPosition> {
        if ((3 == in_at.m_line) || ((1 == in_at.m_line) && (in_at.m_column <= 19)))
            return std::nullopt;
        return PRUtils::TextPosition{in_at.m_line, (1 == in_at.m_line) ? in_at.m_column - 19 : in_at.m_column};
    };
    const struct
    {
        const char* m_message;
        const char* m_expected;
    } cases[] = {
        {"line 1:20: mismatched input 'SELEC'", "line 1:1: mismatched input 'SELEC'"},
        {"line 1:27: Column 'x' cannot be resolved", "line 1:8: Column 'x' cannot be resolved"},
        {"line 2:6: Table 'nosuch' does not exist", "line 2:6: Table 'nosuch' does not exist"},
        {"line 1:19: at the prefix", "at the prefix"},
        {"line 3:1: in a value", "in a value"},
        {"line 1:: no column", "line 1:: no column"},
        {"line 1:20 no colon", "line 1:20 no colon"},
        {"line 1:99999999999999999999999: too large", "line 1:99999999999999999999999: too large"},
        {"Division by zero", "Division by zero"},
    };
    for (const auto& c : cases)
    {
        // Each message is checked twice. With the map it becomes the expected text; with a null
        // map it must return exactly as it came.
        EXPECT_EQ(c.m_expected, PRUtils::WithApplicationPosition(c.m_message, &map)) << c.m_message;
        EXPECT_EQ(c.m_message, PRUtils::WithApplicationPosition(c.m_message, nullptr)) << c.m_message;
    }
    CorvoTest::KeepingLogger log(Corvo::Support::LOG_ERROR);
    rapidjson::Document plain;
    plain.Parse(R"({"error": {"message": "line 1:20: m", "errorCode": 1}})");
    rapidjson::Document withStack;
    withStack.Parse(R"({"error": {"message": "line 1:20: m", "errorCode": 1, "failureInfo": {"stack": []}}})");
    // Both documents go through ParseAndLogError, with and without failureInfo, so the position is
    // rewritten in the returned text either way.
    for (const rapidjson::Document* document : {&plain, &withStack})
    {
        std::string text;
        std::string code;
        PRUtils::ParseAndLogError(*document, &log, text, code, &map);
        EXPECT_NE(std::string::npos, text.find("line 1:1: m")) << text;
    }
}

// Keeps the texts of the warnings posted to it.
class WarningSink : public Corvo::Support::IDiagnosticSink
{
public:
    // Keeps the first parameter of each warning, in the order the warnings were posted.
    std::vector<std::string> m_texts;
    std::string GetLocale() const override { return "en-US"; }
    // The only overload that records anything. It also checks that the warning arrives with state
    // 0, component 101 and the PRServerResponseWarning key.
    void PostWarning(Corvo::Support::DiagState in_state, int32_t in_component,
                     const Corvo::Support::corvo_wstring& in_key,
                     const std::vector<Corvo::Support::corvo_wstring>& in_parameters, int64_t, int32_t) override
    {
        EXPECT_EQ(0, in_state);
        EXPECT_EQ(101, in_component);
        EXPECT_EQ("PRServerResponseWarning", in_key.GetAsUTF8());
        m_texts.push_back(in_parameters.at(0).GetAsUTF8());
    }
    using Corvo::Support::IDiagnosticSink::PostWarning;
    // A server warning must never arrive as an error exception, so reaching this overload fails
    // the test.
    void PostError(const Corvo::Support::ErrorException&) override { ADD_FAILURE(); }
    void PostError(const Corvo::Support::SQLState&, int32_t, const Corvo::Support::corvo_wstring&, int64_t,
                   int32_t) override
    {}
    void PostError(const Corvo::Support::SQLState&, int32_t, const Corvo::Support::corvo_wstring&,
                   const std::vector<Corvo::Support::corvo_wstring>&, int64_t, int32_t) override
    {}
    void PostError(Corvo::Support::DiagState, int32_t, const Corvo::Support::corvo_wstring&, int64_t, int32_t) override
    {}
    void PostError(Corvo::Support::DiagState, int32_t, const Corvo::Support::corvo_wstring&,
                   const std::vector<Corvo::Support::corvo_wstring>&, int64_t, int32_t) override
    {}
    void PostError(Corvo::Support::PreformattedTag, const Corvo::Support::SQLState&, int32_t,
                   const Corvo::Support::corvo_wstring&, int64_t, int32_t) override
    {}
    void PostError(Corvo::Support::PreformattedTag, Corvo::Support::DiagState, int32_t,
                   const Corvo::Support::corvo_wstring&, int64_t, int32_t) override
    {}
    void PostWarning(Corvo::Support::PreformattedTag, const Corvo::Support::SQLState&, int32_t,
                     const Corvo::Support::corvo_wstring&, int64_t, int32_t) override
    {}
    void PostWarning(Corvo::Support::PreformattedTag, Corvo::Support::DiagState, int32_t,
                     const Corvo::Support::corvo_wstring&, int64_t, int32_t) override
    {}
    void PostWarning(const Corvo::Support::ErrorException&, const Corvo::Support::SQLState&) override {}
    void PostWarning(const Corvo::Support::ErrorException&, int32_t) override {}
    void PostWarning(const Corvo::Support::SQLState&, int32_t, const Corvo::Support::corvo_wstring&,
                     const std::vector<Corvo::Support::corvo_wstring>&, int64_t, int32_t) override
    {}
    void PostWarning(const Corvo::Support::SQLState&, int32_t, const Corvo::Support::corvo_wstring&, int64_t,
                     int32_t) override
    {}
    void PostWarning(Corvo::Support::DiagState, int32_t, const Corvo::Support::corvo_wstring&, int64_t,
                     int32_t) override
    {}
    void SetLocale(const std::string&) override {}
};

// Each element of "warnings" becomes one posted warning. Its text has labelled code, name and
// message when warningCode is present, and only the message when it is absent. With
// m_enableWarnings false nothing is posted, but the parsed document still holds the "warnings"
// member.
TEST(PRUtilsTest, ServerWarningsReachTheSinkUnlessMuted)
{
    const std::string body = R"({"warnings": [{"warningCode": {"code": 1, "name": "W1"}, "message": "m"},
                                              {"message": "n"}]})";
    PRConnectionSettings settings;
    WarningSink sink;
    rapidjson::Document document;
    EXPECT_FALSE(PRUtils::ParseServerResponse(body, document, &settings, nullptr, &sink));
    EXPECT_EQ((std::vector<std::string>{"[Warning Code]: 1 [Warning Code Name]: W1 [Warning Message]: m",
                                        "[Warning Message]: n"}),
              sink.m_texts);
    settings.m_enableWarnings = false;
    sink.m_texts.clear();
    EXPECT_FALSE(PRUtils::ParseServerResponse(body, document, &settings, nullptr, &sink));
    EXPECT_TRUE(sink.m_texts.empty());
    EXPECT_TRUE(document.HasMember("warnings"));
}

// LogHTMLErrorResp returns true exactly when it produced a message, and the expectation derives
// that from whether the expected text is empty. "Invalid credentials given" counts only on the
// first line of a <pre>. An AuthException line gives "Unauthorized user", with more_info taken
// between "- " and the next ".". A <br> before the <pre>, or markup inside it, gives nothing.
TEST(PRUtilsTest, LoginPages)
{
    struct Case
    {
        const char* m_page;
        const char* m_message;
    };
    const Case cases[] = {
        {"<html><pre>x\nInvalid credentials given</pre></html>", ""},
        {"<html><pre>Invalid credentials given here\nsecond</pre></html>", "msg=Invalid credentials given here"},
        {"<html><pre>nothing</pre><pre>a.b.AuthException: Unauthorized user, [LDAP: error code 49 - Bad "
         "pwd.]</pre></html>",
         "msg=Unauthorized user|more_info=Bad pwd"},
        {"<html><pre>user is not a member of the authorized group</pre></html>",
         "msg=Unauthorized user|more_info=user is not a member of the authorized group"},
        {"<html><br><pre>Invalid credentials</pre></html>", ""},
        {"<html><pre>Invalid <b>credentials</b></pre></html>", ""},
    };
    PRConnectionSettings settings;
    for (const Case& c : cases)
    {
        std::string message;
        // The empty last argument and the null logger leave only the settings to shape the
        // message.
        EXPECT_EQ('\0' != c.m_message[0], PRUtils::LogHTMLErrorResp(c.m_page, message, nullptr, &settings, ""))
            << c.m_page;
        EXPECT_EQ(c.m_message, message) << c.m_page;
    }
}

TEST(PRUtilsTest, ConnectResultLine)
{
    PRConnectionSettings settings;
    settings.m_authType = AUTH_LDAP;
    settings.m_uid = "u";
    settings.m_catalog = "c";
    const std::string line =
        PRUtils::FormatConnectResult(true, Corvo::Support::LOG_INFO, &settings, "", "", "H", "unknown");
    // The first 19 characters of the line are skipped. The rest shows the host, the level, the
    // auth type and the key=value pairs joined by "|".
    EXPECT_EQ(" H INFO :LDAP Authentication: user=u|catalog=c|ip_address=Unknown|result=success", line.substr(19));
}

TEST(PRUtilsTest, PreparedStatementNames)
{
    const std::pair<const char*, const char*> cases[] = {
        {"  EXECUTE s1 USING 1, 2", "s1"}, {"execute s2", "s2"},        {"DESCRIBE OUTPUT s1", "s1"},
        {"deallocate prepare s1", "s1"},   {"DESCRIBE INPUT  x ", "x"}, {"SELECT 1", "<none>"},
        {"\tEXECUTE\ts3 USING 'a'", "s3"},
        // Comments are skipped as the server skips them; a "USING" inside one is no clause.
        {"-- c\rEXECUTE s4 USING 1", "s4"}, {"/* x */ DEALLOCATE PREPARE s5 -- done", "s5"},
        {"EXECUTE s6/* USING */USING 1", "s6"}, {"DESCRIBE -- c\r\nINPUT s7", "s7"},
    };
    for (const auto& [statement, expected] : cases)
    {
        std::string name = "<none>";
        PrestoAPI::FindPreparedStatementName(statement, name);
        EXPECT_EQ(expected, name) << statement;
    }
}

// Builds a fresh capability object for each case and renders its seven flags as a '0'/'1' string,
// in the order the comment above lists them. The same version can give different flags by distro:
// 0.148 gives "1101000" with distro 1 but "0001010" with distro 0.
TEST(PRServerCapabilitiesTest, FlagsFollowTheVersion)
{
    // char, float, real, tiny/small, in body, rows count, char cast disabled
    struct Case
    {
        std::uint32_t m_major;
        std::uint32_t m_minor;
        std::int32_t m_distro;
        const char* m_flags;
    };
    const Case cases[] = {
        {0, 147, 1, "0000000"}, {0, 148, 1, "1101000"}, {0, 148, 0, "0001010"},
        {0, 152, 1, "1011100"}, {0, 152, 0, "0011010"}, {0, 205, 0, "1011010"},
        {0, 206, 0, "1011011"}, {1, 0, 1, "1011111"},   {476, 0, 3, "1011011"},
    };
    for (const Case& c : cases)
    {
        PRServerCapabilities capabilities;
        capabilities.UpdateForServerVersion(c.m_major, c.m_minor, c.m_distro);
        std::string flags;
        for (const bool flag :
             {capabilities.IsCharSupported(), capabilities.IsFloatSupported(), capabilities.IsRealSupported(),
              capabilities.IsTinyIntSmallIntSupported(), capabilities.IsPreparedStatementInBody(),
              capabilities.IsRowsColumnRowCount(), capabilities.IsCharLiteralCastDisabled()})
        {
            flags += flag ? '1' : '0';
        }
        EXPECT_EQ(c.m_flags, flags) << c.m_major << "." << c.m_minor << " distro " << c.m_distro;
    }
}
} // namespace

#include "PRSessionState.h"

#include <thread>

namespace {
// Requests are built while statements of the same connection apply the server's session
// changes: every snapshot must be a whole state (run under the sanitizers to see races).
TEST(PRSessionStateTest, SnapshotsWhileTheSessionChanges)
{
    // The writer thread mutates the session 20000 times while this thread takes snapshots until
    // the writer finishes.
    PRSessionState session;
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i)
        {
            // Property names cycle over p0 to p6, so no whole snapshot can hold more than 7
            // properties.
            session.SetSessionProperty("p" + std::to_string(i % 7), std::to_string(i));
            // The transaction id only ever alternates between "tx" and NO_TRANSACTION_ID, so a
            // snapshot showing anything else was read mid-write.
            session.SetTransactionId((0 == i % 2) ? "tx" : NO_TRANSACTION_ID);
            session.RemoveSessionProperty("p" + std::to_string((i + 3) % 7));
            session.PutPreparedStatement("s", std::to_string(i));
        }
        done = true;
    });
    std::size_t snapshots = 0;
    while (!done)
    {
        const PRSessionState::Snapshot snapshot = session.GetSnapshot();
        EXPECT_TRUE(("tx" == snapshot.m_transactionId) || (NO_TRANSACTION_ID == snapshot.m_transactionId));
        EXPECT_LE(snapshot.m_sessionProperties.size(), 7u);
        ++snapshots;
    }
    writer.join();
    EXPECT_LT(0u, snapshots);
    // The statement id counter starts at 0 for each session and counts up by one per call; none of
    // the writer's changes touch it.
    EXPECT_EQ(0, session.GetNextStatementId());
    EXPECT_EQ(1, session.GetNextStatementId());
}
} // namespace
