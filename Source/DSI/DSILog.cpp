/*
 * Logs to one stream that stays open while the level is not off. The stream is an owned BinaryFile
 * opened for append, or stderr when no name is set or the file cannot be opened. Level and
 * file-name changes under m_lock close and reopen the stream. Write builds the whole format before
 * taking the lock, then writes and flushes under it. StringToLogLevel maps setting text to a
 * level.
 */
#include "DSILog.h"

#include "BinaryFile.h"
#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "ErrorException.h"
#include "NumberConverter.h"
#include "tools/ascii.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
struct LevelName
{
    const char* m_name;
    const char* m_number;
};

// Indexed by LogLevel.
constexpr LevelName LEVEL_NAMES[] = {
    {"Off", "0"}, {"Fatal", "1"}, {"Error", "2"}, {"Warning", "3"}, {"Info", "4"}, {"Debug", "5"}, {"Trace", "6"},
};
} // namespace

DSILog::DSILog(const std::string& in_fileName, LogLevel in_level, const std::string& in_logNamespace)
    : FilteringLogger(in_level, in_logNamespace, CorvoSettingReader::GetDriverLocale()),
      m_fileName(corvo_wstring::CreateFromUTF8(in_fileName))
{
    CORVO_ASSERT(!in_fileName.empty());
    if (LOG_OFF != m_level)
    {
        PrepareOStream();
    }
}

// The file name is joined to the log path setting, and level and namespace are read from settings.
DSILog::DSILog(const corvo_wstring& in_fileName)
    : FilteringLogger(StringToLogLevel(CorvoSettingReader::GetLogLevel()), CorvoSettingReader::GetLogNamespace(),
                      CorvoSettingReader::GetDriverLocale())
{
    CORVO_ASSERT(0 < in_fileName.GetLength());
    m_fileName.SetFromUTF8(CorvoSettingReader::GetLogPath());
    m_fileName += in_fileName;
    if (LOG_OFF != m_level)
    {
        PrepareOStream();
    }
}

DSILog::~DSILog()
{
    CloseStream();
}

void DSILog::CloseStream()
{
    m_file.reset();
    // stderr is never closed. The pointer is only dropped, and a real file goes away with m_file.
    m_stream = nullptr;
}

void DSILog::SetLogLevel(LogLevel in_level)
{
    CriticalSectionLock lock(m_lock);
    m_level = in_level;
    if (LOG_OFF != m_level)
    {
        PrepareOStream();
    }
    else
    {
        // Turning logging off closes the file, so turning it back on reopens the same name.
        CloseStream();
    }
}

void DSILog::SetLogFileName(const corvo_wstring& in_fileName)
{
    CriticalSectionLock lock(m_lock);
    if (LOG_OFF != m_level)
    {
        CloseStream();
    }
    m_fileName = in_fileName;
    if (LOG_OFF != m_level)
    {
        PrepareOStream();
    }
}

void DSILog::PrepareOStream()
{
    CORVO_ASSERT(LOG_OFF != m_level);
    // An open stream, whether a file or stderr, is kept. A level change such as Debug to Trace
    // therefore keeps the file. SetLogFileName closes first, so a new name does get opened.
    if (nullptr != m_stream)
    {
        return;
    }
    // An empty name skips both the open and the report and goes straight to stderr.
    if (0 < m_fileName.GetLength())
    {
        std::string reason;
        try
        {
            // The file layer: no final link followed, no descriptor leaked to child processes,
            // and a file of this user alone (never one another user created first).
            auto file = std::make_unique<BinaryFile>(m_fileName, OPENMODE_APPEND, nullptr, false, true);
            if (file->IsOpen())
            {
                m_file = std::move(file);
                m_stream = m_file->GetStream();
                return;
            }
            reason = file->GetOpenFailure();
        }
        catch (...)
        {
            reason = GetCurrentExceptionMessage().GetAsUTF8();
        }
        // Reported once for each failed open; the stderr fallback below then applies.
        Impl::ReportUnusableLogFile(m_fileName.GetAsUTF8(), reason);
    }
    // A log that cannot be opened must not stop the driver.
    m_stream = stderr;
}

void DSILog::Write(LogLevel in_level, const char* in_namespace, const char* in_className, const char* in_functionName,
                   const char* in_messageFormat, va_list* in_args)
{
    std::string format;
    format.reserve(256);
    FormatLinePrefix(in_level, in_namespace, in_className, in_functionName, in_messageFormat, format);
    CriticalSectionLock lock(m_lock);
    // A null stream, as left by CloseStream, drops the line.
    if (nullptr != m_stream)
    {
        std::vfprintf(m_stream, format.c_str(), *in_args);
        std::fflush(m_stream);
    }
}

void DSILog::FormatLinePrefix(LogLevel in_level, const char* in_namespace, const char* in_className,
                              const char* in_functionName, const char* in_messageFormat, std::string& out_format)
{
    Impl::AppendLinePrefix(out_format, false, in_level, in_namespace, in_className, in_functionName);
    out_format += in_messageFormat;
    // vfprintf writes the format as given, so the line ending has to be part of it.
    out_format += '\n';
}

std::string DSILog::LogLevelToString(LogLevel in_level)
{
    return Impl::GetLevelTag(in_level);
}

// Matching ignores case and an optional "LOG_" prefix, against either names or digits:
// "log_warning" becomes "warning", which is index 3. "LOG_" by itself is not stripped (size 4) and
// matches nothing. Text that matches no name is parsed as a number: "12" is clamped to LOG_TRACE,
// and "-1" or unparsable text gives LOG_OFF. Empty text matches no entry and returns LOG_OFF.
LogLevel DSILog::StringToLogLevel(const std::string& in_level)
{
    const char* rest = in_level.c_str();
    if ((in_level.size() > 4) && Ascii::StartsWithIgnoreCase(in_level, "LOG_"))
    {
        rest += 4;
    }
    for (std::size_t i = 0; i < std::size(LEVEL_NAMES); ++i)
    {
        if (Ascii::EqualsIgnoreCase(rest, LEVEL_NAMES[i].m_name) ||
            Ascii::EqualsIgnoreCase(rest, LEVEL_NAMES[i].m_number))
        {
            return static_cast<LogLevel>(i);
        }
    }
    if (in_level.empty())
    {
        return LOG_OFF;
    }
    try
    {
        const std::int32_t value = NumberConverter::ConvertStringToInt32(in_level, true);
        if (value < 0)
        {
            return LOG_OFF;
        }
        return (value > LOG_TRACE) ? LOG_TRACE : static_cast<LogLevel>(value);
    }
    catch (...)
    {
        return LOG_OFF;
    }
}

LogLevel DSILog::StringToLogLevel(const corvo_wstring& in_level)
{
    return StringToLogLevel(in_level.GetAsUTF8());
}
