/*
 * Serves registry-style configuration lookups from odbcinst.ini. SectionOf reduces a key path to a
 * section name, and that section is read through one shared OdbcInstIni held behind a mutex. Its
 * entries are copied into a ConfigurationMap, optionally upper-casing keys and skipping Driver.
 * The section-map overload wraps this and files the result under the lower-cased section name.
 * Only an empty root, HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER is accepted; any other root throws.
 */
#include "RegistryConfigurationReader.h"

#include <mutex>
#include <stdexcept>

#include "SecretSettingKey.h"
#include "PlatformAbstraction/Configuration/OdbcInstIni.h"
#include "Exceptions/SupportErrors.h"
#include "tools/strutil.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

namespace {

void CheckRoot(const corvo_wstring& in_root)
{
    std::string root = in_root.GetAsUTF8();
    // The root only gates the call; both accepted roots read the same odbcinst.ini.
    if (root.empty() || root == "HKEY_LOCAL_MACHINE" || root == "HKEY_CURRENT_USER")
        return;
    CORVO_TRACE(1, "Unhandled root: \"%s\"", root.c_str());
    CORVO_THROW(std::runtime_error("Invalid root passed to RegistryConfigurationReader::LoadConfiguration()."));
}

// Runs the action on the installer library, loaded once and kept until the process ends: unloading
// it, even from a static destructor at exit, would drop the memory of its own file cache. False
// when the library cannot be loaded or the action fails.
struct SharedOdbcInst
{
    std::mutex mutex;
    OdbcInstIni* ini = nullptr;
};

SharedOdbcInst& Shared()
{
    static SharedOdbcInst shared;
    return shared;
}

template <typename Action>
bool WithOdbcInst(const char* in_what, Action&& in_action)
{
    SharedOdbcInst& shared = Shared();
    // The lock spans both creation and the action, so all use of the shared instance in this file
    // is serialized.
    std::lock_guard<std::mutex> lock(shared.mutex);
    try
    {
        // Created on first use; if construction throws, ini stays null and the next call tries
        // again.
        if (!shared.ini)
            shared.ini = new OdbcInstIni();
        // The action's own result is returned, while exceptions from either step are traced and
        // give false.
        return in_action(*shared.ini);
    }
    catch (...)
    {
        Errors::TraceCurrentException(in_what);
    }
    return false;
}

// The section's entries; false when the section or the installer library is missing.
bool ReadSection(const std::string& in_section, OdbcInstIni::Entries& out_entries)
{
    // An empty section returns before the installer library is ever loaded.
    if (in_section.empty())
        return false;
    return WithOdbcInst("Corvo::Support::RegistryConfigurationReader::LoadConfiguration", [&](OdbcInstIni& in_ini) {
        if (in_ini.ReadSection(in_section, out_entries))
            return true;
        CORVO_TRACE(1, "odbcinst.ini has no section [%s]", in_section.c_str());
        return false;
    });
}

} // namespace

RegistryConfigurationReader::RegistryConfigurationReader(bool in_keepCase) : m_keepCase(in_keepCase)
{}

std::string RegistryConfigurationReader::SectionOf(const std::string& in_keyPath)
{
    std::vector<std::string> parts;
    Tokenize(in_keyPath, "\\/", parts);
    // A leading SOFTWARE part, in any case, is dropped and the second remaining part is taken. So
    // "SOFTWARE\Vendor\Driver\Sub" gives "Driver", and a single part is used as is.
    if (!parts.empty() && EqualsIgnoreCase(parts.front(), "SOFTWARE"))
        parts.erase(parts.begin());
    if (parts.empty())
        return std::string();
    return parts.size() >= 2 ? parts[1] : parts[0];
}

std::string RegistryConfigurationReader::FindDriverSection(const std::string& in_libraryPath)
{
    std::string section;
    WithOdbcInst("Corvo::Support::RegistryConfigurationReader::FindDriverSection", [&](OdbcInstIni& in_ini) {
        section = in_ini.FindDriverSection(in_libraryPath);
        // The action always returns true, so a missing match leaves section empty, and a missing
        // library does too.
        return true;
    });
    CORVO_TRACE(1, "The section of odbcinst.ini naming %s: [%s]", in_libraryPath.c_str(), section.c_str());
    return section;
}

void RegistryConfigurationReader::LoadConfiguration(ConfigurationMap& out_settings, const corvo_wstring& in_root,
                                                    const corvo_wstring& in_keyPath, const corvo_wstring*,
                                                    bool in_includeDriver)
{
    CheckRoot(in_root);
    // The section filter argument is not used; the key path alone chooses the section.
    LoadSection(out_settings, SectionOf(in_keyPath.GetAsUTF8()), in_includeDriver);
}

void RegistryConfigurationReader::LoadSection(ConfigurationMap& out_settings, const std::string& in_section,
                                              bool in_includeDriver)
{
    OdbcInstIni::Entries entries;
    if (!ReadSection(in_section, entries))
        return;
    for (const auto& [name, value] : entries)
    {
        // Driver, in any case, is kept only when the caller asks for it.
        if (!in_includeDriver && EqualsIgnoreCase(name, "DRIVER"))
        {
            CORVO_TRACE(2, "Skipping \"%s\"", name.c_str());
            continue;
        }
        CORVO_TRACE(2, "\"%s\" -> \"%s\"", name.c_str(), MaskSettingValue(name, value).c_str());
        corvo_wstring key = corvo_wstring::CreateFromUTF8(name);
        if (!m_keepCase)
            key.ToUpper(CASE_LOCALE_US);
        // Assignment overwrites, so a later entry whose key compares equal under the map's
        // behaviour replaces an earlier one.
        out_settings[key] = Variant(corvo_wstring::CreateFromUTF8(value));
    }
}

void RegistryConfigurationReader::LoadConfiguration(SectionConfigurationMap& out_sections, const corvo_wstring& in_root,
                                                    const corvo_wstring& in_keyPath, const corvo_wstring* in_section)
{
    CheckRoot(in_root);
    std::string section = SectionOf(in_keyPath.GetAsUTF8());
    ConfigurationMap settings(out_sections.GetBehaviour());
    // Driver is always excluded here, and CheckRoot runs again inside this call.
    LoadConfiguration(settings, in_root, in_keyPath, in_section, false);
    // No section is created when nothing was read, so a missing section leaves out_sections
    // untouched.
    if (settings.empty())
        return;
    corvo_wstring name = corvo_wstring::CreateFromUTF8(section);
    // Lower-cased with the US mapping, so "Driver" is stored as "driver".
    name.ToLower(CASE_LOCALE_US);
    ConfigurationMap& target = out_sections.Section(name);
    for (auto& entry : settings)
        target[entry.first] = entry.second;
}

} // namespace Support
} // namespace Corvo
