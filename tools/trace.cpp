/*
 * Writes diagnostic trace lines to a file or to stderr, with the level and the output flags read
 * lazily from an environment variable. The first call to any tracing entry point finds
 * corvo_trace_mode still unread and runs corvo_trace_init. That parses the setting under
 * s_initMutex, opens the file through corvo_open_regular and stores the mode word last. Each line
 * is built in a LineBuffer and handed to WriteText, which holds s_traceMutex and a byte lock on
 * the file when the 'l' flag is set. A failing stream falls back to stderr, and a failing stderr
 * switches tracing off; public entry points restore the caller's errno.
 */
#include "tools/trace.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <string>

#include <dlfcn.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <strings.h>
#include <unistd.h>

#include "tools/ascii.h"
#include "tools/sysutil.h"

namespace Corvo {
// Holds the trace level in its low byte and the TRACE_FLAG_ bits above it. It starts as
// CORVO_TRACE_UNREAD so that the first ReadMode call reads the environment. A stored 0 means off,
// and ReadMode does not read the environment again.
std::atomic<std::int32_t> corvo_trace_mode{CORVO_TRACE_UNREAD};
}

namespace {
using namespace Corvo;

// Name of the environment variable parsed by _corvo_trace_check: a decimal level, flag letters,
// then an optional ':' and a file name.
const char TRACE_VARIABLE[] = "TR4CE";

// The trace stream: null until tracing is first enabled; then the trace file or stderr.
// A stream that fails is swapped for stderr but never closed, so a thread still holding the
// old pointer stays safe.
std::atomic<FILE*> s_stream{nullptr};
// Monotonic time of the first enabling call; the 's' flag prints the seconds elapsed since it, and
// 0.0 marks it as not yet set.
double s_startTime = 0.0;
std::mutex s_traceMutex; // serialises writes with the 'l' flag
std::mutex s_initMutex;  // at most one initialisation opens a file
char s_setting[256];     // the value tracing was enabled with, for failure reports

// Keeps the caller's errno across a trace call.
class ErrnoKeeper
{
public:
    // Captures errno at construction; Saved() lets a trace line name the error the caller saw,
    // even after formatting and writing have changed errno.
    ErrnoKeeper() : m_saved(errno) {}
    ~ErrnoKeeper() { errno = m_saved; }
    int Saved() const { return m_saved; }

private:
    int m_saved;
};

// A line assembled in memory: a stack block first, the heap for longer lines. Never throws;
// when memory runs out the line is cut.
class LineBuffer
{
public:
    LineBuffer() = default;
    LineBuffer(const LineBuffer&) = delete;
    LineBuffer& operator=(const LineBuffer&) = delete;
    // Only a heap block is freed; m_scratch lives inside the object.
    ~LineBuffer()
    {
        if (m_data != m_scratch)
        {
            std::free(m_data);
        }
    }

    const char* Data() const { return m_data; }
    std::size_t Length() const { return m_length; }

    // When Reserve fails the text is dropped whole and the line stays as it was; otherwise the
    // terminating zero is rewritten, so Data() is always a C string.
    void Append(const char* in_text, std::size_t in_length)
    {
        if (Reserve(in_length))
        {
            std::memcpy(m_data + m_length, in_text, in_length);
            m_length += in_length;
            m_data[m_length] = '\0';
        }
    }

    void Append(const char* in_text) { Append(in_text, std::strlen(in_text)); }

    // Returns false when the text could not be formatted.
    bool VAppendF(const char* in_format, va_list in_args)
    {
        va_list copy;
        va_copy(copy, in_args);
        // The first attempt formats into the room left. vsnprintf returns the full length needed
        // even when it cut the text, so one pass decides whether a second is required. The copy is
        // needed because this pass consumes the argument list.
        const int needed = std::vsnprintf(m_data + m_length, m_capacity - m_length, in_format, copy);
        va_end(copy);
        if (needed < 0)
        {
            // A formatting error may have left partial text past m_length; the terminator hides
            // it.
            m_data[m_length] = '\0';
            return false;
        }
        // The needed length must be strictly less than the room so that the terminator fits: with
        // 10 bytes left, a 9-character result fits and a 10-character one does not.
        if (static_cast<std::size_t>(needed) < m_capacity - m_length)
        {
            m_length += needed;
            return true;
        }
        // vsnprintf already wrote as much as fitted plus a zero, so the line ends at the last byte
        // of the present block.
        if (!Reserve(static_cast<std::size_t>(needed)))
        {
            // Keep what fitted into the present block.
            m_length = m_capacity - 1;
            return true;
        }
        // After Reserve there is room for needed plus the terminator, so this second pass writes
        // the whole text; in_args is used directly because it is not read again.
        std::vsnprintf(m_data + m_length, m_capacity - m_length, in_format, in_args);
        m_length += needed;
        return true;
    }

    bool AppendF(const char* in_format, ...) __attribute__((format(printf, 2, 3)))
    {
        va_list args;
        va_start(args, in_format);
        const bool ok = VAppendF(in_format, args);
        va_end(args);
        return ok;
    }

private:
    // Succeeds without change while length plus the new text still leaves a byte for the
    // terminator. Otherwise it picks the smallest power of two from 1024 that is above that total:
    // length 1000 and 100 more gives 2048. The first growth copies the scratch contents and later
    // ones realloc; on failure the old block stays valid and untouched.
    bool Reserve(std::size_t in_more)
    {
        if (m_length + in_more < m_capacity)
        {
            return true;
        }
        std::size_t capacity = 1024;
        while (capacity <= m_length + in_more)
        {
            capacity *= 2;
        }
        char* grown =
            static_cast<char*>((m_data == m_scratch) ? std::malloc(capacity) : std::realloc(m_data, capacity));
        if (nullptr == grown)
        {
            return false;
        }
        if (m_data == m_scratch)
        {
            std::memcpy(grown, m_scratch, m_length + 1);
        }
        m_data = grown;
        m_capacity = capacity;
        return true;
    }

    // Zero-initialised, so Data() of an empty buffer is an empty string; corvo_tdump relies on
    // this for an unnamed dump.
    char m_scratch[1008] = {};
    char* m_data = m_scratch;
    std::size_t m_length = 0;
    // Counts the terminator's byte too; m_length always stays below it.
    std::size_t m_capacity = sizeof(m_scratch);
};

// Truncates to whole milliseconds before converting: 12 s and 345678901 ns give 12345 ms, returned
// as 12.345.
double TickSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    const long long millis = static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
    return static_cast<double>(millis) / 1000.0;
}

// Folds the kernel thread id into 16 bits by XOR of its halves, so tags can repeat across threads:
// id 0x12345 gives 0x0001 ^ 0x2345 = 0x2344.
unsigned ThreadTag()
{
    const auto id = static_cast<std::uint32_t>(gettid());
    return ((id >> 16) ^ (id & 0xFFFF)) & 0xFFFF;
}

// Error names of the Windows Sockets codes less 10000, which the BSD numbering shares.
const char* const SOCKET_ERROR_NAMES[113] = {"",
                                             "EPERM",
                                             "ENOENT",
                                             "ESRCH",
                                             "EINTR",
                                             "EIO",
                                             "ENXIO",
                                             "E2BIG",
                                             "ENOEXEC",
                                             "EBADF",
                                             "ECHILD",
                                             "EAGAIN",
                                             "ENOMEM",
                                             "EACCES",
                                             "EFAULT",
                                             "ENOTBLK",
                                             "EBUSY",
                                             "EEXIST",
                                             "EXDEV",
                                             "ENODEV",
                                             "ENOTDIR",
                                             "EISDIR",
                                             "EINVAL",
                                             "ENFILE",
                                             "EMFILE",
                                             "ENOTTY",
                                             "ETXTBSY",
                                             "EFBIG",
                                             "ENOSPC",
                                             "ESPIPE",
                                             "EROFS",
                                             "EMLINK",
                                             "EPIPE",
                                             "EDOM",
                                             "ERANGE",
                                             "EWOULDBLOCK",
                                             "EINPROGRESS",
                                             "EALREADY",
                                             "ENOTSOCK",
                                             "EDESTADDRREQ",
                                             "EMSGSIZE",
                                             "EPROTOTYPE",
                                             "ENOPROTOOPT",
                                             "EPROTONOSUPPORT",
                                             "ESOCKTNOSUPPORT",
                                             "EOPNOTSUPP",
                                             "EPFNOSUPPORT",
                                             "EAFNOSUPPORT",
                                             "EADDRINUSE",
                                             "EADDRNOTAVAIL",
                                             "ENETDOWN",
                                             "ENETUNREACH",
                                             "ENETRESET",
                                             "ECONNABORTED",
                                             "ECONNRESET",
                                             "ENOBUFS",
                                             "EISCONN",
                                             "ENOTCONN",
                                             "ESHUTDOWN",
                                             "ETOOMANYREFS",
                                             "ETIMEDOUT",
                                             "ECONNREFUSED",
                                             "ELOOP",
                                             "ENAMETOOLONG",
                                             "EHOSTDOWN",
                                             "EHOSTUNREACH",
                                             "ENOTEMPTY",
                                             "EPROCLIM",
                                             "EUSERS",
                                             "EDQUOT",
                                             "ESTALE",
                                             "EREMOTE",
                                             "10072",
                                             "10073",
                                             "10074",
                                             "10075",
                                             "10076",
                                             "10077",
                                             "10078",
                                             "10079",
                                             "10080",
                                             "10081",
                                             "10082",
                                             "10083",
                                             "10084",
                                             "10085",
                                             "10086",
                                             "10087",
                                             "10088",
                                             "10089",
                                             "10090",
                                             "SYSNOTREADY",
                                             "VERNOTSUPPORTED",
                                             "NOTINITIALIZED",
                                             "10094",
                                             "10095",
                                             "10096",
                                             "10097",
                                             "10098",
                                             "10099",
                                             "10100",
                                             "EDISCON",
                                             "ENOMORE",
                                             "ECANCELLED",
                                             "EINVALIDPROCTABLE",
                                             "EINVALIDPROVIDER",
                                             "EPROVIDERFAILEDINIT",
                                             "SYSCALLFAILURE",
                                             "SERVICE_NOT_FOUND",
                                             "TYPE_NOT_FOUND",
                                             "E_NO_MORE",
                                             "E_CANCELLED",
                                             "EREFUSED"};

// Takes or releases a write lock on byte 0 as a token between processes sharing the trace file;
// appends go to the end regardless of the lock. An open-file-description lock does not exclude
// threads using the same description, so WriteText also holds s_traceMutex. Interrupted waits are
// retried; any other failure returns false with errno set.
bool LockFirstByte(FILE* in_stream, bool in_lock)
{
    struct flock region
    {};
    region.l_type = in_lock ? F_WRLCK : F_UNLCK;
    region.l_whence = SEEK_SET;
    region.l_start = 0;
    region.l_len = 1;
    int rc;
    do
    {
        // Open-file-description locks: they wait for other processes and do not drop when
        // some other descriptor of the file closes.
        rc = fcntl(fileno(in_stream), F_OFD_SETLKW, &region);
    } while (-1 == rc && EINTR == errno);
    return 0 == rc;
}

// A write, flush or lock of the trace stream failed. The trace never ends the process: a
// failing file gives way to stderr, and a failing stderr switches tracing off.
void TraceStreamFailed(FILE* in_failed, const char* in_name, const char* in_action)
{
    // errno is captured first because the fprintf below can change it.
    const int error = errno;
    FILE* expected = in_failed;
    if (stderr != in_failed)
    {
        // Only the thread whose exchange succeeds reports the switch; other threads that failed on
        // the same stream find it already replaced. The lock flag is dropped because stderr is
        // never byte-locked.
        if (s_stream.compare_exchange_strong(expected, stderr))
        {
            corvo_trace_mode.fetch_and(~TRACE_FLAG_LOCK);
            std::fprintf(stderr, "%s: Failed to %s with error %s to tracefile %s, reverting to stderr.\n", in_name,
                         in_action, errname(error), s_setting);
        }
        // The error indicator is cleared on the old stream, which stays open for threads still
        // holding its pointer.
        clearerr(in_failed);
    }
    else
    {
        // A failing stderr leaves nowhere to report; storing 0 makes every later level check fail.
        corvo_trace_mode.store(0);
        clearerr(stderr);
    }
}

void WriteText(std::int32_t in_mode, const char* in_text, std::size_t in_length, bool in_flush)
{
    // Nothing is written before initialisation has stored a stream.
    FILE* stream = s_stream.load();
    if (nullptr == stream)
    {
        return;
    }
    // stderr is never byte-locked, so the 'l' flag only applies to a trace file.
    const bool lock = (0 != (in_mode & TRACE_FLAG_LOCK)) && (stderr != stream);
    std::unique_lock<std::mutex> guard(s_traceMutex, std::defer_lock);
    if (lock)
    {
        guard.lock();
        // On a lock failure the guard releases the mutex and nothing is written.
        if (!LockFirstByte(stream, true))
        {
            TraceStreamFailed(stream, "corvo_trace_lock_file", "lock");
            return;
        }
    }
    const bool written = std::fwrite(in_text, 1, in_length, stream) == in_length;
    // The flush runs only when the write succeeded, the caller asked for it and the 'f' flag is
    // set; when any of these is missing, the flush counts as a success.
    const bool flushed = !written || !in_flush || (0 == (in_mode & TRACE_FLAG_FLUSH)) || (0 == std::fflush(stream));
    // errno from the write or the flush is kept across the unlock, so the failure report names the
    // first error.
    const int error = errno;
    const bool unlocked = !lock || LockFirstByte(stream, false);
    errno = error;
    // Only the first failure is reported, checked in the order write, flush, unlock.
    if (!written)
    {
        TraceStreamFailed(stream, "corvo_trace_write", "write to");
    }
    else if (!flushed)
    {
        TraceStreamFailed(stream, "corvo_trace_flush", "flush");
    }
    else if (!unlocked)
    {
        TraceStreamFailed(stream, "corvo_trace_lock_file", "unlock");
    }
}

void AppendFunctionName(LineBuffer& io_line, const char* in_function)
{
    // A missing name shows as '?'.
    if (nullptr == in_function)
    {
        io_line.Append("?");
        return;
    }
    if ('`' == in_function[0])
    {
        // A name inside an anonymous namespace: show it from the ':' of "':" on.
        const char* pair = std::strstr(in_function, "':");
        if (nullptr != pair)
        {
            io_line.Append(pair + 1);
            return;
        }
    }
    // A name longer than the buffer is cut by corvo_function_name.
    char name[512];
    corvo_function_name(in_function, name, sizeof(name));
    io_line.Append(name);
}

// Returns a pointer into in_path just after the last '/' or '\\': "src/a\\b.cpp" gives "b.cpp",
// and a path ending in a separator gives an empty name.
const char* BaseName(const char* in_path)
{
    const char* base = in_path;
    for (const char* p = in_path; *p; ++p)
    {
        if ('/' == *p || '\\' == *p)
        {
            base = p + 1;
        }
    }
    return base;
}

// Adds the optional fields after the message in a fixed order: separator tab, wall-clock time,
// seconds since start, thread tag, process id, and last the file's base name unless the 'n' flag
// is set.
void AppendSuffix(LineBuffer& io_line, std::int32_t in_mode, const char* in_file)
{
    if (0 != (in_mode & TRACE_SEPARATOR_MASK))
    {
        io_line.Append("\t");
    }
    if (0 != (in_mode & TRACE_FLAG_TIME))
    {
        // localtime_r fills the caller's struct, so threads tracing at once do not share a result.
        const std::time_t now = std::time(nullptr);
        std::tm local{};
        localtime_r(&now, &local);
        io_line.AppendF(" %02d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
    }
    if (0 != (in_mode & TRACE_FLAG_SECONDS))
    {
        io_line.AppendF(" @%.5f", TickSeconds() - s_startTime);
    }
    if (0 != (in_mode & TRACE_FLAG_THREAD))
    {
        io_line.AppendF(" #%04X", ThreadTag());
    }
    if (0 != (in_mode & TRACE_FLAG_PID))
    {
        io_line.AppendF(" pid:%u", static_cast<unsigned>(getpid()));
    }
    if (0 == (in_mode & TRACE_FLAG_NO_FILE))
    {
        io_line.Append(" ");
        io_line.Append(nullptr == in_file ? "?" : BaseName(in_file));
    }
}

// The low byte of the mode is the level, and 0 there means off for every level. With level 3,
// calls at levels 1 to 3 pass and level 4 does not; a call at level 0 or below passes whenever
// tracing is on.
bool LevelReached(std::int32_t in_mode, int in_level)
{
    return (0 != (in_mode & 0xFF)) && (in_level <= (in_mode & 0xFF));
}

// Builds and writes one trace line with the given mode word.
void WriteLine(std::int32_t in_mode, const char* in_function, const char* in_file, int in_line, int in_errno,
               bool in_flush, const char* in_format, va_list in_args)
{
    // With no flag bits set a line reads like "Ns::Cls::run:42\topened x trace.cpp\n": name, ':',
    // source line, tab, message, suffix.
    LineBuffer line;
    AppendFunctionName(line, in_function);
    line.AppendF(":%d\t", in_line);
    line.VAppendF(in_format, in_args);
    const std::size_t formatLength = std::strlen(in_format);
    if (0 != formatLength)
    {
        const char last = in_format[formatLength - 1];
        // A format ending in a blank or a colon asks for the caller's errno name: "open failed: "
        // with ENOENT becomes "open failed: ENOENT". errname(0) is empty, so then nothing is
        // added.
        if (' ' == last || ':' == last)
        {
            line.Append(errname(in_errno));
        }
    }
    AppendSuffix(line, in_mode, in_file);
    // An empty format gets no newline.
    if (0 != formatLength)
    {
        line.Append("\n");
    }
    WriteText(in_mode, line.Data(), line.Length(), in_flush);
}

void WriteLineF(std::int32_t in_mode, const char* in_function, const char* in_file, int in_line, int in_errno,
                bool in_flush, const char* in_format, ...) __attribute__((format(printf, 7, 8)));

void WriteLineF(std::int32_t in_mode, const char* in_function, const char* in_file, int in_line, int in_errno,
                bool in_flush, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    WriteLine(in_mode, in_function, in_file, in_line, in_errno, in_flush, in_format, args);
    va_end(args);
}

// The first caller that sees the mode unread runs initialisation. Callers racing with it also
// reach corvo_trace_init, where s_initMutex makes them wait in turn.
std::int32_t ReadMode()
{
    if (CORVO_TRACE_UNREAD == corvo_trace_mode.load(std::memory_order_relaxed))
    {
        corvo_trace_init();
    }
    return corvo_trace_mode.load(std::memory_order_relaxed);
}

bool EndsWithLog(const std::string& in_name)
{
    return Ascii::EndsWithIgnoreCase(in_name, ".log");
}

// The UNC forms are the network paths a file name can spell on this platform.
bool IsNetworkPath(const std::string& in_name)
{
    return in_name.starts_with("//") || in_name.starts_with("\\\\");
}

// Appends ".log" unless the name already ends with it in any case: "trace" becomes "trace.log",
// and "run.LOG" stays as it is. It refuses network paths and opens for appending, with mode 0600,
// only a file of this user. It returns null after printing the reason on stderr, and the caller
// then traces to stderr.
FILE* OpenTraceFile(const char* in_fileName)
{
    std::string name;
    try
    {
        name = in_fileName;
        if (!EndsWithLog(name))
        {
            name += ".log";
        }
    }
    catch (const std::bad_alloc&)
    {
        std::fprintf(stderr, "Failed to compute filename for %s, reverting to stderr: %s\n", TRACE_VARIABLE,
                     errname(ENOMEM));
        return nullptr;
    }
    if (IsNetworkPath(name))
    {
        std::fprintf(stderr, "\"%s\" is a network path for %s, reverting to stderr.\n", name.c_str(), TRACE_VARIABLE);
        return nullptr;
    }
    // Shared with other processes of this user that trace to the same file; never truncated. The
    // trace holds SQL text and result rows: a file another user made first is refused.
    std::string refusal;
    int fd = -1;
    try
    {
        fd = corvo_open_regular(name.c_str(), O_WRONLY | O_APPEND | O_CREAT, 0600, CORVO_OPEN_THIS_USER, &refusal);
    }
    catch (const std::bad_alloc&)
    {
        errno = ENOMEM;
    }
    // When fdopen fails, the descriptor is closed below after errno is saved, since no stream owns
    // it.
    FILE* stream = (fd >= 0) ? fdopen(fd, "a") : nullptr;
    if (nullptr == stream)
    {
        const int error = errno;
        if (fd >= 0)
        {
            close(fd);
        }
        // refusal is filled only when corvo_open_regular turned the file down; its reason then
        // follows errno's name in parentheses.
        const bool refused = !refusal.empty();
        std::fprintf(stderr, "Failed to open \"%s\" for %s, reverting to stderr: %s%s%s%s\n", name.c_str(),
                     TRACE_VARIABLE, errname(error), refused ? " (" : "", refusal.c_str(), refused ? ")" : "");
    }
    return stream;
}

// Carries the mode word to TraceStackLine through the untyped context pointer of corvo_walk_stack.
struct StackTraceContext
{
    std::int32_t m_mode;
};

// Writes one stack line through WriteText. The thread tag is always appended, whatever the 't'
// flag, and no other suffix field is; in_flush passes through, so the last module line can flush.
void TraceStackLine(void* in_context, bool in_flush, const char* in_format, ...)
{
    const auto* context = static_cast<const StackTraceContext*>(in_context);
    LineBuffer line;
    va_list args;
    va_start(args, in_format);
    line.VAppendF(in_format, args);
    va_end(args);
    line.AppendF(" #%04X\n", ThreadTag());
    WriteText(context->m_mode, line.Data(), line.Length(), in_flush);
}

// Prints a stack line to a plain stream with no tags; the flush request is ignored.
void PrintStackLine(void* in_context, bool, const char* in_format, ...)
{
    FILE* stream = static_cast<FILE*>(in_context);
    if (nullptr == in_format)
        return;
    va_list args;
    va_start(args, in_format);
    std::vfprintf(stream, in_format, args);
    va_end(args);
    std::fputs("\n", stream);
}

// Bundles the callback and its context for dl_iterate_phdr, which passes a single pointer on to
// ReportModule.
struct ModuleWalk
{
    void* m_context;
    StackLineCallback m_callback;
};

// Reports a loaded object's address span: the lowest to highest address covered by its PT_LOAD
// segments, offset by dlpi_addr. An object with no load segment keeps low at UINTPTR_MAX, above
// high, and is skipped. Returning 0 lets dl_iterate_phdr go on to the next object.
int ReportModule(dl_phdr_info* in_info, std::size_t, void* in_walk)
{
    const auto* walk = static_cast<const ModuleWalk*>(in_walk);
    std::uintptr_t low = UINTPTR_MAX;
    std::uintptr_t high = 0;
    for (int i = 0; i < in_info->dlpi_phnum; ++i)
    {
        const ElfW(Phdr)& segment = in_info->dlpi_phdr[i];
        if (PT_LOAD == segment.p_type)
        {
            low = std::min<std::uintptr_t>(low, segment.p_vaddr);
            high = std::max<std::uintptr_t>(high, segment.p_vaddr + segment.p_memsz);
        }
    }
    if (low > high)
    {
        return 0;
    }
    char exePath[4096];
    const char* path = in_info->dlpi_name;
    // An empty name is the main program, whose path is read from /proc/self/exe. readlink does not
    // terminate its text, so the zero is placed by hand; a failed read gives an empty path.
    if (nullptr == path || '\0' == path[0])
    {
        const ssize_t n = readlink("/proc/self/exe", exePath, sizeof(exePath) - 1);
        exePath[n > 0 ? n : 0] = '\0';
        path = exePath;
    }
    walk->m_callback(walk->m_context, false, "\tName:\"%s\" Path:\"%s\" BaseAddress:%p Size:0x%X", BaseName(path), path,
                     reinterpret_cast<void*>(in_info->dlpi_addr + low), static_cast<unsigned>(high - low));
    return 0;
}

// Ends a dump or integer row with the thread tag, if asked for, and a newline; the other suffix
// fields appear only on the header line.
void AppendDumpEnd(LineBuffer& io_line, std::int32_t in_mode)
{
    if (0 != (in_mode & TRACE_FLAG_THREAD))
    {
        io_line.AppendF(" #%04X", ThreadTag());
    }
    io_line.Append("\n");
}

// Flushes only when the 'f' flag is set, so callers that wrote several rows unflushed flush once
// at the end.
void FlushIfAsked(std::int32_t in_mode)
{
    FILE* stream = s_stream.load();
    if (nullptr != stream && 0 != (in_mode & TRACE_FLAG_FLUSH) && 0 != std::fflush(stream))
    {
        TraceStreamFailed(stream, "corvo_trace_flush", "flush");
    }
}
} // namespace

namespace Corvo {
// Cuts a signature down to its qualified name: "bool Vec::operator<(const Vec&) const" gives
// "Vec::operator<", and "static void Ns::Cls::run(int)" gives "Ns::Cls::run". A zero size writes
// nothing and null gives "?". A text without a parameter list is copied whole, and output longer
// than in_size is cut.
void corvo_function_name(const char* in_signature, char* out_buffer, std::size_t in_size)
{
    if (0 == in_size)
    {
        return;
    }
    if (nullptr == in_signature)
    {
        std::snprintf(out_buffer, in_size, "?");
        return;
    }
    const std::size_t length = std::strlen(in_signature);
    // The parameter list opens at the first '(' outside template brackets, where
    // "operator()" and the other operator names do not count.
    std::size_t open = length;
    std::size_t operatorAt = length;
    int depth = 0;
    for (std::size_t i = 0; i < length; ++i)
    {
        // The word "operator" starts a name only when no letter, digit or '_' comes before it. Its
        // symbol characters are skipped, so a '<', '>' or '(' among them neither changes the depth
        // nor opens the list. For "operator()" i ends on ')' and the loop steps past it.
        if (0 == std::strncmp(in_signature + i, "operator", 8) &&
            (0 == i || !(Ascii::IsAlnum(in_signature[i - 1]) || '_' == in_signature[i - 1])))
        {
            operatorAt = i;
            i += 8;
            if (i + 1 < length && '(' == in_signature[i] && ')' == in_signature[i + 1])
            {
                ++i;
                continue;
            }
            while (i < length && nullptr != std::strchr("+-*/%^&|~!=<>,[]", in_signature[i]))
            {
                ++i;
            }
            --i;
            continue;
        }
        const char c = in_signature[i];
        if ('<' == c)
        {
            ++depth;
        }
        else if ('>' == c)
        {
            --depth;
        }
        else if ('(' == c && 0 == depth)
        {
            open = i;
            break;
        }
    }
    if (length == open)
    {
        std::snprintf(out_buffer, in_size, "%s", in_signature);
        return;
    }
    // The name starts after the last blank outside template brackets (the return type).
    std::size_t start = 0;
    depth = 0;
    // The search back starts at the operator word when there is one, so "Foo::operator bool()
    // const" keeps "Foo::operator bool" instead of stopping at the blank before "bool".
    for (std::size_t j = std::min(open, operatorAt); j > 0; --j)
    {
        const char c = in_signature[j - 1];
        if ('>' == c)
        {
            ++depth;
        }
        else if ('<' == c)
        {
            --depth;
        }
        else if (' ' == c && 0 == depth)
        {
            start = j;
            break;
        }
    }
    const char ANONYMOUS[] = "{anonymous}";
    // A leading "{anonymous}" is dropped, so "{anonymous}::Helper::go" shows as "::Helper::go".
    if (0 == std::strncmp(in_signature + start, ANONYMOUS, sizeof(ANONYMOUS) - 1))
    {
        start += sizeof(ANONYMOUS) - 1;
    }
    std::snprintf(out_buffer, in_size, "%.*s", static_cast<int>(open - start), in_signature + start);
}

// Maps an error number to its symbolic name, ignoring the sign. Codes from 10000 on index
// SOCKET_ERROR_NAMES after subtracting 10000: 10061 and -10061 both give index 61, "ECONNREFUSED".
// Past index 112 the name is "Eunknown". 0 gives an empty string, so appending errname(0) adds
// nothing.
const char* errname(int in_number)
{
    long number = std::labs(static_cast<long>(in_number));
    if (number >= 10000)
    {
        // Windows Sockets codes share the BSD names.
        number -= 10000;
        return (number <= 112) ? SOCKET_ERROR_NAMES[number] : "Eunknown";
    }
    if (0 == number)
    {
        return "";
    }
    // errno values of this platform carry this platform's names.
    const char* name = strerrorname_np(static_cast<int>(number));
    return (nullptr != name) ? name : "Eunknown";
}

// Parses a setting such as "3fst:run". strtoll takes the leading number, 3, as the mode word, and
// each letter before the colon ORs in a flag. The text after the colon names the file, here
// run.log. A word of 0, including a setting with no leading digits, turns tracing off whatever the
// letters say. Bits of the number above the low byte stay in the word beside the letter flags.
void _corvo_trace_check(const char* in_value)
{
    ErrnoKeeper keeper;
    // Held for the whole call, so concurrent first traces cannot open the file twice; they wait
    // here and then take the path for an already-set stream below.
    std::lock_guard<std::mutex> guard(s_initMutex);
    if (nullptr == in_value)
    {
        corvo_trace_mode.store(0);
        return;
    }
    errno = 0;
    long long parsed = std::strtoll(in_value, nullptr, 10);
    // The word is 32 bits and its largest value means "not read yet".
    if (parsed >= CORVO_TRACE_UNREAD)
    {
        parsed = CORVO_TRACE_UNREAD - 1;
    }
    else if (parsed < INT32_MIN)
    {
        parsed = INT32_MIN;
    }
    std::int32_t word = static_cast<std::int32_t>(parsed);
    if (0 == word)
    {
        corvo_trace_mode.store(0);
        return;
    }
    // Set once, at the first enabling call; a later re-enabling keeps the original start.
    if (0.0 == s_startTime)
    {
        s_startTime = TickSeconds();
    }
    const char* colon = std::strchr(in_value, ':');
    const std::size_t flagsLength = (nullptr != colon) ? colon - in_value : std::strlen(in_value);
    for (std::size_t i = 0; i < flagsLength; ++i)
    {
        switch (in_value[i])
        {
            case 'f':
                word |= TRACE_FLAG_FLUSH;
                break;
            case 's':
                word |= TRACE_FLAG_SECONDS;
                break;
            case 't':
                word |= TRACE_FLAG_THREAD;
                break;
            case 'n':
                word |= TRACE_FLAG_NO_FILE;
                break;
            case 'p':
                word |= TRACE_FLAG_PID;
                break;
            case 'l':
                word |= TRACE_FLAG_LOCK;
                break;
            case 'T':
                word |= TRACE_FLAG_TIME;
                break;
            default:
                break;
        }
    }
    FILE* stream = s_stream.load();
    if (nullptr != stream)
    {
        // A later call changes the level and flags only.
        if (stderr == stream)
        {
            word &= ~TRACE_FLAG_LOCK;
        }
        corvo_trace_mode.store(word);
        return;
    }
    // Kept, cut to 255 characters, for the report of TraceStreamFailed.
    std::snprintf(s_setting, sizeof(s_setting), "%s", in_value);
    if (nullptr != colon)
    {
        stream = OpenTraceFile(colon + 1);
    }
    // No file name, or a file that could not be opened, means stderr, which never takes the byte
    // lock.
    if (nullptr == stream)
    {
        stream = stderr;
        word &= ~TRACE_FLAG_LOCK;
    }
    else if (0 != (word & TRACE_FLAG_LOCK))
    {
        // With the lock flag the stream is unbuffered, so each fwrite reaches the file while
        // WriteText still holds the byte lock.
        setvbuf(stream, nullptr, _IONBF, 0);
    }
    else if (0 != (word & TRACE_FLAG_FLUSH))
    {
        // When flushing is asked for, the stream gets a full buffer of 4096 bytes.
        setvbuf(stream, nullptr, _IOFBF, 4096);
    }
    s_stream.store(stream);
    // The first line always shows the time of day and the thread, never the source file.
    const std::int32_t startMode = (word & ~0x1200) | 0x8C00;
    // The start mode keeps the word's low byte, so the start line appears whenever the parsed
    // level is nonzero.
    if (LevelReached(startMode, 1))
    {
        WriteLineF(startMode, "Corvo::_corvo_trace_check", __FILE__, __LINE__, keeper.Saved(), true,
                   "Starting to trace with %s=\"%s\" from PID=%d", TRACE_VARIABLE, in_value,
                   static_cast<int>(getpid()));
    }
    // The word is stored last. Until then other threads still read the unread value, enter
    // initialisation and wait on s_initMutex, so none traces before the stream and the start line
    // exist.
    corvo_trace_mode.store(word);
}

// Reads the variable at each call. Without it the mode becomes 0, so later ReadMode calls do not
// read the environment again.
void corvo_trace_init()
{
    ErrnoKeeper keeper;
    const char* value = std::getenv(TRACE_VARIABLE);
    if (nullptr == value)
    {
        _corvo_trace_check(nullptr);
        return;
    }
    char* copy = strdup(value);
    // Without memory for the copy the trace stays off.
    _corvo_trace_check(copy);
    std::free(copy);
}

// Returns the low byte of the mode, initialising on first use; 0 when tracing is off.
int corvo_trace_level()
{
    ErrnoKeeper keeper;
    return ReadMode() & 0xFF;
}

void corvo_vtrace(int in_level, const char* in_function, const char* in_file, int in_line, const char* in_format,
                  va_list in_args)
{
    // The errno saved on entry is the one named by a format ending in a blank or a colon.
    ErrnoKeeper keeper;
    const std::int32_t mode = ReadMode();
    if (LevelReached(mode, in_level))
    {
        WriteLine(mode, in_function, in_file, in_line, keeper.Saved(), true, in_format, in_args);
    }
}

void corvo_trace(int in_level, const char* in_function, const char* in_file, int in_line, const char* in_format, ...)
{
    va_list args;
    va_start(args, in_format);
    corvo_vtrace(in_level, in_function, in_file, in_line, in_format, args);
    va_end(args);
}

void corvo_trace_stack(int in_level, const char* in_function, const char* in_file, int in_line)
{
    ErrnoKeeper keeper;
    const std::int32_t mode = ReadMode();
    if (!LevelReached(mode, in_level))
    {
        return;
    }
    // The header goes out unflushed with errno 0; the walk's last line asks for the flush.
    WriteLineF(mode, in_function, in_file, in_line, 0, false, "%s", "Current stack trace:");
    StackTraceContext context{mode};
    corvo_walk_stack(&context, TraceStackLine);
}

void corvo_walk_stack(void* in_context, StackLineCallback in_callback)
{
    // backtrace fills at most capacity slots, so a full array may mean frames were cut. The
    // capture then repeats into a heap array of double the size: 200, 400 and so on up to 12800
    // slots. If malloc fails, the last capture is used.
    void* scratch[100];
    void** frames = scratch;
    int capacity = 100;
    int count = backtrace(frames, capacity);
    // Capture again with more room until the whole stack fits.
    while (count == capacity && capacity < 12800)
    {
        void** grown = static_cast<void**>(std::malloc(sizeof(void*) * capacity * 2));
        if (nullptr == grown)
        {
            break;
        }
        if (frames != scratch)
        {
            std::free(frames);
        }
        frames = grown;
        capacity *= 2;
        count = backtrace(frames, capacity);
    }
    // Addresses are printed raw, one per line, followed by each loaded module's base address and
    // size; only the last line requests a flush.
    for (int i = 0; i < count; ++i)
    {
        in_callback(in_context, false, "\tat 0x%016" PRIXPTR, reinterpret_cast<std::uintptr_t>(frames[i]));
    }
    if (frames != scratch)
    {
        std::free(frames);
    }
    in_callback(in_context, false, "%s", "Modules loaded in current process:");
    ModuleWalk walk{in_context, in_callback};
    dl_iterate_phdr(ReportModule, &walk);
    in_callback(in_context, true, "%s", "<END OF MODULE LIST>");
}

// Writes the same stack and module list straight to in_stream, without the trace mode, the trace
// stream or its locks.
void corvo_print_stack(FILE* in_stream)
{
    ErrnoKeeper keeper;
    std::fputs("Current stack trace:\n", in_stream);
    corvo_walk_stack(in_stream, PrintStackLine);
}

// Writes a header such as "(buf) [40]", or "[40]" without a name, followed by rows of 32 bytes
// each. A row shows the printable text with a gap after 16 bytes, then '|', then the hex values
// with a gap after 16. For 40 bytes the second row shows 8 characters padded with 24 blanks, so
// its '|' lines up, followed by 8 hex values. A zero length writes the header only.
void corvo_tdump(int in_level, const char* in_function, const char* in_file, int in_line, const unsigned char* in_data,
                 std::size_t in_length, const char* in_name)
{
    ErrnoKeeper keeper;
    const std::int32_t mode = ReadMode();
    if (!LevelReached(mode, in_level))
    {
        return;
    }
    LineBuffer label;
    if (nullptr != in_name && '\0' != in_name[0])
    {
        label.AppendF("(%s) ", in_name);
    }
    WriteLineF(mode, in_function, in_file, in_line, 0, false, "%s[%zu]", label.Data(), in_length);
    for (std::size_t offset = 0; offset < in_length; offset += 32)
    {
        LineBuffer line;
        line.Append("  ");
        for (std::size_t i = 0; i < 32; ++i)
        {
            if (16 == i)
            {
                line.Append(" ");
            }
            char shown = ' ';
            if (offset + i < in_length)
            {
                const unsigned char byte = in_data[offset + i];
                // Only bytes 0x20 to 0x7E show as themselves; every other byte shows as '.'.
                shown = (byte >= 0x20 && byte < 0x7F) ? static_cast<char>(byte) : '.';
            }
            line.Append(&shown, 1);
        }
        line.Append("|");
        for (std::size_t i = 0; i < 32 && offset + i < in_length; ++i)
        {
            if (16 == i)
            {
                line.Append(" ");
            }
            line.AppendF(" %02X", in_data[offset + i]);
        }
        AppendDumpEnd(line, mode);
        WriteText(mode, line.Data(), line.Length(), false);
    }
    FlushIfAsked(mode);
}

void corvo_trace_ints(int in_level, const int* in_values, int in_count)
{
    ErrnoKeeper keeper;
    const std::int32_t mode = ReadMode();
    if (!LevelReached(mode, in_level))
    {
        return;
    }
    // The width comes from the bit length of all values ORed together, because bits times 3/10
    // approximates digits (log10 of 2 is about 0.3). For {5, 1000} the OR is 1005, which has 10
    // bits, so the width is 1 + 3 = 4. A negative value sets the top bit, giving width 10.
    unsigned bits = 0;
    for (int i = 0; i < in_count; ++i)
    {
        bits |= static_cast<unsigned>(in_values[i]);
    }
    int bitLength = 0;
    while (0 != bits)
    {
        ++bitLength;
        bits >>= 1;
    }
    const int width = 1 + bitLength * 3 / 10;
    // Sixteen values per row, each row ended like a dump row; a count of 0 or less writes no row.
    for (int start = 0; start < in_count; start += 16)
    {
        LineBuffer line;
        line.Append("\t");
        for (int i = start; i < in_count && i < start + 16; ++i)
        {
            line.AppendF(" %*d", width, in_values[i]);
        }
        AppendDumpEnd(line, mode);
        WriteText(mode, line.Data(), line.Length(), false);
    }
    FlushIfAsked(mode);
}

// Writes raw text with the current mode and never starts initialisation; before a stream is set,
// nothing is written.
void corvo_trace_write(const char* in_text, std::size_t in_length, bool in_flush)
{
    ErrnoKeeper keeper;
    WriteText(corvo_trace_mode.load(std::memory_order_relaxed), in_text, in_length, in_flush);
}

// Flushes only when the 'f' flag is set, and does nothing before a stream exists.
void corvo_trace_flush()
{
    ErrnoKeeper keeper;
    FlushIfAsked(corvo_trace_mode.load(std::memory_order_relaxed));
}

// Takes or drops only the file's byte lock, not s_traceMutex. It does nothing when tracing goes to
// stderr or has not started.
void corvo_trace_lock_file(bool in_lock)
{
    ErrnoKeeper keeper;
    FILE* stream = s_stream.load();
    if (nullptr == stream || stderr == stream)
    {
        return;
    }
    if (!LockFirstByte(stream, in_lock))
    {
        TraceStreamFailed(stream, "corvo_trace_lock_file", in_lock ? "lock" : "unlock");
    }
}

// Fills the record that tabort_printf and tabort_end read. It then starts the stderr message,
// which reads "name:line in file: " and has no newline.
tabort_record* tabort_begin(tabort_record* io_record, const char* in_function, const char* in_file, int in_line,
                            const char* in_args)
{
    ErrnoKeeper keeper;
    io_record->m_function = in_function;
    io_record->m_file = in_file;
    io_record->m_line = in_line;
    io_record->m_args = in_args;
    io_record->m_printed = false;
    char name[512];
    corvo_function_name(in_function, name, sizeof(name));
    std::fprintf(stderr, "TABORT called at %s:%d in %s: ", name, in_line, nullptr == in_file ? "?" : in_file);
    return io_record;
}

// Writes the reason to the trace at level 1 and to stderr. A formatting failure returns before any
// output and leaves the record unprinted, so tabort_end prints a fallback quoting the argument
// text.
void tabort_printf(tabort_record* io_record, const char* in_format, ...)
{
    ErrnoKeeper keeper;
    LineBuffer reason;
    va_list args;
    va_start(args, in_format);
    const bool formatted = reason.VAppendF(in_format, args);
    va_end(args);
    if (!formatted)
    {
        return;
    }
    std::fputs("\n\n", stderr);
    corvo_trace(1, io_record->m_function, io_record->m_file, io_record->m_line, "%s", reason.Data());
    std::fputs(reason.Data(), stderr);
    std::fputs("\n", stderr);
    io_record->m_printed = true;
}

// Ends the sequence begun by tabort_begin on the same record. It prints the fallback reason if
// none was printed, writes the stack to the trace at level 1 and to stderr, flushes every open
// output stream and then aborts.
void tabort_end(tabort_record* io_record)
{
    if (!io_record->m_printed)
    {
        tabort_printf(io_record, "Exception occurred while attempting to print/trace [%s]", io_record->m_args);
    }
    corvo_trace_stack(1, io_record->m_function, io_record->m_file, io_record->m_line);
    corvo_print_stack(stderr);
    std::fflush(nullptr);
    std::abort();
}
} // namespace Corvo
