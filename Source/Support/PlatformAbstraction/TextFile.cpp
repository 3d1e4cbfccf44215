/*
 * Line-oriented text access over m_file. ReadLine reads through the C stream, the WriteString and
 * WriteLine family go through Write, and WriteFormattedString prints straight to the stream.
 * LockFile and UnlockFile take and drop an exclusive flock on the descriptor, tracked in
 * m_isLocked. Close, which the destructor also runs, unlocks a held lock, flushing first, before
 * closing; on that path an unlock failure aborts the process instead of throwing. Errors are
 * thrown as product errors naming the path and the failing call.
 */
#include "TextFile.h"

#include "Corvo.h"
#include "Exceptions/SupportErrors.h"

#include "tools/crt.h"

#include <cerrno>
#include <cstring>
#include <sys/file.h>

namespace Corvo {
namespace Support {

namespace {

// Backslash-escapes backslash, quote, newline and carriage return for trace and error text, so the
// path a"b becomes a\"b.
std::string Escaped(const std::string& in_text)
{
    std::string out;
    for (char c : in_text)
    {
        switch (c)
        {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            default:
                out += c;
        }
    }
    return out;
}
} // namespace

TextFile::TextFile(const corvo_wstring& in_filename, FileOpenMode in_mode, ILogger* in_log, bool in_throwOnError,
                   bool in_currentUserOnly)
    : m_file(in_filename, in_mode, in_log, in_throwOnError, in_currentUserOnly)
{}

TextFile::TextFile(const corvo_wstring& in_filename, int in_descriptor, ILogger* in_log)
    : m_file(in_filename, in_descriptor, in_log)
{}

TextFile::~TextFile()
{
    Close();
}

void TextFile::Close()
{
    if (m_file.IsOpen())
    {
        // Unlocking comes first because it flushes and calls flock on the descriptor, which needs
        // the file still open.
        EnsureFileUnlocked();
        m_file.Close();
    }
    CORVO_ASSERT(!m_isLocked);
}

std::int64_t TextFile::Extend(std::int64_t)
{
    // Always refused with -1, leaving the file unchanged.
    CORVO_TRACE(1, "Cannot simply extend text file \"%s\" as it expects padding characters.", m_file.GetPath().c_str());
    return -1;
}

void TextFile::LockFile()
{
    const std::string& name = m_file.GetPath();
    // A second LockFile is an error rather than a no-op, because flock on the same descriptor
    // would simply succeed again.
    if (m_isLocked)
    {
        CORVO_TRACE(1, "\"%s\" already locked!", name.c_str());
        Errors::ThrowProduct(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext",
                             {name, "Corvo::Support::TextFile::LockFile", "Already locked!"});
    }
    // flock locks belong to the open file: they serialise processes and separate opens alike,
    // and closing another descriptor of the file does not drop them.
    int rc;
    do
    {
        // LOCK_EX blocks until the lock is granted, and a signal that interrupts the wait causes a
        // retry instead of a failure.
        rc = flock(m_file.GetFD(), LOCK_EX);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0)
    {
        const std::string text = Corvo::corvo_strerror(errno);
        CORVO_TRACE(1, "LockFileEx(LOCKFILE_EXCLUSIVE_LOCK) failed on \"%s\": %s", name.c_str(), text.c_str());
        Errors::ThrowProduct(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext", {name, "flock", text});
    }
    m_isLocked = true;
}

void TextFile::DoUnlockFile(bool in_closing)
{
    const std::string& name = m_file.GetPath();
    // in_closing decides how failures end. On the close path, reached from the destructor, they
    // abort or, for the flush, are only traced. Otherwise they throw.
    if (!m_isLocked)
    {
        if (in_closing)
            CORVO_ABORT("\"%s\" not locked!", name.c_str());
        CORVO_TRACE(1, "\"%s\" not locked!", name.c_str());
        Errors::ThrowProduct(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext",
                             {name, "Corvo::Support::TextFile::DoUnlockFile", "Not locked!"});
    }
    // What was written under the lock reaches the file before another holder reads it.
    try
    {
        m_file.Flush();
    }
    catch (...)
    {
        if (!in_closing)
            CORVO_RETHROW();
        Errors::TraceCurrentException("Corvo::Support::TextFile::DoUnlockFile");
    }
    if (flock(m_file.GetFD(), LOCK_UN) != 0)
    {
        const std::string text = Corvo::corvo_strerror(errno);
        if (in_closing)
            CORVO_ABORT("UnlockFileEx() on \"%s\" failed: %s", name.c_str(), text.c_str());
        Errors::ThrowProduct(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext", {name, "flock", text});
    }
    // Cleared only after flock succeeds, so a failed unlock still counts as locked.
    m_isLocked = false;
}

void TextFile::UnlockFile()
{
    DoUnlockFile(false);
}

void TextFile::EnsureFileUnlocked()
{
    // Does nothing when unlocked. Any exception from the closing unlock aborts, so this step never
    // throws.
    if (!m_isLocked)
        return;
    try
    {
        DoUnlockFile(true);
    }
    catch (...)
    {
        CORVO_ABORT("Failed to unlock file \"%s\": %s", m_file.GetPath().c_str(),
                    Errors::CurrentExceptionText().c_str());
    }
}

bool TextFile::ReadLine(std::string& out_line)
{
    out_line.clear();
    FILE* stream = m_file.GetStream();
    if (!stream)
        Errors::ThrowProduct(CORVO_THROW_SITE("BinaryFileNotOpen"), "BinaryFileNotOpen",
                             {"Corvo::Support", "TextFile", "ReadLine", m_file.GetPath()});
    // Lines longer than the 4096-byte buffer are assembled from several fgets calls.
    char buffer[4096];
    for (;;)
    {
        if (!fgets(buffer, sizeof buffer, stream))
        {
            if (ferror(stream))
            {
                // errno is saved before clearerr and tracing can change it.
                const int err = errno;
                clearerr(stream);
                CORVO_TRACE(1, "fgets() failed on \"%s\": %s", m_file.GetPath().c_str(),
                            Corvo::corvo_strerror(err).c_str());
                Errors::ThrowProduct(CORVO_THROW_SITE("IOErrorWContext"), "IOErrorWContext",
                                     {m_file.GetPath(), "fgets", Corvo::corvo_strerror(err)});
            }
            // At end of file, nothing is appended.
            buffer[0] = 0;
        }
        out_line += buffer;
        if (feof(stream))
        {
            // Clearing the end-of-file flag lets a later call see data appended meanwhile. A last
            // line without a newline is returned as it is, with true only when it has text.
            clearerr(stream);
            return !out_line.empty();
        }
        if (!out_line.empty() && out_line.back() == '\n')
            break;
    }
    // Drops the newline and then one carriage return, so ab followed by CR LF and ab followed by
    // LF both give ab.
    out_line.pop_back();
    if (!out_line.empty() && out_line.back() == '\r')
        out_line.pop_back();
    return true;
}

void TextFile::WriteString(const void* in_bytes, std::int64_t in_length)
{
    ExceptionEnabler enabler(*this);
    const std::int64_t written = Write(in_bytes, in_length);
    // Any count below in_length becomes TextFileShortWrite, carrying both counts.
    if (written < in_length)
        Errors::ThrowProduct(CORVO_THROW_SITE("TextFileShortWrite"), "TextFileShortWrite",
                             {"WriteString", m_file.GetPath(), std::to_string(in_length), std::to_string(written)});
}

void TextFile::WriteString(const char* in_text)
{
    // in_text must be non-null and NUL-terminated, as strlen requires.
    WriteString(in_text, static_cast<std::int64_t>(strlen(in_text)));
}

void TextFile::WriteString(const std::string& in_text)
{
    WriteString(in_text.data(), static_cast<std::int64_t>(in_text.size()));
}

void TextFile::WriteString(const corvo_wstring& in_text)
{
    // Converted to the platform string before writing.
    WriteString(in_text.GetAsPlatformString());
}

void TextFile::WriteLine()
{
    // Lines end in CR LF, which ReadLine strips.
    WriteString("\r\n", 2);
}

void TextFile::WriteLine(const void* in_bytes, std::int64_t in_length)
{
    WriteString(in_bytes, in_length);
    WriteLine();
}

int TextFile::WriteFormattedString(const char* in_format, ...)
{
    va_list args;
    // va_end runs on both the return and the throw path, pairing with va_start.
    va_start(args, in_format);
    try
    {
        const int n = WriteFormattedString(in_format, args);
        va_end(args);
        return n;
    }
    catch (...)
    {
        va_end(args);
        CORVO_RETHROW();
    }
}

int TextFile::WriteFormattedString(const char* in_format, va_list in_args)
{
    CORVO_ASSERT(in_format);
    FILE* stream = m_file.GetStream();
    // A missing stream is treated as a failed print with EBADF, so both cases share one error
    // path.
    const int n = stream ? vfprintf(stream, in_format, in_args) : (errno = EBADF, -1);
    if (n >= 0)
        return n;
    // errno is saved before clearerr. Clearing the stream's error flag keeps this failure from
    // sticking to later writes.
    const int err = errno;
    if (stream)
        clearerr(stream);
    // Both the path and the message are escaped before going into the trace and the error.
    const std::string name = Escaped(m_file.GetPath()), text = Escaped(Corvo::corvo_strerror(err));
    CORVO_TRACE(1, "vfprintf(\"%s\", \"%s\", in_varArgs) failed: %s", name.c_str(), in_format, text.c_str());
    Errors::ThrowProduct(CORVO_THROW_SITE("VFPrintFError"), "VFPrintFError", {name, text});
}

} // namespace Support
} // namespace Corvo
