/*
 * Wraps POSIX calls for the rest of the program: directory globbing, recursive removal, the L2
 * cache size from sysfs, stat-based checks, file locking, and checked opening of regular files.
 * The fopen helpers go through corvo_open_regular, which applies owner, link and file-kind rules
 * and reports a refusal as text plus errno. Other helpers handle fatal exit, NAME=value arguments,
 * day counts from 1 January 1900, and clocks.
 */
#include "tools/sysutil.h"

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

#include "tools/ascii.h"
#include "tools/buf.h"
#include "tools/crt.h"
#include "tools/strutil.h"
#include "tools/trace.h"

namespace Corvo {

std::string Win32ErrorToString(unsigned in_code)
{
    return corvo_strerror(static_cast<int>(in_code));
}

// Appends the matches to io_names and returns how many. It returns -1 both when the directory
// can't be opened and when nothing matches.
int dirents(const char* in_pattern, std::vector<std::string>& io_names)
{
    std::string pattern(in_pattern);
    size_t slash = pattern.find_last_of("/\\");
    std::string directory = slash == std::string::npos ? "." : pattern.substr(0, slash + 1);
    std::string namePattern = slash == std::string::npos ? pattern : pattern.substr(slash + 1);
    DIR* dir = opendir(directory.c_str());
    if (!dir)
        return -1;
    int found = 0;
    try
    {
        errno = 0;
        while (struct dirent* entry = readdir(dir))
        {
            // With flags 0 a wildcard also matches names beginning with a dot, including "." and
            // "..".
            if (fnmatch(namePattern.c_str(), entry->d_name, 0) == 0)
            {
                io_names.emplace_back(entry->d_name);
                ++found;
            }
        }
    }
    catch (...)
    {
        // Closes the directory if emplace_back throws, then passes the exception on.
        closedir(dir);
        throw;
    }
    closedir(dir);
    return found ? found : -1;
}

namespace {
int RemoveEntry(const char* in_path, const struct stat*, int in_type, struct FTW*)
{
    // With FTW_DEPTH, directories arrive as FTW_DP after their contents, so rmdir finds them
    // empty. A nonzero return stops the walk.
    return (in_type == FTW_DP ? rmdir(in_path) : unlink(in_path)) == 0 ? 0 : -1;
}
} // namespace

int rmpath(const char* in_path)
{
    // FTW_PHYS removes symbolic links themselves instead of following them; 16 caps the
    // descriptors nftw keeps open.
    int result = nftw(in_path, RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    if (result != 0)
        corvo_trace(1, "Corvo::rmpath", __FILE__, __LINE__, "rmpath(\"%s\") returned %d:", in_path, result);
    return result;
}

int GetL2CacheSize()
{
    // The kernel lists every cache of every processor; the smallest level-2 one is what counts.
    long smallest = -1;
    // CPUs and their index directories are probed in order until the first one that is missing.
    for (int cpu = 0;; ++cpu)
    {
        std::string cpuDir = "/sys/devices/system/cpu/cpu" + std::to_string(cpu) + "/cache";
        if (!corvo_isdir(cpuDir.c_str()))
            break;
        for (int index = 0;; ++index)
        {
            std::string dir = cpuDir + "/index" + std::to_string(index);
            FILE* level = fopen((dir + "/level").c_str(), "r");
            if (!level)
                break;
            int value = 0;
            bool isL2 = fscanf(level, "%d", &value) == 1 && value == 2;
            fclose(level);
            if (!isL2)
                continue;
            FILE* sizeFile = fopen((dir + "/size").c_str(), "r");
            if (!sizeFile)
                continue;
            long size = 0;
            char unit = 0;
            // The size file holds a number with an optional unit letter, e.g. "1024K" gives
            // 1048576; no unit leaves the value as bytes.
            if (fscanf(sizeFile, "%ld%c", &size, &unit) >= 1)
            {
                if (unit == 'K')
                    size *= 1024;
                else if (unit == 'M')
                    size *= 1024 * 1024;
                if (size > 0 && (smallest < 0 || size < smallest))
                    smallest = size;
            }
            fclose(sizeFile);
        }
    }
    // sysconf is used only when sysfs gave no usable L2 size.
    if (smallest < 0)
    {
        long fromLibc = sysconf(_SC_LEVEL2_CACHE_SIZE);
        if (fromLibc > 0)
            smallest = fromLibc;
    }
    if (smallest < 0)
    {
        corvo_trace(1, "Corvo::GetL2CacheSize", __FILE__, __LINE__, "No L2 cache information returned.");
        return -1;
    }
    // The value must fit the int result.
    if (smallest > INT32_MAX)
        TABORT("Assertion failed: %s", "static_cast<int>(result) == static_cast<int64_t>(result)");
    return static_cast<int>(smallest);
}

} // namespace Corvo

bool corvo_isdir(const char* in_path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a directory counts as one.
    return stat(in_path, &info) == 0 && S_ISDIR(info.st_mode);
}

// The selector ignores case. An unknown selector gives -1, and a failed stat gives 0; otherwise
// the result is the chosen time in seconds.
int64_t corvo_filetime(const char* in_path, char in_which)
{
    char which = Corvo::Ascii::ToLower(in_which);
    if (which != 'm' && which != 'a' && which != 'c')
        return -1;
    struct stat info;
    if (stat(in_path, &info) != 0)
        return 0;
    return which == 'm' ? info.st_mtime : which == 'a' ? info.st_atime : info.st_ctime;
}

int corvo_lockfd(int in_fd, int in_mode)
{
    // Open-file-description locks: unlike classic fcntl locks they survive the closing of another
    // descriptor of the same file.
    struct flock lock = {};
    // Mode 2 takes a write lock and any other mode unlocks. Only byte 0 is locked, and
    // F_OFD_SETLKW waits for it, retrying after signals.
    lock.l_type = in_mode == 2 ? F_WRLCK : F_UNLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 1;
    int result;
    do
    {
        result = fcntl(in_fd, F_OFD_SETLKW, &lock);
    } while (result != 0 && errno == EINTR);
    return result == 0 ? 0 : -1;
}

namespace {
std::string NotRegular(mode_t in_mode)
{
    const char* kind = S_ISFIFO(in_mode)                        ? "a FIFO"
                       : S_ISLNK(in_mode)                       ? "a symbolic link"
                       : S_ISSOCK(in_mode)                      ? "a socket"
                       : (S_ISCHR(in_mode) || S_ISBLK(in_mode)) ? "a device"
                                                                : "of an unknown kind";
    return std::string("the file is ") + kind + ", not a regular file";
}

// Stores the reason when asked for, sets errno and returns -1, so callers can return its result
// directly.
int Refuse(std::string* out_refusal, std::string in_reason, int in_error)
{
    if (out_refusal)
        *out_refusal = std::move(in_reason);
    errno = in_error;
    return -1;
}

std::string OtherOwner(uid_t in_owner)
{
    return "the file belongs to another user (uid " + std::to_string(in_owner) + ")";
}

std::string OtherNames(nlink_t in_links)
{
    return "the file has " + std::to_string(in_links) + " hard links, so it may be another file under this name";
}
} // namespace

namespace Corvo {

bool corvo_is_own_or_absent(const char* in_path, std::string* out_refusal)
{
    struct stat status;
    // lstat judges a final symbolic link by its own owner. Any lstat failure counts as absent.
    if (lstat(in_path, &status) != 0 || status.st_uid == geteuid())
        return true;
    Refuse(out_refusal, OtherOwner(status.st_uid), EACCES);
    return false;
}

int corvo_open_regular(const char* in_path, int in_flags, unsigned in_mode, unsigned in_rules, std::string* out_refusal)
{
    if (out_refusal)
        out_refusal->clear();
    const bool thisUser = (in_rules & CORVO_OPEN_THIS_USER) != 0;
    const bool follow = (in_rules & CORVO_OPEN_FOLLOW_LINK) != 0;
    // A hard link another user planted under the name would lead the writes into the file it links
    // to: a file kept and written (appended, rewritten or truncated) has this one name alone, and is
    // truncated only once that is known.
    const bool truncates = (in_flags & O_TRUNC) != 0;
    // O_TRUNC is held back until the checks pass. O_NONBLOCK keeps a FIFO open from waiting for a
    // peer, and O_NOFOLLOW refuses a final link unless following is allowed.
    int flags = (in_flags & ~O_TRUNC) | O_CLOEXEC | O_NONBLOCK | (follow ? 0 : O_NOFOLLOW);
    // The old name is unlinked and the file created with O_EXCL, so the open fails if something
    // takes the name in between.
    if ((in_rules & CORVO_OPEN_REPLACE) != 0)
    {
        if (thisUser && !corvo_is_own_or_absent(in_path, out_refusal))
            return -1;
        if (unlink(in_path) != 0 && errno != ENOENT)
            return -1;
        flags |= O_CREAT | O_EXCL;
    }
    // Read-only opens and fresh exclusive creations skip the hard-link check.
    const bool checkLinks = (in_flags & O_ACCMODE) != O_RDONLY && (flags & O_EXCL) == 0;
    const int fd = open(in_path, flags, static_cast<mode_t>(in_mode));
    struct stat status;
    if (fd < 0)
    {
        // A FIFO without a reader (ENXIO), a socket, a final link (ELOOP, or EACCES where the
        // system protects links in sticky folders): name what is there.
        const int error = errno;
        // The open's errno is kept, and the stat only adds a reason when a non-regular,
        // non-directory entry stands at the name.
        if ((follow ? stat(in_path, &status) : lstat(in_path, &status)) == 0 && !S_ISREG(status.st_mode) &&
            !S_ISDIR(status.st_mode))
            return Refuse(out_refusal, NotRegular(status.st_mode), error);
        errno = error;
        return -1;
    }
    int error = 0;
    std::string refusal;
    // Checks run in order: stat failure, directory (EISDIR), other kinds, owner, link count,
    // truncation. A refusal text ends as EACCES, the rest keep their errno.
    if (fstat(fd, &status) != 0)
        error = errno;
    else if (S_ISDIR(status.st_mode))
        error = EISDIR;
    else if (!S_ISREG(status.st_mode))
        refusal = NotRegular(status.st_mode);
    else if (thisUser && status.st_uid != geteuid())
        refusal = OtherOwner(status.st_uid);
    else if (checkLinks && status.st_nlink > 1)
        refusal = OtherNames(status.st_nlink);
    else if (truncates && ftruncate(fd, 0) != 0)
        error = errno;
    else
    {
        // Regular files never wait anyway; the caller gets an ordinary descriptor.
        const int openFlags = fcntl(fd, F_GETFL);
        if (openFlags >= 0 && fcntl(fd, F_SETFL, openFlags & ~O_NONBLOCK) == 0)
            return fd;
        error = errno;
    }
    // Every failure after the open closes the descriptor before returning.
    close(fd);
    if (!refusal.empty())
        return Refuse(out_refusal, std::move(refusal), EACCES);
    errno = error;
    return -1;
}

} // namespace Corvo

FILE* corvo_fopen_append(const char* in_path)
{
    // A new file gets mode 0600, and an existing one must belong to the effective user.
    int fd =
        Corvo::corvo_open_regular(in_path, O_WRONLY | O_APPEND | O_CREAT, 0600, Corvo::CORVO_OPEN_THIS_USER, nullptr);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, "a");
    if (!file)
    {
        // errno is saved across close so the caller sees why fdopen failed.
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

FILE* corvo_fopen_file(const char* in_path, bool in_write)
{
    // Writing truncates only after corvo_open_regular's checks. Rules 0 skip the owner check but
    // still refuse a final link.
    const int flags = in_write ? (O_WRONLY | O_CREAT | O_TRUNC) : O_RDONLY;
    int fd = Corvo::corvo_open_regular(in_path, flags, 0666, 0, nullptr);
    if (fd < 0)
        return nullptr;
    FILE* file = fdopen(fd, in_write ? "w" : "r");
    if (!file)
    {
        int error = errno;
        close(fd);
        errno = error;
    }
    return file;
}

// Builds the path printf-style in a stack buffer and calls plain fopen. A formatting exception is
// swallowed and yields null.
FILE* corvo_fopenf(const char* in_mode, const char* in_format, ...)
{
    CORVO_STACK_BUF(path);
    va_list args;
    va_start(args, in_format);
    FILE* file = nullptr;
    try
    {
        Corvo::buf_vprintf(&path, in_format, args);
        file = fopen(path.base + path.get, in_mode);
    }
    catch (...)
    {}
    va_end(args);
    // Saved across the buffer release so the caller sees fopen's errno.
    int error = errno;
    Corvo::corvo_free(&path);
    errno = error;
    return file;
}

const char* corvo_progname()
{
    return "<program>";
}

void corvo_die(const char* in_format, ...)
{
    // Captured first, because the writes to stderr below may change errno.
    int error = errno;
    if (nullptr == in_format)
        in_format = "";
    // A format starting with ':' is prefixed by the program name; one ending with ':' gets the
    // name of the saved errno. The process exits with status 1.
    if (in_format[0] == ':')
        fprintf(stderr, "%s", corvo_progname());
    va_list args;
    va_start(args, in_format);
    vfprintf(stderr, in_format, args);
    va_end(args);
    size_t length = strlen(in_format);
    if (length && in_format[length - 1] == ':')
        fprintf(stderr, " %s", Corvo::errname(error));
    fputc('\n', stderr);
    exit(1);
}

// Leading arguments after argv[0] that contain '=' become environment assignments until the first
// one without '='. With {prog, A=1, file}, A is set, argv becomes {prog, file} and 2 is returned.
// Flags 1 overwrite existing variables, flags 2 lowercase names without overwriting, and other
// values neither.
int corvo_envargs(char** io_argv, int in_flags)
{
    int argc = 0;
    while (io_argv[argc])
        ++argc;
    int consumed = 0;
    for (int i = 1; i < argc && strchr(io_argv[i], '='); ++i, ++consumed)
    {
        std::string name(io_argv[i], strchr(io_argv[i], '=') - io_argv[i]);
        if (in_flags == 2)
            Corvo::StringToLower(name);
        const char* raw = strchr(io_argv[i], '=') + 1;
        std::string copy(raw);
        // The value is unquoted in a writable copy, whose size plus one includes the terminator.
        const char* value = Corvo::corvo_unquote(raw, copy.data(), copy.size() + 1);
        corvo_setenv(name.c_str(), value, in_flags == 1);
    }
    // The bound i + consumed <= argc also moves the terminating null entry down.
    for (int i = 1; i + consumed <= argc; ++i)
        io_argv[i] = io_argv[i + consumed];
    return argc - consumed;
}

int corvo_setenv(const char* in_name, const char* in_value, bool in_overwrite)
{
    // An existing variable is left alone without overwrite, and this counts as success (0).
    if (!in_overwrite && getenv(in_name))
        return 0;
    return setenv(in_name, in_value, 1);
}

namespace {
bool IsLeap(int in_year)
{
    return (in_year % 4 == 0 && in_year % 100 != 0) || in_year % 400 == 0;
}
constexpr int MONTH_DAYS[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
} // namespace

int corvo_year_start(int in_year)
{
    int year = in_year;
    // Counts the leap years before year y. Relative to 1900, 1905 gives 461 - 460 = 1 (1904), so
    // corvo_year_start(1905) is 5 * 365 + 1 = 1826.
    auto leapsBefore = [](int y) { return (y - 1) / 4 - (y - 1) / 100 + (y - 1) / 400; };
    return (year - 1900) * 365 + leapsBefore(year) - leapsBefore(1900);
}

// The year is counted from 1900, the month is 0-based and the day 1-based: (100, 0, 1) is 1
// January 2000, which gives 36500 + 24 = 36524.
int corvo_date_to_days(int in_year, int in_month, int in_day)
{
    int year = in_year + 1900;
    int days = corvo_year_start(year);
    for (int m = 0; m < in_month; ++m)
        days += MONTH_DAYS[m] + (m == 1 && IsLeap(year));
    return days + in_day - 1;
}

void corvo_days_to_date(corvo_date* out_date, int in_days)
{
    // Dividing by 366 never overshoots the year, and the two loops settle on the year whose start
    // is at most in_days.
    int year = 1900 + in_days / 366;
    while (corvo_year_start(year + 1) <= in_days)
        ++year;
    while (corvo_year_start(year) > in_days)
        --year;
    int yearDay = in_days - corvo_year_start(year);
    int month = 0, left = yearDay;
    // Subtracts whole months, with February one day longer in leap years, until the rest falls
    // inside a month. 36524 gives month 0, day 1 of 2000.
    while (left >= MONTH_DAYS[month] + (month == 1 && IsLeap(year)))
    {
        left -= MONTH_DAYS[month] + (month == 1 && IsLeap(year));
        ++month;
    }
    out_date->year = year - 1900;
    out_date->month = month;
    out_date->day = left + 1;
    out_date->yearDay = yearDay;
}

double corvo_seconds()
{
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    // Time is truncated to whole milliseconds: 5 s and 123456789 ns give 5123 / 1000 = 5.123.
    return static_cast<double>(now.tv_sec * 1000 + now.tv_nsec / 1000000) / 1000.0;
}

time_t corvo_time()
{
    return time(nullptr);
}

bool corvo_localtime(time_t in_time, struct tm* out_tm)
{
    // localtime_r fills the caller's struct instead of shared static storage.
    return localtime_r(&in_time, out_tm) != nullptr;
}
