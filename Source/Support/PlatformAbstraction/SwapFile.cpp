/*
 * Temporary scratch file, derived from BinaryFile, whose logical size m_fileSize is charged
 * against a budget shared by every swap file in the process. Each growth goes through
 * ReserveSpace, which under s_lock adds to both m_fileSize and s_usedSwapDiskSize or throws
 * SwapLimitErr; FreeSpace, Clear, Close and the destructor give bytes back. When encryption is
 * requested, a SwapCipher holds a per-file random key, reads and writes go through it page by
 * page, and the position lives only in m_currentPosition. Otherwise calls go to BinaryFile, and
 * m_currentPosition mirrors the OS position. m_errorMode chooses between throwing and logging with
 * a -1 or false result.
 */
#include "SwapFile.h"

#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "Variant.h"
#include "FileSystemUtils.h"
#include "Exceptions/SupportErrors.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "tools/crt.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <mutex>
#include <unistd.h>

namespace Corvo {
namespace Support {

namespace {

// Namespace and class names that DoRWParamChecks puts in its messages.
const char* const NS = "Corvo::Support";
const char* const CLS = "SwapFile";

// Guards both counters and the changes ReserveSpace, FreeSpace and the destructor make to a file's
// m_fileSize, so the total tracks the sum of the live files' sizes.
std::mutex s_lock;
corvo_uint64 s_usedSwapDiskSize = 0;
// Zero means no limit; ReserveSpace then compares against UINT64_MAX.
corvo_uint64 s_maximumSwapDiskSize = 0;


// Reports a failed crypto or page I/O call as SI_ERR_SWAP_ENCRYPT, with the call name and a
// reason.
[[noreturn]] void ThrowEncryptError(const Errors::ThrowSite& in_site, const char* in_call, const std::string& in_reason)
{
    Errors::ThrowSupport(in_site, SI_ERR_SWAP_ENCRYPT, {in_call, in_reason});
}

} // namespace

// The content of an encrypted swap file: pages of PAGE bytes, each stored as a fresh random
// nonce, the AES-256-GCM ciphertext and its tag, authenticated together with the page number.
// A page is re-encrypted with a new nonce on every write, so no nonce is ever used twice.
class SwapCipher
{
public:
    static constexpr size_t PAGE = 4096;
    static constexpr size_t NONCE = 12;
    static constexpr size_t TAG = 16;
    // Each page takes 12 + 4096 + 16 = 4124 bytes on disk, and page p starts at byte p * 4124, so
    // page 3 starts at 12372.
    static constexpr size_t RECORD = NONCE + PAGE + TAG;

    // The 256-bit key comes from the OpenSSL generator and is never written to the file. Without
    // random bytes, construction throws and no cipher exists.
    SwapCipher()
    {
        if (RAND_bytes(m_key, sizeof m_key) != 1)
            ThrowEncryptError(CORVO_THROW_SITE("SwapFileEncryptErr"), "RAND_bytes()", "no random bytes");
    }
    // Wipes the key. Copying is deleted so the key is held by one object only.
    ~SwapCipher() { OPENSSL_cleanse(m_key, sizeof m_key); }
    SwapCipher(const SwapCipher&) = delete;
    SwapCipher& operator=(const SwapCipher&) = delete;

    // Splits the range at page boundaries and decrypts each page it touches. For example, position
    // 4000 and length 200 copy 96 bytes from page 0 at offset 4000, then 104 bytes from page 1.
    void Read(int in_fd, corvo_uint64 in_position, unsigned char* out_data, size_t in_length)
    {
        unsigned char plain[PAGE];
        while (in_length)
        {
            const corvo_uint64 page = in_position / PAGE;
            const size_t offset = static_cast<size_t>(in_position % PAGE);
            const size_t n = std::min(in_length, PAGE - offset);
            LoadPage(in_fd, page, plain);
            memcpy(out_data, plain + offset, n);
            out_data += n;
            in_position += n;
            in_length -= n;
        }
        OPENSSL_cleanse(plain, sizeof plain);
    }

    void Write(int in_fd, corvo_uint64 in_position, const unsigned char* in_data, size_t in_length)
    {
        unsigned char plain[PAGE];
        while (in_length)
        {
            const corvo_uint64 page = in_position / PAGE;
            const size_t offset = static_cast<size_t>(in_position % PAGE);
            const size_t n = std::min(in_length, PAGE - offset);
            // Read-modify-write: a piece smaller than a page loads the page first so its other
            // bytes survive. Only a whole aligned page (offset 0, 4096 bytes) skips the load
            // before being re-encrypted and stored.
            if (n < PAGE)
                LoadPage(in_fd, page, plain);
            memcpy(plain + offset, in_data, n);
            StorePage(in_fd, page, plain);
            in_data += n;
            in_position += n;
            in_length -= n;
        }
        OPENSSL_cleanse(plain, sizeof plain);
    }

    // Forgets every stored page, so all pages read as zeros again. The records already on disk
    // stay in place until later stores overwrite them.
    void Clear() { m_pages = 0; }

private:
    // Frees the OpenSSL context on every path, including throws. Allocation may yield null, which
    // the ok chains test first.
    struct Context
    {
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        ~Context() { EVP_CIPHER_CTX_free(ctx); }
    };

    // Pages never written read as zeros.
    void LoadPage(int in_fd, corvo_uint64 in_page, unsigned char* out_plain)
    {
        if (in_page >= m_pages)
        {
            memset(out_plain, 0, PAGE);
            return;
        }
        unsigned char record[RECORD];
        // Every page below m_pages has a full record on disk because StorePage fills gaps, so
        // anything short of a full record is an error.
        const ssize_t got = pread(in_fd, record, RECORD, static_cast<off_t>(in_page * RECORD));
        if (got != static_cast<ssize_t>(RECORD))
            ThrowEncryptError(CORVO_THROW_SITE("SwapFileEncryptErr"), "pread()",
                              got < 0 ? Corvo::corvo_strerror(errno) : "short page");
        Context c;
        int len = 0;
        // Order matters for GCM. The 12-byte nonce length is set before the key and nonce are
        // installed, and the page number enters as authenticated data with a null output. The tag
        // is set before the final call, which is the step that verifies it. A record moved into
        // another page's slot therefore fails, because its page number no longer matches.
        const bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, NONCE, nullptr) == 1 &&
                        EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, m_key, record) == 1 &&
                        EVP_DecryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(&in_page),
                                          sizeof in_page) == 1 &&
                        EVP_DecryptUpdate(c.ctx, out_plain, &len, record + NONCE, PAGE) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, TAG, record + NONCE + PAGE) == 1 &&
                        EVP_DecryptFinal_ex(c.ctx, out_plain + len, &len) == 1;
        if (!ok)
            ThrowEncryptError(CORVO_THROW_SITE("SwapFileEncryptErr"), "EVP_DecryptFinal_ex()",
                              "page failed authentication");
    }

    void StorePage(int in_fd, corvo_uint64 in_page, const unsigned char* in_plain)
    {
        unsigned char record[RECORD];
        // A fresh random nonce for every store, written at the head of the record.
        if (RAND_bytes(record, NONCE) != 1)
            ThrowEncryptError(CORVO_THROW_SITE("SwapFileEncryptErr"), "RAND_bytes()", "no random bytes");
        Context c;
        int len = 0;
        // Same sequence as LoadPage. GCM output is as long as its input, so the final call adds
        // nothing after the 4096 ciphertext bytes, and the tag goes into the last 16 bytes.
        const bool ok = c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, NONCE, nullptr) == 1 &&
                        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, m_key, record) == 1 &&
                        EVP_EncryptUpdate(c.ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(&in_page),
                                          sizeof in_page) == 1 &&
                        EVP_EncryptUpdate(c.ctx, record + NONCE, &len, in_plain, PAGE) == 1 &&
                        EVP_EncryptFinal_ex(c.ctx, record + NONCE + len, &len) == 1 &&
                        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, TAG, record + NONCE + PAGE) == 1;
        if (!ok)
            ThrowEncryptError(CORVO_THROW_SITE("SwapFileEncryptErr"), "EVP_EncryptFinal_ex()", "encryption failed");
        // Pages between the last one stored and this one exist as zeros.
        unsigned char zeros[PAGE] = {};
        // Each zero page is stored at index m_pages, which raises m_pages by one, so the recursion
        // goes one level deep. For example, with m_pages at 2, storing page 5 first writes pages
        // 2, 3 and 4.
        while (m_pages < in_page)
            StorePage(in_fd, m_pages, zeros);
        const ssize_t put = pwrite(in_fd, record, RECORD, static_cast<off_t>(in_page * RECORD));
        if (put != static_cast<ssize_t>(RECORD))
            Errors::ThrowProduct(
                CORVO_THROW_SITE("BinaryFileRWError"), "BinaryFileRWError",
                {"Write", std::to_string(RECORD), "swap file", put < 0 ? Corvo::corvo_strerror(errno) : "short write"});
        // m_pages grows only after a full record is written, so the pages below it are exactly
        // those with records.
        if (in_page >= m_pages)
            m_pages = in_page + 1;
    }

    unsigned char m_key[32];
    // Count of page slots holding a record on disk; every page below it has one.
    corvo_uint64 m_pages = 0;
};

SwapFile::SwapFile(const corvo_wstring& in_filename, ILogger* in_log, bool in_encrypt)
    : BinaryFile(in_filename, OPENMODE_SWAP, in_log, true, true)
{
    // Only an encrypted file gets a cipher. A null m_cipher is what routes the other calls to
    // BinaryFile.
    if (in_encrypt)
        m_cipher = std::make_unique<SwapCipher>();
}

std::unique_ptr<SwapFile> SwapFile::CreateInFolder(const corvo_wstring& in_folder, ILogger* in_log, bool in_encrypt)
{
    // The name is the folder, the platform separator and swap-<sequential UUID>.tmp.
    corvo_wstring name = in_folder;
    name += FileSystemUtils::GetDirectorySeparator();
    corvo_wstring unique;
    unique.SetFromUTF8("swap-" + FileSystemUtils::CreateSequentialUuidString() + ".tmp");
    name += unique;
    return std::make_unique<SwapFile>(name, in_log, in_encrypt);
}

corvo_wstring SwapFile::CreateSwapFolder()
{
    // Creates a private directory under the configured swap path, with a fixed name prefix.
    return FileSystemUtils::CreatePrivateDirectory(corvo_wstring::CreateFromUTF8(CorvoSettingReader::GetSwapFilePath()),
                                                   "nimbuswayodbc-swap-");
}

bool SwapFile::IsEncryptionConfigured()
{
    // The setting is read as a Variant and taken as a boolean.
    return Variant(CorvoSettingReader::GetEncryptSwapFile()).GetBoolValue();
}

SwapFile::~SwapFile()
{
    // Returns whatever this file still holds to the shared total.
    std::lock_guard<std::mutex> lock(s_lock);
    s_usedSwapDiskSize -= m_fileSize;
    m_fileSize = 0;
}

void SwapFile::SetSwapFileLimit(corvo_uint64 in_limit)
{
    std::lock_guard<std::mutex> lock(s_lock);
    // Zero removes the limit. A nonzero limit below current usage throws SI_ERR_INVALID_ARG, e.g.
    // 5 MB while 10 MB is in use; a limit equal to usage is accepted.
    if (in_limit != 0 && in_limit < s_usedSwapDiskSize)
        Errors::ThrowSupport(CORVO_THROW_SITE("InvalidArgumentException"), SI_ERR_INVALID_ARG,
                             {__FILE__, std::to_string(__LINE__)});
    s_maximumSwapDiskSize = in_limit;
}

corvo_uint64 SwapFile::GetUsedSwapDiskSize()
{
    std::lock_guard<std::mutex> lock(s_lock);
    return s_usedSwapDiskSize;
}

void SwapFile::ReserveSpace(std::int64_t in_size)
{
    // The lock is held through the catch, so the counters logged there are the ones the check saw.
    std::unique_lock<std::mutex> lock(s_lock);
    try
    {
        const corvo_uint64 limit = s_maximumSwapDiskSize ? s_maximumSwapDiskSize : UINT64_MAX;
        CORVO_ASSERT(s_usedSwapDiskSize <= limit);
        CORVO_ASSERT(in_size >= 0);
        const corvo_uint64 size = static_cast<corvo_uint64>(in_size);
        // available is the room left under the limit. For example, limit 100, used 90 and in_size
        // 20 give 10 < 20, so SwapLimitErr is thrown and neither counter changes.
        const corvo_uint64 available = limit - s_usedSwapDiskSize;
        if (available < size)
        {
            LogError("ReserveSpace",
                     "availableToReserve = (limit [= %llu] - s_usedSwapDiskSize [= %llu]) = %llu < in_size = %llu",
                     static_cast<unsigned long long>(limit), static_cast<unsigned long long>(s_usedSwapDiskSize),
                     static_cast<unsigned long long>(available), static_cast<unsigned long long>(size));
            Errors::ThrowGeneral(CORVO_THROW_SITE("SwapLimitErr"), "SwapLimitErr");
        }
        // Both counters grow together, which FreeSpace and the destructor rely on when they
        // subtract.
        s_usedSwapDiskSize += size;
        m_fileSize += size;
        CORVO_TRACE(3, "in_size=%lld m_fileSize=%llu s_usedSwapDiskSize=%llu", static_cast<long long>(in_size),
                    static_cast<unsigned long long>(m_fileSize), static_cast<unsigned long long>(s_usedSwapDiskSize));
    }
    catch (...)
    {
        LogError(
            "ReserveSpace",
            "Failed to reserve %lld on \"%s\" (m_fileSize=%lld, s_usedSwapDiskSize=%lld, s_maximumSwapDiskSize=%lld)",
            static_cast<long long>(in_size), m_path.c_str(), static_cast<long long>(m_fileSize),
            static_cast<long long>(s_usedSwapDiskSize), static_cast<long long>(s_maximumSwapDiskSize));
        CORVO_RETHROW();
    }
}

void SwapFile::FreeSpace(std::int64_t in_size)
{
    std::lock_guard<std::mutex> lock(s_lock);
    CORVO_TRACE(3, "in_size=%lld m_fileSize=%llu s_usedSwapDiskSize=%llu", static_cast<long long>(in_size),
                static_cast<unsigned long long>(m_fileSize), static_cast<unsigned long long>(s_usedSwapDiskSize));
    // These checks abort rather than throw. A negative size, freeing more than this file holds, or
    // a total smaller than this file's share would make the unsigned subtractions below wrap.
    if (in_size < 0)
        CORVO_ABORT("in_size(%lld) < 0", static_cast<long long>(in_size));
    if (static_cast<corvo_uint64>(in_size) > m_fileSize)
        CORVO_ABORT("in_size(%lld) > m_fileSize(%llu)", static_cast<long long>(in_size),
                    static_cast<unsigned long long>(m_fileSize));
    if (s_usedSwapDiskSize < m_fileSize)
        CORVO_ABORT("s_usedSwapDiskSize(%llu) < m_fileSize(%llu)", static_cast<unsigned long long>(s_usedSwapDiskSize),
                    static_cast<unsigned long long>(m_fileSize));
    s_usedSwapDiskSize -= static_cast<corvo_uint64>(in_size);
    m_fileSize -= static_cast<corvo_uint64>(in_size);
}

void SwapFile::CheckPosition() const
{
    // The position must lie in [0, m_fileSize], and equal to the size is allowed because appends
    // start there. Close sets -1, so a read or write after Close that reaches this check aborts.
    if (m_currentPosition < 0)
        CORVO_ABORT("Invalid current position %lld!", static_cast<long long>(m_currentPosition));
    if (static_cast<corvo_uint64>(m_currentPosition) > m_fileSize)
        CORVO_ABORT("m_currentPosition = %lld > %llu = m_fileSize", static_cast<long long>(m_currentPosition),
                    static_cast<unsigned long long>(m_fileSize));
}

bool SwapFile::HandleReserveFailure()
{
    // Must be called from inside a catch block, because throw mode rethrows the exception being
    // handled. Otherwise the exception text is logged and false returned.
    if (m_errorMode == ERROR_MODE_THROW)
        CORVO_RETHROW();
    LogError("Reserve", "%s", Errors::CurrentExceptionText().c_str());
    return false;
}

std::int64_t SwapFile::RawRead(ReadSpan in_buffer)
{
    if (!m_cipher)
        return BinaryFile::Read(in_buffer);
    const corvo_uint64 position = static_cast<corvo_uint64>(m_currentPosition);
    // Encrypted reads stop at the logical end: size 100, position 90 and a 50-byte buffer read 10
    // bytes. CheckPosition in the caller keeps the position at or below the size, so the
    // subtraction cannot wrap. The caller advances the position.
    const size_t n = static_cast<size_t>(std::min<corvo_uint64>(in_buffer.size(), m_fileSize - position));
    m_cipher->Read(GetFD(), position, in_buffer.data(), n);
    return static_cast<std::int64_t>(n);
}

std::int64_t SwapFile::RawWrite(WriteSpan in_buffer)
{
    if (!m_cipher)
        return BinaryFile::Write(in_buffer);
    // The cipher either writes everything or throws, so the full size is reported.
    m_cipher->Write(GetFD(), static_cast<corvo_uint64>(m_currentPosition), in_buffer.data(), in_buffer.size());
    return static_cast<std::int64_t>(in_buffer.size());
}

std::int64_t SwapFile::Write(WriteSpan in_writeBuffer)
{
    const std::int64_t length = static_cast<std::int64_t>(in_writeBuffer.size());
    if (!DoRWParamChecks(*this, m_log, in_writeBuffer.data(), length, false, m_isQuiet, NS, CLS))
        return -1;
    if (!length)
        return 0;
    CheckPosition();
    // Only the bytes past the logical end need reserving: size 1000, position 900 and 300 bytes
    // reserve 200.
    const std::int64_t remaining = static_cast<std::int64_t>(m_fileSize) - m_currentPosition;
    std::int64_t reserved = 0;
    if (length > remaining)
    {
        try
        {
            ReserveSpace(length - remaining);
            reserved = length - remaining;
        }
        catch (...)
        {
            // In throw mode the reservation error propagates; otherwise the result is -1 with
            // nothing reserved.
            if (!HandleReserveFailure())
                return -1;
        }
    }
    std::int64_t written;
    try
    {
        written = RawWrite(in_writeBuffer);
    }
    catch (...)
    {
        // The reservation is returned first. Unencrypted errors always propagate, while an
        // encrypted failure in non-throw mode is logged and gives -1.
        if (reserved)
            FreeSpace(reserved);
        if (m_errorMode == ERROR_MODE_THROW || !m_cipher)
            CORVO_RETHROW();
        LogError("Write", "%s", Errors::CurrentExceptionText().c_str());
        return -1;
    }
    if (written < 0)
    {
        if (reserved)
            FreeSpace(reserved);
        return written;
    }
    CORVO_ASSERT(static_cast<corvo_uint64>(written) <= in_writeBuffer.size());
    // Aborts rather than let the position wrap past INT64_MAX.
    if (m_currentPosition > INT64_MAX - written)
        CORVO_ABORT("Overflow: m_currentPosition=%lld writtenSize=%lld Sum is >%lld = CORVO_INT64_MAX",
                    static_cast<long long>(m_currentPosition), static_cast<long long>(written),
                    static_cast<long long>(INT64_MAX));
    m_currentPosition += written;
    // A short write keeps only the part of the reservation it used. With remaining 100, reserved
    // 200 and 250 written, 150 bytes were used, so 50 is freed. Fewer than remaining bytes written
    // used none of it.
    if (written < length && reserved)
        FreeSpace(written < remaining ? reserved : reserved - (written - remaining));
    return written;
}

std::int64_t SwapFile::Read(ReadSpan in_readBuffer)
{
    const std::int64_t length = static_cast<std::int64_t>(in_readBuffer.size());
    if (!DoRWParamChecks(*this, m_log, in_readBuffer.data(), length, true, m_isQuiet, NS, CLS))
        return -1;
    if (!length)
        return 0;
    CheckPosition();
    // Reading never changes the logical size, so it reserves nothing: a read past the end
    // returns what the file holds even when the budget is spent.
    if (static_cast<corvo_uint64>(m_currentPosition + length) > m_fileSize)
    {
        CORVO_TRACE(2,
                    "Attempting to read %zu bytes from \"%s\", even though there should only be %llu bytes to read "
                    "(CurrentPos=%lld FileSize=%llu).",
                    in_readBuffer.size(), m_path.c_str(),
                    static_cast<unsigned long long>(m_fileSize - m_currentPosition),
                    static_cast<long long>(m_currentPosition), static_cast<unsigned long long>(m_fileSize));
    }
    std::int64_t got;
    try
    {
        got = RawRead(in_readBuffer);
    }
    catch (...)
    {
        // Same rule as Write: unencrypted errors always propagate, encrypted ones only in throw
        // mode.
        if (m_errorMode == ERROR_MODE_THROW || !m_cipher)
            CORVO_RETHROW();
        LogError("Read", "%s", Errors::CurrentExceptionText().c_str());
        return -1;
    }
    // A result of 0 or -1 leaves the position where it was.
    if (got > 0)
    {
        if (m_currentPosition > INT64_MAX - got)
            CORVO_ABORT("Overflow: m_currentPosition=%lld readSize=%lld Sum is >%lld = CORVO_INT64_MAX",
                        static_cast<long long>(m_currentPosition), static_cast<long long>(got),
                        static_cast<long long>(INT64_MAX));
        m_currentPosition += got;
    }
    return got;
}

std::int64_t SwapFile::Extend(std::int64_t in_size)
{
    // Extend only grows the file. A negative size or one below the current size is an error,
    // thrown or logged according to m_errorMode, and the current size returns at once.
    if (in_size < 0)
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Errors::ThrowProduct(CORVO_THROW_SITE("BinaryFileNegSize"), "BinaryFileNegSize",
                                 {NS, CLS, "Extend", m_path, std::to_string(in_size)});
        LogError("Extend", "File=\"%s\" in_size == %lld < 0", m_path.c_str(), static_cast<long long>(in_size));
        return -1;
    }
    const corvo_uint64 size = static_cast<corvo_uint64>(in_size);
    if (size == m_fileSize)
        return in_size;
    if (size < m_fileSize)
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Errors::ThrowProduct(
                CORVO_THROW_SITE("BinaryFileExtendTooSmall"), "BinaryFileExtendTooSmall",
                {"Corvo::Support::SwapFile", std::to_string(in_size), m_path, std::to_string(m_fileSize)});
        LogError("Extend", "File=\"%s\" in_size == %lld < %llu == m_fileSize", m_path.c_str(),
                 static_cast<long long>(in_size), static_cast<unsigned long long>(m_fileSize));
        return -1;
    }
    // The growth is reserved before the file changes, so a budget failure leaves the file
    // untouched.
    const std::int64_t growth = static_cast<std::int64_t>(size - m_fileSize);
    try
    {
        ReserveSpace(growth);
    }
    catch (...)
    {
        if (!HandleReserveFailure())
            return -1;
    }
    if (m_cipher)
    {
        // Pages beyond those stored read as zeros: only the logical size grows.
        m_currentPosition = in_size;
        // Nothing is written here, so nothing can fail after the reservation.
        return in_size;
    }
    std::int64_t result;
    try
    {
        result = BinaryFile::Extend(in_size);
    }
    catch (...)
    {
        // The reservation is given back when BinaryFile::Extend throws or reports a different
        // size.
        FreeSpace(growth);
        CORVO_RETHROW();
    }
    if (result != in_size)
    {
        FreeSpace(growth);
        return -1;
    }
    // GetPosition also copies the OS position into m_currentPosition.
    return GetPosition();
}

std::int64_t SwapFile::GetPosition()
{
    // An encrypted file does not use the OS offset, so while open the tracked position is the
    // answer; a closed file falls through to BinaryFile.
    if (m_cipher)
        return IsOpen() ? m_currentPosition : BinaryFile::GetPosition();
    // On success the OS position is mirrored into m_currentPosition, which CheckPosition and Write
    // rely on.
    const std::int64_t position = BinaryFile::GetPosition();
    if (position >= 0)
        m_currentPosition = position;
    return position;
}

std::int64_t SwapFile::Seek(std::int64_t in_offset, SeekDirection in_direction)
{
    // Unencrypted seeks move the OS file position and are mirrored here. Encrypted seeks are pure
    // arithmetic on m_currentPosition and m_fileSize.
    if (!m_cipher)
    {
        const std::int64_t position = BinaryFile::Seek(in_offset, in_direction);
        if (position >= 0)
            m_currentPosition = position;
        return position;
    }
    if (!IsOpen())
        return BinaryFile::Seek(in_offset, in_direction);
    std::int64_t target;
    switch (in_direction)
    {
        case DIRECTION_FORWARD:
            target = m_currentPosition + in_offset;
            break;
        case DIRECTION_BACKWARD:
            target = m_currentPosition - in_offset;
            break;
        case DIRECTION_FROM_START:
            target = in_offset;
            break;
        case DIRECTION_FROM_END:
            target = static_cast<std::int64_t>(m_fileSize) + in_offset;
            break;
        default:
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_direction));
    }
    // Only a negative target is refused, reported like a failed seek with EINVAL: position 10
    // moved backward by 20 gives -10, and the position stays 10. A target beyond m_fileSize is
    // accepted here, but a read or write from there aborts in CheckPosition.
    if (target < 0)
    {
        if (m_errorMode == ERROR_MODE_THROW)
            Errors::ThrowProduct(
                CORVO_THROW_SITE("BinaryFileSeekError"), "BinaryFileSeekError",
                {"Seek", m_path, std::to_string(in_offset), "SEEK_SET", Corvo::corvo_strerror(EINVAL)});
        LogError("Seek", "fseeko(% lld) on \"%s\" failed: %s", static_cast<long long>(in_offset), m_path.c_str(),
                 Corvo::corvo_strerror(EINVAL).c_str());
        return -1;
    }
    m_currentPosition = target;
    return target;
}

bool SwapFile::ReOpen(FileOpenMode)
{
    // A swap file cannot be reopened in any mode. Throw mode raises CannotReopenSwapFile;
    // otherwise the refusal is logged and false returned.
    if (m_errorMode == ERROR_MODE_THROW)
        Errors::ThrowProduct(CORVO_THROW_SITE("CannotReopenSwapFile"), "CannotReopenSwapFile", {m_path});
    LogError("ReOpen", "Can't reopen \"%s\" since this is a swap file.", m_path.c_str());
    return false;
}

void SwapFile::Clear()
{
    BinaryFile::Clear();
    if (m_cipher)
        m_cipher->Clear();
    m_currentPosition = 0;
    // Every byte the file held goes back to the budget, leaving m_fileSize at 0. The cipher
    // forgets its pages, so old records read as zeros.
    FreeSpace(static_cast<std::int64_t>(m_fileSize));
}

void SwapFile::Close()
{
    // -1 marks the file as closed for CheckPosition, and the whole size is released as in Clear.
    m_currentPosition = -1;
    BinaryFile::Close();
    FreeSpace(static_cast<std::int64_t>(m_fileSize));
}

} // namespace Support
} // namespace Corvo
