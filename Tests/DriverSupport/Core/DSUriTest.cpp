/*
 * Checks how Uri::Parse splits text into scheme, authority (host, port, user name, password),
 * path, query and fragment, and how it refuses malformed text. A table of texts is parsed and
 * every part is compared, then ToString and equality are checked on a few parsed values. A second
 * table of bad texts goes through FailureOf, which reduces each thrown error to a short string
 * naming its reason or its scheme. The remaining tests cover how the two error types turn into
 * message keys and readable texts with user info hidden, and how the setters normalise what they
 * are given.
 */
#include "Common/ErrorKey.h"
#include "Core/DSUri.h"

#include <gtest/gtest.h>

using Corvo::DriverSupport::Uri;

namespace {
// One expected parse. An empty string or a port of 0 is what the getters return for a part that
// the text does not contain.
struct ParseCase
{
    const char* text;
    Uri::Scheme scheme;
    const char* host;
    std::uint32_t port;
    const char* user;
    const char* password;
    const char* path;
    const char* fragment;
};

// The reason a text fails with, or the scheme an unsupported-scheme error names.
std::string FailureOf(const std::string& in_text)
{
    // Returns "" when Parse succeeds, so an expected failure that never happens shows up as a
    // mismatch against "". Exceptions of any other type propagate and fail the test.
    try
    {
        // The parsed value is discarded; only whether Parse throws, and what it throws, matters
        // here.
        Uri::Parse(in_text);
    }
    catch (const Uri::ParseException& e)
    {
        return "parse: " + e.GetReason();
    }
    catch (const Uri::UnsupportedSchemeError& e)
    {
        return "scheme: " + e.GetScheme();
    }
    return "";
}
} // namespace

TEST(DSUriTest, ParsesItsParts)
{
    // With no scheme, as in "", "proxy.corp", "/p?k=v#f" and "[::1]:81", the scheme is HTTPS. The
    // path keeps its leading "/" and the fragment its "#", and the query is part of neither. A
    // port reads only its leading digits ("81x" gives 81), while a second colon leaves no port at
    // all (0).
    const ParseCase cases[] = {
        {"", Uri::SCHEME_HTTPS, "", 0, "", "", "", ""},
        {"http://u:p@h:81/a/b?x=1&y#f", Uri::SCHEME_HTTP, "h", 81, "u", "p", "/a/b", "#f"},
        {"proxy.corp", Uri::SCHEME_HTTPS, "proxy.corp", 0, "", "", "", ""},
        {"http:/", Uri::SCHEME_HTTP, "", 0, "", "", "/", ""},
        {"socks5://s:1080", Uri::SCHEME_SOCKS5, "s", 1080, "", "", "", ""},
        {"https://u@h", Uri::SCHEME_HTTPS, "h", 0, "u", "", "", ""},
        {"http://h:81x", Uri::SCHEME_HTTP, "h", 81, "", "", "", ""}, // the digits before a letter
        {"http://h:1:2", Uri::SCHEME_HTTP, "h", 0, "", "", "", ""},  // two colons: no port
        {"/p?k=v#f", Uri::SCHEME_HTTPS, "", 0, "", "", "/p", "#f"},
        {"http://h?", Uri::SCHEME_HTTP, "h", 0, "", "", "", ""},
        // A bracketed IPv6 literal is one host; its colons end neither a scheme nor a host.
        {"http://[::1]", Uri::SCHEME_HTTP, "[::1]", 0, "", "", "", ""},
        {"https://u:p@[fe80::1%25eth0]:3128/p", Uri::SCHEME_HTTPS, "[fe80::1%25eth0]", 3128, "u", "p", "/p", ""},
        {"[::1]:81", Uri::SCHEME_HTTPS, "[::1]", 81, "", "", "", ""},
    };
    // Each check streams the case's text, so a failure names the row it came from.
    for (const ParseCase& c : cases)
    {
        const Uri uri = Uri::Parse(c.text);
        EXPECT_EQ(c.scheme, uri.GetScheme()) << c.text;
        EXPECT_EQ(c.host, uri.GetAuthority().GetHost()) << c.text;
        EXPECT_EQ(c.port, uri.GetAuthority().GetPort()) << c.text;
        EXPECT_EQ(c.user, uri.GetAuthority().GetUserName()) << c.text;
        EXPECT_EQ(c.password, uri.GetAuthority().GetPassword()) << c.text;
        EXPECT_EQ(c.path, uri.GetPath()) << c.text;
        EXPECT_EQ(c.fragment, uri.GetFragment()) << c.text;
    }
    const Uri full = Uri::Parse("http://u:p@h:81/a/b?x=1&y#f");
    // "x=1&y" yields two parameters, and a key with no "=" gets an empty value.
    ASSERT_EQ(2u, full.GetQuery().size());
    EXPECT_EQ(std::make_pair(std::string("y"), std::string()), full.GetQuery()[1]);
    // The argument decides whether user info is printed: false drops "u:p@" and keeps everything
    // else.
    EXPECT_EQ("http://u:p@h:81/a/b?x=1&y#f", full.ToString(true));
    EXPECT_EQ("http://h:81/a/b?x=1&y#f", full.ToString(false));
    // An empty Uri prints as nothing, even though its scheme reads as HTTPS.
    EXPECT_EQ("", Uri::Parse("").ToString(true));
    EXPECT_EQ("http://[::1]:3128", Uri::Parse("http://[::1]:3128").ToString(false));
    // The fragment takes no part in equality.
    EXPECT_EQ(Uri::Parse("http://h/p#a"), Uri::Parse("http://h/p#b"));
    // The scheme does take part in equality.
    EXPECT_FALSE(Uri::Parse("http://h/p") == Uri::Parse("https://h/p"));
}

TEST(DSUriTest, RefusesMalformedText)
{
    // Scheme names are matched in their exact case, so "HTTP" is unsupported. Whatever precedes
    // the first colon is taken as a scheme, as in "h:3128" and "/a:b". A non-numeric port and an
    // oversized port each have a reason of their own. An unclosed bracket, text right after "]",
    // and a dotted address inside brackets all fail as invalid IPv6.
    const std::pair<const char*, const char*> cases[] = {
        {"h:3128", "scheme: h"}, // a port without a scheme: the host reads as a scheme name
        {"HTTP://h", "scheme: HTTP"},
        {"http:", "parse: Invalid character when parsing: "},
        {"http://", "parse: Host cannot be empty."},
        {"http://a@b@c", "parse: Authority separator `@` specified, but too many authority strings."},
        {"http://:p@h", "parse: Userinfo separator `:` specified, but missing username."},
        {"http://h/?&a=1", "parse: Query parameters must have at least a key."},
        {"http://h/?=v", "parse: Query parameters must have at least a key."},
        {"*h", "parse: Invalid character when parsing: *"},
        {"http://h:x", "parse: invalid stoul argument"},
        {"http://h:99999999999", "parse: stoul argument out of range"},
        {"/a:b", "scheme: /a"}, // any colon first ends a scheme name
        {"http://[::1", "parse: Invalid IPv6 address."},
        {"http://[::1]x", "parse: Invalid IPv6 address."},
        {"http://[1.2.3.4]", "parse: Invalid IPv6 address."},
        {"http://[::1]:x", "parse: invalid stoul argument"},
    };
    for (const auto& [text, failure] : cases)
    {
        EXPECT_EQ(failure, FailureOf(text)) << text;
    }
}

// A parse error is raised under the "WithReason" key only when its reason is not empty.
TEST(DSUriTest, ErrorsTranslateIntoDiagnostics)
{
    EXPECT_EQ("UnsupportedUriSchemeErr",
              CorvoTest::ThrownKey([] { Uri::UnsupportedSchemeError("h").RaiseTranslated(); }));
    EXPECT_EQ("UriParseExceptionErrWithReason",
              CorvoTest::ThrownKey([] { Uri::ParseException("x", "why").RaiseTranslated(); }));
    EXPECT_EQ("UriParseExceptionErr", CorvoTest::ThrownKey([] { Uri::ParseException("x", "").RaiseTranslated(); }));
    EXPECT_STREQ("Invalid URI: x. Reason: why.", Uri::ParseException("x", "why").what());
    // Everything between "://" and the last "@" is replaced with "***", so "u:p@w" disappears
    // entirely.
    EXPECT_STREQ("Invalid URI: http://***@h. Reason: why.", Uri::ParseException("http://u:p@w@h", "why").what());
    EXPECT_STREQ("Unsupported scheme: h", Uri::UnsupportedSchemeError("h").what());
    // A copy keeps the URI text it was built with.
    const Uri::ParseException copy = Uri::ParseException("u", "r");
    EXPECT_EQ("u", copy.GetUri());
}

TEST(DSUriTest, SettersNormalise)
{
    Uri uri;
    // SetPath adds a missing leading "/", and an empty path becomes "/".
    uri.SetPath("a");
    EXPECT_EQ("/a", uri.GetPath());
    uri.SetPath("");
    EXPECT_EQ("/", uri.GetPath());
    uri.SetFragment("f");
    EXPECT_EQ("#f", uri.GetFragment());
    // Only the scheme name before "://" is taken; the rest of the text has no effect.
    uri.SetScheme("http://ignored");
    EXPECT_EQ(Uri::SCHEME_HTTP, uri.GetScheme());
    // A second value under the same key is kept beside the first rather than replacing it.
    uri.AddQueryParameter("k", "v");
    uri.AddQueryParameter("k", "w");
    // This copies the query out of the Uri, so the removals below change only the copy. Remove
    // with a key and a value drops just that pair, while Remove with a key alone drops every pair
    // under it.
    Uri::QueryList query = uri.GetQuery();
    query.Remove("k", "v");
    EXPECT_EQ("?k=w", query.ToString());
    query.Remove("k");
    EXPECT_TRUE(query.empty());
}
