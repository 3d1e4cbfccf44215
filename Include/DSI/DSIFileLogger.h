// The DSI logger that writes timestamped lines to a rotating log file, or to the standard error
// stream when the file cannot be written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "DSILogger.h"
#include "FileHandler.h"

namespace Corvo::DSI {
class DSIFileLogger : public DSILogger
{
public:
    // In the LogPath folder; level, namespace, size and count from the driver-wide settings.
    explicit DSIFileLogger(const Support::corvo_wstring& in_fileName);
    DSIFileLogger(const Support::corvo_wstring& in_fileName, Support::LogLevel in_logLevel,
                  const std::string& in_logNamespace);
    DSIFileLogger(const Support::corvo_wstring& in_fileName, Support::LogLevel in_logLevel,
                  const std::string& in_logNamespace, std::size_t in_maxFileSize, std::uint32_t in_maxFileCount);
    ~DSIFileLogger() override;

    void LogMessage(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
                    const char* in_functionName, const char* in_messageFormat, va_list* in_args) override;

    void WriteFormattedLine(const char* in_format, va_list* in_args);
    void SetLogFileName(const Support::corvo_wstring& in_fileName);

    static constexpr std::size_t DEFAULT_MAX_FILE_SIZE = 20971520;
    static constexpr std::uint32_t DEFAULT_MAX_FILE_COUNT = 50;

protected:
    // The printf format of one line: time with milliseconds, tag, thread, the names with
    // "%" doubled, then the message format.
    virtual void FormatLinePrefix(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
                                  const char* in_functionName, const char* in_messageFormat, std::string& out_format);

private:
    Support::FileHandler* m_fileHandler;
};
} // namespace Corvo::DSI
