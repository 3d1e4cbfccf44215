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

std::string MaskSettingValue(std::string_view in_key, std::string_view in_value)
{
    if (!IsSecretSettingKey(in_key))
        return MaskUrlCredentials(in_value);
    return IsPasswordKey(in_key) ? PASSWORD_MASK : SECRET_MASK;
}

std::string MaskUrlCredentials(std::string_view in_text)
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
        out += "***";
        done = at;
        separator = at;
    }
    out.append(in_text.substr(done));
    return out;
}

} // namespace Support
} // namespace Corvo
