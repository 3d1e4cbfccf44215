// The one rule for which settings hold secrets. Logs, traces and error texts show a secret
// setting's value masked: "*****" for passwords, "***" for every other secret; any other value
// shows no user info of an address it holds (a proxy address "http://user:password@host", whatever
// characters the password holds) and no value of a secret setting's pair written inside it
// ("u;PWD=...").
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
// info of its address masked and everything from a secret pair's value on masked.
std::string MaskSettingValue(std::string_view in_key, std::string_view in_value);

// Text of lines (messages, libcurl's texts): every address loses its user info,
// "scheme://user:password@host" becomes "scheme://***@host". The user info of an address with a
// scheme runs from its "://" to the last "@" of its line, whatever lies between; one without a
// scheme ("user:password@host") is a word, or quoted text up to the last such quote of its line.
std::string MaskUrlCredentials(std::string_view in_text);

// One value read whole (a setting's, an address), a value in braces as its content: its user info
// runs from its first "://" to its last "@", whatever lies between, or from its start when it has
// no "://" and a ":" comes before that "@" ("{user:pass word@host}" becomes "{***@host}"). A lone
// "user@host" is a mail address and stays.
std::string MaskValueUrlCredentials(std::string_view in_value);

// The setting's value, read as FindSettingSecret reads it, without its user info and that "@":
// "scheme://user:password@host" becomes "scheme://host". Only the settings that hold a host or an
// address (Host, Server, ProxyHost) take user info without a scheme written with blanks
// ("{user:pass word@host}"); in any other value it is one word ("user:pass@host").
std::string RemoveUrlCredentials(std::string_view in_key, std::string_view in_value);

inline constexpr const char* PASSWORD_MASK = "*****";
inline constexpr const char* SECRET_MASK = "***";

} // namespace Support
} // namespace Corvo
