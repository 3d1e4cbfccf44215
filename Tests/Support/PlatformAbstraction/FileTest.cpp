// Files on disk: binary reads, writes and positions, text lines and locks across processes,
// swap files within their budget and encrypted, and the path utilities.
#include "BinaryFile.h"
#include "CorvoSettingReader.h"
#include "FileSystemUtils.h"
#include "SwapFile.h"
#include "TextFile.h"

#include "Common/ErrorKey.h"
#include "Common/FileOwner.h"
#include "Common/Watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace Corvo::Support;
using CorvoTest::ThrownKey;

namespace {

// Builds a corvo_wstring from UTF-8 text; every path and name handed to the file classes goes
// through here.
corvo_wstring W(const std::string& in_text)
{
    corvo_wstring s;
    s.SetFromUTF8(in_text);
    return s;
}

// Reads the bytes with the standard library rather than the classes under test, so checks see what
// actually reached the disk; a file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string& in_path)
{
    std::ifstream in(in_path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The temporary stream truncates the file, writes the bytes and is closed at the end of the
// statement, so the data is on disk before the next line runs.
void WriteRaw(const std::string& in_path, const std::string& in_bytes)
{
    std::ofstream(in_path, std::ios::binary) << in_bytes;
}

// Each test gets a new private directory, and TearDown removes it with everything the test left in
// it, including links, subfolders and FIFOs; Path names a file inside it.
class Files : public ::testing::Test
{
protected:
    void SetUp() override { m_dir = FileSystemUtils::CreatePrivateDirectory(corvo_wstring(), "filetest").GetAsUTF8(); }
    // The exit status of the shell command is discarded, so a failed cleanup does not fail the
    // test.
    void TearDown() override { (void)system(("rm -rf '" + m_dir + "'").c_str()); }
    std::string Path(const std::string& in_name) { return m_dir + "/" + in_name; }
    std::string m_dir;
};

} // namespace

TEST_F(Files, BinaryReadWriteAndPositions)
{
    // The fourth argument set to true makes a failed open throw; the same open with false leaves
    // the object closed instead, as the link and directory cases below show.
    BinaryFile file(W(Path("data.bin")), OPENMODE_READWRITE_NEW, nullptr, true);
    ASSERT_TRUE(file.IsOpen());
    std::string hundred(100, 'x');
    EXPECT_EQ(100, file.Write(hundred.data(), 100));
    file.Flush();
    EXPECT_EQ(100, file.GetSize());
    // Each seek starts from wherever the previous one left the position: 10 from the start gives
    // 10, -5 forward gives 5, 5 backward gives 0, 0 from the end of the 100-byte file gives 100,
    // and -1 from the start is refused with -1 because the mode is still return.
    struct Step
    {
        int64_t offset;
        SeekDirection direction;
        int64_t position;
    } const steps[] = {
        {10, DIRECTION_FROM_START, 10}, {-5, DIRECTION_FORWARD, 5},     {5, DIRECTION_BACKWARD, 0},
        {0, DIRECTION_FROM_END, 100},   {-1, DIRECTION_FROM_START, -1},
    };
    for (const Step& s : steps)
        EXPECT_EQ(s.position, file.Seek(s.offset, s.direction)) << s.offset;
    // The ExceptionEnabler turns on throwing only for its own scope, so the same bad seek now
    // throws, and the error mode is back to return once the lambda ends.
    EXPECT_EQ("BinaryFileSeekError", ThrownKey([&] {
                  IFile::ExceptionEnabler on(file);
                  file.Seek(-1, DIRECTION_FROM_START);
              }));
    EXPECT_EQ(ERROR_MODE_RETURN, file.GetErrorMode());

    // Reading past the end: what is there, then 0; ReadFully reports the shortfall.
    char buffer[16];
    // At offset 95 of the 100 bytes only 5 remain: Read returns those 5, and a further Read
    // returns 0 for end of file.
    file.Seek(95, DIRECTION_FROM_START);
    EXPECT_EQ(5, file.Read(buffer, 10));
    EXPECT_EQ(0, file.Read(buffer, 10));
    file.Seek(95, DIRECTION_FROM_START);
    // ReadFully throws when fewer bytes than requested remain, even though the mode is return, and
    // it leaves the mode unchanged.
    EXPECT_EQ("ReadFullyEOF", ThrownKey([&] { file.ReadFully(buffer, 10); }));
    EXPECT_EQ(ERROR_MODE_RETURN, file.GetErrorMode());
    // A null buffer is an error reported as -1 in return mode, while a negative count throws
    // whatever the mode.
    EXPECT_EQ(-1, file.Read(nullptr, 1));
    EXPECT_THROW(file.Read(buffer, -1), std::exception);

    // Extend grows the file and returns the new size; asking for 150 when the file already holds
    // 200 returns -1, so Extend never shrinks.
    EXPECT_EQ(200, file.Extend(200));
    EXPECT_EQ(-1, file.Extend(150));
    // Clear empties the file and also moves the position back to 0.
    file.Clear();
    EXPECT_EQ(0, file.GetSize());
    EXPECT_EQ(0, file.GetPosition());
}

TEST_F(Files, ReadErrorsAreErrorsNotEndOfFile)
{
    // The descriptor is write-only, so a read fails with -1 rather than returning 0 as at end of
    // file; in throw mode the same failure has the key BinaryFileRWError.
    BinaryFile writeOnly(W(Path("w.bin")), OPENMODE_WRITE_NEW, nullptr, true);
    char buffer[4];
    EXPECT_EQ(-1, writeOnly.Read(buffer, sizeof buffer));
    writeOnly.SetErrorMode(ERROR_MODE_THROW);
    EXPECT_EQ("BinaryFileRWError", ThrownKey([&] { writeOnly.Read(buffer, sizeof buffer); }));
}

TEST_F(Files, FailedReopenLeavesTheFileClosed)
{
    // Once the file is unlinked, a ReOpen in a mode that needs an existing file fails and leaves
    // the object closed, with position -1.
    BinaryFile file(W(Path("gone.bin")), OPENMODE_WRITE_NEW, nullptr, true);
    ASSERT_EQ(0, unlink(Path("gone.bin").c_str()));
    EXPECT_FALSE(file.ReOpen(OPENMODE_READWRITE)); // needs an existing file
    EXPECT_FALSE(file.IsOpen());
    EXPECT_EQ(-1, file.GetPosition());

    // ReOpen switches an open file to another mode: after READONLY the 3 bytes just written read
    // back from the start, and writing fails with -1.
    BinaryFile ok(W(Path("ok.bin")), OPENMODE_WRITE_NEW, nullptr, true);
    ok.Write("abc", 3);
    EXPECT_TRUE(ok.ReOpen(OPENMODE_READONLY));
    char buffer[3];
    EXPECT_EQ(3, ok.Read(buffer, 3));
    EXPECT_EQ(-1, ok.Write("x", 1));
}

TEST_F(Files, OpenRefusesLinksDirectoriesAndEmptyNames)
{
    // The link points at a real file, yet opening through it fails even for reading; the directory
    // and empty-name cases follow, with the empty name throwing even when the throw flag is false.
    WriteRaw(Path("target"), "secret");
    ASSERT_EQ(0, symlink(Path("target").c_str(), Path("link").c_str()));
    BinaryFile viaLink(W(Path("link")), OPENMODE_READONLY, nullptr, false);
    EXPECT_FALSE(viaLink.IsOpen());
    EXPECT_EQ("CannotOpenFileIsDir", ThrownKey([&] { BinaryFile d(W(m_dir), OPENMODE_READONLY, nullptr, true); }));
    BinaryFile dir(W(m_dir), OPENMODE_READONLY, nullptr, false);
    EXPECT_FALSE(dir.IsOpen());
    EXPECT_EQ("InvalidFileName", ThrownKey([&] { BinaryFile e(W(""), OPENMODE_READONLY, nullptr, false); }));
    EXPECT_EQ("CannotOpenFile", ThrownKey([&] { BinaryFile m(W(Path("missing")), OPENMODE_READONLY, nullptr, true); }));

    // Writing a new file over a link replaces the link: the target is untouched.
    BinaryFile replaced(W(Path("link")), OPENMODE_WRITE_NEW, nullptr, true, true);
    // The fifth constructor argument is true here, which makes the file private; the write goes to
    // a new file that replaces the link.
    replaced.Write("new", 3);
    replaced.Close();
    EXPECT_EQ("secret", ReadAll(Path("target")));
    struct stat st;
    // lstat inspects the link's own entry rather than following it, so S_ISREG shows a regular
    // file now sits at that name, created 0600 because of the private flag.
    ASSERT_EQ(0, lstat(Path("link").c_str(), &st));
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    // A missing parent directory is created for writing.
    BinaryFile nested(W(Path("sub/file.log")), OPENMODE_APPEND, nullptr, true);
    // The subfolder did not exist before this open.
    EXPECT_TRUE(nested.IsOpen());
}

// A private file is this user's alone: created 0600, also when reopened anew, and an existing
// file of another user is refused for writing (to root's process too). Without the flag, or to
// read, such a file opens as before.
TEST_F(Files, PrivateFilesAreThisUsersAlone)
{
    // The fifth argument makes the file private: it is created 0600, and a ReOpen with WRITE_NEW
    // keeps 0600.
    BinaryFile mine(W(Path("mine")), OPENMODE_APPEND, nullptr, true, true);
    EXPECT_EQ(0600, CorvoTest::Permissions(Path("mine")));
    ASSERT_TRUE(mine.ReOpen(OPENMODE_WRITE_NEW));
    EXPECT_EQ(0600, CorvoTest::Permissions(Path("mine")));

    WriteRaw(Path("theirs"), "theirs");
    // GiveToAnotherUser reports false when the process may not change the owner, and the rest of
    // the test is then skipped.
    if (!CorvoTest::GiveToAnotherUser(Path("theirs")))
        GTEST_SKIP() << "giving a file to another user needs root";
    // Each of these write modes opens an existing file, and each refuses the other user's file:
    // without throwing, GetOpenFailure gives the reason; with the throw flag the key is
    // CannotOpenFile.
    for (const FileOpenMode mode : {OPENMODE_APPEND, OPENMODE_READAPPEND, OPENMODE_READWRITE})
    {
        BinaryFile refused(W(Path("theirs")), mode, nullptr, false, true);
        EXPECT_FALSE(refused.IsOpen()) << ToString(mode);
        EXPECT_EQ("the file belongs to another user (uid 65534)", refused.GetOpenFailure()) << ToString(mode);
        EXPECT_EQ("CannotOpenFile",
                  ThrownKey([&] { BinaryFile thrown(W(Path("theirs")), mode, nullptr, true, true); }));
    }
    // Without the private flag the append open succeeds, and a read-only open succeeds even with
    // it; since neither writes anything, the content is still the original.
    EXPECT_TRUE(BinaryFile(W(Path("theirs")), OPENMODE_APPEND, nullptr, false).IsOpen());
    EXPECT_TRUE(BinaryFile(W(Path("theirs")), OPENMODE_READONLY, nullptr, false, true).IsOpen());
    EXPECT_EQ("theirs", ReadAll(Path("theirs")));
}

// A FIFO that another user put at a file's name in a shared folder never holds the open, whatever
// the mode (the message files, the product and INI files are read, logs and caches written): it is
// refused at once, with the reason.
TEST_F(Files, AFifoAnotherUserPlantedIsRefusedWithoutWaiting)
{
    const CorvoTest::SharedFolder shared;
    const std::string fifo = shared.Path() + "planted";
    // The FIFO is created inside AsAnotherUser, and the test is skipped when that fails.
    if (!CorvoTest::AsAnotherUser([&] { return 0 == ::mkfifo(fifo.c_str(), 0666); }))
        GTEST_SKIP() << "planting a FIFO as another user (uid " << CorvoTest::ANOTHER_USER << ") needs root";
    // The FIFO type is the reason in every mode but WRITE_NEW with the private flag, where
    // ownership is reported instead, so for that mode the owner check decides first.
    const struct
    {
        FileOpenMode m_mode;
        bool m_private;
        const char* m_reason;
    } cases[] = {
        {OPENMODE_READONLY, false, "the file is a FIFO, not a regular file"},
        {OPENMODE_READWRITE, false, "the file is a FIFO, not a regular file"},
        {OPENMODE_APPEND, true, "the file is a FIFO, not a regular file"},
        {OPENMODE_READAPPEND, true, "the file is a FIFO, not a regular file"},
        {OPENMODE_WRITE_NEW, true, "the file belongs to another user (uid 65534)"},
    };
    // A blocking open of a FIFO waits for the other end, so the loop runs under a 30-second
    // Watchdog labelled with what is being tried.
    const CorvoTest::Watchdog watchdog(std::chrono::seconds(30), "opening a planted FIFO");
    for (const auto& c : cases)
    {
        BinaryFile refused(W(fifo), c.m_mode, nullptr, false, c.m_private);
        EXPECT_FALSE(refused.IsOpen()) << ToString(c.m_mode);
        EXPECT_EQ(c.m_reason, refused.GetOpenFailure()) << ToString(c.m_mode);
    }
    // After every attempt, including WRITE_NEW, the entry is still a FIFO, so no mode removed or
    // replaced it.
    struct stat st;
    ASSERT_EQ(0, ::lstat(fifo.c_str(), &st));
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

TEST_F(Files, TextLines)
{
    // Both CRLF and LF end a line, a lone CR at the end stays in the text, a last line without a
    // newline is still returned, a single newline gives one empty line and an empty file gives
    // none.
    struct Case
    {
        const char* bytes;
        std::vector<std::string> lines;
    } const cases[] = {
        {"a\r\nb\nc", {"a", "b", "c"}},
        {"x\r", {"x\r"}},
        {"\n", {""}},
        {"", {}},
    };
    for (const Case& c : cases)
    {
        WriteRaw(Path("lines.txt"), c.bytes);
        TextFile file(W(Path("lines.txt")), OPENMODE_READONLY, nullptr, true);
        std::vector<std::string> got;
        std::string line;
        while (file.ReadLine(line))
            got.push_back(line);
        EXPECT_EQ(c.lines, got) << c.bytes;
        // The final ReadLine that returns false leaves the line empty, never the last line read.
        EXPECT_EQ("", line);
    }
    // A 5000-character line comes back whole from a single ReadLine.
    const std::string longLine(5000, 'q');
    WriteRaw(Path("long.txt"), longLine + "\n");
    TextFile longFile(W(Path("long.txt")), OPENMODE_READONLY, nullptr, true);
    std::string line;
    EXPECT_TRUE(longFile.ReadLine(line));
    EXPECT_EQ(longLine, line);

    {
        // WriteLine ends the line with CRLF, WriteFormattedString returns the 5 characters of
        // "12-xy", and Extend is refused on a text file; the block closes the file before its
        // bytes are read back.
        TextFile out(W(Path("out.txt")), OPENMODE_WRITE_NEW, nullptr, true);
        out.WriteLine(std::string("abc"));
        EXPECT_EQ(5, out.WriteFormattedString("%d-%s", 12, "xy"));
        EXPECT_EQ(-1, out.Extend(100));
    }
    EXPECT_EQ("abc\r\n12-xy", ReadAll(Path("out.txt")));
}

TEST_F(Files, TextLockStates)
{
    TextFile file(W(Path("lock.txt")), OPENMODE_READWRITE_NEW, nullptr, true);
    // Unlocking an unlocked file and locking a locked one both throw IOErrorWContext, so locks do
    // not nest.
    EXPECT_EQ("IOErrorWContext", ThrownKey([&] { file.UnlockFile(); }));
    file.LockFile();
    EXPECT_EQ("IOErrorWContext", ThrownKey([&] { file.LockFile(); }));
    file.UnlockFile();
    file.LockFile();
    // Once the first object has closed, a second object on the same file can take the lock.
    file.Close(); // releases the lock
    TextFile again(W(Path("lock.txt")), OPENMODE_READWRITE, nullptr, true);
    again.LockFile();
}

TEST_F(Files, TwoProcessesLockingOneTextFileAreSerialised)
{
    const std::string path = Path("shared.txt");
    WriteRaw(path, "");
    int ready[2];
    // The pipe lets the parent wait until the child holds the lock before trying to take it.
    ASSERT_EQ(0, pipe(ready));
    // Timed from before the child exists, so a parent held up by a busy machine after the child
    // took the lock cannot shorten the measured wait.
    const auto t0 = std::chrono::steady_clock::now();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0)
    {
        // The child takes the lock, signals, writes, sleeps 300 ms, writes again and only then
        // unlocks.
        TextFile file(W(path), OPENMODE_READAPPEND, nullptr, true);
        file.LockFile();
        (void)!write(ready[1], "L", 1);
        file.WriteString("child-start;");
        file.Flush();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        file.WriteString("child-end;");
        file.UnlockFile();
        // _exit skips the exit handlers and the test framework's teardown, which belong to the
        // parent.
        _exit(0);
    }
    char c;
    // This read returns only after the child has written "L", that is after it holds the lock.
    ASSERT_EQ(1, read(ready[0], &c, 1));
    TextFile file(W(path), OPENMODE_READAPPEND, nullptr, true);
    // This blocks until the child unlocks, so the parent's text can only follow "child-end;".
    file.LockFile();
    const auto waited = std::chrono::steady_clock::now() - t0;
    file.WriteString("parent;");
    file.UnlockFile();
    int status = 0;
    waitpid(child, &status, 0);
    // A status of 0 means the child exited normally with code 0.
    EXPECT_EQ(0, status);
    // The bound is 200 ms, against the child's 300 ms sleep.
    EXPECT_GE(waited, std::chrono::milliseconds(200));
    EXPECT_EQ("child-start;child-end;parent;", ReadAll(path));
}

TEST_F(Files, SwapFilesStayWithinTheBudget)
{
    // With a limit of 100 bytes, the first file's 60 bytes fit, while the second file's 60 would
    // make 120 and are refused, with SwapLimitErr in throw mode and -1 in return mode; the refused
    // write leaves its position at 0 and adds nothing to the usage.
    SwapFile::SetSwapFileLimit(100);
    const auto before = SwapFile::GetUsedSwapDiskSize();
    {
        auto first = SwapFile::CreateInFolder(W(m_dir), nullptr, false);
        auto second = SwapFile::CreateInFolder(W(m_dir), nullptr, false);
        const std::string sixty(60, 's');
        EXPECT_EQ(60, first->Write(sixty.data(), 60));
        second->SetErrorMode(ERROR_MODE_THROW);
        EXPECT_EQ("SwapLimitErr", ThrownKey([&] { second->Write(sixty.data(), 60); }));
        second->SetErrorMode(ERROR_MODE_RETURN);
        EXPECT_EQ(-1, second->Write(sixty.data(), 60));
        EXPECT_EQ(before + 60, SwapFile::GetUsedSwapDiskSize());
        EXPECT_EQ(0, second->GetPosition());

        // Overwriting inside the logical size reserves nothing; straddling the end only the excess.
        first->Seek(50, DIRECTION_FROM_START);
        // Writing 10 bytes at offset 50 ends at 60, inside the 60-byte size, so usage stays at 60;
        // the next 20 bytes from 60 reach 80 and add only those 20.
        EXPECT_EQ(10, first->Write(sixty.data(), 10));
        EXPECT_EQ(before + 60, SwapFile::GetUsedSwapDiskSize());
        EXPECT_EQ(20, first->Write(sixty.data(), 20));
        EXPECT_EQ(before + 80, SwapFile::GetUsedSwapDiskSize());
        // A limit of 50 is below the 80 bytes already in use, so setting it throws.
        EXPECT_THROW(SwapFile::SetSwapFileLimit(50), std::exception);
        first->Seek(70, DIRECTION_FROM_START);
        char buffer[40];
        // From offset 70 of an 80-byte file only 10 of the 40 requested bytes are there, and
        // reading reserves nothing.
        EXPECT_EQ(10, first->Read(buffer, sizeof buffer)); // past the size: what is there
        EXPECT_EQ(before + 80, SwapFile::GetUsedSwapDiskSize());
        // Extending to the current 80 bytes succeeds and returns 80, shrinking to 10 returns -1,
        // and a swap file cannot be reopened.
        EXPECT_EQ(80, first->Extend(80));
        EXPECT_EQ(-1, first->Extend(10));
        EXPECT_FALSE(first->ReOpen(OPENMODE_READWRITE));
        // Closing returns the file's 80 reserved bytes, so usage drops back to where it was before
        // the test.
        first->Close();
        EXPECT_EQ(before, SwapFile::GetUsedSwapDiskSize());
    }
    // The limit is reset before the test ends, and usage is unchanged by that.
    SwapFile::SetSwapFileLimit(0);
    EXPECT_EQ(before, SwapFile::GetUsedSwapDiskSize());
}

TEST_F(Files, SwapFolderIsPrivateAndFilesLeaveNoName)
{
    struct stat st;
    // CreatePrivateDirectory makes the folder 0700.
    ASSERT_EQ(0, stat(m_dir.c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    auto swap = SwapFile::CreateInFolder(W(m_dir), nullptr, false);
    std::vector<corvo_wstring> subdirs;
    EXPECT_TRUE(FileSystemUtils::GetSubdirectories(W(m_dir), subdirs));
    // The folder is empty right after the swap file is made, so the file has no name on disk.
    EXPECT_EQ(0, system(("test -z \"$(ls -A '" + m_dir + "')\"").c_str())); // unlinked at once
    // The descriptor stays usable though the name is gone, and the file behind it is 0600.
    ASSERT_EQ(0, fstat(swap->GetDescriptor(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

TEST_F(Files, EncryptedSwapContentIsNotPlainText)
{
    auto swap = SwapFile::CreateInFolder(W(m_dir), nullptr, true);
    ASSERT_TRUE(swap->IsEncrypted());
    std::string text;
    // At 19 to 21 characters a row, the 700 rows make about 14,000 bytes, spanning several
    // 4096-byte pages.
    for (int i = 0; i < 700; ++i)
        text += "CONFIDENTIAL-ROW-" + std::to_string(i) + ";";
    EXPECT_EQ(static_cast<int64_t>(text.size()), swap->Write(text.data(), static_cast<int64_t>(text.size())));
    // Rewrite a piece across a page boundary, then read everything back.
    swap->Seek(4090, DIRECTION_FROM_START);
    // The 15 bytes from 4090 run to 4104 and so straddle the boundary at 4096; the expected text
    // is patched to match.
    swap->Write("<<<OVERWRITE>>>", 15);
    text.replace(4090, 15, "<<<OVERWRITE>>>");
    swap->Seek(0, DIRECTION_FROM_START);
    std::string back(text.size(), '\0');
    EXPECT_EQ(static_cast<int64_t>(text.size()), swap->Read(back.data(), static_cast<int64_t>(back.size())));
    EXPECT_TRUE(back == text);
    // Reading through /proc/self/fd gives the stored bytes behind the unnamed file: they are
    // larger than the text and contain neither marker.
    const std::string raw = ReadAll("/proc/self/fd/" + std::to_string(swap->GetDescriptor()));
    EXPECT_GT(raw.size(), text.size());
    EXPECT_EQ(std::string::npos, raw.find("CONFIDENTIAL"));
    EXPECT_EQ(std::string::npos, raw.find("OVERWRITE"));

    // An unencrypted swap file holding the same text, flushed first so the bytes are in the file,
    // shows the marker in plain form.
    auto plain = SwapFile::CreateInFolder(W(m_dir), nullptr, false);
    plain->Write(text.data(), static_cast<int64_t>(text.size()));
    plain->Flush();
    EXPECT_NE(std::string::npos,
              ReadAll("/proc/self/fd/" + std::to_string(plain->GetDescriptor())).find("CONFIDENTIAL"));
}

TEST_F(Files, SwapSettingsChooseTheFolderAndEncryption)
{
    // Settings are set for the whole process, so they are cleared again at the end so that later
    // tests do not inherit them.
    CorvoSettingReader::SetSetting("SWAPFILEPATH", m_dir);
    CorvoSettingReader::SetSetting("EncryptSwapFile", "1");
    const corvo_wstring folder = SwapFile::CreateSwapFolder();
    // The new folder lies directly under SWAPFILEPATH, with the fixed prefix, and is 0700.
    EXPECT_EQ(0u, folder.GetAsUTF8().find(m_dir + "/nimbuswayodbc-swap-"));
    struct stat st;
    ASSERT_EQ(0, stat(folder.GetAsUTF8().c_str(), &st));
    EXPECT_EQ(0700u, st.st_mode & 0777);
    EXPECT_TRUE(SwapFile::IsEncryptionConfigured());
    CorvoSettingReader::SetSetting("EncryptSwapFile", "0");
    EXPECT_FALSE(SwapFile::IsEncryptionConfigured());
    CorvoSettingReader::SetSetting("EncryptSwapFile", "");
    CorvoSettingReader::SetSetting("SWAPFILEPATH", "");
}

TEST(FileSystemUtils, SplitPathsAndNames)
{
    // SplitPath keeps the trailing separator on the directory, accepts either backslash or slash,
    // gives a null directory when there is none, and gives an empty file name for a path ending in
    // a separator.
    struct Case
    {
        const char* path;
        const char* dir; // nullptr: NULL
        const char* file;
    } const paths[] = {{"C:\\dir\\file.log", "C:\\dir\\", "file.log"},
                       {"file.log", nullptr, "file.log"},
                       {"dir/", "dir/", ""},
                       {"/var/log/x", "/var/log/", "x"}};
    for (const Case& c : paths)
    {
        corvo_wstring dir, file;
        FileSystemUtils::SplitPath(W(c.path), dir, file);
        EXPECT_EQ(c.dir == nullptr, dir.IsNull()) << c.path;
        if (c.dir)
        {
            EXPECT_EQ(c.dir, dir.GetAsUTF8());
        }
        EXPECT_EQ(c.file, file.GetAsUTF8());
    }
    // In "a.b.c" the extension starts at the last dot; where ext is nullptr, the whole base stays
    // as the name and the extension is null.
    struct NameCase
    {
        const char* base;
        const char* name;
        const char* ext;
    } const names[] = {{"ab.txt", "ab", ".txt"},
                       {"a.txt", "a.txt", nullptr},
                       {".profile", ".profile", nullptr},
                       {"a.b.c", "a.b", ".c"}};
    for (const NameCase& c : names)
    {
        corvo_wstring name, ext;
        FileSystemUtils::SplitFilenameExt(W(c.base), name, ext);
        EXPECT_EQ(c.name, name.GetAsUTF8());
        EXPECT_EQ(c.ext == nullptr, ext.IsNull()) << c.base;
        if (c.ext)
        {
            EXPECT_EQ(c.ext, ext.GetAsUTF8());
        }
    }
    corvo_wstring n, e;
    // A name that still holds a directory separator throws std::runtime_error.
    EXPECT_THROW(FileSystemUtils::SplitFilenameExt(W("a/b.txt"), n, e), std::runtime_error);
    char mode[4];
    // Mode value 8 has no mode string and throws UnrecognizedOpenMode; READAPPEND maps to the
    // fopen-style "a+b", which fits the 4-character buffer with its terminator.
    EXPECT_EQ("UnrecognizedOpenMode", ThrownKey([&] { FileUtils::GetModeString(static_cast<FileOpenMode>(8), mode); }));
    FileUtils::GetModeString(OPENMODE_READAPPEND, mode);
    EXPECT_STREQ("a+b", mode);
    EXPECT_STREQ("OPENMODE_READAPPEND", ToString(OPENMODE_READAPPEND));
    // A swap mode counts as opened for writing.
    EXPECT_TRUE(BinaryFile::IsOpenedForWrite(OPENMODE_SWAP));
    EXPECT_FALSE(BinaryFile::IsOpenedForWrite(OPENMODE_READONLY));
    // A UUID string in the standard form is 36 characters: 32 hex digits and 4 hyphens.
    EXPECT_EQ(36u, FileSystemUtils::CreateSequentialUuidString().size());
}
