// File, process, calendar and processor utilities of the tools library.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

namespace Corvo {

// The system's text for an error number (errno on this platform).
std::string Win32ErrorToString(unsigned in_code);
// Appends the names in a directory that match a wildcard pattern ("dir/*.log"); -1 when the
// search cannot start (unreadable directory or nothing matches), else the number appended.
int dirents(const char* in_pattern, std::vector<std::string>& io_names);
// Removes a file or a whole tree; 0 on success.
int rmpath(const char* in_path);

// The rules of corvo_open_regular beyond those it always applies.
enum : unsigned
{
    // The file must belong to this (effective) user: in a folder others can write, a file another
    // user made first would receive this user's data, or give it data of their choosing.
    CORVO_OPEN_THIS_USER = 1,
    // A new file in place of any old one: the old one is unlinked (with CORVO_OPEN_THIS_USER,
    // only when it is this user's) and the new one made exclusively, never truncated under
    // another process.
    CORVO_OPEN_REPLACE = 2,
    // A final link is followed, for a file the user named that a library reads by its path (a
    // certificates bundle is often a link); the file it leads to must still be a regular one.
    CORVO_OPEN_FOLLOW_LINK = 4,
};

// Opens a file as every file of the driver is opened, safe in a folder that others can write: a
// final symbolic link is never followed (unless CORVO_OPEN_FOLLOW_LINK), the descriptor is not
// inherited by child processes, and the open never waits, so that a FIFO planted at the name
// cannot hold the caller (nor every thread behind the caller's lock). Only a regular file is kept;
// a file opened for writing that was there before (appended, rewritten, or truncated with O_TRUNC,
// which happens only after these checks) must have no other name: a hard link planted at the name
// would lead the writes into the file it links to. The descriptor returned blocks as usual. -1 on
// failure with errno set; when the file was refused (a FIFO, a link, a file of another user, a
// file of more than one hard link), out_refusal says why ("the file belongs to another user (uid
// 1001)"), otherwise it is left empty and errno tells (EISDIR for a folder).
int corvo_open_regular(const char* in_path, int in_flags, unsigned in_mode, unsigned in_rules,
                       std::string* out_refusal);

// Whether nothing, or something of this user, is at the name (a final link not followed). False
// with the refusal when another user owns what is there.
bool corvo_is_own_or_absent(const char* in_path, std::string* out_refusal);

} // namespace Corvo

bool corvo_isdir(const char* in_path);
// 'm' modification, 'a' access, 'c' change time (any case); 0 when stat fails, -1 for another letter.
int64_t corvo_filetime(const char* in_path, char in_which);
// Mode 2 locks the first byte of the file (waiting for it), any other mode unlocks; 0 or -1.
int corvo_lockfd(int in_fd, int in_mode);
// Appends to a file of this user alone (created 0600), opened as corvo_open_regular opens it.
FILE* corvo_fopen_append(const char* in_path);
// A stream on a regular file opened as the file layer opens (corvo_open_regular): a final symbolic
// link is not followed, a FIFO never waited on, and the descriptor does not pass to child
// processes. Writing creates or truncates the file (never one of more than one hard link).
// Null with errno set on failure; a folder fails with EISDIR.
FILE* corvo_fopen_file(const char* in_path, bool in_write);
FILE* corvo_fopenf(const char* in_mode, const char* in_format, ...) __attribute__((format(printf, 2, 3)));
const char* corvo_progname();
[[noreturn]] void corvo_die(const char* in_format, ...) __attribute__((format(printf, 1, 2)));
int corvo_envargs(char** io_argv, int in_flags);
int corvo_setenv(const char* in_name, const char* in_value, bool in_overwrite);

// Day numbers count from 1900-01-01 (day 0), Gregorian calendar.
struct corvo_date
{
    int year;    // since 1900
    int month;   // 0 to 11
    int day;     // 1 to 31
    int yearDay; // 0-based
};
int corvo_year_start(int in_year);
int corvo_date_to_days(int in_year, int in_month, int in_day);
void corvo_days_to_date(corvo_date* out_date, int in_days);
// Seconds of a monotonic millisecond clock.
double corvo_seconds();
time_t corvo_time();
bool corvo_localtime(time_t in_time, struct tm* out_tm);

namespace Corvo {
// The smallest level-2 cache size in bytes, or -1 when the system does not say.
int GetL2CacheSize();
} // namespace Corvo
