// The file on disk: an IFile over a C stream on a descriptor opened with O_NOFOLLOW and
// O_CLOEXEC. Failures throw or are logged and reported by a failure value, by the error mode.
#pragma once

#include "IFile.h"

#include <cstdio>
#include <string>

namespace Corvo {
namespace Support {

class ILogger;

class BinaryFile : public IFile
{
public:
    // Without in_throwOnError a failure to open leaves the file not open (see IsOpen and
    // GetOpenFailure). in_currentUserOnly makes a created file readable and writable by its owner
    // alone, and refuses an existing file of another owner (except read-only).
    BinaryFile(const corvo_wstring& in_filename, FileOpenMode in_mode, ILogger* in_log, bool in_throwOnError,
               bool in_currentUserOnly = false);
    // Works on a duplicate of the caller's descriptor; read-write when it allows writing.
    BinaryFile(const corvo_wstring& in_filename, int in_descriptor, ILogger* in_log);
    ~BinaryFile() override;
    BinaryFile(const BinaryFile&) = delete;
    BinaryFile& operator=(const BinaryFile&) = delete;

    bool IsOpen() override { return m_file != nullptr; }
    void Flush() override;
    ErrorMode GetErrorMode() override { return m_errorMode; }
    const corvo_wstring& GetName() override { return m_fileName; }
    std::int64_t GetPosition() override;
    using IFile::Read;
    std::int64_t Read(ReadSpan in_readBuffer) override;
    bool ReOpen(FileOpenMode in_mode) override;
    std::int64_t Seek(std::int64_t in_offset, SeekDirection in_direction) override;
    void SetErrorMode(ErrorMode in_mode) override;
    using IFile::Write;
    std::int64_t Write(WriteSpan in_writeBuffer) override;
    std::int64_t Extend(std::int64_t in_size) override;
    void Clear() override;
    void Close() override;
    // Removes the file from disk (unless it goes by itself when closed) and closes it.
    virtual void Delete();

    void TruncateAtCurrent();
    // The size on disk; bytes still in the stream's buffer are not counted.
    std::int64_t GetSize();
    void SetQuiet() { m_isQuiet = true; }
    bool SeekToEnd() { return Seek(0, DIRECTION_FROM_END) != -1; }
    int GetFD();
    // The descriptor under the stream, for locks; -1 when not open.
    int GetDescriptor() const;
    FILE* GetStream() const { return m_file; }
    ILogger* GetLog() const { return m_log; }
    const std::string& GetPath() const { return m_path; }
    // Why the constructor could not open the file; empty when it did.
    const std::string& GetOpenFailure() const { return m_openFailure; }

    static bool IsOpenedForWrite(FileOpenMode in_mode);

    // The argument checks of every read and write, shared with the swap file.
    static bool DoRWParamChecks(IFile& in_file, ILogger* in_log, const void* in_buffer, std::int64_t in_size,
                                bool in_isForRead, bool in_isQuiet, const char* in_nameSpace, const char* in_className);

protected:
    // The error-level line of this file: to the trace, and to the logger when there is one.
    void LogError(const char* in_function, const char* in_format, ...) __attribute__((format(printf, 3, 4)));

    bool m_openedForWrite = false;
    corvo_wstring m_fileName;
    std::string m_path;
    FILE* m_file = nullptr;
    ILogger* m_log = nullptr;
    ErrorMode m_errorMode = ERROR_MODE_RETURN;
    bool m_shouldDeleteOnClose = false;
    bool m_isQuiet = false;
    bool m_currentUserOnly = false;
    std::string m_openFailure;
};

} // namespace Support
} // namespace Corvo
