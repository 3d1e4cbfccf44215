/*
 * POSIX file system helpers that take and return corvo_wstring paths, converting them to UTF-8 at
 * each system call. Path splitting works on the UTF-16 units and accepts both '/' and '\' as
 * separators, while new paths are joined with '/'. A failed system call becomes a false return for
 * the one expected errno; otherwise it becomes a product error carrying the path and the strerror
 * text. The remaining failures throw std::runtime_error or std::bad_alloc.
 */
#include "FileSystemUtils.h"

#include "Exceptions/SupportErrors.h"
#include "tools/trace.h"

#include "tools/crt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <openssl/rand.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvo {
namespace Support {

namespace {


// The position of the last '/' or '\', npos when none.
size_t LastSeparator(const std::u16string& in_path)
{
    return in_path.find_last_of(u"/\\");
}

std::u16string Units(const corvo_wstring& in_text)
{
    // A null text gives an empty unit string, so the callers need no null checks.
    return in_text.IsNull() ? std::u16string() : std::u16string(in_text.GetConstBuffer(), in_text.GetLength());
}

} // namespace

// Returns true when the directory is created and false when the path already exists, even as a
// file; any other mkdir failure throws CannotOpenFile.
bool FileSystemUtils::CreateDirectoryW(const corvo_wstring& in_path)
{
    const std::string path = in_path.GetAsUTF8();
    if (mkdir(path.c_str(), 0777) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    Errors::ThrowProduct(CORVO_THROW_SITE("CannotOpenFile"), "CannotOpenFile", {path, Corvo::corvo_strerror(errno)});
}

// Creates only the innermost directory of the path, not its ancestors, and keeps its trailing
// separator, so "a/b/c.txt" creates "a/b/". A path with no separator does nothing, and an existing
// directory is not an error.
void FileSystemUtils::CreateParentDirectory(const corvo_wstring& in_filePath)
{
    const std::u16string path = Units(in_filePath);
    const size_t sep = LastSeparator(path);
    if (sep == std::u16string::npos)
        return;
    const std::u16string dir = path.substr(0, sep + 1);
    if (!dir.empty())
        CreateDirectoryW(corvo_wstring(dir));
}

corvo_wstring FileSystemUtils::GetCurrentWorkingDirectory()
{
    // getcwd with a null buffer and size 0 allocates a buffer of the needed size, which must be
    // released with free.
    char* cwd = getcwd(nullptr, 0);
    if (!cwd)
    {
        const std::string message =
            "FileSystemUtils::GetCurrentWorkingDirectory(): getcwd failed: " + Corvo::corvo_strerror(errno);
        corvo_trace_throw(__PRETTY_FUNCTION__, __FILE__, __LINE__, "std::runtime_error(message)");
        throw std::runtime_error(message);
    }
    corvo_wstring result;
    result.SetFromUTF8(cwd);
    free(cwd);
    return result;
}

// Appends to out_names without clearing it, and returns false only when the root cannot be opened.
// lstat does not follow links, so a link to a directory is left out, as is any entry whose lstat
// fails.
bool FileSystemUtils::GetSubdirectories(const corvo_wstring& in_root, std::vector<corvo_wstring>& out_names)
{
    const std::string root = in_root.GetAsUTF8();
    DIR* dir = opendir(root.c_str());
    if (!dir)
        return false;
    while (const dirent* entry = readdir(dir))
    {
        if (!strcmp(entry->d_name, ".") || !strcmp(entry->d_name, ".."))
            continue;
        struct stat st;
        const std::string full = root + "/" + entry->d_name;
        if (lstat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        {
            corvo_wstring name;
            name.SetFromUTF8(entry->d_name);
            out_names.push_back(name);
        }
    }
    closedir(dir);
    return true;
}

// Returns false when the file does not exist; any other unlink failure throws IOErrorWContext.
bool FileSystemUtils::RemoveFile(const corvo_wstring& in_path)
{
    const std::string path = in_path.GetAsUTF8();
    if (unlink(path.c_str()) == 0)
        return true;
    if (errno == ENOENT)
        return false;
    Errors::ThrowProduct(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext",
                         {path, "unlink", Corvo::corvo_strerror(errno)});
}

void FileSystemUtils::RenameFile(const corvo_wstring& in_source, const corvo_wstring& in_destination)
{
    const std::string from = in_source.GetAsUTF8(), to = in_destination.GetAsUTF8();
    // The error names only the source path.
    if (rename(from.c_str(), to.c_str()) != 0)
        Errors::ThrowProduct(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext",
                             {from, "rename", Corvo::corvo_strerror(errno)});
}

void FileSystemUtils::SplitFilenameExt(const corvo_wstring& in_basename, corvo_wstring& out_name,
                                       corvo_wstring& out_ext)
{
    const std::u16string name = Units(in_basename);
    if (LastSeparator(name) != std::u16string::npos)
    {
        CORVO_TRACE(1, "'%s' contained a directory separator!", in_basename.GetAsUTF8().c_str());
        corvo_trace_throw(__PRETTY_FUNCTION__, __FILE__, __LINE__, "std::runtime_error");
        throw std::runtime_error(
            "Corvo::Support::FileSystemUtils::SplitFilenameExt(): in_basename contained a directory separator!");
    }
    // The extension keeps its dot: "data.tar.gz" gives "data.tar" and ".gz". When there is no dot,
    // or the last dot is at index 0 or 1, the whole name is kept and the extension is empty.
    const size_t dot = name.rfind(u'.');
    if (dot == std::u16string::npos || dot <= 1)
    {
        out_name = in_basename;
        out_ext = corvo_wstring();
        return;
    }
    out_name = corvo_wstring(name.substr(0, dot));
    out_ext = corvo_wstring(name.substr(dot));
}

void FileSystemUtils::SplitPath(const corvo_wstring& in_path, corvo_wstring& out_directory, corvo_wstring& out_fileName)
{
    const std::u16string path = Units(in_path);
    const size_t sep = LastSeparator(path);
    if (sep == std::u16string::npos)
    {
        out_directory = corvo_wstring();
        out_fileName = in_path;
        return;
    }
    // "a/b/c.txt" gives "a/b/" and "c.txt"; a path ending in a separator gives an empty file name.
    out_directory = corvo_wstring(path.substr(0, sep + 1));
    out_fileName = corvo_wstring(path.substr(sep + 1));
}

const corvo_wstring& FileSystemUtils::GetDirectorySeparator()
{
    // Always '/', although the splitting functions also accept '\'.
    static const corvo_wstring SEPARATOR(u"/");
    return SEPARATOR;
}

// Sixteen random bytes from OpenSSL, formatted as a version 4 UUID with the version nibble set to
// 4 and the variant bits to 10. A failure of RAND_bytes throws std::bad_alloc.
std::string FileSystemUtils::CreateSequentialUuidString()
{
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1)
    {
        corvo_trace_throw(__PRETTY_FUNCTION__, __FILE__, __LINE__, "std::bad_alloc()");
        throw std::bad_alloc();
    }
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    char text[37];
    snprintf(text, sizeof text, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
             b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

corvo_wstring FileSystemUtils::CreatePrivateDirectory(const corvo_wstring& in_parent, const char* in_prefix)
{
    std::string parent = in_parent.IsNull() ? std::string() : in_parent.GetAsUTF8();
    if (parent.empty())
    {
        const char* tmp = getenv("TMPDIR");
        parent = (tmp && *tmp) ? tmp : "/tmp";
    }
    // Trailing separators are stripped, but a lone "/" survives. "/var/x//" becomes "/var/x" and
    // the pattern "/var/x/corvoXXXXXX".
    while (parent.size() > 1 && (parent.back() == '/' || parent.back() == '\\'))
        parent.pop_back();
    // mkdtemp creates the folder with mode 0700 under a name nobody can have taken.
    std::string pattern = parent + "/" + (in_prefix ? in_prefix : "corvo") + "XXXXXX";
    // mkdtemp rewrites the six X's in place, so pattern holds the created path afterwards.
    if (!mkdtemp(pattern.data()))
        Errors::ThrowProduct(CORVO_THROW_SITE("CannotOpenFile"), "CannotOpenFile",
                             {pattern, Corvo::corvo_strerror(errno)});
    corvo_wstring path;
    path.SetFromUTF8(pattern);
    return path;
}

void FileUtils::GetModeString(FileOpenMode in_mode, char* out_buffer)
{
    static const char* const MODES[] = {"rb", "wb", "ab", "r+b", "w+b", "a+b", "w+b"};
    if (in_mode < OPENMODE_READONLY || in_mode > OPENMODE_SWAP)
        Errors::ThrowProduct(CORVO_THROW_SITE("UnrecognizedOpenMode"), "UnrecognizedOpenMode");
    // out_buffer needs room for four bytes, the longest mode plus its NUL; the table is indexed by
    // the mode minus one.
    strcpy(out_buffer, MODES[in_mode - 1]);
}

} // namespace Support
} // namespace Corvo
