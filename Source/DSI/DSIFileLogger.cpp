/*
 * Writes log lines through a file handler that rotates by size and file count, and falls back to
 * stderr whenever a write does not succeed. The handler is owned through a raw pointer: it is made
 * in each constructor and deleted in the destructor. LogMessage builds one format string from the
 * line prefix and the caller's format, then passes the caller's va_list through to
 * WriteFormattedLine.
 */
#include "DSIFileLogger.h"

#include <cstdio>

#include "CorvoSettingReader.h"
#include "ErrorException.h"
#include "DSILog.h"
#include "LogAndTrace.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Size and count are read from settings as strings. The converters are given the class defaults to
// use as fallbacks.
FileHandler* MakeFileHandler(const corvo_wstring& in_path)
{
    return new FileHandler(in_path,
                           FileHandler::ConvertStringToMaxFileSize(CorvoSettingReader::GetLogFileSize(),
                                                                   DSIFileLogger::DEFAULT_MAX_FILE_SIZE),
                           FileHandler::ConvertStringToMaxFileCount(CorvoSettingReader::GetLogFileCount(),
                                                                    DSIFileLogger::DEFAULT_MAX_FILE_COUNT));
}

// Plain concatenation, so the log path setting must already end with its own separator.
corvo_wstring InLogFolder(const corvo_wstring& in_fileName)
{
    corvo_wstring path;
    path.SetFromUTF8(CorvoSettingReader::GetLogPath());
    path += in_fileName;
    return path;
}
} // namespace

// Only this constructor puts the name under the log folder and uses DSILogger's settings-based
// defaults. The other two treat in_fileName as a full path.
DSIFileLogger::DSIFileLogger(const corvo_wstring& in_fileName)
    : m_fileHandler(MakeFileHandler(InLogFolder(in_fileName)))
{}

DSIFileLogger::DSIFileLogger(const corvo_wstring& in_fileName, LogLevel in_logLevel, const std::string& in_logNamespace)
    : DSILogger(in_logLevel, in_logNamespace), m_fileHandler(MakeFileHandler(in_fileName))
{}

DSIFileLogger::DSIFileLogger(const corvo_wstring& in_fileName, LogLevel in_logLevel, const std::string& in_logNamespace,
                             std::size_t in_maxFileSize, std::uint32_t in_maxFileCount)
    : DSILogger(in_logLevel, in_logNamespace),
      m_fileHandler(new FileHandler(in_fileName, in_maxFileSize, in_maxFileCount))
{}

DSIFileLogger::~DSIFileLogger()
{
    delete m_fileHandler;
}

void DSIFileLogger::LogMessage(LogLevel in_level, const char* in_namespace, const char* in_className,
                               const char* in_functionName, const char* in_messageFormat, va_list* in_args)
{
    std::string format;
    format.reserve(256);
    FormatLinePrefix(in_level, in_namespace, in_className, in_functionName, in_messageFormat, format);
    WriteFormattedLine(format.c_str(), in_args);
}

void DSIFileLogger::WriteFormattedLine(const char* in_format, va_list* in_args)
{
    if (m_fileHandler->CanWrite())
    {
        va_list args;
        // Copied because the handler may consume the list, while the original is still needed for
        // the stderr fallback below.
        va_copy(args, *in_args);
        bool written = false;
        try
        {
            written = m_fileHandler->WriteFormattedLine(in_format, &args, false);
        }
        catch (...)
        {
            // An exception from the handler is traced, when tracing is on, and then handled like
            // an unwritten line.
            if (!Support::Impl::IsTr4ceOff())
            {
                Support::Impl::TraceCurrentException("Corvo::DSI::DSIFileLogger::WriteFormattedLine", __FILE__,
                                                     __LINE__);
            }
        }
        va_end(args);
        if (written)
        {
            return;
        }
    }
    std::string path;
    std::string reason;
    // The open failure is reported only when the handler yields one; the line reaches stderr
    // either way.
    if (m_fileHandler->TakeOpenFailure(path, reason))
    {
        Impl::ReportUnusableLogFile(path, reason);
    }
    // The format has no newline of its own (see FormatLinePrefix), so one is written separately.
    std::vfprintf(stderr, in_format, *in_args);
    std::fputs("\n", stderr);
    std::fflush(stderr);
}

void DSIFileLogger::SetLogFileName(const corvo_wstring& in_fileName)
{
    m_fileHandler->SetFilePath(in_fileName);
}

void DSIFileLogger::FormatLinePrefix(LogLevel in_level, const char* in_namespace, const char* in_className,
                                     const char* in_functionName, const char* in_messageFormat, std::string& out_format)
{
    Impl::AppendLinePrefix(out_format, true, in_level, in_namespace, in_className, in_functionName);
    out_format += in_messageFormat;
}
