/*
 * Reads an INI file into per-section configuration maps. LoadConfiguration resolves the path and
 * streams parsed lines from IniSyntax::ReadFile. It stores each key line under the upper-cased
 * name of the most recent section header, keeping only the filtered section when a filter pointer
 * is given. ReadConfiguration always passes a filter and moves that one section's map into the
 * caller's flat map. Syntax errors surface as the IniParseError product exception, while an
 * unopenable file only returns false.
 */
#include "IniFileConfigurationReader.h"

#include "Platform.h"
#include "PlatformAbstraction/Configuration/IniSyntax.h"
#include "Exceptions/SupportErrors.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

namespace {

corvo_wstring Upper(const std::string& in_text)
{
    corvo_wstring text = corvo_wstring::CreateFromUTF8(in_text);
    // The US mapping keeps ASCII names ASCII under a Turkish default locale.
    text.ToUpper(CASE_LOCALE_US);
    return text;
}

// Equality comes from the map's own ordering (neither side is less), so section matching follows
// the same case rule as the maps' keys.
bool SameName(const ConfigurationKeyLess& in_less, const corvo_wstring& in_a, const corvo_wstring& in_b)
{
    bool equal = !in_less(in_a, in_b) && !in_less(in_b, in_a);
    CORVO_TRACE(3, "Curr=\"%s\" Filter=\"%s\" Result=%s", in_a.GetAsUTF8().c_str(), in_b.GetAsUTF8().c_str(),
                equal ? "True" : "False");
    return equal;
}

} // namespace

IniFileConfigurationReader::IniFileConfigurationReader(bool in_keepCase, void* in_moduleHandle)
    : m_keepCase(in_keepCase), m_moduleHandle(in_moduleHandle)
{}

std::string IniFileConfigurationReader::ResolvePath(const corvo_wstring& in_path) const
{
    std::string path = in_path.GetAsUTF8();
    // Relative paths move under the module directory only when a module handle was given and the
    // directory is known; an empty path stays empty.
    if (!path.empty() && IsRelativePath(path) && m_moduleHandle && !GetModuleDirectory().empty())
        path = GetModuleDirectory() + path;
    return path;
}

bool IniFileConfigurationReader::LoadConfiguration(SectionConfigurationMap& out_sections, const corvo_wstring& in_path,
                                                   const corvo_wstring* in_sectionFilter)
{
    std::string path = ResolvePath(in_path);
    CORVO_TRACE(1, "%s : [%s]", path.c_str(), in_sectionFilter ? in_sectionFilter->GetAsUTF8().c_str() : "");
    corvo_wstring filter;
    // A null filter value leaves filter default-constructed, which is the same value current holds
    // before the first header.
    if (in_sectionFilter && !in_sectionFilter->IsNull())
        filter = Upper(in_sectionFilter->GetAsUTF8());
    // The comparator takes the output map's case behaviour, so filter matching agrees with how
    // that map compares names.
    ConfigurationKeyLess less{static_cast<CaseInsensitiveBehaviour>(out_sections.GetBehaviour())};
    corvo_wstring current; // before the first header: the NULL section
    bool opened;
    try
    {
        opened = !path.empty() && IniSyntax::ReadFile(path, [&](const IniSyntax::ParsedLine& in_line, uint64_t) {
            if (in_line.kind == IniSyntax::LINE_SECTION)
            {
                current = Upper(in_line.name);
                return;
            }
            // With a filter pointer, lines outside the matching section are dropped; without one,
            // every section is kept.
            if (in_sectionFilter && !SameName(less, current, filter))
                return;
            corvo_wstring key = m_keepCase ? corvo_wstring::CreateFromUTF8(in_line.name) : Upper(in_line.name);
            // A key with nothing after '=' gets a default-constructed string, while k="" gets one
            // built from empty text.
            Variant value =
                in_line.valueIsNull ? Variant(corvo_wstring()) : Variant(corvo_wstring::CreateFromUTF8(in_line.value));
            // Assignment overwrites, so a repeated key, or a section that appears twice, keeps the
            // last value.
            out_sections.Section(current)[key] = value;
        });
    }
    catch (const IniSyntax::LineError& e)
    {
        CORVO_TRACE(1, "Error while reading/parsing line %llu of '%s': %s",
                    static_cast<unsigned long long>(e.GetLine()), path.c_str(), e.what());
        Errors::ThrowProduct(CORVO_THROW_SITE("ProductException(L\"IniParseError\")"), "IniParseError",
                             {path, std::to_string(e.GetLine())});
    }
    // An empty path never reaches ReadFile and is reported here as not opened.
    if (!opened)
        CORVO_TRACE(1, "%s", "Couldn't open file:");
    return opened;
}

bool IniFileConfigurationReader::ReadConfiguration(ConfigurationMap& out_settings, const corvo_wstring& in_path,
                                                   const corvo_wstring* in_section)
{
    SectionConfigurationMap sections(out_settings.GetBehaviour());
    corvo_wstring name;
    if (in_section && !in_section->IsNull())
        name = Upper(in_section->GetAsUTF8());
    if (!LoadConfiguration(sections, in_path, &name))
        return false;
    // Only the section under name is taken; other sections were never stored because the filter
    // pointer was always set.
    out_settings = std::move(sections.Section(name));
    return true;
}

} // namespace Support
} // namespace Corvo
