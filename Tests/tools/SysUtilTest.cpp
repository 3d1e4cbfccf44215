#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "tools/sysutil.h"

#include "Common/FileOwner.h"
#include "Common/TempFolder.h"
#include "Common/Watchdog.h"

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

// What another user plants in a shared folder never holds the opener and never receives its data:
// a FIFO (with or without a reader) and a link are refused without waiting, a file of that user is
// refused where the file must be this user's, a hard link to a file of this user is never written
// through (appended, truncated), and a replaced file is only ever this user's.
TEST(SysUtil, OpenRegularRefusesWhatAnotherUserPlanted)
{
    const CorvoTest::SharedFolder shared;
    const std::string folder = shared.Path();
    const std::string mine = folder + "mine";
    {
        std::FILE* file = std::fopen(mine.c_str(), "w");
        ASSERT_NE(nullptr, file);
        std::fputs("precious", file);
        std::fclose(file);
    }
    const bool planted = CorvoTest::AsAnotherUser([&] {
        const int theirs = ::open((folder + "theirs").c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        return (0 == ::mkfifo((folder + "fifo").c_str(), 0666)) &&
               (0 == ::symlink(mine.c_str(), (folder + "link").c_str())) &&
               (0 == ::symlink((folder + "fifo").c_str(), (folder + "fifolink").c_str())) && (theirs >= 0) &&
               (0 == ::close(theirs));
    });
    if (!planted)
    {
        GTEST_SKIP() << "planting files as another user (uid " << CorvoTest::ANOTHER_USER << ") needs root";
    }
    // Where the system lets anyone link to any file (fs.protected_hardlinks=0), another user makes
    // this link; its inode, owner included, is the linked file's whoever made it.
    ASSERT_EQ(0, ::link(mine.c_str(), (folder + "hardlink").c_str()));
    const int reader = ::open((folder + "fifo").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    constexpr int APPEND = O_WRONLY | O_APPEND | O_CREAT;
    constexpr unsigned OWN = CORVO_OPEN_THIS_USER;
    constexpr unsigned REPLACE = CORVO_OPEN_THIS_USER | CORVO_OPEN_REPLACE;
    const std::string fifo = "the file is a FIFO, not a regular file";
    const std::string other = "the file belongs to another user (uid 65534)";
    const std::string linked = "the file has 2 hard links, so it may be another file under this name";
    const struct
    {
        const char* m_name;
        bool m_withReader;
        int m_flags;
        unsigned m_rules;
        std::string m_refusal; // empty: opens
    } cases[] = {
        {"fifo", false, APPEND, OWN, fifo},
        {"fifo", true, APPEND, OWN, fifo},
        {"fifo", false, O_RDONLY, 0, fifo},
        {"link", false, APPEND, OWN, "the file is a symbolic link, not a regular file"},
        {"link", false, O_WRONLY, REPLACE, other},
        {"theirs", false, APPEND, OWN, other},
        {"theirs", false, O_WRONLY, REPLACE, other},
        {"theirs", false, O_RDONLY, 0, ""},
        // A file the user named for a library, which follows links as the library does.
        {"link", false, O_RDONLY, CORVO_OPEN_FOLLOW_LINK, ""},
        {"fifolink", false, O_RDONLY, CORVO_OPEN_FOLLOW_LINK, fifo},
        {"hardlink", false, APPEND, OWN, linked},
        {"hardlink", false, O_RDWR, 0, linked},
        {"hardlink", false, O_WRONLY | O_TRUNC, 0, linked},
        {"hardlink", false, O_RDONLY, 0, ""},
        // The planted name goes, the file it linked to stays.
        {"hardlink", false, O_WRONLY, REPLACE, ""},
        {"mine", false, APPEND, OWN, ""},
        {"new", false, APPEND, OWN, ""},
    };
    const CorvoTest::Watchdog watchdog(std::chrono::seconds(30), "opening the planted files");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.m_name) + (c.m_withReader ? " with a reader" : ""));
        const int held = c.m_withReader ? ::dup(reader) : -1;
        std::string refusal = "not set";
        const int fd = corvo_open_regular((folder + c.m_name).c_str(), c.m_flags, 0600, c.m_rules, &refusal);
        EXPECT_EQ(c.m_refusal, refusal);
        EXPECT_EQ(c.m_refusal.empty(), fd >= 0);
        if (fd >= 0)
        {
            EXPECT_EQ(0, ::fcntl(fd, F_GETFL) & O_NONBLOCK);
            EXPECT_EQ(FD_CLOEXEC, ::fcntl(fd, F_GETFD) & FD_CLOEXEC);
            ::close(fd);
        }
        if (held >= 0)
        {
            ::close(held);
        }
    }
    ::close(reader);
    EXPECT_EQ(0600, CorvoTest::Permissions(folder + "new"));
    EXPECT_EQ("precious", Corvo::Test::TempFolder::Read(mine));
    EXPECT_EQ(static_cast<long>(CorvoTest::ANOTHER_USER), CorvoTest::Owner(folder + "link"));
    EXPECT_EQ(static_cast<long>(CorvoTest::ANOTHER_USER), CorvoTest::Owner(folder + "theirs"));
    EXPECT_EQ("", Corvo::Test::TempFolder::Read(folder + "theirs"));
    // Nothing another user owns, yet a missing name or this user's file lets a replace go ahead.
    std::string refusal;
    EXPECT_TRUE(corvo_is_own_or_absent((folder + "missing").c_str(), &refusal));
    EXPECT_TRUE(corvo_is_own_or_absent(mine.c_str(), &refusal));
    EXPECT_FALSE(corvo_is_own_or_absent((folder + "fifo").c_str(), &refusal));
    EXPECT_EQ(other, refusal);
}
