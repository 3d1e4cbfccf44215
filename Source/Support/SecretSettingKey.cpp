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
        return std::string(in_value);
    return IsPasswordKey(in_key) ? PASSWORD_MASK : SECRET_MASK;
}

} // namespace Support
} // namespace Corvo
