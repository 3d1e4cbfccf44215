// One log file: appended a line at a time, rotated by size into numbered older files.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "CriticalSection.h"
#include "IFile.h"
#include "SharedPtr.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
class TextFile;

class FileHandler : public ThreadSafeSharedObject
{
public:
    // A count of 0 throws InvalidArgumentException. Opens nothing.
    FileHandler(const corvo_wstring& in_filePath, std::size_t in_maxFileSize, std::uint32_t in_maxFileCount);
    ~FileHandler() override;

    // Opens the file on first use; true when a file is open. An open that failed is not tried
    // again until the path changes.
    bool CanWrite();

    // Writes one line ended by "\r\n" and flushes it; first rotates when the line would take the
    // file past its size, so that no file passes it (a line longer than the size is cut to it).
    // False when no file could be opened, or the rotation could not rotate: the log then stops at
    // its size rather than grow (a rotated name of another user is never moved).
    bool WriteFormattedLine(const char* in_format, va_list* in_args, bool in_throwOnError);

    // The next line opens the new path.
    void SetFilePath(const corvo_wstring& in_filePath);

    // The path and why it could not be opened or rotated (a file of another user or one that is
    // not a regular file is refused), once after that failed; false afterwards, while the file is
    // open, and once it was told.
    bool TakeOpenFailure(std::string& out_path, std::string& out_reason);

    // The LogFileCount and LogFileSize settings; bad texts give the default.
    static std::uint32_t ConvertStringToMaxFileCount(const std::string& in_value, std::uint32_t in_default);
    static std::size_t ConvertStringToMaxFileSize(const std::string& in_value, std::size_t in_default);

private:
    bool OpenFile(FileOpenMode in_mode, bool in_throwOnError);
    void CloseFile();
    void RotateLogFiles();
    std::uint32_t FindOldestExistingFile(const std::string& in_directory, const std::string& in_base,
                                         const std::string& in_extension);

    bool m_openCalled = false;
    std::size_t m_maxFileSize;
    std::uint32_t m_maxFileCount;
    std::int64_t m_currentFileIndex = -1;
    CriticalSection m_lock;
    corvo_wstring m_filePath;
    std::unique_ptr<TextFile> m_textFile;
    std::string m_openFailure;
    bool m_isFailureTold = false;
};
} // namespace Corvo::Support
