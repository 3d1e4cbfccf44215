// The one rule for which setting keys hold secrets. Logs, traces and error texts show a secret
// setting's value masked: "*****" for passwords, "***" for every other secret.
#pragma once

#include <string>
#include <string_view>

namespace Corvo {
namespace Support {

// PWD, keys containing PASSWORD, PWD, TOKEN, SECRET or CREDENTIAL, and Encrypted* keys
// (ASCII case ignored). Accepts UTF-8.
bool IsSecretSettingKey(std::string_view in_key);

// The value to show for the key: the value itself when the key is not secret, else its mask.
std::string MaskSettingValue(std::string_view in_key, std::string_view in_value);

inline constexpr const char* PASSWORD_MASK = "*****";
inline constexpr const char* SECRET_MASK = "***";

} // namespace Support
} // namespace Corvo
