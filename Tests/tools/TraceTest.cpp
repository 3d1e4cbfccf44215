/*
 * Checks errname against platform and socket error numbers, and corvo_function_name against
 * compiler signature strings. It then drives the process-wide trace set up from a setting value of
 * the form level, flag letters, then ':' and a path. The trace can be set only once, so each trace
 * case runs in a child through CORVO_IN_CHILD, which can check the child's stderr against a regex.
 * The parent then reads the trace file with TakeFile and matches its lines. Cases in shared
 * folders plant files as another user and skip when that needs root.
 */
#include "tools/trace.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <functional>
#include <regex>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Common/ChildProcess.h"
#include "Common/FileOwner.h"
#include "Common/Watchdog.h"

using namespace Corvo;

namespace {
TEST(ErrName, NamesErrorNumbersOfThisPlatformAndSocketCodes)
{
    const struct
    {
        int number;
        const char* name;
    } cases[] = {
        {0, ""},
        {ENOENT, "ENOENT"},
        {-ENOENT, "ENOENT"},
        {ENOSPC, "ENOSPC"},
        {ECONNRESET, "ECONNRESET"},
        {10054, "ECONNRESET"},
        {10035, "EWOULDBLOCK"},
        {10072, "10072"},
        {10093, "NOTINITIALIZED"},
        {10112, "EREFUSED"},
        {10113, "Eunknown"},
        {99999, "Eunknown"},
    };
    for (const auto& c : cases)
    {
        EXPECT_STREQ(c.name, errname(c.number)) << c.number;
    }
}

TEST(FunctionName, KeepsTheQualifiedNameOfASignature)
{
    const struct
    {
        const char* signature;
        const char* name;
    } cases[] = {
        {"Corvo::buf_gain", "Corvo::buf_gain"},
        {"void Corvo::Support::IFile::Read(char*, long int)", "Corvo::Support::IFile::Read"},
        {"Corvo::Support::corvo_wstring::corvo_wstring(const char*)", "Corvo::Support::corvo_wstring::corvo_wstring"},
        {"std::vector<int> Corvo::X<std::pair<int, int> >::Get() const [with T = int]",
         "Corvo::X<std::pair<int, int> >::Get"},
        {"bool Corvo::A::operator()(int) const", "Corvo::A::operator()"},
        {"bool Corvo::A::operator<(const Corvo::A&) const", "Corvo::A::operator<"},
        {"void {anonymous}::LoadSharedLibrary()", "::LoadSharedLibrary"},
        {"int main()", "main"},
    };
    for (const auto& c : cases)
    {
        char name[256];
        corvo_function_name(c.signature, name, sizeof(name));
        EXPECT_STREQ(c.name, name) << c.signature;
    }
}

// The trace is process-wide and set once, so every case below runs in a child process.
class TraceTest : public ::testing::Test
{
protected:
    // The fast death-test style forks without re-executing the binary, so each child starts from
    // this process's state.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "fast"); }
};

TEST_F(TraceTest, SettingValuesChooseLevelFlagsAndStream)
{
    const struct
    {
        const char* value;
        int level;
        std::int32_t flags;
    } cases[] = {
        {"0", 0, 0},
        {"", 0, 0},
        {"f3", 0, 0},
        {"3", 3, 0},
        {"259", 3, TRACE_FLAG_FLUSH},
        {"4fTtsnp", 4,
         TRACE_FLAG_FLUSH | TRACE_FLAG_TIME | TRACE_FLAG_THREAD | TRACE_FLAG_SECONDS | TRACE_FLAG_NO_FILE |
             TRACE_FLAG_PID},
        // Without a file there is nothing to lock.
        {"2l", 2, 0},
    };
    for (const auto& c : cases)
    {
        CORVO_IN_CHILD("", {
            _corvo_trace_check(c.value);
            if (corvo_trace_level() != c.level || (corvo_trace_mode.load() & 0xFF00) != c.flags)
            {
                std::_Exit(1);
            }
        });
    }
}

TEST_F(TraceTest, FirstLineOfAFileTrace)
{
    const std::string file = CorvoTest::TempPath("first");
    const std::string value = "3:" + file;
    CORVO_IN_CHILD("", {
        // The variable is read once per process, and an earlier test in this binary (any
        // thrown std::bad_alloc) may have read it already; no trace stream was opened then.
        corvo_trace_mode.store(CORVO_TRACE_UNREAD);
        setenv("TR4CE", value.c_str(), 1);
        EXPECT_EQ(3, corvo_trace_level());
    });
    const std::string text = CorvoTest::TakeFile(file + ".log");
    // The first line names the setting variable with its value, the PID, a clock time and a
    // four-digit hex tag.
    const std::regex expected("Corvo::_corvo_trace_check:[0-9]+\tStarting to trace with TR4CE=\"" + value +
                              "\" from PID=[0-9]+\t [0-9]{2}:[0-9]{2}:[0-9]{2} #[0-9A-F]{4}\n");
    EXPECT_TRUE(std::regex_match(text, expected)) << text;
}

TEST_F(TraceTest, FileNameKeepsItsLogExtensionInAnyCase)
{
    const std::string file = CorvoTest::TempPath("upper") + ".LOG";
    const std::string value = "1:" + file;
    // The given ".LOG" is kept instead of another ".log" being appended, so the file is found at
    // that exact name.
    CORVO_IN_CHILD("", _corvo_trace_check(value.c_str()));
    EXPECT_NE(std::string::npos, CorvoTest::TakeFile(file).find("Starting to trace"));
}

TEST_F(TraceTest, LineLayoutAndErrnoName)
{
    const std::string file = CorvoTest::TempPath("layout");
    const std::string value = "2fp:" + file;
    CORVO_IN_CHILD("", {
        _corvo_trace_check(value.c_str());
        corvo_trace(2, "Corvo::Sample", "/src/dir/Sample.cpp", 42, "value %d", 7);
        corvo_trace(3, "Corvo::Sample", "/src/dir/Sample.cpp", 43, "too detailed");
        errno = ENOSPC;
        corvo_trace(1, "`anonymous-namespace'::Write", "Sample.cpp", 44, "Failed to write %s:", "x");
        if (ENOSPC != errno)
        {
            std::_Exit(1);
        }
    });
    const std::string text = CorvoTest::TakeFile(file + ".log");
    EXPECT_TRUE(std::regex_search(text, std::regex("\nCorvo::Sample:42\tvalue 7 pid:[0-9]+ Sample.cpp\n"))) << text;
    EXPECT_EQ(std::string::npos, text.find("too detailed"));
    EXPECT_TRUE(std::regex_search(text, std::regex("\n::Write:44\tFailed to write x:ENOSPC pid:[0-9]+ Sample.cpp\n")))
        << text;
}

TEST_F(TraceTest, ThrowWritesTheExpressionAndTheStack)
{
    const std::string file = CorvoTest::TempPath("throw");
    const std::string value = "1f:" + file;
    CORVO_IN_CHILD("", {
        _corvo_trace_check(value.c_str());
        try
        {
            CORVO_THROW(std::runtime_error("boom"));
        }
        catch (const std::runtime_error&)
        {}
    });
    const std::string text = CorvoTest::TakeFile(file + ".log");
    // The thrown expression is written verbatim, followed by the stack and the module list.
    EXPECT_TRUE(
        std::regex_search(text, std::regex(":[0-9]+\tThrowing: std::runtime_error\\(\"boom\"\\)\t? TraceTest.cpp\n")))
        << text;
    EXPECT_NE(std::string::npos, text.find("Current stack trace:"));
    EXPECT_TRUE(std::regex_search(text, std::regex("\tat 0x[0-9A-F]{16} #[0-9A-F]{4}\n")));
    EXPECT_TRUE(std::regex_search(
        text, std::regex("\tName:\"libc.so.6\" Path:\"[^\"]+\" BaseAddress:0x[0-9a-f]+ Size:0x[0-9A-F]+ #")));
    EXPECT_NE(std::string::npos, text.find("<END OF MODULE LIST>"));
}

// With 'l' every line is written whole under the process lock and the file's byte lock.
TEST_F(TraceTest, LockedFileTraceKeepsLinesWhole)
{
    const std::string file = CorvoTest::TempPath("locked");
    const std::string value = "1ln:" + file;
    // The 'n' flag drops the file name, so each line ends in a tab and then the newline, as the
    // line regex expects.
    CORVO_IN_CHILD("", {
        _corvo_trace_check(value.c_str());
        if (0 == (corvo_trace_mode.load() & TRACE_FLAG_LOCK))
        {
            std::_Exit(1);
        }
        auto writer = [](int in_id) {
            for (int i = 0; i < 200; ++i)
            {
                corvo_trace(1, "Corvo::Writer", "W.cpp", in_id, "writer %d line %03d end", in_id, i);
            }
        };
        std::thread first(writer, 1);
        std::thread second(writer, 2);
        first.join();
        second.join();
    });
    const std::string text = CorvoTest::TakeFile(file + ".log");
    // The backreference requires the writer number in the location to match the one in the
    // message, so any mixed or torn line fails to match.
    const std::regex line("Corvo::Writer:([12])\twriter \\1 line [0-9]{3} end\t\n");
    std::size_t whole = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), line), end; it != end; ++it)
    {
        ++whole;
    }
    // 2 writers × 200 lines = 400. A line interleaved with another no longer matches the regex and
    // is not counted.
    EXPECT_EQ(400u, whole);
}

TEST_F(TraceTest, DumpShowsBytesAsTextAndHex)
{
    const std::string file = CorvoTest::TempPath("dump");
    const std::string value = "4n:" + file;
    CORVO_IN_CHILD("", {
        _corvo_trace_check(value.c_str());
        const unsigned char data[] = "AB\x01";
        corvo_tdump(4, "Corvo::Dump", "Dump.cpp", 1, data, 3, "hdr");
    });
    const std::string text = CorvoTest::TakeFile(file + ".log");
    EXPECT_NE(std::string::npos, text.find("Corvo::Dump:1\t(hdr) [3]\n")) << text;
    // The unprintable 0x01 is shown as '.'. The text column is padded to 16 characters before the
    // hex bytes.
    EXPECT_NE(std::string::npos,
              text.find("  AB." + std::string(13, ' ') + " " + std::string(16, ' ') + "| 41 42 01\n"))
        << text;
}

// A trace file that stops taking data (disk full, file size limit) must not end the host:
// the trace carries on on stderr.
TEST_F(TraceTest, FailingTraceFileFallsBackToStderr)
{
    const std::string file = CorvoTest::TempPath("full");
    const std::string value = "1f:" + file;
    // SIGXFSZ is ignored so that writing past RLIMIT_FSIZE fails with EFBIG instead of killing the
    // child. The 400-byte limit fits the first line and a few more.
    CORVO_IN_CHILD("corvo_trace_(write|flush): Failed to (write to|flush) with error EFBIG to tracefile 1f:.*, "
                   "reverting to stderr.\n(.|\n)*line 7 of some length(.|\n)*after the failure",
                   {
                       std::signal(SIGXFSZ, SIG_IGN);
                       _corvo_trace_check(value.c_str());
                       // The file holds its first line; room for a few more, then EFBIG.
                       const rlimit limit{400, 400};
                       setrlimit(RLIMIT_FSIZE, &limit);
                       for (int i = 0; i < 8; ++i)
                       {
                           corvo_trace(1, "Corvo::Fill", "Fill.cpp", i, "line %d of some length", i);
                       }
                       // The limit holds for the captured stderr too; lift it for the lines after.
                       const rlimit lifted{RLIM_INFINITY, RLIM_INFINITY};
                       setrlimit(RLIMIT_FSIZE, &lifted);
                       corvo_trace(1, "Corvo::Fill", "Fill.cpp", 9, "after the failure");
                   });
    std::remove((file + ".log").c_str());
}

TEST_F(TraceTest, UnopenableTraceFileRevertsToStderr)
{
    // A directory with the trace file's name makes the open fail with EISDIR.
    const std::string folder = CorvoTest::TempPath("folder") + ".log";
    ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
    const std::string value = "1:" + folder;
    CORVO_IN_CHILD("Failed to open \".*\" for TR4CE, reverting to stderr: EISDIR\n(.|\n)*still tracing", {
        _corvo_trace_check(value.c_str());
        corvo_trace(1, "Corvo::After", "After.cpp", 1, "still tracing");
    });
    rmdir(folder.c_str());
}

// The trace holds SQL text and, at its highest levels, result rows: in a shared folder it is a file
// of this user alone, created 0600. A file another user made first at its name (to read it) and a
// FIFO there (which would hold the process) are refused at once, saying why, and the trace goes to
// stderr.
TEST_F(TraceTest, ATraceFileIsThisUsersAlone)
{
    const CorvoTest::SharedFolder shared;
    const std::string fresh = shared.Path() + "fresh";
    // A file created fresh in the shared folder has mode 0600.
    CORVO_IN_CHILD("", _corvo_trace_check(("1:" + fresh).c_str()));
    EXPECT_EQ(0600, CorvoTest::Permissions(fresh + ".log"));

    // A hard link to a file of this user is made by another user where the system lets anyone
    // link to any file (fs.protected_hardlinks=0); its inode is the linked file's whoever made it.
    const auto linkToMine = [](const std::string& in_path) {
        const std::string mine = in_path + ".mine";
        const int fd = ::open(mine.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
        return (fd >= 0) && (8 == ::write(fd, "precious", 8)) && (0 == ::close(fd)) &&
               (0 == ::link(mine.c_str(), in_path.c_str()));
    };
    const struct
    {
        const char* m_name;
        std::function<bool(const std::string&)> m_plant;
        bool m_byAnotherUser;
        const char* m_reason;
    } cases[] = {
        {"readable",
         [](const std::string& in_path) {
             const int fd = ::open(in_path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
             return (fd >= 0) && (0 == ::close(fd));
         },
         true, "EACCES \\(the file belongs to another user \\(uid 65534\\)\\)"},
        {"fifo", [](const std::string& in_path) { return 0 == ::mkfifo(in_path.c_str(), 0666); }, true,
         "ENXIO \\(the file is a FIFO, not a regular file\\)"},
        {"hardlink", linkToMine, false,
         "EACCES \\(the file has 2 hard links, so it may be another file under this name\\)"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.m_name);
        const std::string file = shared.Path() + c.m_name;
        // The "readable" and "fifo" plants are made as another user. The hard link is made by this
        // user, as fs.protected_hardlinks=0 would allow anyone to make it.
        if (!(c.m_byAnotherUser ? CorvoTest::AsAnotherUser([&] { return c.m_plant(file + ".log"); })
                                : c.m_plant(file + ".log")))
        {
            GTEST_SKIP() << "planting a file as another user (uid " << CorvoTest::ANOTHER_USER << ") needs root";
        }
        struct stat planted;
        ASSERT_EQ(0, ::lstat((file + ".log").c_str(), &planted));
        const std::string value = "1:" + file;
        CORVO_IN_CHILD("Failed to open \".*\" for TR4CE, reverting to stderr: " + std::string(c.m_reason) +
                           "\n(.|\n)*still tracing",
                       {
                           const CorvoTest::Watchdog watchdog(std::chrono::seconds(30), "opening the trace");
                           _corvo_trace_check(value.c_str());
                           corvo_trace(1, "Corvo::After", "After.cpp", 1, "still tracing");
                       });
        struct stat status;
        ASSERT_EQ(0, ::lstat((file + ".log").c_str(), &status));
        // Unchanged size and owner show the trace neither wrote into nor replaced the planted
        // file.
        EXPECT_EQ(planted.st_size, status.st_size);
        EXPECT_EQ(planted.st_uid, status.st_uid);
    }
}

TEST_F(TraceTest, NetworkPathIsRefused)
{
    // A path starting with "//" is refused as a network path, and the trace stays on stderr.
    CORVO_IN_CHILD("\"//server/share/trace.log\" is a network path for TR4CE, reverting to stderr.\n",
                   _corvo_trace_check("1://server/share/trace"));
}

TEST(TraceDeathTest, ToolsAssertionAbortsWithItsReason)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    const int answer = 41;
    // The abort message gives the location, the failed expression and a stack trace, and the
    // process ends with SIGABRT.
    EXPECT_DEATH(TASSERT(answer == 42),
                 "TABORT called at .*:[0-9]+ in .*TraceTest.cpp: \n\nAssertion failed: answer == 42\n"
                 "Current stack trace:\n");
    EXPECT_EXIT(TASSERT(answer == 42), ::testing::KilledBySignal(SIGABRT), "");
    auto throwing = []() -> int { throw std::runtime_error("no reason"); };
    // An exception raised while evaluating TABORT's arguments is reported with the format and
    // argument text, and the process still aborts.
    EXPECT_EXIT(TABORT("value %d", throwing()), ::testing::KilledBySignal(SIGABRT),
                "Exception occurred while attempting to print/trace \\[\"value %d\", throwing\\(\\)\\]");
}
} // namespace
