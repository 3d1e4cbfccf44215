// The plain stream logger of the data store interface layer, and the log-level names.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "CriticalSection.h"
#include "FilteringLogger.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
class BinaryFile;
}

namespace Corvo::DSI {
class DSILog : public FilteringLogger
{
public:
    DSILog(const std::string& in_fileName, Support::LogLevel in_level, const std::string& in_logNamespace);
    // Level, folder, namespace and locale from the driver-wide settings.
    explicit DSILog(const Support::corvo_wstring& in_fileName);
    ~DSILog() override;

    // Opens the file when the level rises from LOG_OFF, closes it at LOG_OFF.
    void SetLogLevel(Support::LogLevel in_level) override;
    virtual void SetLogFileName(const Support::corvo_wstring& in_fileName);

    // The five-character tag of a level; "UNKWN" for any other value.
    static std::string LogLevelToString(Support::LogLevel in_level);
    // "LOG_DEBUG", "debug", "5" and the like; anything unrecognised is LOG_OFF.
    static Support::LogLevel StringToLogLevel(const std::string& in_level);
    static Support::LogLevel StringToLogLevel(const Support::corvo_wstring& in_level);

protected:
    // Builds the printf format of one line: time, tag, thread, names (with "%" doubled),
    // the message format and a line feed.
    virtual void FormatLinePrefix(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
                                  const char* in_functionName, const char* in_messageFormat, std::string& out_format);
    void PrepareOStream();

    void Write(Support::LogLevel in_level, const char* in_namespace, const char* in_className,
               const char* in_functionName, const char* in_messageFormat, va_list* in_args) override;

private:
    void CloseStream();

    // The open log file (through the file layer), or none when the lines go to stderr.
    std::unique_ptr<Support::BinaryFile> m_file;
    std::FILE* m_stream = nullptr;
    Support::corvo_wstring m_fileName;
    Support::CriticalSection m_lock;
};
} // namespace Corvo::DSI
