// A file held in memory, in fixed-size blocks that the memory manager hands out and takes back,
// so that file space in memory counts against the memory limit. Blocks are made on first write;
// the content never moves.
#pragma once

#include <cstdint>
#include <vector>

#include "ErrorException.h"
#include "IFile.h"
#include "MemoryFileBlock.h"

namespace Corvo::DSI {
class MemoryManager;

class MemoryFile : public Support::IFile
{
public:
    // Blocks come from the process's memory manager unless another is given (it outlives the file).
    explicit MemoryFile(uint64_t in_blockSize, MemoryManager* in_manager = nullptr);
    ~MemoryFile() override;
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    bool IsOpen() override { return true; }
    void Flush() override {}
    Support::ErrorMode GetErrorMode() override { return m_errorMode; }
    const Support::corvo_wstring& GetName() override;
    std::int64_t GetPosition() override { return m_filePosition; }
    using IFile::Read;
    std::int64_t Read(Support::ReadSpan in_readBuffer) override;
    // Truncating modes empty the file; the others keep it.
    bool ReOpen(Support::FileOpenMode in_mode) override;
    // Past the end is allowed and lengthens the file without making blocks.
    std::int64_t Seek(std::int64_t in_offset, Support::SeekDirection in_direction) override;
    // 0 and 1 only.
    void SetErrorMode(Support::ErrorMode in_mode) override;
    using IFile::Write;
    std::int64_t Write(Support::WriteSpan in_writeBuffer) override;
    std::int64_t Extend(std::int64_t in_size) override;
    // Gives every block back; position and length become 0.
    void Clear() override { TruncateAtCurrent(); }
    void Close() override {}
    void TruncateAtCurrent();

    size_t GetBlockTableSize() const { return m_blocks.size(); }
    bool HasBlock(size_t in_index) const { return (in_index < m_blocks.size()) && (nullptr != m_blocks[in_index]); }

private:
    // Throws the error in mode 1; -1 in mode 0.
    template <typename E>
    std::int64_t Fail(const E& in_error)
    {
        if (Support::ERROR_MODE_THROW == m_errorMode)
            throw in_error;
        return -1;
    }
    void ReleaseBlocks();

    std::vector<MemoryFileBlock*> m_blocks;
    std::int64_t m_filePosition = 0;
    std::int64_t m_fileLength = 0;
    uint64_t m_blockSize;
    Support::ErrorMode m_errorMode = Support::ERROR_MODE_RETURN;
    MemoryManager* m_manager;
};
} // namespace Corvo::DSI
