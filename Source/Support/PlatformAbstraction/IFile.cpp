/*
 * Supplies IFile's shared helpers: size-based Read and Write that wrap the pointer in a span for
 * the span overloads, ReadFully that turns a short read into an error, and a base SetErrorMode
 * that accepts only ERROR_MODE_RETURN. ExceptionEnabler switches a file from return mode to throw
 * mode for one scope and restores it on exit, which ReadFully relies on.
 */
#include "IFile.h"

#include "Corvo.h"
#include "Exceptions/SupportErrors.h"

namespace Corvo {
namespace Support {

const char* ToString(FileOpenMode in_mode)
{
    static const char* const NAMES[] = {"OPENMODE_READONLY",  "OPENMODE_WRITE_NEW",     "OPENMODE_APPEND",
                                        "OPENMODE_READWRITE", "OPENMODE_READWRITE_NEW", "OPENMODE_READAPPEND",
                                        "OPENMODE_SWAP"};
    // Out-of-range modes abort instead of indexing outside the seven names.
    if (in_mode < OPENMODE_READONLY || in_mode > OPENMODE_SWAP)
        CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_mode));
    return NAMES[in_mode - 1];
}

std::int64_t IFile::Read(void* out_buffer, std::int64_t in_size)
{
    // in_size passes through NumericCast to an unsigned 64-bit length before it becomes the span
    // size.
    const auto size = NumericCast<corvo_uint64>(in_size, "Corvo::Support::IFile::Read", __FILE__, __LINE__);
    return Read(ReadSpan(static_cast<unsigned char*>(out_buffer), static_cast<size_t>(size)));
}

std::int64_t IFile::Write(const void* in_buffer, std::int64_t in_size)
{
    const auto size = NumericCast<corvo_uint64>(in_size, "Corvo::Support::IFile::Write", __FILE__, __LINE__);
    return Write(WriteSpan(static_cast<const unsigned char*>(in_buffer), static_cast<size_t>(size)));
}

void IFile::ReadFully(ReadSpan in_readBuffer)
{
    // An empty request returns before the error mode is touched or the file is read.
    if (in_readBuffer.empty())
        return;
    ExceptionEnabler enabler(*this);
    // The position is taken before reading only to report where a short read began.
    const std::int64_t startingPos = GetPosition();
    const std::int64_t bytesRead = Read(in_readBuffer);
    CORVO_ASSERT(bytesRead >= 0);
    CORVO_ASSERT(static_cast<corvo_uint64>(bytesRead) <= in_readBuffer.size());
    // Read may return fewer bytes than asked. For ReadFully that is an error, reporting the
    // requested size, the file name, the start position and the bytes actually read.
    if (static_cast<corvo_uint64>(bytesRead) < in_readBuffer.size())
    {
        Errors::ThrowProduct(CORVO_THROW_SITE("ReadFullyEOF"), "ReadFullyEOF",
                             {std::to_string(in_readBuffer.size()), GetName().GetAsUTF8(), std::to_string(startingPos),
                              std::to_string(bytesRead)});
    }
}

void IFile::ReadFully(void* out_buffer, std::int64_t in_size)
{
    CORVO_ASSERT(in_size >= 0);
    ReadFully(ReadSpan(static_cast<unsigned char*>(out_buffer), static_cast<size_t>(in_size)));
}

void IFile::SetErrorMode(ErrorMode in_mode)
{
    // The base implementation supports only return mode, and any other mode throws.
    if (in_mode != ERROR_MODE_RETURN)
        Errors::ThrowSupport(CORVO_THROW_SITE("InvalidArgumentException"), 32, {__FILE__, std::to_string(__LINE__)});
}

IFile::ExceptionEnabler::ExceptionEnabler(IFile& io_file) : m_file(io_file), m_origMode(io_file.GetErrorMode())
{
    // Only a file in return mode is switched; one already in throw mode is left alone, and any
    // other mode aborts.
    if (m_origMode == ERROR_MODE_RETURN)
        m_file.SetErrorMode(ERROR_MODE_THROW);
    else if (m_origMode != ERROR_MODE_THROW)
        CORVO_ABORT("Invalid error mode %d", static_cast<int>(m_origMode));
}

IFile::ExceptionEnabler::~ExceptionEnabler()
{
    // Restores only what the constructor changed.
    if (m_origMode == ERROR_MODE_RETURN)
        m_file.SetErrorMode(m_origMode);
}

} // namespace Support
} // namespace Corvo
