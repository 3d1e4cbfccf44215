#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ErrorException.h"
#include "FileHandler.h"
#include "Common/ChildProcess.h"
#include "Common/FileOwner.h"
#include "Common/TempFolder.h"
#include "Common/Watchdog.h"

using namespace Corvo::Support;
using Corvo::Test::TempFolder;

namespace {
bool TryLine(FileHandler& io_handler, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    const bool written = io_handler.WriteFormattedLine(in_format, &args, false);
    va_end(args);
    return written;
}

#define WriteLine(handler, ...) EXPECT_TRUE(TryLine(handler, __VA_ARGS__))

std::vector<std::string> Files(const std::string& in_folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(in_folder))
    {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string Repeat(const std::string& in_text, int in_count)
{
    std::string result;
    for (int i = 0; i < in_count; ++i)
    {
        result += in_text;
    }
    return result;
}
} // namespace

TEST(FileHandlerTest, RotatesBySizeAndKeepsTheFileCount)
{
    TempFolder folder;
    FileHandler handler(corvo_wstring(folder.Path() + "driver.log"), 100, 3);
    ASSERT_TRUE(handler.CanWrite());
    // Each line is 30 bytes with its "\r\n": three fit in a file, the fourth goes to the next.
    for (int i = 0; i < 10; ++i)
    {
        WriteLine(handler, "line %d %s", i, std::string(21, 'x').c_str());
    }
    EXPECT_EQ((std::vector<std::string>{"driver.1.log", "driver.2.log", "driver.log"}), Files(folder.Path()));
    EXPECT_EQ("line 9 " + std::string(21, 'x') + "\r\n", TempFolder::Read(folder.Path() + "driver.log"));
    const std::string newest = TempFolder::Read(folder.Path() + "driver.1.log");
    EXPECT_EQ(0u, newest.find("line 6 "));
    EXPECT_EQ(90u, newest.size());
    EXPECT_EQ("\r\n", newest.substr(newest.size() - 2));
    EXPECT_EQ(0u, TempFolder::Read(folder.Path() + "driver.2.log").find("line 3 "));
}

// No file of the log ever passes its size, so that the files together hold at most the size times
// their count: a line that would pass it starts the next file, one longer than a whole file is cut
// to it at a character boundary, and a file an earlier run left larger rotates before a line.
TEST(FileHandlerTest, NoFilePassesTheSizeAndALongerLineIsCut)
{
    const std::string twoBytes = "\xC3\xA9";
    const std::string threeBytes = "\xE6\x97\xA5";
    const struct
    {
        std::string m_line;
        std::string m_written;
    } cases[] = {
        {"exactly eighteen..", "exactly eighteen..\r\n"},
        {"a line longer than the file", "a line longer than\r\n"},
        // One byte, then two-byte characters: the 18th byte is the first half of the ninth.
        {"x" + Repeat(twoBytes, 10), "x" + Repeat(twoBytes, 8) + "\r\n"},
        // Three-byte characters: 18 bytes end with the sixth.
        {Repeat(threeBytes, 7), Repeat(threeBytes, 6) + "\r\n"},
        {"short", "short\r\n"},
    };
    TempFolder folder;
    const std::string log = folder.Path() + "driver.log";
    FileHandler handler(corvo_wstring(log), 20, 3);
    std::string previous;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_line);
        WriteLine(handler, "%s", c.m_line.c_str());
        // Each line takes more than half a file: it starts one of its own.
        EXPECT_EQ(c.m_written, TempFolder::Read(log));
        if (!previous.empty())
        {
            EXPECT_EQ(previous, TempFolder::Read(folder.Path() + "driver.1.log"));
        }
        previous = c.m_written;
        for (const std::string& name : Files(folder.Path()))
        {
            EXPECT_GE(20u, std::filesystem::file_size(folder.Path() + name)) << name;
        }
    }
    EXPECT_EQ((std::vector<std::string>{"driver.1.log", "driver.2.log", "driver.log"}), Files(folder.Path()));
    WriteLine(handler, "more");
    EXPECT_EQ("short\r\nmore\r\n", TempFolder::Read(log));

    TempFolder earlier;
    const std::string large = earlier.Write("driver.log", std::string(50, 'o'));
    FileHandler next(corvo_wstring(large), 20, 3);
    WriteLine(next, "new");
    EXPECT_EQ("new\r\n", TempFolder::Read(large));
    EXPECT_EQ(std::string(50, 'o'), TempFolder::Read(earlier.Path() + "driver.1.log"));
}

// Paths are UTF-8 bytes from end to end: a folder named outside ASCII rotates like any other, also
// before the application encoding is known.
TEST(FileHandlerTest, RotatesInAFolderNamedOutsideAscii)
{
    TempFolder folder;
    const std::string path = folder.Path() + "J\xC3\xBCrgen \xE6\x97\xA5\xE5\xBF\x97/driver.log";
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    FileHandler handler(corvo_wstring::CreateFromUTF8(path), 10, 3);
    for (int i = 0; i < 4; ++i)
    {
        WriteLine(handler, "line %d", i);
    }
    EXPECT_EQ("line 2\r\n", TempFolder::Read(folder.Path() + "J\xC3\xBCrgen \xE6\x97\xA5\xE5\xBF\x97/driver.1.log"));
    EXPECT_EQ("line 1\r\n", TempFolder::Read(folder.Path() + "J\xC3\xBCrgen \xE6\x97\xA5\xE5\xBF\x97/driver.2.log"));
}

TEST(FileHandlerTest, FirstRotationCountsTheFilesAlreadyThere)
{
    TempFolder folder;
    for (int i = 1; i <= 5; ++i)
    {
        folder.Write("driver." + std::to_string(i) + ".log", "old " + std::to_string(i));
    }
    folder.Write("driver.old.log", "other");
    FileHandler handler(corvo_wstring(folder.Path() + "driver.log"), 20, 3);
    WriteLine(handler, "first line");
    WriteLine(handler, "second line");
    EXPECT_EQ("first line\r\n", TempFolder::Read(folder.Path() + "driver.1.log"));
    EXPECT_EQ("old 1", TempFolder::Read(folder.Path() + "driver.2.log"));
    EXPECT_EQ("old 3", TempFolder::Read(folder.Path() + "driver.3.log"));
    EXPECT_EQ("old 5", TempFolder::Read(folder.Path() + "driver.5.log"));
}

TEST(FileHandlerTest, NoSizeNeverRotatesAndOneFileIsTruncated)
{
    TempFolder folder;
    {
        FileHandler handler(corvo_wstring(folder.Path() + "mylog"), 0, 3);
        for (int i = 0; i < 50; ++i)
        {
            WriteLine(handler, "line %d", i);
        }
    }
    EXPECT_EQ((std::vector<std::string>{"mylog"}), Files(folder.Path()));

    FileHandler single(corvo_wstring(folder.Path() + "mylog"), 20, 1);
    WriteLine(single, "%s", "appended after the earlier lines");
    EXPECT_EQ((std::vector<std::string>{"mylog"}), Files(folder.Path()));
    EXPECT_EQ("appended after the\r\n", TempFolder::Read(folder.Path() + "mylog"));
    WriteLine(single, "short");
    EXPECT_EQ("short\r\n", TempFolder::Read(folder.Path() + "mylog"));
}

// Log lines may hold SQL text and result rows: every log file, the rotated ones included, is this
// user's alone; a hard link at the log's name (to a file of this user, which another user may make
// where the system lets anyone link to any file) and a file another user put there are refused,
// saying why once.
TEST(FileHandlerTest, LogFilesAreThisUsersAlone)
{
    TempFolder folder;
    {
        FileHandler handler(corvo_wstring(folder.Path() + "driver.log"), 10, 3);
        for (int i = 0; i < 4; ++i)
        {
            WriteLine(handler, "line %d rotates", i);
        }
    }
    const std::vector<std::string> names = Files(folder.Path());
    EXPECT_EQ((std::vector<std::string>{"driver.1.log", "driver.2.log", "driver.log"}), names);
    for (const std::string& name : names)
    {
        EXPECT_EQ(0600, CorvoTest::Permissions(folder.Path() + name)) << name;
    }

    const std::string mine = folder.Write("mine", "precious");
    ASSERT_EQ(0, ::link(mine.c_str(), (folder.Path() + "linked.log").c_str()));
    FileHandler linked(corvo_wstring(folder.Path() + "linked.log"), 0, 1);
    EXPECT_FALSE(TryLine(linked, "a line"));
    std::string linkedPath;
    std::string linkedReason;
    ASSERT_TRUE(linked.TakeOpenFailure(linkedPath, linkedReason));
    EXPECT_EQ("the file has 2 hard links, so it may be another file under this name", linkedReason);
    EXPECT_EQ("precious", TempFolder::Read(mine));

    const std::string theirs = folder.Write("theirs.log", "");
    if (!CorvoTest::GiveToAnotherUser(theirs))
    {
        GTEST_SKIP() << "giving a file to another user needs root";
    }
    FileHandler refused(corvo_wstring(theirs), 0, 1);
    EXPECT_FALSE(refused.CanWrite());
    std::string path;
    std::string reason;
    ASSERT_TRUE(refused.TakeOpenFailure(path, reason));
    EXPECT_EQ(theirs, path);
    EXPECT_EQ("the file belongs to another user (uid 65534)", reason);
    EXPECT_FALSE(refused.TakeOpenFailure(path, reason));
    EXPECT_EQ("", TempFolder::Read(theirs));
}

// A FIFO another user put at the log's name never holds a thread that logs (nor, behind the
// handler's lock, every other one): refused at once, also while the FIFO has a reader, said once,
// and not opened again with every line, which would wait once the reader has gone.
TEST(FileHandlerTest, AFifoAtTheLogsNameIsRefusedOnceWithoutWaiting)
{
    const CorvoTest::SharedFolder shared;
    const std::string fifo = shared.Path() + "driver.log";
    if (!CorvoTest::AsAnotherUser([&] { return 0 == ::mkfifo(fifo.c_str(), 0666); }))
    {
        GTEST_SKIP() << "planting a FIFO as another user (uid " << CorvoTest::ANOTHER_USER << ") needs root";
    }
    const CorvoTest::Watchdog watchdog(std::chrono::seconds(30), "logging to a planted FIFO");
    const int reader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    FileHandler handler(corvo_wstring(fifo), 0, 3);
    EXPECT_FALSE(handler.CanWrite());
    ::close(reader);
    EXPECT_FALSE(TryLine(handler, "a line"));
    EXPECT_FALSE(handler.CanWrite());
    std::string path;
    std::string reason;
    ASSERT_TRUE(handler.TakeOpenFailure(path, reason));
    EXPECT_EQ("the file is a FIFO, not a regular file", reason);
    EXPECT_FALSE(handler.TakeOpenFailure(path, reason));
}

// The limits of the log (size times count) hold whatever another user put in its folder: a file
// of that user among the rotated names is neither moved nor removed (in a sticky folder the system
// refuses both to anyone but root), and the log stops at its size with the reason, told once.
TEST(FileHandlerTest, ARotatedNameAnotherUserTookStopsTheLogAtItsSize)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    if (0 != ::geteuid())
    {
        GTEST_SKIP() << "a log of two users needs root";
    }
    // This process, and the other user (whose log root's planted file stands in the way of).
    for (const bool victimIsRoot : {true, false})
    {
        SCOPED_TRACE(victimIsRoot ? "root's log" : "another user's log");
        const CorvoTest::SharedFolder shared;
        const std::string log = shared.Path() + "driver.log";
        const std::string planted = shared.Path() + "driver.1.log";
        const auto plant = [&] {
            const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
            return (fd >= 0) && (7 == ::write(fd, "planted", 7)) && (0 == ::close(fd));
        };
        ASSERT_TRUE(victimIsRoot ? CorvoTest::AsAnotherUser(plant) : plant());
        const long plantedBy = CorvoTest::Owner(planted);
        CORVO_IN_CHILD("", {
            ASSERT_TRUE(victimIsRoot || CorvoTest::BecomeAnotherUser());
            FileHandler handler(corvo_wstring(log), 100, 3);
            int written = 0;
            for (int i = 0; i < 20; ++i)
            {
                // 60 bytes with the line end: the second line would pass the size.
                written += TryLine(handler, "%s", std::string(58, 'x').c_str()) ? 1 : 0;
            }
            EXPECT_EQ(1, written);
            EXPECT_EQ(60u, std::filesystem::file_size(log));
            std::string path;
            std::string reason;
            ASSERT_TRUE(handler.TakeOpenFailure(path, reason));
            EXPECT_EQ(log, path);
            EXPECT_EQ("the log cannot rotate past " + planted + ": the file belongs to another user (uid " +
                          std::to_string(plantedBy) + ")",
                      reason);
            EXPECT_FALSE(handler.TakeOpenFailure(path, reason));
        });
        EXPECT_EQ("planted", TempFolder::Read(planted));
        EXPECT_EQ((std::vector<std::string>{"driver.1.log", "driver.log"}), Files(shared.Path()));
    }
}

TEST(FileHandlerTest, ACountOfZeroIsRefused)
{
    EXPECT_THROW(FileHandler(corvo_wstring("x.log"), 10, 0), ErrorException);
}

TEST(FileHandlerTest, SettingTextsParse)
{
    const struct
    {
        const char* m_text;
        std::size_t m_size;
    } sizes[] = {
        {"20M", 20971520},
        {"20 MB", 20971520},
        {"20mb", 20971520},
        {"20971520", 20971520},
        {"1.5K", 1536},
        {"2g", 2147483648u},
        {"0", 0},
        {"7b ", 7},
        {"-5", 99},
        {"abc", 99},
        {"MB", 99},
        {"", 99},
        {" ", 99},
        {"nan", 99},
        {"1e30G", SIZE_MAX},
    };
    for (const auto& c : sizes)
    {
        EXPECT_EQ(c.m_size, FileHandler::ConvertStringToMaxFileSize(c.m_text, 99)) << c.m_text;
    }
    const struct
    {
        const char* m_text;
        std::uint32_t m_count;
    } counts[] = {{"7", 7}, {"0", 50}, {"-3", 50}, {"", 50}, {"x", 50}, {"4294967296", 50}};
    for (const auto& c : counts)
    {
        EXPECT_EQ(c.m_count, FileHandler::ConvertStringToMaxFileCount(c.m_text, 50)) << c.m_text;
    }
}
