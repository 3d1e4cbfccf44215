#include "SecretSettingKey.h"

#include <algorithm>
#include <cctype>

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
// or ".", blanks around it) and "=", at the start of the value or after a ";". The position of its
// "=", or npos.
std::size_t FindSecretPair(std::string_view in_value, std::string* out_key)
{
    for (std::size_t start = 0; start <= in_value.size();)
    {
        const std::size_t end = std::min(in_value.find(';', start), in_value.size());
        const std::string_view piece = in_value.substr(start, end - start);
        const std::size_t equals = piece.find('=');
        if (std::string_view::npos != equals)
        {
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
        start = end + 1;
    }
    return std::string_view::npos;
}

} // namespace

SettingSecret FindSettingSecret(std::string_view in_key, std::string_view in_value, std::string* out_pairKey)
{
    if (IsSecretSettingKey(in_key))
        return SettingSecret::KEY;
    if (std::string_view::npos != FindSecretPair(in_value, out_pairKey))
        return SettingSecret::SECRET_PAIR;
    if (MaskUrlCredentials(in_value) != in_value)
        return SettingSecret::ADDRESS_USER_INFO;
    return SettingSecret::NONE;
}

std::string MaskSettingValue(std::string_view in_key, std::string_view in_value)
{
    if (IsSecretSettingKey(in_key))
        return IsPasswordKey(in_key) ? PASSWORD_MASK : SECRET_MASK;
    // A pair's secret may run to the end of the value (a password may hold ";"): all of it goes.
    std::string pairKey;
    const std::size_t equals = FindSecretPair(in_value, &pairKey);
    if (std::string_view::npos == equals)
        return MaskUrlCredentials(in_value);
    return MaskUrlCredentials(in_value.substr(0, equals + 1)) + (IsPasswordKey(pairKey) ? PASSWORD_MASK : SECRET_MASK);
}

namespace {
// libcurl quotes an address as it was written, and a proxy may be written without a scheme
// ("user:password@host:port", in http_proxy or ProxyHost): a word or quoted text without "://"
// whose part before its last "@" holds a ":" loses that part. A mail address ("user@host") stays.
std::string MaskSchemelessCredentials(std::string_view in_text, bool in_remove)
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
        const std::size_t at = span.rfind('@');
        if ((std::string_view::npos == at) || (std::string_view::npos != span.find("://")) ||
            (span.substr(0, at).find(':') == std::string_view::npos))
        {
            continue;
        }
        out.append(in_text.substr(done, start - done));
        out += in_remove ? "" : "***";
        done = start + at + (in_remove ? 1 : 0);
    }
    out.append(in_text.substr(done));
    return out;
}

// The user info of every address masked as "***", or removed with its "@".
std::string ReplaceUrlCredentials(std::string_view in_text, bool in_remove)
{
    constexpr std::string_view SEPARATOR = "://";
    constexpr std::string_view QUOTES = "'\"";
    std::string out;
    std::size_t done = 0;
    for (std::size_t separator = in_text.find(SEPARATOR); std::string_view::npos != separator;
         separator = in_text.find(SEPARATOR, separator + SEPARATOR.size()))
    {
        const std::size_t start = separator + SEPARATOR.size();
        std::size_t scheme = separator;
        while ((scheme > 0) && (Ascii::IsAlnum(in_text[scheme - 1]) ||
                                (std::string_view::npos != std::string_view("+-.").find(in_text[scheme - 1]))))
        {
            --scheme;
        }
        const std::size_t lineEnd = std::min(in_text.find_first_of("\r\n", start), in_text.size());
        std::size_t end = in_text.find_first_of(" \t\r\n'\"", start);
        if ((scheme > 0) && (std::string_view::npos != QUOTES.find(in_text[scheme - 1])))
        {
            const std::size_t close = in_text.substr(0, lineEnd).rfind(in_text[scheme - 1]);
            end = (close > start) ? close : end;
        }
        end = std::min(end, in_text.size());
        const std::size_t at = (end > start) ? in_text.substr(0, end).rfind('@') : std::string_view::npos;
        if ((std::string_view::npos == at) || (at < start))
        {
            continue;
        }
        out.append(in_text.substr(done, start - done));
        out += in_remove ? "" : "***";
        done = at + (in_remove ? 1 : 0);
        separator = at;
    }
    out.append(in_text.substr(done));
    return MaskSchemelessCredentials(out, in_remove);
}
} // namespace

std::string MaskUrlCredentials(std::string_view in_text)
{
    return ReplaceUrlCredentials(in_text, false);
}

std::string RemoveUrlCredentials(std::string_view in_text)
{
    return ReplaceUrlCredentials(in_text, true);
}

} // namespace Support
} // namespace Corvo
