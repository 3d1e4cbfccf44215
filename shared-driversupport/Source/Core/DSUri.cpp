/*
 * Parses URL text into a Uri and writes a Uri back as text, with the exceptions that report parse
 * failures. Parse works on a copy of the text: ParseScheme consumes a leading scheme name, or
 * prepends "//" so that a bare host or bracketed literal reads as an authority. A loop then looks
 * at the character at the current position: "//" goes to ParseAuthority, "/" to ParsePath, "?" to
 * ParseQuery and "#" ends with the fragment. Each step returns the position of the next part, or
 * nothing to stop. Errors carry the caller's original text, not the working copy.
 */
#include "Core/DSUri.h"

#include "GeneralUtils/DSCURLUtils.h"
#include "SecretSettingKey.h"

#include <array>
#include <limits>

using Corvo::Support::corvo_wstring;
using Corvo::Support::DIAG_GENERAL_ERROR;
using Corvo::Support::ErrorException;

namespace Corvo::DriverSupport {
namespace {
// One table serves both lookups in each direction; the empty name maps to SCHEME_NONE, so an empty
// scheme text is accepted rather than refused.
constexpr std::array<std::pair<const char*, Uri::Scheme>, 4> SCHEME_NAMES{
    {{"", Uri::SCHEME_NONE}, {"http", Uri::SCHEME_HTTP}, {"https", Uri::SCHEME_HTTPS}, {"socks5", Uri::SCHEME_SOCKS5}}};

// Always yields at least one field, so callers may read fields[0] unchecked: "" gives [""], and
// "a::b" gives ["a", "", "b"].
std::vector<std::string> SplitAll(const std::string& in_text, char in_separator)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    while (true)
    {
        const std::size_t end = in_text.find(in_separator, start);
        // The last field runs to the end of the text, including when no separator was found at
        // all.
        fields.push_back(in_text.substr(start, (std::string::npos == end) ? std::string::npos : end - start));
        if (std::string::npos == end)
        {
            return fields;
        }
        start = end + 1;
    }
}

bool IsAsciiAlnum(char in_char)
{
    // Compares against ranges instead of calling std::isalnum, so the locale has no effect and a
    // negative char needs no cast.
    return ((in_char >= 'a') && (in_char <= 'z')) || ((in_char >= 'A') && (in_char <= 'Z')) ||
           ((in_char >= '0') && (in_char <= '9'));
}

// The port text as the standard unsigned conversion reads it: leading blanks and a sign, then
// digits up to the first other character.
std::uint32_t ConvertPort(const std::string& in_uri, const std::string& in_text)
{
    unsigned long value = 0;
    try
    {
        // Examples: "8080abc" gives 8080, while "abc" throws invalid_argument, which is turned
        // into a ParseException.
        value = std::stoul(in_text);
    }
    catch (const std::out_of_range&)
    {
        throw Uri::ParseException(in_uri, "stoul argument out of range");
    }
    catch (const std::invalid_argument&)
    {
        throw Uri::ParseException(in_uri, "invalid stoul argument");
    }
    // Where unsigned long is 64 bits, stoul accepts values that do not fit the 32-bit port, so
    // this second bound is needed.
    if (value > std::numeric_limits<std::uint32_t>::max())
    {
        throw Uri::ParseException(in_uri, "stoul argument out of range");
    }
    return static_cast<std::uint32_t>(value);
}

corvo_wstring Wide(const std::string& in_text)
{
    // Message parameters of ErrorException are wide strings; the UTF-8 bytes are converted as they
    // stand.
    return corvo_wstring::CreateFromUTF8(in_text);
}

// "[...]" as libcurl's URL API takes it for a host (an IPv6 address, with a zone when one is given).
bool IsIpv6Literal(const std::string& in_text)
{
    // A URL handle is created and freed on each call; the host part is set only to see whether
    // libcurl accepts it.
    CURLU* url = curl_url();
    const bool valid = (nullptr != url) && (CURLUE_OK == curl_url_set(url, CURLUPART_HOST, in_text.c_str(), 0));
    curl_url_cleanup(url);
    return valid;
}
} // namespace

const char* AbstractTranslatableException::what() const noexcept
{
    // The text is built on the first call and then kept in the mutable members, so later calls
    // return the same pointer.
    if (m_hasWhat)
    {
        return m_what.c_str();
    }
    try
    {
        // The base is always constructed with an empty text, so this falls through to
        // GetMessageText.
        std::string text = std::runtime_error::what();
        if (text.empty())
        {
            text = GetMessageText();
        }
        m_what = std::move(text);
        m_hasWhat = true;
        return m_what.c_str();
    }
    catch (...)
    {
        // A failure while building the text, such as a failed allocation, yields a fixed literal
        // instead, which keeps what() noexcept.
        return "Failed to generate message for std::exception::what().";
    }
}

Uri::ParseException::ParseException(std::string in_uri, std::string in_reason)
    : m_uri(std::move(in_uri)), m_reason(std::move(in_reason))
{}

// Starts from a fresh base, so the cached what() text is not copied; the copy rebuilds it on
// demand.
Uri::ParseException::ParseException(const ParseException& in_other) : AbstractTranslatableException()
{
    *this = in_other;
}

Uri::ParseException& Uri::ParseException::operator=(const ParseException& in_other)
{
    if (this == &in_other)
    {
        return *this;
    }
    try
    {
        m_uri = in_other.m_uri;
    }
    catch (const std::bad_alloc&)
    {
        // A failed allocation leaves a placeholder instead of propagating bad_alloc out of the
        // copy.
        m_uri = "{Unable to copy the URI.}";
    }
    try
    {
        m_reason = in_other.m_reason;
    }
    catch (const std::bad_alloc&)
    {
        // An empty reason stays empty, so the message without a reason is still the form chosen.
        m_reason = in_other.m_reason.empty() ? std::string() : "{Unable to copy the error reason.}";
    }
    return *this;
}

// The text may be a proxy address with user info: the message never shows it, whatever it holds.
void Uri::ParseException::RaiseTranslated() const
{
    const corvo_wstring uri = Wide(Corvo::Support::MaskValueUrlCredentials(m_uri));
    if (m_reason.empty())
    {
        // Two message keys are used: this one when no reason was given, the other when the reason
        // is passed as a second parameter.
        throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"UriParseExceptionErr", {uri});
    }
    throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"UriParseExceptionErrWithReason", {uri, Wide(m_reason)});
}

std::string Uri::ParseException::GetMessageText() const
{
    std::string text = "Invalid URI: " + Corvo::Support::MaskValueUrlCredentials(m_uri) + ".";
    if (!m_reason.empty())
    {
        text += " Reason: " + m_reason + ".";
    }
    return text;
}

Uri::UnsupportedSchemeError::UnsupportedSchemeError(std::string in_scheme) : m_scheme(std::move(in_scheme))
{}

Uri::UnsupportedSchemeError::UnsupportedSchemeError(const UnsupportedSchemeError& in_other)
    : AbstractTranslatableException()
{
    *this = in_other;
}

Uri::UnsupportedSchemeError& Uri::UnsupportedSchemeError::operator=(const UnsupportedSchemeError& in_other)
{
    if (this != &in_other)
    {
        try
        {
            m_scheme = in_other.m_scheme;
        }
        catch (const std::bad_alloc&)
        {
            m_scheme = "{Unable to copy scheme.}";
        }
    }
    return *this;
}

void Uri::UnsupportedSchemeError::RaiseTranslated() const
{
    throw ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, u"UnsupportedUriSchemeErr", {Wide(m_scheme)});
}

std::string Uri::UnsupportedSchemeError::GetMessageText() const
{
    return "Unsupported scheme: " + m_scheme;
}

std::string Uri::Authority::ToString(bool in_includeUserInfo) const
{
    // With no host nothing is written, even when a port or user info is present.
    if (m_host.empty())
    {
        return std::string();
    }
    std::string text = "//";
    // User info is written only when a user name exists, and the password only when it is
    // non-empty. For example, user "u", password "", host "h" and port 8080 give "//u@h:8080".
    if (in_includeUserInfo && !m_userInfo.m_userName.empty())
    {
        text += m_userInfo.m_userName;
        if (!m_userInfo.m_password.empty())
        {
            text += ":" + m_userInfo.m_password;
        }
        text += "@";
    }
    text += m_host;
    // Port 0 stands for no port and is not written.
    if (0 != m_port)
    {
        text += ":" + std::to_string(m_port);
    }
    return text;
}

void Uri::QueryList::Remove(const std::string& in_key, const std::string& in_value)
{
    std::erase_if(*this,
                  [&](const auto& in_pair) { return (in_pair.first == in_key) && (in_pair.second == in_value); });
}

void Uri::QueryList::Remove(const std::string& in_key)
{
    std::erase_if(*this, [&](const auto& in_pair) { return in_pair.first == in_key; });
}

std::string Uri::QueryList::ToString() const
{
    if (empty())
    {
        return std::string();
    }
    std::string text = "?";
    for (std::size_t i = 0; i < size(); ++i)
    {
        if (0 != i)
        {
            text += "&";
        }
        text += (*this)[i].first;
        // An empty value writes the key alone: (a,1) and (b,"") give "?a=1&b".
        if (!(*this)[i].second.empty())
        {
            text += "=" + (*this)[i].second;
        }
    }
    return text;
}

std::optional<Uri::Scheme> Uri::FindScheme(const std::string& in_name)
{
    for (const auto& [name, scheme] : SCHEME_NAMES)
    {
        if (in_name == name)
        {
            return scheme;
        }
    }
    return std::nullopt;
}

std::string Uri::GetSchemeName(Scheme in_scheme)
{
    for (const auto& [name, scheme] : SCHEME_NAMES)
    {
        if (in_scheme == scheme)
        {
            return name;
        }
    }
    // Reached only for a value that is not in the table.
    throw std::out_of_range("Uri::GetSchemeName");
}

void Uri::SetScheme(const std::string& in_text)
{
    const std::optional<Scheme> scheme = FindScheme(in_text.substr(0, in_text.find(':')));
    if (!scheme)
    {
        throw UnsupportedSchemeError(in_text);
    }
    m_scheme = *scheme;
}

void Uri::SetPath(const std::string& in_path)
{
    // A missing leading slash is added: "p" becomes "/p", and "" becomes "/".
    m_path = (in_path.empty() || ('/' != in_path.front())) ? "/" + in_path : in_path;
}

void Uri::AddQueryParameter(const std::string& in_key, const std::string& in_value)
{
    m_query.emplace_back(in_key, in_value);
}

void Uri::SetFragment(const std::string& in_fragment)
{
    // The stored fragment always starts with "#" unless it is empty.
    m_fragment = (in_fragment.empty() || ('#' == in_fragment.front())) ? in_fragment : "#" + in_fragment;
}

std::string Uri::ToString(bool in_includeUserInfo) const
{
    const std::string rest = m_authority.ToString(in_includeUserInfo) + m_path + m_query.ToString() + m_fragment;
    // A URI with nothing but its default scheme writes as nothing.
    if ((SCHEME_NONE == m_scheme) || rest.empty())
    {
        return rest;
    }
    return GetSchemeName(m_scheme) + ":" + rest;
}

bool Uri::operator==(const Uri& in_other) const
{
    // The queries are compared as plain vectors, so order counts: the same pairs in another order
    // compare unequal.
    return (m_scheme == in_other.m_scheme) && (m_authority == in_other.m_authority) && (m_path == in_other.m_path) &&
           (static_cast<const std::vector<std::pair<std::string, std::string>>&>(m_query) ==
            static_cast<const std::vector<std::pair<std::string, std::string>>&>(in_other.m_query));
}

std::optional<std::size_t> Uri::ParseScheme(const std::string& in_original, std::string& io_text)
{
    const std::size_t colon = io_text.find(':');
    // The colons of a bracketed IPv6 literal end no scheme name.
    const bool startsWithLiteral = !in_original.empty() && ('[' == in_original.front());
    // Any colon in a text of two or more characters marks a scheme. In "host:8080", "host" is read
    // as a scheme name, and SetScheme throws UnsupportedSchemeError because it is not a known
    // name.
    if (!startsWithLiteral && (io_text.size() >= 2) && (std::string::npos != colon))
    {
        SetScheme(io_text.substr(0, colon));
        return colon + 1;
    }
    if (startsWithLiteral || (!in_original.empty() && IsAsciiAlnum(in_original.front())))
    {
        // A bare host such as "example.com" becomes "//example.com" and is parsed as an authority;
        // the scheme stays at its default.
        io_text.insert(0, "//");
    }
    return 0;
}

std::optional<std::size_t> Uri::ParseAuthority(const std::string& in_original, const std::string& in_text,
                                               std::size_t in_position)
{
    if (in_text.empty() || (in_position + 1 >= in_text.size()))
    {
        return std::nullopt;
    }
    const std::size_t slash = in_text.find('/', in_position);
    // Parse calls this only at a "//", so the slash found is the one at in_position and the
    // authority starts just after the pair.
    const std::size_t start = (std::string::npos == slash) ? 0 : slash + 2;
    std::size_t end = in_text.find('/', start);
    // The authority ends at the first "/" after its start; failing that, at the first "?"; failing
    // that, at the first "#".
    for (const char stop : {'?', '#'})
    {
        if (std::string::npos == end)
        {
            end = in_text.find(stop, start);
        }
    }
    const std::string text = in_text.substr(start, (std::string::npos == end) ? std::string::npos : end - start);

    Authority authority;
    std::string hostAndPort = text;
    if (std::string::npos != text.find('@'))
    {
        const std::vector<std::string> parts = SplitAll(text, '@');
        // The user info is separated by at most one "@", so a user name or password holding "@" is
        // refused.
        if (parts.size() > 2)
        {
            throw ParseException(in_original, "Authority separator `@` specified, but too many authority strings.");
        }
        // An empty user part, as in "@host", sets no user info; ":pw@host", with a password but no
        // name, throws.
        if (!parts[0].empty())
        {
            const std::vector<std::string> fields = SplitAll(parts[0], ':');
            if (fields[0].empty())
            {
                throw ParseException(in_original, "Userinfo separator `:` specified, but missing username.");
            }
            authority.SetUserName(fields[0]);
            if (fields.size() > 1)
            {
                authority.SetPassword(fields[1]);
            }
        }
        hostAndPort = parts[1];
    }
    if (!hostAndPort.empty() && ('[' == hostAndPort.front()))
    {
        // An IPv6 literal, then nothing or a colon and the port.
        const std::size_t close = hostAndPort.find(']');
        const std::string host = hostAndPort.substr(0, (std::string::npos == close) ? close : close + 1);
        const std::string rest = (std::string::npos == close) ? std::string() : hostAndPort.substr(close + 1);
        // "[::1]:8080" gives host "[::1]" and port 8080. A missing "]", text after it that does
        // not begin with a colon, or a literal libcurl refuses all throw.
        if ((std::string::npos == close) || (!rest.empty() && (':' != rest.front())) || !IsIpv6Literal(host))
        {
            throw ParseException(in_original, "Invalid IPv6 address.");
        }
        authority.SetHost(host);
        // A lone colon after the bracket, as in "[::1]:", sets no port.
        if (rest.size() > 1)
        {
            authority.SetPort(ConvertPort(in_original, rest.substr(1)));
        }
    }
    else
    {
        const std::vector<std::string> fields = SplitAll(hostAndPort, ':');
        if (hostAndPort.empty() || fields[0].empty())
        {
            throw ParseException(in_original, "Host cannot be empty.");
        }
        authority.SetHost(fields[0]);
        // "host:" leaves the port at 0.
        if ((2 == fields.size()) && !fields[1].empty())
        {
            authority.SetPort(ConvertPort(in_original, fields[1]));
        }
    }
    // The authority is replaced only after every check has passed, so a throw leaves the earlier
    // one in place.
    m_authority = authority;
    if (std::string::npos == end)
    {
        return std::nullopt;
    }
    return end;
}

std::optional<std::size_t> Uri::ParsePath(const std::string& in_text, std::size_t in_position)
{
    // A slash that ends the text gives path "/".
    if (in_position + 1 == in_text.size())
    {
        SetPath("/");
        return std::nullopt;
    }
    std::size_t end = in_text.find('?');
    if (std::string::npos == end)
    {
        end = in_text.find('#');
    }
    // The path runs up to the first "?", or else the first "#", and SetPath adds a slash when none
    // leads.
    SetPath(in_text.substr(in_position, (std::string::npos == end) ? std::string::npos : end - in_position));
    if (std::string::npos == end)
    {
        return std::nullopt;
    }
    return end;
}

std::optional<std::size_t> Uri::ParseQuery(const std::string& in_original, const std::string& in_text,
                                           std::size_t in_position)
{
    const std::size_t end = in_text.find('#', in_position + 1);
    const std::string query =
        in_text.substr(in_position + 1, (std::string::npos == end) ? std::string::npos : end - in_position - 1);
    QueryList list;
    for (const std::string& item : SplitAll(query, '&'))
    {
        const std::vector<std::string> fields = SplitAll(item, '=');
        // Each item needs a key, so an empty item such as the one in "a&&b" throws. "a" and "a="
        // both give an empty value.
        if (fields[0].empty())
        {
            throw ParseException(in_original, "Query parameters must have at least a key.");
        }
        list.emplace_back(fields[0], (2 == fields.size()) ? fields[1] : std::string());
    }
    m_query = list;
    if (std::string::npos == end)
    {
        return std::nullopt;
    }
    return end;
}

Uri Uri::Parse(const std::string& in_text)
{
    Uri uri;
    if (in_text.empty())
    {
        // Empty text gives a default Uri, with no error.
        return uri;
    }
    std::string text = in_text;
    std::optional<std::size_t> position = uri.ParseScheme(in_text, text);
    while (position)
    {
        const std::size_t p = *position;
        const char c = (p < text.size()) ? text[p] : '\0';
        if ('#' == c)
        {
            // The fragment keeps its "#"; a "#" that ends the text gives an empty fragment.
            uri.SetFragment((p + 1 == text.size()) ? std::string() : text.substr(p));
            return uri;
        }
        if (('/' == c) && (p + 1 < text.size()) && ('/' == text[p + 1]))
        {
            position = uri.ParseAuthority(in_text, text, p);
        }
        else if ('/' == c)
        {
            position = uri.ParsePath(text, p);
        }
        else if ('?' == c)
        {
            // A "?" that ends the text leaves an empty query and stops parsing.
            if (p + 1 == text.size())
            {
                uri.ClearQuery();
                return uri;
            }
            position = uri.ParseQuery(in_text, text, p);
        }
        else
        {
            // The end of the text shows as nothing after the colon.
            throw ParseException(in_text, "Invalid character when parsing: " +
                                              ((p < text.size()) ? std::string(1, c) : std::string()));
        }
    }
    return uri;
}
} // namespace Corvo::DriverSupport
