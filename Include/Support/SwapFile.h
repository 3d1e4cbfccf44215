// A file for data spilled from memory. Every byte it holds is reserved from one process-wide
// budget before it is written, so a full budget fails the write ("SwapLimitErr") instead of
// filling the disk. With encryption on, the content is AES-256-GCM under a key that lives only in
// this object's memory.
#pragma once

#include "BinaryFile.h"

#include <memory>

namespace Corvo {
namespace Support {

class SwapCipher;

class SwapFile : public BinaryFile
{
public:
    // A new, empty swap file by that name, created exclusively (mode 0600, no symbolic link) and
    // removed from the folder at once, so it disappears when closed.
    SwapFile(const corvo_wstring& in_filename, ILogger* in_log, bool in_encrypt);
    // A swap file with a unique name in the folder (see FileSystemUtils::CreatePrivateDirectory).
    static std::unique_ptr<SwapFile> CreateInFolder(const corvo_wstring& in_folder, ILogger* in_log, bool in_encrypt);
    // A new private folder (0700, unique name) under the driver-wide setting SWAPFILEPATH, else
    // $TMPDIR or /tmp.
    static corvo_wstring CreateSwapFolder();
    // The driver-wide setting EncryptSwapFile.
    static bool IsEncryptionConfigured();
    ~SwapFile() override;

    // The budget in bytes; 0 for no limit. Below the space in use it throws and keeps the old one.
    static void SetSwapFileLimit(corvo_uint64 in_limit);
    static corvo_uint64 GetUsedSwapDiskSize();

    void ReserveSpace(std::int64_t in_size);
    void FreeSpace(std::int64_t in_size);

    std::int64_t GetPosition() override;
    using BinaryFile::Read;
    std::int64_t Read(ReadSpan in_readBuffer) override;
    bool ReOpen(FileOpenMode in_mode) override;
    std::int64_t Seek(std::int64_t in_offset, SeekDirection in_direction) override;
    using BinaryFile::Write;
    std::int64_t Write(WriteSpan in_writeBuffer) override;
    std::int64_t Extend(std::int64_t in_size) override;
    void Clear() override;
    void Close() override;
    void Delete() override { Close(); }

    bool IsEncrypted() const { return m_cipher != nullptr; }

private:
    std::int64_t RawRead(ReadSpan in_buffer);
    std::int64_t RawWrite(WriteSpan in_buffer);
    void CheckPosition() const;
    // Logs a failed reservation, or passes it on in the throwing mode; false when logged.
    bool HandleReserveFailure();

    corvo_uint64 m_fileSize = 0;
    std::int64_t m_currentPosition = 0;
    std::unique_ptr<SwapCipher> m_cipher;
};

} // namespace Support
} // namespace Corvo
