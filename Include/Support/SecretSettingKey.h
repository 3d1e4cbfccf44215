// The one rule for which setting keys hold secrets. Logs, traces and error texts show a secret
// setting's value masked: "*****" for passwords, "***" for every other secret; any other value
// shows no user info of an address it holds (a proxy address "http://user:password@host").
#pragma once

#include <string>
#include <string_view>

namespace Corvo {
namespace Support {

// PWD, keys containing PASSWORD, PWD, TOKEN, SECRET or CREDENTIAL, and Encrypted* keys
// (ASCII case ignored). Accepts UTF-8.
bool IsSecretSettingKey(std::string_view in_key);

// The value to show for the key: its mask when the key is secret, else the value with the user
// info of its addresses masked.
std::string MaskSettingValue(std::string_view in_key, std::string_view in_value);

// Every address of the text loses its user info: "scheme://user:password@host" becomes
// "scheme://***@host". An address ends at a blank or a quote, or, when a quote opens it, at the
// last such quote of its line, so that a password holding either is covered too.
std::string MaskUrlCredentials(std::string_view in_text);

inline constexpr const char* PASSWORD_MASK = "*****";
inline constexpr const char* SECRET_MASK = "***";

} // namespace Support
} // namespace Corvo
