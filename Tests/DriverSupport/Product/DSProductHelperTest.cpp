/*
 * Checks that SetProductInfo derives the INI file name, the vendor registry sub key and the log
 * file names from the vendor and driver names. It also checks that the version is registered. For
 * example, an empty suffix with "Example Soft" and "Example Soft Widget Driver" gives
 * examplesoft.widget.ini. Log names keep only the letters and digits of the driver name,
 * lower-cased.
 */
#include "CorvoSettingReader.h"
#include "Product/DSProductHelper.h"

#include <gtest/gtest.h>

using Corvo::DriverSupport::DSProductHelper;
using Corvo::Support::corvo_wstring;

TEST(DSProductHelperTest, RegistrationNamesTheIniFileKeyAndLogs)
{
    struct Case
    {
        const char16_t* m_vendor;
        const char16_t* m_driver;
        const char16_t* m_suffix;
        const char* m_ini;
        const char* m_subKey;
        const char* m_base;
    };
    const Case cases[] = {
        {u"Corvo", u"Nimbusway ODBC Driver", u".nimbuswayodbc.ini", "corvo.nimbuswayodbc.ini",
         "Corvo\\Nimbusway ODBC Driver", "nimbuswayodbcdriver"},
        {u"Example Soft", u"Example Soft Widget Driver", u"", "examplesoft.widget.ini",
         "Example Soft\\Example Soft Widget Driver", "examplesoftwidgetdriver"},
        {u"Corvo", u"Sample Data: ODBC/Driver", u"", "corvo.sampledata:odbc/.ini", "Corvo\\Sample Data: ODBC/Driver",
         "sampledataodbcdriver"},
    };
    for (const Case& c : cases)
    {
        // The version "1.2.0.1000" is what the major and minor checks after the loop read as 1 and
        // 2.
        DSProductHelper::SetProductInfo(corvo_wstring(u"X.product"), corvo_wstring(c.m_driver),
                                        corvo_wstring(u"1.2.0.1000"), "Product", corvo_wstring(u"NIMBUSWAYINI"),
                                        corvo_wstring(c.m_suffix), corvo_wstring(c.m_vendor));
        EXPECT_EQ(c.m_ini, DSProductHelper::GetIniFileName());
        EXPECT_EQ(c.m_subKey, DSProductHelper::GetVendorDriverSubKey());
        EXPECT_EQ(std::string(c.m_base) + ".log", DSProductHelper::GetDriverLogFileName().GetAsUTF8());
        // The connection log adds "_connection_" and the given number to the same base name.
        EXPECT_EQ(std::string(c.m_base) + "_connection_1.log",
                  DSProductHelper::GetConnectionLogFileName(1).GetAsUTF8());
    }
    EXPECT_EQ(1u, DSProductHelper::GetRegisteredMajorVersion());
    EXPECT_EQ(2u, DSProductHelper::GetRegisteredMinorVersion());
    EXPECT_TRUE(DSProductHelper::IsReadOnly());
}
