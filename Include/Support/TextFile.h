// The line-oriented file: narrow lines read with "\n" or "\r\n" alike and written with "\r\n",
// formatted text, and an exclusive whole-file lock that serialises processes (flock).
#pragma once

#include "BinaryFile.h"

#include <cstdarg>
#include <string>

namespace Corvo {
namespace Support {

class TextFile : public IFile
{
public:
    TextFile(const corvo_wstring& in_filename, FileOpenMode in_mode, ILogger* in_log, bool in_throwOnError,
             bool in_currentUserOnly = false);
    TextFile(const corvo_wstring& in_filename, int in_descriptor, ILogger* in_log);
    ~TextFile() override;

    bool IsOpen() override { return m_file.IsOpen(); }
    void Flush() override { m_file.Flush(); }
    ErrorMode GetErrorMode() override { return m_file.GetErrorMode(); }
    const corvo_wstring& GetName() override { return m_file.GetName(); }
    std::int64_t GetPosition() override { return m_file.GetPosition(); }
    using IFile::Read;
    std::int64_t Read(ReadSpan in_readBuffer) override { return m_file.Read(in_readBuffer); }
    bool ReOpen(FileOpenMode in_mode) override { return m_file.ReOpen(in_mode); }
    std::int64_t Seek(std::int64_t in_offset, SeekDirection in_direction) override
    {
        return m_file.Seek(in_offset, in_direction);
    }
    void SetErrorMode(ErrorMode in_mode) override { m_file.SetErrorMode(in_mode); }
    using IFile::Write;
    std::int64_t Write(WriteSpan in_writeBuffer) override { return m_file.Write(in_writeBuffer); }
    // A text file cannot grow without padding characters: -1.
    std::int64_t Extend(std::int64_t in_size) override;
    void Clear() override { m_file.Clear(); }
    void Close() override;

    // Waits for an exclusive lock on the whole file.
    void LockFile();
    void UnlockFile();
    // The next line without its line end; false at the end of the file with nothing read.
    bool ReadLine(std::string& out_line);
    void WriteString(const void* in_bytes, std::int64_t in_length);
    void WriteString(const char* in_text);
    void WriteString(const std::string& in_text);
    // Converted to the application's narrow encoding.
    void WriteString(const corvo_wstring& in_text);
    void WriteLine();
    template <typename T>
    void WriteLine(const T& in_text)
    {
        WriteString(in_text);
        WriteLine();
    }
    void WriteLine(const void* in_bytes, std::int64_t in_length);
    int WriteFormattedString(const char* in_format, ...) __attribute__((format(printf, 2, 3)));
    int WriteFormattedString(const char* in_format, va_list in_args);
    std::int64_t GetSize() { return m_file.GetSize(); }
    const std::string& GetOpenFailure() const { return m_file.GetOpenFailure(); }

private:
    void DoUnlockFile(bool in_closing);
    void EnsureFileUnlocked();

    BinaryFile m_file;
    bool m_isLocked = false;
};

} // namespace Support
} // namespace Corvo
