// The random-access byte file every component reads and writes through: binary, text, swap and
// in-memory files implement it. A file either returns failure values or throws, by its error mode.
#pragma once

#include "corvo_wstring.h"

#include <cstdint>
#include <span>

namespace Corvo {
namespace Support {

enum FileOpenMode : std::int32_t
{
    OPENMODE_READONLY = 1,
    OPENMODE_WRITE_NEW = 2,
    OPENMODE_APPEND = 3,
    OPENMODE_READWRITE = 4,
    OPENMODE_READWRITE_NEW = 5,
    OPENMODE_READAPPEND = 6,
    // Read and write on a new file that disappears when it is closed.
    OPENMODE_SWAP = 7
};

const char* ToString(FileOpenMode in_mode);

enum ErrorMode : std::int32_t
{
    ERROR_MODE_RETURN = 0,
    ERROR_MODE_THROW = 1
};

enum SeekDirection : std::int32_t
{
    DIRECTION_FORWARD = 1,
    DIRECTION_BACKWARD = 2,
    DIRECTION_FROM_START = 3,
    DIRECTION_FROM_END = 4
};

using ReadSpan = std::span<unsigned char>;
using WriteSpan = std::span<const unsigned char>;

class IFile
{
public:
    virtual ~IFile() = default;

    virtual bool IsOpen() = 0;
    virtual void Flush() = 0;
    virtual ErrorMode GetErrorMode() { return ERROR_MODE_RETURN; }
    virtual const corvo_wstring& GetName() = 0;
    // The byte position, -1 on failure.
    virtual std::int64_t GetPosition() = 0;
    virtual std::int64_t Read(ReadSpan in_readBuffer)
    {
        return Read(in_readBuffer.data(), static_cast<std::int64_t>(in_readBuffer.size()));
    }
    virtual std::int64_t Read(void* out_buffer, std::int64_t in_size);
    // Exactly the bytes asked for, or "ReadFullyEOF".
    virtual void ReadFully(ReadSpan in_readBuffer);
    virtual void ReadFully(void* out_buffer, std::int64_t in_size);
    virtual bool ReOpen(FileOpenMode in_mode) = 0;
    // The new position, -1 on failure.
    virtual std::int64_t Seek(std::int64_t in_offset, SeekDirection in_direction) = 0;
    virtual void SetErrorMode(ErrorMode in_mode);
    virtual std::int64_t Write(WriteSpan in_writeBuffer)
    {
        return Write(in_writeBuffer.data(), static_cast<std::int64_t>(in_writeBuffer.size()));
    }
    virtual std::int64_t Write(const void* in_buffer, std::int64_t in_size);
    // Grows the file to in_size bytes; the new size, -1 on failure.
    virtual std::int64_t Extend(std::int64_t in_size) = 0;
    virtual void Clear() = 0;
    virtual void Close() = 0;

    // Switches the file to throwing for the life of the scope.
    class ExceptionEnabler
    {
    public:
        explicit ExceptionEnabler(IFile& io_file);
        ~ExceptionEnabler();
        ExceptionEnabler(const ExceptionEnabler&) = delete;
        ExceptionEnabler& operator=(const ExceptionEnabler&) = delete;

    private:
        IFile& m_file;
        ErrorMode m_origMode;
    };
};

} // namespace Support
} // namespace Corvo
