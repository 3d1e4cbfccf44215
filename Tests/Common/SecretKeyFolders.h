// Points the secret keys of the process at a private folder for one test: the user's key below
// <folder>/<user>/ (XDG_CONFIG_HOME) and the machine's key at <folder>/machine/secret.key. The
// real home and /etc are never touched; the previous environment comes back at the end.
#pragma once

#include "Common/TempFolder.h"

#include <cstdlib>
#include <optional>
#include <string>

namespace CorvoTest {
class SecretKeyFolders
{
public:
    SecretKeyFolders() : m_oldConfig(Get("XDG_CONFIG_HOME")), m_oldMachine(Get("NIMBUSWAY_MACHINE_KEY_FILE"))
    {
        SwitchUser("alice");
        ::setenv("NIMBUSWAY_MACHINE_KEY_FILE", MachineKeyPath().c_str(), 1);
    }

    ~SecretKeyFolders()
    {
        Restore("XDG_CONFIG_HOME", m_oldConfig);
        Restore("NIMBUSWAY_MACHINE_KEY_FILE", m_oldMachine);
    }

    SecretKeyFolders(const SecretKeyFolders&) = delete;
    SecretKeyFolders& operator=(const SecretKeyFolders&) = delete;

    // Another user's configuration folder, as a second user of the machine would have it.
    void SwitchUser(const std::string& in_user) { ::setenv("XDG_CONFIG_HOME", (m_folder.Path() + in_user).c_str(), 1); }

    std::string UserKeyPath(const std::string& in_user) const
    {
        return m_folder.Path() + in_user + "/corvo/nimbuswayodbc/secret.key";
    }
    std::string MachineKeyPath() const { return m_folder.Path() + "machine/secret.key"; }
    const Corvo::Test::TempFolder& Folder() const { return m_folder; }

private:
    static std::optional<std::string> Get(const char* in_name)
    {
        const char* value = std::getenv(in_name);
        return (nullptr == value) ? std::nullopt : std::optional<std::string>(value);
    }

    static void Restore(const char* in_name, const std::optional<std::string>& in_value)
    {
        if (in_value)
        {
            ::setenv(in_name, in_value->c_str(), 1);
        }
        else
        {
            ::unsetenv(in_name);
        }
    }

    Corvo::Test::TempFolder m_folder;
    std::optional<std::string> m_oldConfig;
    std::optional<std::string> m_oldMachine;
};
} // namespace CorvoTest
