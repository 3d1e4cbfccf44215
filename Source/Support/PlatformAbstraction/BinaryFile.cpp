/*
 * Wraps a stdio FILE stream, opened from a path or from a duplicated descriptor, with read, write,
 * seek, resize and reopen operations. Opening by path goes through OpenDescriptor, which maps each
 * FileOpenMode to open flags and open rules and returns a raw descriptor that fdopen then wraps.
 * Failures either throw a keyed error or log and return -1 or false, as m_errorMode chooses,
 * though some paths such as Flush and GetFD always throw. Returned errors are traced, and LogError
 * also passes them to m_log when its level admits errors. Swap-mode files are unlinked right after
 * opening, so they vanish once closed and cannot be reopened.
 */
#include "BinaryFile.h"

#include "Corvo.h"
#include "FileSystemUtils.h"
#include "ILogger.h"
#include "Exceptions/SupportErrors.h"

#include "tools/crt.h"
#include "tools/sysutil.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Corvo {
namespace Support {

namespace {

// Namespace and class names passed to the logger and to errors such as BinaryFileNotOpen.
const char* const NS = "Corvo::Support";
const char* const CLS = "BinaryFile";


// Takes the error key and its text parameters. It is declared noreturn, so callers need no return
// after it.
[[noreturn]] void Throw(const Errors::ThrowSite& in_site, const char* in_key, std::vector<std::string> in_params)
{
    Errors::ThrowProduct(in_site, in_key, std::move(in_params));
}

struct OpenFlags
{
    int flags;
    bool replace; // the old file goes first: never truncated under another process
};

// Example: OPENMODE_WRITE_NEW gives O_WRONLY|O_CREAT with replace set. OPENMODE_SWAP adds O_EXCL,
// so the open fails if the name already exists. A value outside the switch is traced and throws
// UnrecognizedOpenMode.
OpenFlags FlagsOf(FileOpenMode in_mode)
{
    switch (in_mode)
    {
        case OPENMODE_READONLY:
            return {O_RDONLY, false};
        case OPENMODE_WRITE_NEW:
            return {O_WRONLY | O_CREAT, true};
        case OPENMODE_APPEND:
            return {O_WRONLY | O_CREAT | O_APPEND, false};
        case OPENMODE_READWRITE:
            return {O_RDWR, false};
        case OPENMODE_READWRITE_NEW:
            return {O_RDWR | O_CREAT, true};
        case OPENMODE_READAPPEND:
            return {O_RDWR | O_CREAT | O_APPEND, false};
        case OPENMODE_SWAP:
            return {O_RDWR | O_CREAT | O_EXCL, false};
    }
    CORVO_TRACE(1, "%d", static_cast<int>(in_mode));
    Errors::ThrowProduct(CORVO_THROW_SITE("UnrecognizedOpenMode"), "UnrecognizedOpenMode");
}

// Opens the descriptor of a mode through the tools' one rule for files in folders others may write:
// never through a symbolic link, never inherited by a child, never waiting on a FIFO, a regular
// file only. A private file is created 0600, and one that exists already must belong to this
// user: in a shared folder, a file another user made first would otherwise receive this user's
// data. The owner is compared with the effective user, root included.
int OpenDescriptor(const std::string& in_path, FileOpenMode in_mode, bool in_currentUserOnly, std::string& out_reason)
{
    const OpenFlags f = FlagsOf(in_mode);
    // Example: OPENMODE_SWAP with in_currentUserOnly false is still private, so the rules get
    // CORVO_OPEN_THIS_USER and the file is created 0600. OPENMODE_READONLY is never private, since
    // it creates nothing.
    const bool isPrivate = (in_currentUserOnly || in_mode == OPENMODE_SWAP) && (in_mode != OPENMODE_READONLY);
    const unsigned rules = (isPrivate ? CORVO_OPEN_THIS_USER : 0u) | (f.replace ? CORVO_OPEN_REPLACE : 0u);
    std::string refusal;
    const int fd = corvo_open_regular(in_path.c_str(), f.flags, isPrivate ? 0600 : 0666, rules, &refusal);
    if (fd < 0)
    {
        const int error = errno;
        // The open rules' own refusal text is preferred over the errno message.
        out_reason = refusal.empty() ? "open Failed: " + Corvo::corvo_strerror(error) : refusal;
        // errno is restored after the text is built, so the constructor can still test it for
        // EISDIR.
        errno = error;
        return -1;
    }
    // The name goes away at once, which is why Delete skips unlink and ReOpen refuses such a file.
    if (in_mode == OPENMODE_SWAP)
        unlink(in_path.c_str()); // gone from disk once closed
    return fd;
}

bool IsDirectory(int in_fd)
{
    struct stat st;
    return fstat(in_fd, &st) == 0 && S_ISDIR(st.st_mode);
}

// On failure, clears the stream's error flag so later calls start clean. It then throws
// BinaryFileSeekError or traces and returns false, depending on the file's error mode. in_origin
// must be SEEK_SET, SEEK_CUR or SEEK_END, because it indexes ORIGINS; anything else aborts.
bool DoFSeekO(BinaryFile& io_file, FILE* in_stream, std::int64_t in_offset, int in_origin, const char* in_method)
{
    if (fseeko(in_stream, in_offset, in_origin) == 0)
        return true;
    const int err = errno;
    clearerr(in_stream);
    static const char* const ORIGINS[] = {"SEEK_SET", "SEEK_CUR", "SEEK_END"};
    if (in_origin < 0 || in_origin > 2)
        CORVO_ABORT("Unexpected direction %d", in_origin);
    if (io_file.GetErrorMode() == ERROR_MODE_THROW)
        Throw(
            CORVO_THROW_SITE("BinaryFileSeekError"), "BinaryFileSeekError",
            {in_method, io_file.GetPath(), std::to_string(in_offset), ORIGINS[in_origin], Corvo::corvo_strerror(err)});
    CORVO_TRACE(1, "fseeko(% lld, %s) on \"%s\" failed: %s", static_cast<long long>(in_offset), ORIGINS[in_origin],
                io_file.GetPath().c_str(), Corvo::corvo_strerror(err).c_str());
    return false;
}

} // namespace

// IsOpenedForWrite runs first in the initializer list, so an invalid mode aborts before anything
// touches the disk. Writing modes create the parent directory first. If the open fails,
// in_throwOnError chooses between throwing and leaving the object closed, with the reason kept in
// m_openFailure.
BinaryFile::BinaryFile(const corvo_wstring& in_filename, FileOpenMode in_mode, ILogger* in_log, bool in_throwOnError,
                       bool in_currentUserOnly)
    : m_openedForWrite(IsOpenedForWrite(in_mode)), m_fileName(in_filename), m_path(in_filename.GetAsUTF8()),
      m_log(in_log), m_shouldDeleteOnClose(in_mode == OPENMODE_SWAP), m_currentUserOnly(in_currentUserOnly)
{
    if (m_path.empty())
        Errors::ThrowProduct(CORVO_THROW_SITE("InvalidFileName"), "InvalidFileName");
    if (in_mode != OPENMODE_READONLY)
        FileSystemUtils::CreateParentDirectory(in_filename);
    std::string reason;
    const int fd = OpenDescriptor(m_path, in_mode, in_currentUserOnly, reason);
    // Read right after OpenDescriptor, whose errno is the open failure's own code.
    const bool isDir = fd < 0 && errno == EISDIR;
    if (fd < 0)
    {
        const char* key = isDir ? "CannotOpenFileIsDir" : "CannotOpenFile";
        m_openFailure = isDir ? std::string("it is a directory") : reason;
        LogError("BinaryFile", "Failed to open file \"%s\": %s", m_path.c_str(), isDir ? key : reason.c_str());
        // A relative path depends on the working directory, so that directory is logged as well.
        if (m_path[0] != '/')
            LogError("BinaryFile", "Current working directory: %s",
                     FileSystemUtils::GetCurrentWorkingDirectory().GetAsUTF8().c_str());
        if (in_throwOnError)
        {
            if (isDir)
                Throw(CORVO_THROW_SITE("CannotOpenFileIsDir"), key, {m_path});
            Throw(CORVO_THROW_SITE("CannotOpenFile"), key, {m_path, reason});
        }
        return;
    }
    char mode[4];
    FileUtils::GetModeString(in_mode, mode);
    m_file = fdopen(fd, mode);
    // If fdopen fails, the descriptor is closed here because no stream owns it yet. This error is
    // thrown even when in_throwOnError is false.
    if (!m_file)
    {
        const int err = errno;
        close(fd);
        Throw(CORVO_THROW_SITE("CannotOpenFile"), "CannotOpenFile",
              {m_path, "fdopen() failed: " + Corvo::corvo_strerror(err)});
    }
    CORVO_TRACE(3, "Opened file \"%s\" with openmode=%s", m_path.c_str(), ToString(in_mode));
}

// The caller's descriptor is never adopted. F_GETFL checks that it is valid and gives its access
// mode, and F_DUPFD_CLOEXEC makes a private copy that this object closes. The caller still owns
// the original and must close it.
BinaryFile::BinaryFile(const corvo_wstring& in_filename, int in_descriptor, ILogger* in_log)
    : m_fileName(in_filename), m_path(in_filename.GetAsUTF8()), m_log(in_log)
{
    const int access = in_descriptor < 0 ? -1 : fcntl(in_descriptor, F_GETFL);
    if (access < 0)
        Throw(CORVO_THROW_SITE("CannotOpenFile"), "CannotOpenFile", {m_path, "Handle must be valid."});
    // Any access mode other than read-only counts as writable, and the copy is then opened r+b.
    m_openedForWrite = (access & O_ACCMODE) != O_RDONLY;
    const int fd = fcntl(in_descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        Throw(CORVO_THROW_SITE("CannotOpenFile"), "CannotOpenFile",
              {m_path, "dup() failed: " + Corvo::corvo_strerror(errno)});
    // Directories are rejected on the copy, which is closed before the throw.
    if (IsDirectory(fd))
    {
        close(fd);
        Throw(CORVO_THROW_SITE("CannotOpenFileIsDir"), "CannotOpenFileIsDir", {m_path});
    }
    m_file = fdopen(fd, m_openedForWrite ? "r+b" : "rb");
    if (!m_file)
    {
        const int err = errno;
        close(fd);
        Throw(CORVO_THROW_SITE("CannotOpenFile"), "CannotOpenFile",
              {m_path, "fdopen() failed: " + Corvo::corvo_strerror(err)});
    }
}

// fclose also closes the descriptor that fdopen took over; its errors are not reported.
BinaryFile::~BinaryFile()
{
    if (m_file)
    {
        fclose(m_file);
        m_file = nullptr;
    }
}

// Formats into a fixed 1024-byte buffer, so longer text is cut short. The text is always traced
// and is logged only when m_log admits errors; an exception from the logger is traced and
// swallowed.
void BinaryFile::LogError(const char* in_function, const char* in_format, ...)
{
    char text[1024];
    va_list args;
    va_start(args, in_format);
    vsnprintf(text, sizeof text, in_format, args);
    va_end(args);
    CORVO_TRACE(1, "%s", text);
    if (m_log && m_log->GetLogLevel() >= LOG_ERROR)
    {
        try
        {
            m_log->LogError(NS, CLS, in_function, "%s", text);
        }
        catch (...)
        {
            CORVO_TRACE(1, "Exception thrown during %s", "ERROR_LOG");
        }
    }
}

// Aborts on a mode outside OPENMODE_READONLY to OPENMODE_SWAP; every other valid mode writes.
bool BinaryFile::IsOpenedForWrite(FileOpenMode in_mode)
{
    if (in_mode < OPENMODE_READONLY || in_mode > OPENMODE_SWAP)
        CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_mode));
    return in_mode != OPENMODE_READONLY;
}

// Shared argument check for Read and Write, returning true when the call may go on. The checks run
// in order: null buffer, then size, then open state, so an empty span with a null data pointer is
// reported as a null buffer. A zero size is logged but still returns true. A negative size throws
// only in throwing mode and otherwise returns false.
bool BinaryFile::DoRWParamChecks(IFile& in_file, ILogger* in_log, const void* in_buffer, std::int64_t in_size,
                                 bool in_isForRead, bool in_isQuiet, const char* in_nameSpace, const char* in_className)
{
    const std::string name = in_file.GetName().GetAsUTF8();
    const char* method = in_isForRead ? "Read" : "Write";
    const bool throwing = in_file.GetErrorMode() == ERROR_MODE_THROW;
    if (!in_isQuiet)
    {
        CORVO_TRACE(3, "Caller is %s::%s", in_nameSpace, in_className);
        CORVO_TRACE(4, "i%c_buffer=%p in_size=%lld on \"%s\"", in_isForRead ? 'o' : 'n', in_buffer,
                    static_cast<long long>(in_size), name.c_str());
    }
    // Always traces, and logs only when the logger admits errors.
    auto logError = [&](const std::string& in_text) {
        CORVO_TRACE(1, "%s", in_text.c_str());
        if (in_log && in_log->GetLogLevel() >= LOG_ERROR)
            in_log->LogError(in_nameSpace, in_className, method, "%s", in_text.c_str());
    };
    if (!in_buffer)
    {
        if (throwing)
            Throw(CORVO_THROW_SITE("BinaryFileRWNullBuffer"), "BinaryFileRWNullBuffer",
                  {in_nameSpace, in_className, method, name});
        logError("!in_buffer on \"" + name + "\"");
        return false;
    }
    if (in_size < 1)
    {
        if (in_size < 0 && throwing)
            Throw(CORVO_THROW_SITE("BinaryFileNegSize"), "BinaryFileNegSize",
                  {in_nameSpace, in_className, method, name, std::to_string(in_size)});
        logError("in_size(" + std::to_string(in_size) + ") <= 0 on \"" + name + "\"");
        return in_size == 0;
    }
    if (!in_file.IsOpen())
    {
        if (throwing)
            Throw(CORVO_THROW_SITE("BinaryFileNotOpen"), "BinaryFileNotOpen",
                  {in_nameSpace, in_className, method, name});
        logError("File \"" + name + "\" is not open!");
        return false;
    }
    return true;
}

// Returns the bytes read, fewer than asked at end of file, or -1 on an error in return mode.
std::int64_t BinaryFile::Read(ReadSpan in_readBuffer)
{
    if (!DoRWParamChecks(*this, m_log, in_readBuffer.data(), static_cast<std::int64_t>(in_readBuffer.size()), true,
                         m_isQuiet, NS, CLS))
        return -1;
    if (in_readBuffer.empty())
        return 0;
    const size_t got = fread(in_readBuffer.data(), 1, in_readBuffer.size(), m_file);
    if (got != in_readBuffer.size())
    {
        if (ferror(m_file))
        {
            // A read error is an error, never a short read that looks like the end of the file.
            const int err = errno;
            clearerr(m_file);
            if (m_errorMode == ERROR_MODE_THROW)
                Throw(CORVO_THROW_SITE("BinaryFileRWError"), "BinaryFileRWError",
                      {"Read", std::to_string(in_readBuffer.size()), m_path, Corvo::corvo_strerror(err)});
            LogError("Read", "fread(%zu) returned %zu on \"%s\": %s", in_readBuffer.size(), got, m_path.c_str(),
                     Corvo::corvo_strerror(err).c_str());
            return -1;
        }
        // A short read with no error must be end of file. The flag is cleared so the next read
        // tries the file again.
        CORVO_ASSERT(feof(m_file));
        clearerr(m_file);
        // Quiet mode returns the short count without tracing.
        if (m_isQuiet)
            return static_cast<std::int64_t>(got);
        CORVO_TRACE(4, "EOF on \"%s\"", m_path.c_str());
    }
    if (!m_isQuiet)
        CORVO_TRACE(3, "ret=%zu on \"%s\"", got, m_path.c_str());
    return static_cast<std::int64_t>(got);
}

// Returns the byte count or -1. fwrite writes fewer bytes only on an error, as the assertion
// expects.
std::int64_t BinaryFile::Write(WriteSpan in_writeBuffer)
{
    if (!DoRWParamChecks(*this, m_log, in_writeBuffer.data(), static_cast<std::int64_t>(in_writeBuffer.size()), false,
                         m_isQuiet, NS, CLS))
        return -1;
    if (in_writeBuffer.empty())
        return 0;
    const size_t put = fwrite(in_writeBuffer.data(), 1, in_writeBuffer.size(), m_file);
    if (put != in_writeBuffer.size())
    {
        CORVO_ASSERT(ferror(m_file));
        const int err = errno;
        clearerr(m_file);
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileRWError"), "BinaryFileRWError",
                  {"Write", std::to_string(in_writeBuffer.size()), m_path, Corvo::corvo_strerror(err)});
        LogError("Write", "fwrite(%zu) returned %zu on \"%s\": %s", in_writeBuffer.size(), put, m_path.c_str(),
                 Corvo::corvo_strerror(err).c_str());
        // A failed write is an error, not a short count that looks like partial success.
        return -1;
    }
    if (!m_isQuiet)
        CORVO_TRACE(3, "ret=%zu on \"%s\"", put, m_path.c_str());
    return static_cast<std::int64_t>(put);
}

// Returns the new position from GetPosition, or -1. Example: Seek(10, DIRECTION_BACKWARD) becomes
// fseeko(-10, SEEK_CUR), so from position 50 it returns 40.
std::int64_t BinaryFile::Seek(std::int64_t in_offset, SeekDirection in_direction)
{
    if (!IsOpen())
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileNotOpen"), "BinaryFileNotOpen", {NS, CLS, "Seek", m_path});
        LogError("Seek", "File \"%s\" is not open!", m_path.c_str());
        return -1;
    }
    int origin;
    switch (in_direction)
    {
        case DIRECTION_FORWARD:
            origin = SEEK_CUR;
            break;
        case DIRECTION_BACKWARD:
            // INT64_MIN has no positive counterpart, so negating it would overflow.
            if (in_offset == INT64_MIN)
            {
                if (m_errorMode == ERROR_MODE_THROW)
                    Throw(CORVO_THROW_SITE("BinaryFileSeekCannotNegateINT64MIN"), "BinaryFileSeekCannotNegateINT64MIN",
                          {"Corvo::Support::BinaryFile", "-9223372036854775808"});
                LogError("Seek",
                         "BinaryFile::Seek( %lld, DIRECTION_BACKWARD) (called on file \"%s\") is not supported, as the "
                         "negation of %lld is not a valid corvo_int64",
                         static_cast<long long>(in_offset), m_path.c_str(), static_cast<long long>(in_offset));
                return -1;
            }
            in_offset = -in_offset;
            origin = SEEK_CUR;
            break;
        case DIRECTION_FROM_START:
            origin = SEEK_SET;
            break;
        case DIRECTION_FROM_END:
            origin = SEEK_END;
            break;
        default:
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_direction));
    }
    return DoFSeekO(*this, m_file, in_offset, origin, "Seek") ? GetPosition() : -1;
}

std::int64_t BinaryFile::GetPosition()
{
    if (!IsOpen())
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileNotOpen"), "BinaryFileNotOpen", {NS, CLS, "GetPosition", m_path});
        LogError("GetPosition", "File \"%s\" is not open!", m_path.c_str());
        return -1;
    }
    // Asks the stream rather than the descriptor, so bytes that are buffered but not yet written
    // count in the position.
    const off_t position = ftello(m_file);
    if (position >= 0)
        return position;
    const int err = errno;
    clearerr(m_file);
    if (m_errorMode == ERROR_MODE_THROW)
        Throw(CORVO_THROW_SITE("BinaryFileGetPosError"), "BinaryFileGetPosError", {m_path, Corvo::corvo_strerror(err)});
    LogError("GetPosition", "ftello() failed on \"%s\": %s", m_path.c_str(), Corvo::corvo_strerror(err).c_str());
    return -1;
}

// Throws on a closed file whatever the error mode, while a read-only file has nothing to flush. A
// failed fflush is logged and always thrown.
void BinaryFile::Flush()
{
    if (!IsOpen())
        Throw(CORVO_THROW_SITE("BinaryFileNotOpen"), "BinaryFileNotOpen", {NS, CLS, "Flush", m_path});
    if (!m_openedForWrite)
    {
        CORVO_TRACE(2, "No need to flush read-only file...");
        return;
    }
    if (fflush(m_file) == EOF)
    {
        const int err = errno;
        clearerr(m_file);
        LogError("Flush", "fflush failed on \"%s\": %s", m_path.c_str(), Corvo::corvo_strerror(err).c_str());
        Throw(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext", {m_path, "fflush", Corvo::corvo_strerror(err)});
    }
}

// Grows the file to in_size and leaves the position there, returning in_size or -1; a smaller size
// is refused. It flushes first so buffered writes count towards the current size. Example: on a
// 100-byte file, Extend(150) measures 100 at the end, seeks to the start, truncates up to 150 and
// seeks to 150. Extend(100) changes nothing but leaves the position at the start.
std::int64_t BinaryFile::Extend(std::int64_t in_size)
{
    if (in_size < 0)
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileNegSize"), "BinaryFileNegSize",
                  {NS, CLS, "Extend", m_path, std::to_string(in_size)});
        LogError("Extend", "in_size = %lld < 0 on \"%s\"", static_cast<long long>(in_size), m_path.c_str());
        return -1;
    }
    if (!IsOpen())
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileNotOpen"), "BinaryFileNotOpen", {NS, CLS, "Extend", m_path});
        LogError("Extend", "File \"%s\" is not open!", m_path.c_str());
        return -1;
    }
    Flush();
    if (!DoFSeekO(*this, m_file, 0, SEEK_END, "Extend"))
        return -1;
    const std::int64_t size = GetPosition();
    if (size < 0)
        return -1;
    if (in_size < size)
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileExtendTooSmall"), "BinaryFileExtendTooSmall",
                  {"Corvo::Support::BinaryFile", std::to_string(in_size), m_path, std::to_string(size)});
        LogError("Extend", "in_size(%lld) < size(%lld) for file \"%s\"", static_cast<long long>(in_size),
                 static_cast<long long>(size), m_path.c_str());
        return -1;
    }
    if (!DoFSeekO(*this, m_file, 0, SEEK_SET, "Extend"))
        return -1;
    if (in_size != size)
    {
        // ftruncate past the end makes the new bytes read as zeros.
        if (ftruncate(fileno(m_file), in_size) != 0)
        {
            const int err = errno;
            if (m_errorMode == ERROR_MODE_THROW)
                Throw(CORVO_THROW_SITE("BinaryFileSetEndOfFileError"), "BinaryFileSetEndOfFileError",
                      {m_path, "Extend", Corvo::corvo_strerror(err)});
            LogError("Extend", "SetEndOfFile() on \"%s\" failed: %s", m_path.c_str(),
                     Corvo::corvo_strerror(err).c_str());
            return -1;
        }
        if (!DoFSeekO(*this, m_file, in_size, SEEK_SET, "Extend"))
            return -1;
    }
    return in_size;
}

// Cuts the file at the current position after flushing, so buffered data before that point is
// kept. A failing ftruncate always throws CannotClearFile.
void BinaryFile::TruncateAtCurrent()
{
    CORVO_ASSERT(IsOpen());
    Flush();
    ExceptionEnabler enabler(*this);
    const std::int64_t position = GetPosition();
    if (ftruncate(fileno(m_file), position) != 0)
    {
        LogError("TruncateAtCurrent", "SetEndOfFile() on \"%s\" failed: %s", m_path.c_str(),
                 Corvo::corvo_strerror(errno).c_str());
        Errors::ThrowGeneral(CORVO_THROW_SITE("CannotClearFile"), "CannotClearFile");
    }
}

// Empties the file by seeking to the start and truncating there.
void BinaryFile::Clear()
{
    ExceptionEnabler enabler(*this);
    Seek(0, DIRECTION_FROM_START);
    TruncateAtCurrent();
}

// Takes the size from fstat on the descriptor, so data still in the stdio buffer is not counted. A
// closed file throws with EBADF.
std::int64_t BinaryFile::GetSize()
{
    struct stat st;
    if (!m_file || fstat(fileno(m_file), &st) != 0)
        Throw(CORVO_THROW_SITE("BinaryFileGetSizeError"), "BinaryFileGetSizeError",
              {m_path, Corvo::corvo_strerror(m_file ? errno : EBADF)});
    return st.st_size;
}

// Only ERROR_MODE_RETURN and ERROR_MODE_THROW are accepted; anything else throws whatever the
// current mode.
void BinaryFile::SetErrorMode(ErrorMode in_mode)
{
    if (in_mode != ERROR_MODE_RETURN && in_mode != ERROR_MODE_THROW)
        Errors::ThrowSupport(CORVO_THROW_SITE("InvalidArgumentException"), 32, {__FILE__, std::to_string(__LINE__)});
    m_errorMode = in_mode;
}

// Opens the same path again with in_mode, under the same m_currentUserOnly rules, and swaps
// streams. A swap file is refused because its name was unlinked at open, so the path no longer
// leads to it.
bool BinaryFile::ReOpen(FileOpenMode in_mode)
{
    if (!IsOpen())
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileNotOpen"), "BinaryFileNotOpen", {NS, CLS, "ReOpen", m_path});
        LogError("ReOpen", "File \"%s\" is not open!", m_path.c_str());
        return false;
    }
    if (m_shouldDeleteOnClose)
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("BinaryFileReOpenSwapFile"), "BinaryFileReOpenSwapFile", {m_path});
        LogError("ReOpen", "m_shouldDeleteOnClose on \"%s\"", m_path.c_str());
        return false;
    }
    char mode[4];
    FileUtils::GetModeString(in_mode, mode);
    // The same name opened anew (no symbolic link, not inherited), then put in place of the old
    // stream. A failed reopen leaves the file closed, as the old stream is given up in any case.
    fflush(m_file);
    // The flush just before lets the new descriptor see all data written so far through the old
    // stream.
    std::string reason;
    const int fd = OpenDescriptor(m_path, in_mode, m_currentUserOnly, reason);
    FILE* reopened = fd < 0 ? nullptr : fdopen(fd, mode);
    if (!reopened)
    {
        const int err = errno;
        if (fd >= 0)
            close(fd);
        fclose(m_file);
        m_file = nullptr;
        if (m_errorMode == ERROR_MODE_THROW)
            Throw(CORVO_THROW_SITE("FreopenFailed"), "FreopenFailed", {m_path, mode, Corvo::corvo_strerror(err)});
        LogError("ReOpen", "freopen(\"%s\", \"%s\") failed: %s", m_path.c_str(), mode,
                 Corvo::corvo_strerror(err).c_str());
        return false;
    }
    // The old stream is closed only after the new one exists, and m_openedForWrite follows the new
    // mode.
    fclose(m_file);
    m_file = reopened;
    m_openedForWrite = IsOpenedForWrite(in_mode);
    return true;
}

// A second call returns at once, as the stream pointer is already null.
void BinaryFile::Close()
{
    if (!m_file)
        return;
    CORVO_TRACE(2, "Closing file \"%s\"", m_path.c_str());
    fclose(m_file);
    m_file = nullptr;
}

// Unlinks the path, then closes; for a swap file the name is already gone, so only the close
// happens. A failed unlink is logged, not thrown, and the file is closed either way.
void BinaryFile::Delete()
{
    if (!m_shouldDeleteOnClose && unlink(m_path.c_str()) != 0)
        LogError("Delete", "Failed to delete \"%s\", unlink() failed: %s", m_path.c_str(),
                 Corvo::corvo_strerror(errno).c_str());
    Close();
}

// Throws IOErrorWContext when the stream is closed (EBADF) or fileno fails, where GetDescriptor
// returns -1 instead.
int BinaryFile::GetFD()
{
    const int fd = m_file ? fileno(m_file) : -1;
    if (fd == -1)
    {
        const int err = m_file ? errno : EBADF;
        LogError("GetFD", "fileno() failed on \"%s\": %s", m_path.c_str(), Corvo::corvo_strerror(err).c_str());
        Throw(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext", {m_path, "fileno", Corvo::corvo_strerror(err)});
    }
    return fd;
}

// Never throws: returns -1 when the stream is closed.
int BinaryFile::GetDescriptor() const
{
    return m_file ? fileno(m_file) : -1;
}

} // namespace Support
} // namespace Corvo
