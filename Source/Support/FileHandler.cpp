/*
 * Writes formatted log lines to a text file. When a size limit is set, it rotates the file into
 * numbered siblings such as app.1.log and app.2.log, so the set stays within its size and count.
 * The file opens on the first CanWrite or WriteFormattedLine, and a failed open is not retried
 * until SetFilePath. An open or rotation failure leaves no file and records a reason that
 * TakeOpenFailure hands out once; later writes then return false. The public methods hold m_lock,
 * while OpenFile, RotateLogFiles and FindOldestExistingFile take none and rely on their callers.
 * ConvertStringToMaxFileSize and ConvertStringToMaxFileCount turn setting texts into limits,
 * falling back to a default.
 */
#include "FileHandler.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include <dirent.h>

#include "Corvo.h"
#include "ErrorException.h"
#include "SupportException.h"
#include "FileSystemUtils.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "TextFile.h"
#include "tools/ascii.h"
#include "tools/strutil.h"
#include "tools/sysutil.h"

using namespace Corvo::Support;

namespace {
// A path cut into its directory (trailing separator kept), base and extension (leading dot kept),
// so joining the three gives the path back.
struct SplitName
{
    std::string m_directory;
    std::string m_base;
    std::string m_extension;
};

// Base and extension of a bare file name: the extension starts at the last "." when that dot
// stands at position 2 or later.
void SplitBaseExtension(const std::string& in_name, std::string& out_base, std::string& out_extension)
{
    // "app.log" gives "app" and ".log"; in ".log" and "a.b" the dot sits before position 2, so the
    // whole name is the base and the extension is empty.
    const std::size_t dot = in_name.rfind('.');
    if ((std::string::npos == dot) || (dot < 2))
    {
        out_base = in_name;
        out_extension.clear();
    }
    else
    {
        out_base = in_name.substr(0, dot);
        out_extension = in_name.substr(dot);
    }
}

SplitName Split(const std::string& in_path)
{
    SplitName result;
    // Both '/' and '\\' count as separators: "logs/app.log" gives "logs/", "app" and ".log", and a
    // path without one has an empty directory.
    const std::size_t separator = in_path.find_last_of("/\\");
    const std::string name = (std::string::npos == separator) ? in_path : in_path.substr(separator + 1);
    if (std::string::npos != separator)
    {
        result.m_directory = in_path.substr(0, separator + 1);
    }
    SplitBaseExtension(name, result.m_base, result.m_extension);
    return result;
}

std::string NumberedPath(const SplitName& in_name, std::int64_t in_number)
{
    // Number 0 is the live file itself, so 0 rebuilds the original path while 2 gives e.g.
    // "logs/app.2.log".
    if (0 == in_number)
    {
        return in_name.m_directory + in_name.m_base + in_name.m_extension;
    }
    return in_name.m_directory + in_name.m_base + "." + std::to_string(in_number) + in_name.m_extension;
}

using Corvo::Ascii::IsBlank;

void TrimTrailingBlanks(std::string& io_text)
{
    while (!io_text.empty() && IsBlank(io_text.back()))
    {
        io_text.pop_back();
    }
}

// A line (its end included) longer than the size keeps the start that fits with its end, cut at a
// UTF-8 character boundary.
void CutToSize(std::string& io_line, std::size_t in_size)
{
    if (io_line.size() <= in_size)
    {
        return;
    }
    // Room is left for the two-byte line end: with size 10, at most 8 text bytes stay. The loop
    // backs off while the byte at the cut is a UTF-8 continuation byte (10xxxxxx), so no
    // multi-byte character is split.
    std::size_t kept = (in_size > 2) ? (in_size - 2) : 0;
    while ((0 < kept) && (0x80 == (static_cast<unsigned char>(io_line[kept]) & 0xC0)))
    {
        --kept;
    }
    io_line.resize(kept);
    // Only as much of "\r\n" as the size allows is appended: size 1 keeps just "\r", so the result
    // never exceeds in_size.
    io_line.append("\r\n", std::min<std::size_t>(2, in_size));
}

void TraceCurrent(const char* in_function)
{
    if (!Impl::IsTr4ceOff())
    {
        Impl::TraceCurrentException(in_function, __FILE__, __LINE__);
    }
}
} // namespace

FileHandler::FileHandler(const corvo_wstring& in_filePath, std::size_t in_maxFileSize, std::uint32_t in_maxFileCount)
    : m_maxFileSize(in_maxFileSize), m_maxFileCount(in_maxFileCount), m_filePath(in_filePath)
{
    // A zero count is refused here; RotateLogFiles uses m_maxFileCount - 1 as the highest file
    // number.
    if (0 == in_maxFileCount)
    {
        std::vector<corvo_wstring> parameters;
        parameters.emplace_back(__FILE__);
        parameters.emplace_back(std::to_string(__LINE__));
        CORVO_THROW(InvalidArgumentException(SI_ERR_INVALID_ARG, parameters));
    }
}

FileHandler::~FileHandler()
{
    CloseFile();
}

bool FileHandler::CanWrite()
{
    CriticalSectionLock lock(m_lock);
    try
    {
        // m_openCalled stays true after a failed open, so a false CanWrite does not retry until
        // SetFilePath; any exception is traced and reported as false.
        if (!m_openCalled)
        {
            OpenFile(OPENMODE_APPEND, false);
        }
        return m_openCalled && m_textFile;
    }
    catch (...)
    {
        TraceCurrent("Corvo::Support::FileHandler::CanWrite");
        return false;
    }
}

bool FileHandler::WriteFormattedLine(const char* in_format, va_list* in_args, bool in_throwOnError)
{
    CriticalSectionLock lock(m_lock);
    // Opens on first use; in_throwOnError lets the caller choose between an exception and a false
    // return for that first open.
    if (!m_openCalled && !OpenFile(OPENMODE_APPEND, in_throwOnError))
    {
        return false;
    }
    // Reached after a failed open or rotation: m_openCalled is set but no file exists, so the line
    // is dropped.
    if (!m_textFile)
    {
        return false;
    }
    va_list args;
    // Works on a copy so the caller's va_list stays usable; the copy is ended on both the throwing
    // and the normal path.
    va_copy(args, *in_args);
    std::string line;
    try
    {
        line = Corvo::StringVPrintf(in_format, args);
    }
    catch (...)
    {
        va_end(args);
        throw;
    }
    va_end(args);
    line += "\r\n";
    // The files of the log together never pass their size times their count: a line that would
    // take the file past its size goes to the next file, and a line longer than a whole file is cut.
    if (0 != m_maxFileSize)
    {
        CutToSize(line, m_maxFileSize);
        const auto size = static_cast<std::uint64_t>(m_textFile->GetSize());
        // CutToSize has made line.size() at most m_maxFileSize, so the subtraction cannot wrap,
        // and an empty file always takes the line. With limit 1000, a file at 990 and a 20-byte
        // line, 990 > 980 and the files rotate first.
        if ((0 != size) && (size > m_maxFileSize - line.size()))
        {
            RotateLogFiles();
            if (!m_textFile)
            {
                return false;
            }
        }
    }
    m_textFile->WriteString(line);
    m_textFile->Flush();
    return true;
}

void FileHandler::SetFilePath(const corvo_wstring& in_filePath)
{
    // Clearing m_openCalled makes the next write open the new path, and clearing m_isFailureTold
    // lets a failure there be reported again; the old file stays open until that write.
    CriticalSectionLock lock(m_lock);
    m_filePath = in_filePath;
    m_openCalled = false;
    m_isFailureTold = false;
}

bool FileHandler::TakeOpenFailure(std::string& out_path, std::string& out_reason)
{
    CriticalSectionLock lock(m_lock);
    // There is nothing to report while a file is open, when no failure is recorded, or once this
    // failure has been handed out, so each recorded failure is returned at most once.
    if (m_textFile || m_openFailure.empty() || m_isFailureTold)
    {
        return false;
    }
    m_isFailureTold = true;
    out_path = m_filePath.GetAsUTF8();
    out_reason = m_openFailure;
    return true;
}

bool FileHandler::OpenFile(FileOpenMode in_mode, bool in_throwOnError)
{
    CORVO_ASSERT(OPENMODE_READONLY != in_mode);
    // The old file is closed before the new one opens, so a failed open leaves m_textFile empty.
    m_textFile.reset();
    // Log lines may hold SQL text and result rows: the file is this user's alone.
    auto file = std::make_unique<TextFile>(m_filePath, in_mode, nullptr, in_throwOnError, true);
    if (!in_throwOnError && !file->IsOpen())
    {
        // Not tried again with every line: the lines go elsewhere until the path changes.
        m_openFailure = file->GetOpenFailure();
        m_openCalled = true;
        return false;
    }
    // A successful open clears any earlier failure, so TakeOpenFailure has nothing stale to
    // report.
    m_openFailure.clear();
    m_isFailureTold = false;
    file->SetErrorMode(ERROR_MODE_THROW);
    m_textFile = std::move(file);
    m_openCalled = true;
    CORVO_ASSERT(m_textFile->IsOpen());
    return true;
}

void FileHandler::CloseFile()
{
    m_textFile.reset();
}

void FileHandler::RotateLogFiles()
{
    CORVO_ASSERT(m_textFile);
    CloseFile();
    // The log's limits hold whatever others put in its folder: when it cannot rotate, it stops
    // (the lines go elsewhere, and the reason is told once) rather than grow past its size.
    std::string failure;
    try
    {
        const SplitName name = ::Split(m_filePath.GetAsUTF8());
        // With a count of 1 there are no numbered files; the live file is just reopened in
        // OPENMODE_WRITE_NEW.
        if (1 < m_maxFileCount)
        {
            // Negative means not yet known: the index is taken from the highest number already in
            // the folder, capped at count - 1, so rotation continues over files already present.
            if (0 > m_currentFileIndex)
            {
                m_currentFileIndex =
                    std::min<std::int64_t>(FindOldestExistingFile(name.m_directory, name.m_base, name.m_extension),
                                           static_cast<std::int64_t>(m_maxFileCount) - 1);
            }
            // With a count of 3 and no numbered files, the index starts at 0, last becomes 1 and
            // app.log moves to app.1.log. Next time last is 2 and the renames go 1 to 2, then 0 to
            // 1. From then on last equals the index, 2, so app.2.log is removed before the same
            // renames.
            const std::int64_t last =
                std::min<std::int64_t>(m_currentFileIndex + 1, static_cast<std::int64_t>(m_maxFileCount) - 1);
            // Every name the rotation removes or writes over is this user's: another user's file
            // there is neither moved nor removed (in a sticky folder the system refuses either).
            for (std::int64_t n = 1; n <= last; ++n)
            {
                const std::string path = NumberedPath(name, n);
                std::string refusal;
                if (!Corvo::corvo_is_own_or_absent(path.c_str(), &refusal))
                {
                    failure = "the log cannot rotate past " + path + ": " + refusal;
                    break;
                }
            }
            if (failure.empty())
            {
                if (last == m_currentFileIndex)
                {
                    // A missing file is no failure.
                    FileSystemUtils::RemoveFile(corvo_wstring::CreateFromUTF8(NumberedPath(name, last)));
                }
                m_currentFileIndex = last;
                // Renaming from the highest number down moves each file on before the next one
                // lands on its name, ending with the live file becoming number 1.
                for (std::int64_t n = m_currentFileIndex; n >= 1; --n)
                {
                    FileSystemUtils::RenameFile(corvo_wstring::CreateFromUTF8(NumberedPath(name, n - 1)),
                                                corvo_wstring::CreateFromUTF8(NumberedPath(name, n)));
                }
            }
        }
        if (failure.empty())
        {
            // If this open fails, OpenFile records the reason itself, so returning here skips the
            // failure bookkeeping below.
            OpenFile(OPENMODE_WRITE_NEW, false);
            return;
        }
    }
    catch (...)
    {
        TraceCurrent("Corvo::Support::FileHandler::RotateLogFiles");
        failure = "the log cannot rotate: " + GetCurrentExceptionMessage().GetAsUTF8();
    }
    // Reached on a refusal or an exception: no file stays open, later writes return false until
    // SetFilePath, and the reason waits for TakeOpenFailure.
    m_textFile.reset();
    m_openFailure = failure;
    m_isFailureTold = false;
}

std::uint32_t FileHandler::FindOldestExistingFile(const std::string& in_directory, const std::string& in_base,
                                                  const std::string& in_extension)
{
    CORVO_ASSERT(0 < m_filePath.GetLength());
    // An empty directory part means the path had no separator, so the current directory is
    // searched.
    DIR* directory = ::opendir(in_directory.empty() ? "." : in_directory.c_str());
    if (nullptr == directory)
    {
        std::vector<corvo_wstring> parameters;
        parameters.push_back(m_filePath);
        parameters.emplace_back(std::strerror(errno));
        CORVO_THROW(ProductException(corvo_wstring(u"GetFileErr"), parameters));
    }
    std::uint32_t highest = 0;
    while (const dirent* entry = ::readdir(directory))
    {
        const std::string found = entry->d_name;
        // A quick prefix test; the check below still requires base, a dot, the number text and the
        // same extension, e.g. app.3.log for base app and extension .log.
        if (0 != found.compare(0, in_base.size(), in_base))
        {
            continue;
        }
        std::string base;
        std::string extension;
        SplitBaseExtension(found, base, extension);
        const std::size_t dot = base.rfind('.');
        if ((std::string::npos == dot) || (base.substr(0, dot) != in_base) || (extension != in_extension))
        {
            continue;
        }
        // Lenient: the leading digits after the dot.
        std::uint32_t number = 0;
        const char* digits = base.c_str() + dot + 1;
        // from_chars leaves 0 when no digit follows or the value overflows, so such names count as
        // 0, while "app.7x.log" counts as 7.
        std::from_chars(digits, base.c_str() + base.size(), number);
        highest = std::max(highest, number);
    }
    ::closedir(directory);
    return highest;
}

std::uint32_t FileHandler::ConvertStringToMaxFileCount(const std::string& in_value, std::uint32_t in_default)
{
    if (in_value.empty())
    {
        return in_default;
    }
    try
    {
        const std::uint32_t count = NumberConverter::ConvertStringToUInt32(in_value, true);
        // Zero maps to the default, like an empty or unparsable text, because the constructor
        // rejects a zero count.
        return (0 == count) ? in_default : count;
    }
    catch (...)
    {
        TraceCurrent("Corvo::Support::FileHandler::ConvertStringToMaxFileCount");
        return in_default;
    }
}

std::size_t FileHandler::ConvertStringToMaxFileSize(const std::string& in_value, std::size_t in_default)
{
    std::string text = in_value;
    TrimTrailingBlanks(text);
    if (text.empty())
    {
        return in_default;
    }
    if (('b' == text.back()) || ('B' == text.back()))
    {
        text.pop_back();
        if (text.empty())
        {
            return in_default;
        }
    }
    double multiplier = 1.0;
    switch (text.back())
    {
        case 'K':
        case 'k':
            multiplier = 1024.0;
            break;
        case 'M':
        case 'm':
            multiplier = 1048576.0;
            break;
        case 'G':
        case 'g':
            multiplier = 1073741824.0;
            break;
        default:
            break;
    }
    if (1.0 != multiplier)
    {
        text.pop_back();
    }
    TrimTrailingBlanks(text);
    if (text.empty())
    {
        return in_default;
    }
    double value = 0.0;
    try
    {
        value = Float_only_Impl<double>::ConvertStringToFloatingPoint(text.c_str(), text.size(), true);
    }
    catch (...)
    {
        return in_default;
    }
    if (std::isnan(value) || (value < 0.0))
    {
        return in_default;
    }
    // Comparing with max / multiplier before multiplying keeps the product inside size_t, so the
    // final cast is in range; infinity and larger values saturate to the maximum.
    const double limit = static_cast<double>(std::numeric_limits<std::size_t>::max()) / multiplier;
    if (value >= limit)
    {
        return std::numeric_limits<std::size_t>::max();
    }
    return static_cast<std::size_t>(value * multiplier);
}
