#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "tools/sysutil.h"

#include "Common/TempFolder.h"

using namespace Corvo;

TEST(SysUtil, CalendarDayNumbers)
{
    EXPECT_EQ(0, corvo_date_to_days(0, 0, 1));
    EXPECT_EQ(59, corvo_date_to_days(0, 2, 1)); // 1900 is not a leap year
    EXPECT_EQ(365, corvo_year_start(1901));
    for (int days : {0, 59, 365, 36524, 45000, 73048})
    {
        corvo_date date;
        corvo_days_to_date(&date, days);
        EXPECT_EQ(days, corvo_date_to_days(date.year, date.month, date.day)) << days;
    }
}

TEST(SysUtil, DirectoryListingAndRemoval)
{
    const Corvo::Test::TempFolder folder;
    std::string dir = folder.Path() + "sysutil_tree";
    ASSERT_EQ(0, mkdir(dir.c_str(), 0700));
    ASSERT_EQ(0, mkdir((dir + "/sub").c_str(), 0700));
    fclose(fopen((dir + "/a.log").c_str(), "w"));
    fclose(fopen((dir + "/sub/b.log").c_str(), "w"));
    std::vector<std::string> names;
    EXPECT_EQ(1, dirents((dir + "/*.log").c_str(), names));
    EXPECT_EQ(std::vector<std::string>{"a.log"}, names);
    EXPECT_EQ(-1, dirents((dir + "/missing/*").c_str(), names));
    EXPECT_TRUE(corvo_isdir(dir.c_str()));
    EXPECT_GT(corvo_filetime((dir + "/a.log").c_str(), 'M'), 0);
    EXPECT_EQ(-1, corvo_filetime((dir + "/a.log").c_str(), 'x'));
    EXPECT_EQ(0, rmpath(dir.c_str()));
    EXPECT_FALSE(corvo_isdir(dir.c_str()));
    EXPECT_NE(0, rmpath(dir.c_str()));
}

TEST(SysUtil, EnvArgsConsumesLeadingAssignments)
{
    char a0[] = "prog", a1[] = "CORVO_T1='quoted v'", a2[] = "rest", a3[] = "X=1";
    char* argv[] = {a0, a1, a2, a3, nullptr};
    EXPECT_EQ(3, corvo_envargs(argv, 1));
    EXPECT_STREQ("quoted v", getenv("CORVO_T1"));
    EXPECT_STREQ("rest", argv[1]);
    EXPECT_STREQ("X=1", argv[2]);
    EXPECT_EQ(nullptr, argv[3]);
}

TEST(SysUtil, ErrorTextAndCache)
{
    EXPECT_EQ("No such file or directory", Win32ErrorToString(2));
    int l2 = GetL2CacheSize();
    EXPECT_TRUE(l2 == -1 || l2 > 0);
}
