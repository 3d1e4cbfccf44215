// The keys that protect stored secrets (passwords and tokens in DSN entries and token caches):
// 32 random bytes per user, in a file readable by that user alone, and one per machine for values
// that every local user may read. A key file is created once and never overwritten, so every
// value it ever protected stays readable.
#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Corvo::DriverSupport {
enum DSSecretKeyScope : std::uint8_t
{
    // $XDG_CONFIG_HOME (else ~/.config) / corvo/nimbuswayodbc/secret.key, mode 0600 in a 0700 folder.
    DS_KEY_SCOPE_USER = 1,
    // /etc/corvo/nimbuswayodbc/secret.key (or the file NIMBUSWAY_MACHINE_KEY_FILE names), readable
    // by every local user: it only keeps values from being read in passing.
    DS_KEY_SCOPE_MACHINE = 2
};

class DSSecretKeyStore
{
public:
    static constexpr std::size_t KEY_LENGTH = 32;
    using Key = std::array<unsigned char, KEY_LENGTH>;

    // The environment variable that names the machine key file in place of the one under /etc.
    static constexpr const char* MACHINE_KEY_VARIABLE = "NIMBUSWAY_MACHINE_KEY_FILE";

    static std::string GetKeyPath(DSSecretKeyScope in_scope);

    // Reads the scope's key; with in_create a missing key file (and its folders) is made first.
    // A file that others could change (or, for the user key, read) is refused, as is one that is
    // not a regular file of exactly 32 bytes.
    static void LoadKey(DSSecretKeyScope in_scope, bool in_create, Key& out_key, std::string& out_path);
};
} // namespace Corvo::DriverSupport
