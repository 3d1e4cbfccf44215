/*
 * Tests the connection-string parser, the composers and ConnectionSetting. ParseConnectionString
 * fills two maps with key=value pairs, one with values unescaped and one with the raw text. It
 * returns whether a driver key came first and throws InvalidConnStr on malformed input.
 * ComposeConnectionString and EscapeConnectionStringValue write maps back, bracing values where
 * needed. The tests check that a composed string parses back to the same pairs.
 * ComposeBrowseConnectString writes the browse form from ConnectionSetting entries.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ConnectionSetting.h"
#include "ConnectionSettingParser.h"
#include "ConnectionStringComposer.h"
#include "Support/PlatformAbstraction/ThrownError.h"

using namespace Corvo::Support;

namespace {

// Orders keys without regard to case, so keys that differ only in case fall on one map entry.
struct NoCaseLess
{
    bool operator()(const corvo_wstring& a, const corvo_wstring& b) const { return a.CaseInsensitiveCompare(b) < 0; }
};
using Settings = std::map<corvo_wstring, Variant, NoCaseLess>;
using Pairs = std::vector<std::pair<std::string, std::string>>;

// Turns a map into UTF-8 pairs in the map's case-insensitive key order, which is the order the
// expected tables use.
Pairs AsPairs(const Settings& in_settings)
{
    Pairs pairs;
    for (const auto& [key, value] : in_settings)
        pairs.emplace_back(key.GetAsUTF8(), value.GetWStringValue().GetAsUTF8());
    return pairs;
}

// Builds a corvo_wstring from UTF-8 test text.
corvo_wstring W(const std::string& in_text)
{
    return corvo_wstring::CreateFromUTF8(in_text);
}

} // namespace

TEST(ConnectionStringParser, Table)
{
    // driverFirst is true only when the first pair is the driver key. Braced values lose their
    // braces and turn "}}" into "}" in the values map, while raw keeps them. Key blanks and
    // leading value blanks are trimmed, but trailing value blanks stay. For repeated keys the
    // first wins, empty segments are skipped, and a closing brace can end a pair without ';'.
    struct
    {
        const char* text;
        bool driverFirst;
        Pairs values;
        Pairs raw;
    } cases[] = {
        {"DSN=x;DRIVER={y}", false, {{"DRIVER", "y"}, {"DSN", "x"}}, {{"DRIVER", "{y}"}, {"DSN", "x"}}},
        {"Driver={y};dsn=x", true, {{"Driver", "y"}, {"dsn", "x"}}, {{"Driver", "{y}"}, {"dsn", "x"}}},
        {"UID=a", false, {{"UID", "a"}}, {{"UID", "a"}}},
        {"PWD={a;b}}c};UID=u", false, {{"PWD", "a;b}c"}, {"UID", "u"}}, {{"PWD", "{a;b}}c}"}, {"UID", "u"}}},
        {"  Key  =   value  ;B=2", false, {{"B", "2"}, {"Key", "value  "}}, {{"B", "2"}, {"Key", "value  "}}},
        {"A=1;a=2;A=3", false, {{"A", "1"}}, {{"A", "1"}}},
        {"A=", false, {{"A", ""}}, {{"A", ""}}},
        {"A=;B=2", false, {{"A", ""}, {"B", "2"}}, {{"A", ""}, {"B", "2"}}},
        {" ;; ; ", false, {}, {}},
        {"", false, {}, {}},
        {"A={x}B=2", false, {{"A", "x"}, {"B", "2"}}, {{"A", "{x}"}, {"B", "2"}}},
        {"A=x{y}z;B={}", false, {{"A", "x{y}z"}, {"B", ""}}, {{"A", "x{y}z"}, {"B", "{}"}}},
        {"Server=h\xC3\xA9te;Port=8080",
         false,
         {{"Port", "8080"}, {"Server", "h\xC3\xA9te"}},
         {{"Port", "8080"}, {"Server", "h\xC3\xA9te"}}},
    };
    for (const auto& c : cases)
    {
        Settings settings, raw;
        EXPECT_EQ(c.driverFirst, ConnectionSettingParser::ParseConnectionString(W(c.text), settings, raw)) << c.text;
        EXPECT_EQ(c.values, AsPairs(settings)) << c.text;
        EXPECT_EQ(c.raw, AsPairs(raw)) << c.text;
    }
}

TEST(ConnectionStringParser, MalformedInputKeepsWhatCameBefore)
{
    // The cases are an empty key, a key without '=', an unclosed brace after an earlier pair, and
    // a blank key after one.
    for (const char* text : {"=x", "A", "A={x", "B=1;A={x;y", "B=1; =2"})
    {
        Settings settings, raw;
        EXPECT_EQ("InvalidConnStr",
                  ErrorText([&] { ConnectionSettingParser::ParseConnectionString(W(text), settings, raw); }))
            << text;
        // Pairs parsed before the error stay in the map.
        if (text[0] == 'B')
        {
            EXPECT_EQ((Pairs{{"B", "1"}}), AsPairs(settings)) << text;
        }
    }
    // A default-constructed corvo_wstring is refused, while the empty text W("") in the table
    // yields empty maps.
    Settings settings, raw;
    EXPECT_EQ("InvalidConnStr",
              ErrorText([&] { ConnectionSettingParser::ParseConnectionString(corvo_wstring(), settings, raw); }));
}

TEST(ConnectionStringComposer, EscapesEveryValueAndReparsesToTheSame)
{
    Settings settings;
    for (const auto& [key, value] : Pairs{{"DSN", "d"},
                                          {"PWD", "p;w{o}r=d"},
                                          {"UID", " lead"},
                                          {"Empty", ""},
                                          {"Brace", "}"},
                                          {"Plain", "x y"},
                                          {"driver", "{Nimbus}"}})
        settings.emplace(W(key), Variant(W(value)));
    // Each pair ends with ';'. With false, DSN comes first even though the map order puts Brace
    // and driver ahead of it.
    corvo_wstring composed = ComposeConnectionString(settings, false);
    EXPECT_EQ(0, composed.GetAsUTF8().find("DSN=d;")) << composed.GetAsUTF8();
    // With true and no driver key, the pairs follow map order. The value "}" is braced and its
    // brace doubled.
    EXPECT_EQ("Brace={}}};DSN=d;",
              ComposeConnectionString(Settings{{W("DSN"), Variant(W("d"))}, {W("Brace"), Variant(W("}"))}}, true)
                  .GetAsUTF8());
    Settings reparsed, raw;
    ConnectionSettingParser::ParseConnectionString(composed, reparsed, raw);
    EXPECT_EQ(AsPairs(settings), AsPairs(reparsed)) << composed.GetAsUTF8();

    corvo_wstring driverFirst = ComposeConnectionString(settings, true);
    // With true the driver pair leads; its braces are kept as text inside a new pair of braces,
    // with the '}' doubled.
    EXPECT_EQ(0, driverFirst.GetAsUTF8().find("driver={{Nimbus}}};")) << driverFirst.GetAsUTF8();
    EXPECT_EQ("", ComposeConnectionString(Settings(), true).GetAsUTF8());

    struct
    {
        const char* in;
        const char* out;
    } escapes[] = {{"", ""}, {"plain", "plain"}, {"a}b", "{a}}b}"}, {"x=1", "{x=1}"}, {"a@b", "{a@b}"}};
    for (const auto& e : escapes)
        EXPECT_EQ(e.out, EscapeConnectionStringValue(W(e.in)).GetAsUTF8()) << e.in;
}

// Keys lose only the ASCII blanks the parser skips between pairs: one that begins with another
// space (U+001C, U+2003) keeps it, so that the composed string gives the same keys back.
TEST(ConnectionStringComposer, KeysWithOtherSpacesComposeBackToThemselves)
{
    Settings settings, raw;
    // Only ASCII blanks are trimmed from keys: the "\r" after \x1D and the space after K go. After
    // the ';' that ends the "2" pair, the key runs up to the next '=', so it keeps the ';' that
    // follows \x1C.
    ConnectionSettingParser::ParseConnectionString(W("B=1;\x1D\r=2;\x1C;C=3;\xE2\x80\x83K =4"), settings, raw);
    EXPECT_EQ((Pairs{{"\x1C;C", "3"}, {"\x1D", "2"}, {"B", "1"}, {"\xE2\x80\x83K", "4"}}), AsPairs(settings));
    Settings reparsed;
    // The composed string has to give back exactly the same keys and values.
    ConnectionSettingParser::ParseConnectionString(ComposeConnectionString(settings, false), reparsed, raw);
    EXPECT_EQ(AsPairs(settings), AsPairs(reparsed));
}

TEST(ConnectionStringComposer, BrowseString)
{
    std::map<corvo_wstring, ConnectionSetting, NoCaseLess> browse;
    ConnectionSetting host(ConnectionSetting::REQUIRED);
    host.InsertValue(Variant(W("?")));
    ConnectionSetting catalog(ConnectionSetting::OPTIONAL);
    catalog.SetLabel(W("Catalog"));
    catalog.SetValues({Variant(W("a")), Variant(W("b}"))});
    ConnectionSetting schema(ConnectionSetting::REQUIRED);
    ConnectionSetting password(ConnectionSetting::PROCESSED);
    password.InsertValue(Variant(W("a;b")));
    browse.emplace(W("PWD"), password);
    browse.emplace(W("HOST"), host);
    browse.emplace(W("CATALOG"), catalog);
    browse.emplace(W("SCHEMA"), schema);
    // An OPTIONAL setting gets '*' and its label, and its values are listed comma-separated in
    // braces with '}' doubled. A value containing ';' is braced. A REQUIRED setting without values
    // becomes {}. Entries follow key order.
    EXPECT_EQ("*CATALOG:Catalog={a,b}}};HOST=?;PWD={a;b};SCHEMA={};", ComposeBrowseConnectString(browse).GetAsUTF8());
    EXPECT_EQ("", ComposeBrowseConnectString(std::map<corvo_wstring, ConnectionSetting, NoCaseLess>()).GetAsUTF8());
}

TEST(ConnectionSetting, ValueRules)
{
    // A PROCESSED setting refuses empty values and holds one value at most.
    ConnectionSetting setting(ConnectionSetting::PROCESSED);
    EXPECT_FALSE(setting.AcceptsEmptyValue());
    // Inserting an empty Variant stores nothing.
    setting.InsertValue(Variant());
    EXPECT_TRUE(setting.GetValues().empty());
    setting.InsertValue(Variant(W("one")));
    setting.InsertValue(Variant(W("two")));
    // The second insert and the two-value SetValues each leave a single value.
    EXPECT_EQ(1u, setting.GetValues().size());
    setting.SetValues({Variant(W("a")), Variant(W("b"))});
    EXPECT_EQ(1u, setting.GetValues().size());
    ConnectionSetting other;
    EXPECT_TRUE(other.AcceptsEmptyValue());
    // After assignment the copy is PROCESSED, yet it still accepts an empty value as a
    // default-constructed setting does.
    other = setting;
    EXPECT_TRUE(other.AcceptsEmptyValue());
    EXPECT_TRUE(other.IsProcessed());
}
