#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ConnectionSettings/ODBCIniReader.h"
#include "ErrorException.h"
#include "ODBC/ODBCIniFile.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
std::string Get(const ConfigurationMap& in_map, const char* in_key)
{
    auto it = in_map.find(corvo_wstring(in_key));
    return it == in_map.end() ? "<absent>" : it->second.GetWStringValue().GetAsUTF8();
}

// A profile of one section whose value lengths the test chooses; records each buffer size asked.
struct FakeProfile
{
    std::vector<std::pair<std::string, std::string>> m_entries;
    std::vector<int> m_sizes;
    int m_failKeys = 0;

    int operator()(const char*, const char* in_key, const char*, char* out_buffer, int in_size, const char*)
    {
        m_sizes.push_back(in_size);
        std::string text;
        if (nullptr == in_key)
        {
            if (m_failKeys)
                return m_failKeys;
            for (const auto& entry : m_entries)
                text += entry.first + '\0';
        }
        else
        {
            for (const auto& entry : m_entries)
                if (entry.first == in_key)
                    text = entry.second;
        }
        const std::size_t written = std::min<std::size_t>(text.size(), static_cast<std::size_t>(in_size - 1));
        std::memcpy(out_buffer, text.data(), written);
        out_buffer[written] = '\0';
        return static_cast<int>(written);
    }
};
} // namespace

TEST(ODBCIniReaderTest, ReadsADataSourceThroughTheInstallerLibrary)
{
    CorvoTest::UseOdbcIni();
    ConfigurationMap settings;
    settings[corvo_wstring("HOST")] = Variant(corvo_wstring("given"));
    settings[corvo_wstring("Other")] = Variant(corvo_wstring("kept"));
    ODBCIniReader::GetKeyValuePairs(ODBC_INI, corvo_wstring("TestDSN"), settings, nullptr);
    EXPECT_EQ("dsn-host", Get(settings, "Host"));
    EXPECT_EQ("HOST", settings.find(corvo_wstring("host"))->first.GetAsUTF8());
    EXPECT_EQ("8080", Get(settings, "port"));
    EXPECT_EQ("kept", Get(settings, "Other"));
    EXPECT_EQ("tpch", Get(settings, "Catalog"));

    ConfigurationMap untouched;
    ODBCIniReader::GetKeyValuePairs(ODBC_INI, corvo_wstring("Missing"), untouched, nullptr);
    ODBCIniReader::GetKeyValuePairs(ODBC_INI, corvo_wstring("Empty"), untouched, nullptr);
    EXPECT_TRUE(untouched.empty());
}

TEST(ODBCIniReaderTest, BuffersGrowWhileTheAnswerMayBeCut)
{
    const struct
    {
        std::size_t m_valueLength;
        std::vector<int> m_valueSizes;
    } cases[] = {{4094, {4096}}, {4095, {4096, 8192}}, {9000, {4096, 8192, 16384}}};
    for (const auto& c : cases)
    {
        FakeProfile profile;
        profile.m_entries = {{"Big", std::string(c.m_valueLength, 'x')}, {"Small", "s"}};
        ConfigurationMap settings;
        ODBCIniReader::GetKeyValuePairsT(std::ref(profile), corvo_wstring("S"), "odbc.ini", settings, nullptr);
        EXPECT_EQ(c.m_valueLength, Get(settings, "Big").size());
        EXPECT_EQ("s", Get(settings, "Small"));
        // The key list, the big value, then the small one in the buffer the big one left.
        std::vector<int> expected{4096};
        expected.insert(expected.end(), c.m_valueSizes.begin(), c.m_valueSizes.end());
        expected.push_back(c.m_valueSizes.back());
        EXPECT_EQ(expected, profile.m_sizes) << c.m_valueLength;
    }
}

TEST(ODBCIniReaderTest, AFailedKeyListIsAnError)
{
    FakeProfile profile;
    profile.m_failKeys = -1;
    ConfigurationMap settings;
    try
    {
        ODBCIniReader::GetKeyValuePairsT(std::ref(profile), corvo_wstring("S"), "odbc.ini", settings, nullptr);
        FAIL();
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ("SQLGetPrivateProfileStringGetKeysFailed", e.GetDiagnostic().GetMessageKey().GetAsUTF8());
    }
}
