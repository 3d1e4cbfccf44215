#include "SecretSettingKey.h"

#include <algorithm>
#include <optional>

#include "tools/strutil.h"
#include "tools/ascii.h"

namespace Corvo {
namespace Support {

namespace {

bool ContainsIgnoreCase(std::string_view in_text, std::string_view in_part)
{
    return std::search(in_text.begin(), in_text.end(), in_part.begin(), in_part.end(),
                       [](char a, char b) { return Ascii::ToUpper(a) == Ascii::ToUpper(b); }) != in_text.end();
}

bool IsPasswordKey(std::string_view in_key)
{
    return ContainsIgnoreCase(in_key, "PWD") || ContainsIgnoreCase(in_key, "PASSWORD");
}

} // namespace

bool IsSecretSettingKey(std::string_view in_key)
{
    static constexpr std::string_view SECRET_PARTS[] = {"TOKEN", "SECRET", "CREDENTIAL"};
    if (IsPasswordKey(in_key) || StartsWithIgnoreCase(in_key, "ENCRYPTED"))
        return true;
    return std::any_of(std::begin(SECRET_PARTS), std::end(SECRET_PARTS),
                       [&](std::string_view part) { return ContainsIgnoreCase(in_key, part); });
}

namespace {

// The first secret pair of a value read as a connection string: a key (letters, digits, "_", "-"
// or ".", blanks around it) and "=", at the start of the value or after a ";" or a "{" (a value
// passed in its braces, or a braced value inside it). The position of its "=", or npos.
std::size_t FindSecretPair(std::string_view in_value, std::string* out_key)
{
    for (std::size_t start = 0; start <= in_value.size();
         start = std::min(in_value.find_first_of(";{", start), in_value.size()) + 1)
    {
        const std::size_t end = std::min(in_value.find(';', start), in_value.size());
        const std::string_view piece = in_value.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (std::string_view::npos == equals)
            continue;
        std::string_view name = piece.substr(0, equals);
        while (!name.empty() && Ascii::IsBlank(name.front()))
            name.remove_prefix(1);
        while (!name.empty() && Ascii::IsBlank(name.back()))
            name.remove_suffix(1);
        const bool isKey = !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
            return Ascii::IsAlnum(c) || (std::string_view::npos != std::string_view("_-.").find(c));
        });
        if (isKey && IsSecretSettingKey(name))
        {
            if (nullptr != out_key)
                *out_key = std::string(name);
            return start + equals;
        }
    }
    return std::string_view::npos;
}

struct UserInfo
{
    std::size_t start;
    std::size_t at;
};

// The user info of one address read whole: from after its first "://" to its last "@", whatever
// lies between (blanks, quotes, "#", "/", "?", "@"), since nothing else marks where a password
// ends. Without "://" from the start, when a ":" before the "@" shows a password ("user:pw@host");
// a lone "user@host" is taken for a mail address. A value that is not an address (in_isAddress
// false: a description, free text) has such user info only as one word: "Contact: bob@example.com"
// or "at 10:30, bob@example.com" is text with a mail address in it.
std::optional<UserInfo> FindUserInfo(std::string_view in_address, bool in_isAddress = true)
{
    const std::size_t at = in_address.rfind('@');
    if (std::string_view::npos == at)
        return std::nullopt;
    const std::string_view before = in_address.substr(0, at);
    const std::size_t separator = before.find("://");
    if (std::string_view::npos != separator)
    {
        if (separator + 3 == at)
            return std::nullopt;
        return UserInfo{separator + 3, at};
    }
    if (std::string_view::npos == before.find(':'))
        return std::nullopt;
    if (!in_isAddress && (std::string_view::npos != before.find_first_of(" \t\r\n")))
        return std::nullopt;
    return UserInfo{0, at};
}

// The text with the user info replaced by "***", or removed with its "@".
void ReplaceUserInfo(std::string& io_text, std::size_t in_offset, const UserInfo& in_userInfo, bool in_remove)
{
    io_text.replace(in_offset + in_userInfo.start, in_userInfo.at - in_userInfo.start + (in_remove ? 1 : 0),
                    in_remove ? "" : "***");
}

// A value is one address, or free text holding one: read whole, a value passed in its braces as
// its content ("{user:pw@host}" starts at the user).
std::string ReplaceValueCredentials(std::string_view in_value, bool in_remove, bool in_isAddress)
{
    const bool braced = (in_value.size() >= 2) && ('{' == in_value.front()) && ('}' == in_value.back());
    const std::size_t offset = braced ? 1 : 0;
    std::string out(in_value);
    if (const std::optional<UserInfo> userInfo =
            FindUserInfo(in_value.substr(offset, in_value.size() - 2 * offset), in_isAddress))
        ReplaceUserInfo(out, offset, *userInfo, in_remove);
    return out;
}

// The settings whose value is a host or an address, written with a scheme or without one.
bool IsAddressSettingKey(std::string_view in_key)
{
    for (const std::string_view key : {"Host", "Server", "ProxyHost"})
    {
        if (Ascii::EqualsIgnoreCase(in_key, key))
            return true;
    }
    return false;
}

} // namespace

SettingSecret FindSettingSecret(std::string_view in_key, std::string_view in_value, std::string* out_pairKey)
{
    if (IsSecretSettingKey(in_key))
        return SettingSecret::KEY;
    if (std::string_view::npos != FindSecretPair(in_value, out_pairKey))
        return SettingSecret::SECRET_PAIR;
    if (ReplaceValueCredentials(in_value, false, IsAddressSettingKey(in_key)) != in_value)
        return SettingSecret::ADDRESS_USER_INFO;
    return SettingSecret::NONE;
}

std::string MaskSettingValue(std::string_view in_key, std::string_view in_value)
{
    if (IsSecretSettingKey(in_key))
        return IsPasswordKey(in_key) ? PASSWORD_MASK : SECRET_MASK;
    // The user info goes first: a pair written inside it is then gone with it. A pair's secret may
    // run to the end of the value (a password may hold ";"): all of it goes.
    // Shown text is masked as an address whatever the key: a word too many masked in a log costs
    // nothing, a store refused or stripped does (FindSettingSecret, RemoveUrlCredentials).
    const std::string masked = ReplaceValueCredentials(in_value, false, true);
    std::string pairKey;
    const std::size_t equals = FindSecretPair(masked, &pairKey);
    if (std::string_view::npos == equals)
        return masked;
    return masked.substr(0, equals + 1) + (IsPasswordKey(pairKey) ? PASSWORD_MASK : SECRET_MASK);
}

namespace {
// libcurl quotes an address as it was written, and a proxy may be written without a scheme
// ("user:password@host:port", in http_proxy or ProxyHost): a word or quoted text without "://"
// whose part before its last "@" holds a ":" loses that part. A mail address ("user@host") stays.
std::string MaskSchemelessCredentials(std::string_view in_text)
{
    constexpr std::string_view BREAKS = " \t\r\n'\"";
    std::string out;
    std::size_t done = 0;
    std::size_t position = 0;
    while (position < in_text.size())
    {
        const char c = in_text[position];
        std::size_t start = position;
        std::size_t end = 0;
        if (('\'' == c) || ('"' == c))
        {
            // Up to the line's last quote of the same kind: a password may hold quotes and blanks.
            start = position + 1;
            const std::size_t lineEnd = std::min(in_text.find_first_of("\r\n", start), in_text.size());
            const std::size_t close = in_text.substr(0, lineEnd).rfind(c);
            if ((std::string_view::npos == close) || (close < start))
            {
                ++position;
                continue;
            }
            end = close;
            position = close + 1;
        }
        else if (std::string_view::npos != BREAKS.find(c))
        {
            ++position;
            continue;
        }
        else
        {
            end = std::min(in_text.find_first_of(BREAKS, position), in_text.size());
            position = end;
        }
        const std::string_view span = in_text.substr(start, end - start);
        const std::optional<UserInfo> userInfo = FindUserInfo(span);
        if (!userInfo || (std::string_view::npos != span.find("://")))
            continue;
        out.append(in_text.substr(done, start - done));
        out += "***";
        done = start + userInfo->at;
    }
    out.append(in_text.substr(done));
    return out;
}
} // namespace

std::string MaskUrlCredentials(std::string_view in_text)
{
    // An address with a scheme ends nowhere before the line's last "@": a password may hold
    // blanks and quotes, so the first "://" of a line reaches to it.
    std::string out;
    for (std::size_t lineStart = 0;;)
    {
        const std::size_t lineEnd = std::min(in_text.find_first_of("\r\n", lineStart), in_text.size());
        std::string line(in_text.substr(lineStart, lineEnd - lineStart));
        const std::optional<UserInfo> userInfo = FindUserInfo(line);
        if (userInfo && (0 != userInfo->start))
            ReplaceUserInfo(line, 0, *userInfo, false);
        out += line;
        if (lineEnd == in_text.size())
            break;
        out += in_text[lineEnd];
        lineStart = lineEnd + 1;
    }
    return MaskSchemelessCredentials(out);
}

std::string MaskValueUrlCredentials(std::string_view in_value)
{
    return ReplaceValueCredentials(in_value, false, true);
}

std::string RemoveUrlCredentials(std::string_view in_key, std::string_view in_value)
{
    return ReplaceValueCredentials(in_value, true, IsAddressSettingKey(in_key));
}

} // namespace Support
} // namespace Corvo
