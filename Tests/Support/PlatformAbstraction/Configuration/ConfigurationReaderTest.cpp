/*
 * Checks IniFileConfigurationReader and RegistryConfigurationReader on files written by the
 * TestFiles helpers. It covers sections, case handling, duplicate keys, null versus empty values,
 * missing files and sections, folder paths, the driver section of odbcinst, and an invalid
 * registry root.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "IniFileConfigurationReader.h"
#include "RegistryConfigurationReader.h"
#include "Support/PlatformAbstraction/Configuration/TestFiles.h"
#include "Support/PlatformAbstraction/ThrownError.h"

using namespace Corvo::Support;

namespace {


corvo_wstring W(const std::string& in_text)
{
    return corvo_wstring::CreateFromUTF8(in_text);
}

// Tells a missing key ("<absent>") from a key with a null value ("<null>") and from an empty
// string.
std::string Value(const ConfigurationMap& in_map, const char* in_key)
{
    auto found = in_map.find(W(in_key));
    if (found == in_map.end())
        return "<absent>";
    return found->second.GetWStringValue().IsNull() ? "<null>" : found->second.GetWStringValue().GetAsUTF8();
}

} // namespace

TEST(IniFileConfigurationReader, SectionsFiltersAndCase)
{
    std::string path =
        Folder().Write("dsn.ini", "Top=1\n[odbc]\nDriver=Nimbus\n[Data Source]\nHost = h\nhost=h2\nPwd=\nEmpty=\"\"\n");
    // The false argument means the reader does not keep case: keys are read upper-cased, as the
    // "TOP" and "HOST" lookups show, and section names match regardless of case.
    IniFileConfigurationReader upper(false, nullptr);
    SectionConfigurationMap sections;
    ASSERT_TRUE(upper.LoadConfiguration(sections, W(path), nullptr));
    EXPECT_EQ(3u, sections.size());
    EXPECT_EQ("1", Value(sections.Section(corvo_wstring()), "TOP"));
    EXPECT_EQ("h2", Value(sections.Section(W("data source")), "HOST"));
    EXPECT_EQ("<null>", Value(sections.Section(W("DATA SOURCE")), "PWD"));
    EXPECT_EQ("", Value(sections.Section(W("DATA SOURCE")), "EMPTY"));

    IniFileConfigurationReader keepCase(true, nullptr);
    ConfigurationMap odbc;
    corvo_wstring name(u"ODBC");
    // Even when the reader keeps case, "ODBC" finds the "[odbc]" section, while the key keeps its
    // written case "Driver".
    ASSERT_TRUE(keepCase.ReadConfiguration(odbc, W(path), &name));
    EXPECT_EQ(1u, odbc.size());
    EXPECT_EQ("Driver", odbc.begin()->first.GetAsUTF8());
    ConfigurationMap top;
    ASSERT_TRUE(keepCase.ReadConfiguration(top, W(path), nullptr));
    EXPECT_EQ("1", Value(top, "Top"));
    ConfigurationMap none;
    corvo_wstring missing(u"Missing");
    // A missing section still succeeds with an empty map; only a missing file returns false.
    EXPECT_TRUE(keepCase.ReadConfiguration(none, W(path), &missing));
    EXPECT_TRUE(none.empty());
    EXPECT_FALSE(keepCase.ReadConfiguration(none, W(TempPath("absent.ini")), &missing));
}

// A path that names a folder is no INI file: it reads as absent, like a missing file.
TEST(IniFileConfigurationReader, FolderReadsAsAbsent)
{
    const std::string path = Folder().Write("folder.ini/inside", "x=1\n");
    // Strips the last component, so the path names the created folder rather than the file inside
    // it.
    const std::string folder = path.substr(0, path.rfind('/'));
    IniFileConfigurationReader reader(false, nullptr);
    SectionConfigurationMap sections;
    EXPECT_FALSE(reader.LoadConfiguration(sections, W(folder), nullptr));
    EXPECT_TRUE(sections.empty());
    ConfigurationMap settings;
    // A trailing slash does not make the folder readable.
    EXPECT_FALSE(reader.ReadConfiguration(settings, W(folder + "/"), nullptr));
}

TEST(RegistryConfigurationReader, DriverSectionOfOdbcinst)
{
    UseOdbcinstIni();
    // Both a path ending in "\\Driver" and a shorter path map to the section "Nimbus".
    EXPECT_EQ("Nimbus", RegistryConfigurationReader::SectionOf("SOFTWARE\\Corvo\\Nimbus\\Driver"));
    EXPECT_EQ("Nimbus", RegistryConfigurationReader::SectionOf("Corvo\\Nimbus"));

    RegistryConfigurationReader reader(false);
    ConfigurationMap settings;
    // The false last argument leaves the Driver key out, while true includes it. An empty root is
    // accepted.
    reader.LoadConfiguration(settings, W(""), W("SOFTWARE\\Corvo\\Nimbus"), nullptr, false);
    EXPECT_EQ("4", Value(settings, "LOGLEVEL"));
    EXPECT_EQ("<absent>", Value(settings, "DRIVER"));
    ConfigurationMap withDriver;
    RegistryConfigurationReader(true).LoadConfiguration(withDriver, W("HKEY_LOCAL_MACHINE"),
                                                        W("SOFTWARE\\Corvo\\Nimbus"), nullptr, true);
    EXPECT_EQ("/lib/x.so", Value(withDriver, "Driver"));
    // Looking up "LOGLEVEL" finds the key kept as "logLevel", so map lookup ignores case while the
    // stored key keeps its case.
    EXPECT_EQ("logLevel", withDriver.find(W("LOGLEVEL"))->first.GetAsUTF8());

    SectionConfigurationMap sections;
    reader.LoadConfiguration(sections, W("HKEY_CURRENT_USER"), W("SOFTWARE\\Corvo\\Nimbus"), nullptr);
    ASSERT_EQ(1u, sections.size());
    // Read as sections, the reader that does not keep case reports the section name lower-cased.
    EXPECT_EQ("nimbus", sections.begin()->first.GetAsUTF8());

    ConfigurationMap absent;
    reader.LoadConfiguration(absent, W(""), W("SOFTWARE\\Corvo\\Other"), nullptr, false);
    EXPECT_TRUE(absent.empty());
    // Root names are matched with their case, so a lower-case "hkey_local_machine" is rejected
    // with a thrown std::exception, while an unknown key path only yields an empty map.
    EXPECT_EQ("std::exception: Invalid root passed to RegistryConfigurationReader::LoadConfiguration().",
              ErrorText([&] {
                  reader.LoadConfiguration(absent, W("hkey_local_machine"), W("SOFTWARE\\X\\Y"), nullptr, false);
              }));
}
