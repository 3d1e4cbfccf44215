// The one rule for which settings hold secrets. Logs, traces and error texts show a secret
// setting's value masked: "*****" for passwords, "***" for every other secret; any other value
// shows no user info of an address it holds (a proxy address "http://user:password@host") and no
// value of a secret setting's pair written inside it ("u;PWD=...").
#pragma once

#include <string>
#include <string_view>

namespace Corvo {
namespace Support {

// PWD, keys containing PASSWORD, PWD, TOKEN, SECRET or CREDENTIAL, and Encrypted* keys
// (ASCII case ignored). Accepts UTF-8.
bool IsSecretSettingKey(std::string_view in_key);

// What makes a setting secret, most telling first.
enum class SettingSecret
{
    NONE,
    // The key's name marks a secret (IsSecretSettingKey).
    KEY,
    // The value holds a secret setting's pair ("u;PWD=..."): a connection string given as one value.
    SECRET_PAIR,
    // The value holds an address with user info ("http://user:password@host").
    ADDRESS_USER_INFO
};

// Whether the setting holds a secret, and which kind: the predicate every filter and check of
// secrets asks. out_pairKey, when given, receives the secret key of a pair found in the value.
SettingSecret FindSettingSecret(std::string_view in_key, std::string_view in_value, std::string* out_pairKey = nullptr);

// The value to show for the key: its mask when the key is secret, else the value with the user
// info of its addresses masked and everything from a secret pair's value on masked.
std::string MaskSettingValue(std::string_view in_key, std::string_view in_value);

// Every address of the text loses its user info: "scheme://user:password@host" becomes
// "scheme://***@host". An address ends at a blank or a quote, or, when a quote opens it, at the
// last such quote of its line, so that a password holding either is covered too.
std::string MaskUrlCredentials(std::string_view in_text);

// Every address of the text, found as MaskUrlCredentials finds it, without its user info:
// "scheme://user:password@host" becomes "scheme://host".
std::string RemoveUrlCredentials(std::string_view in_text);

inline constexpr const char* PASSWORD_MASK = "*****";
inline constexpr const char* SECRET_MASK = "***";

} // namespace Support
} // namespace Corvo
