/*
 * Gathers the driver-wide settings into one flat list. Load builds a map ordered by an ICU
 * case-insensitive comparison and tries LoadIni first. It turns to LoadOdbcInst only when LoadIni
 * returns false, which happens when there is no path or the file cannot be opened. Both loaders
 * store keys upper-cased in the root locale, so names differing only in case share one entry and
 * the later line wins. The map is then copied into the caller's vector in its key order.
 */
#include "DriverSettingSource.h"

#include <map>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "Platform.h"
#include "SecretSettingKey.h"
#include "Source/Support/PlatformAbstraction/Configuration/IniSyntax.h"
#include "Source/Support/PlatformAbstraction/Configuration/OdbcInstIni.h"
#include "Source/Support/PlatformAbstraction/PlatformErrors.h"
#include "tools/strutil.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {
namespace DriverSettingSource {

namespace {

struct NameLess
{
    // Folding option for caseCompare, chosen once in Load; the same comparator orders the map and
    // matches section names, so both follow one case rule.
    uint32_t options;
    bool operator()(const std::string& in_left, const std::string& in_right) const
    {
        return icu::UnicodeString::fromUTF8(in_left).caseCompare(icu::UnicodeString::fromUTF8(in_right), options) < 0;
    }
};
using NameMap = std::map<std::string, std::string, NameLess>;

// Root-locale upper case: a Turkish default locale must not turn "i" into a dotted capital.
std::string Upper(const std::string& in_text)
{
    std::string result;
    icu::UnicodeString::fromUTF8(in_text).toUpper(icu::Locale::getRoot()).toUTF8String(result);
    return result;
}

bool LoadIni(const Location& in_location, const NameLess& in_less, NameMap& io_settings)
{
    std::string path = in_location.iniFilePath;
    if (path.empty())
        return false;
    // A relative path is joined to the module directory only when the flag is set and that
    // directory is known; otherwise the path is opened as given.
    if (IsRelativePath(path) && in_location.resolveAgainstModule && !GetModuleDirectory().empty())
        path = GetModuleDirectory() + path;
    CORVO_TRACE(1, "%s : [%s]", path.c_str(), in_location.section.c_str());
    std::string currentSection;
    bool inSection = false;
    try {
        bool opened = IniSyntax::ReadFile(path, [&](const IniSyntax::ParsedLine& in_line, uint64_t) {
            if (in_line.kind == IniSyntax::LINE_SECTION) {
                currentSection = in_line.name;
                // Sections match when neither name sorts before the other under the folding
                // comparator, so [driver] matches section "Driver". A later header with the same
                // name turns reading back on, so repeated sections merge. Keys before any header
                // are skipped.
                inSection = !in_less(currentSection, in_location.section) && !in_less(in_location.section, currentSection);
                return;
            }
            if (inSection)
                io_settings[Upper(in_line.name)] = in_line.value;
        });
        // A file that opens but lacks the section still returns true. Load then reports "INI file"
        // with no settings, and odbcinst.ini is not consulted.
        if (!opened) {
            CORVO_TRACE(1, "%s", "Couldn't open file:");
            return false;
        }
    } catch (const IniSyntax::LineError& e) {
        CORVO_TRACE(1, "Error while reading/parsing line %llu of '%s': %s", static_cast<unsigned long long>(e.GetLine()),
                    path.c_str(), e.what());
        // Parse and read failures become the product error carrying the path and the failing line
        // number, rather than a fallback to odbcinst.ini.
        PlatformErrors::ThrowProduct(CORVO_THROW_SITE("ProductException(L\"IniParseError\")"), "IniParseError",
                                     {path, std::to_string(e.GetLine())});
    }
    return true;
}

void LoadOdbcInst(const Location& in_location, NameMap& io_settings)
{
    // An empty section name, as from a sub-key ending in a separator, leaves nothing to look up.
    std::string section = OdbcInstSectionOf(in_location.registrySubKey);
    if (section.empty())
        return;
    OdbcInstIni::Entries entries;
    try {
        OdbcInstIni odbcinst;
        if (!odbcinst.ReadSection(section, entries)) {
            CORVO_TRACE(1, "odbcinst.ini has no section [%s]", section.c_str());
            return;
        }
    } catch (...) {
        // No installer library: the same as a registry key that cannot be opened.
        PlatformErrors::TraceCurrentException("Corvo::Support::RegistryConfigurationReader::LoadConfiguration");
        return;
    }
    for (const auto& [key, value] : entries) {
        // The Driver entry, in any case, is left out of the settings.
        if (EqualsIgnoreCase(key, "DRIVER")) {
            CORVO_TRACE(2, "Skipping \"%s\"", key.c_str());
            continue;
        }
        CORVO_TRACE(2, "\"%s\" -> \"%s\"", key.c_str(), MaskSettingValue(key, value).c_str());
        io_settings[Upper(key)] = value;
    }
}

} // namespace

std::string OdbcInstSectionOf(const std::string& in_registrySubKey)
{
    // Takes the text after the last backslash or slash: "vendor\driver" gives "driver", and
    // "driver" stays whole.
    size_t separator = in_registrySubKey.find_last_of("\\/");
    return separator == std::string::npos ? in_registrySubKey : in_registrySubKey.substr(separator + 1);
}

const char* Load(const Location& in_location, Settings& out_settings)
{
    NameLess less{static_cast<uint32_t>(in_location.unicodeFolded ? U_FOLD_CASE_EXCLUDE_SPECIAL_I : U_FOLD_CASE_DEFAULT)};
    NameMap settings(less);
    const char* source = "INI file";
    if (!LoadIni(in_location, less, settings)) {
        source = "registry";
        LoadOdbcInst(in_location, settings);
    }
    // Copies in map order, so the result is sorted case-insensitively and each name appears once.
    out_settings.assign(settings.begin(), settings.end());
    return source;
}

} // namespace DriverSettingSource
} // namespace Support
} // namespace Corvo
