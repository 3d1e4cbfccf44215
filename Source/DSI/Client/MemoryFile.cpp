/*
 * Keeps a file's bytes in memory as fixed-size blocks from a MemoryManager, with m_filePosition as
 * the cursor and m_fileLength as the end. Blocks are allocated only when Write first touches them,
 * so m_blocks may hold null slots, and ReleaseBlocks hands back every allocated block. Seek and
 * Write raise the length to the position on return through FileLengthUpdater, while Extend only
 * moves the length. A failed block allocation in Write either throws or returns a short count,
 * depending on m_errorMode.
 */
#include "MemoryFile.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "DSIException.h"
#include "LogAndTrace.h"
#include "MemoryManager.h"
#include "NumberConverter.h"
#include "SupportException.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
const corvo_wstring& FakeFileName()
{
    static const corvo_wstring name(u"MemoryFile");
    return name;
}

InvalidArgumentException InvalidArgument(int in_line)
{
    return InvalidArgumentException(
        SI_ERR_INVALID_ARG,
        std::vector<corvo_wstring>{corvo_wstring(__FILE__), NumberConverter::ConvertInt32ToWString(in_line)});
}

// Raises the length to the position on every way out of a seek or write.
class FileLengthUpdater
{
public:
    // Holds references, so the destructor sees the position as the caller left it. For example,
    // with length 10, a seek to 25 leaves the length at 25.
    FileLengthUpdater(std::int64_t& io_length, const std::int64_t& in_position)
        : m_length(io_length), m_position(in_position)
    {
        CORVO_ASSERT(m_position <= m_length);
    }
    ~FileLengthUpdater() { m_length = std::max(m_length, m_position); }

private:
    std::int64_t& m_length;
    const std::int64_t& m_position;
};
} // namespace

// A null manager falls back to the MemoryManager instance. The block size must be positive because
// every position is divided by it.
MemoryFile::MemoryFile(uint64_t in_blockSize, MemoryManager* in_manager)
    : m_blockSize(in_blockSize), m_manager(in_manager ? in_manager : MemoryManager::GetInstance())
{
    CORVO_ASSERT(0 < in_blockSize);
}

MemoryFile::~MemoryFile()
{
    ReleaseBlocks();
}

const corvo_wstring& MemoryFile::GetName()
{
    return FakeFileName();
}

void MemoryFile::ReleaseBlocks()
{
    // Null slots left by Write's resize were never allocated and are skipped.
    for (MemoryFileBlock* block : m_blocks)
    {
        if (nullptr != block)
            m_manager->ReleaseMemoryFileBlock(block);
    }
    m_blocks.clear();
}

// Empties the whole file whatever the position: all blocks are released, and position and length
// both return to 0.
void MemoryFile::TruncateAtCurrent()
{
    ReleaseBlocks();
    m_filePosition = 0;
    m_fileLength = 0;
}

void MemoryFile::SetErrorMode(ErrorMode in_mode)
{
    if ((ERROR_MODE_RETURN != in_mode) && (ERROR_MODE_THROW != in_mode))
        throw InvalidArgument(__LINE__);
    m_errorMode = in_mode;
}

bool MemoryFile::ReOpen(FileOpenMode in_mode)
{
    // Only the two NEW modes discard contents; any other mode keeps data, position and length.
    if ((OPENMODE_WRITE_NEW == in_mode) || (OPENMODE_READWRITE_NEW == in_mode))
        TruncateAtCurrent();
    return true;
}

std::int64_t MemoryFile::Read(ReadSpan in_readBuffer)
{
    if (nullptr == in_readBuffer.data())
        return Fail(InvalidArgument(__LINE__));
    // A position past the length, which Seek can reach, reads 0 bytes instead of failing.
    if (in_readBuffer.empty() || (m_filePosition >= m_fileLength))
        return 0;
    uint64_t size = std::min<uint64_t>(in_readBuffer.size(), static_cast<uint64_t>(m_fileLength - m_filePosition));
    unsigned char* out = in_readBuffer.data();
    std::int64_t read = 0;
    while (0 < size)
    {
        // Example with block size 4 and position 6: index 1 and offset 2, so at most 2 bytes come
        // from that block before the loop moves to index 2.
        const uint64_t index = static_cast<uint64_t>(m_filePosition) / m_blockSize;
        const uint64_t offset = static_cast<uint64_t>(m_filePosition) % m_blockSize;
        if ((index >= m_blocks.size()) || (nullptr == m_blocks[index]))
        {
            // Only a seek past data that was never written leads here.
            if (0 == read)
                return Fail(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"SwapReadError")));
            return read;
        }
        const uint64_t count = std::min(m_blockSize - offset, size);
        std::memcpy(out, m_blocks[index]->GetBuffer() + offset, count);
        out += count;
        size -= count;
        read += static_cast<std::int64_t>(count);
        m_filePosition += static_cast<std::int64_t>(count);
    }
    return read;
}

std::int64_t MemoryFile::Write(WriteSpan in_writeBuffer)
{
    if (nullptr == in_writeBuffer.data())
        return Fail(InvalidArgument(__LINE__));
    if (in_writeBuffer.empty())
        return 0;
    FileLengthUpdater updater(m_fileLength, m_filePosition);
    uint64_t size = in_writeBuffer.size();
    // Rejects a write whose end would pass the largest int64 position.
    if (size > static_cast<uint64_t>(std::numeric_limits<std::int64_t>::max() - m_filePosition))
        return Fail(InvalidArgument(__LINE__));
    // Reserves a slot for every block up to the end position. With position 0, size 8 and block
    // size 4 this gives 3, and unused slots stay null.
    const uint64_t needed = (static_cast<uint64_t>(m_filePosition) + size) / m_blockSize + 1;
    if (m_blocks.size() < needed)
        m_blocks.resize(needed, nullptr);
    const unsigned char* in = in_writeBuffer.data();
    std::int64_t written = 0;
    while (0 < size)
    {
        const uint64_t index = static_cast<uint64_t>(m_filePosition) / m_blockSize;
        const uint64_t offset = static_cast<uint64_t>(m_filePosition) % m_blockSize;
        if (nullptr == m_blocks[index])
        {
            m_blocks[index] = m_manager->AllocateMemoryFileBlock(m_blockSize);
            // On allocation failure the bytes already copied stay in place, and the updater still
            // raises the length to cover them.
            if (nullptr == m_blocks[index])
            {
                const DSIException error(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIMemAllocErr"));
                if (ERROR_MODE_THROW == m_errorMode)
                    throw error;
                // Return mode reports -1 only when nothing was written and otherwise returns the
                // partial count.
                return (0 == written) ? -1 : written;
            }
        }
        const uint64_t count = std::min(m_blockSize - offset, size);
        std::memcpy(m_blocks[index]->GetBuffer() + offset, in, count);
        in += count;
        size -= count;
        written += static_cast<std::int64_t>(count);
        m_filePosition += static_cast<std::int64_t>(count);
    }
    return written;
}

std::int64_t MemoryFile::Seek(std::int64_t in_offset, SeekDirection in_direction)
{
    FileLengthUpdater updater(m_fileLength, m_filePosition);
    constexpr std::int64_t MAX = std::numeric_limits<std::int64_t>::max();
    std::int64_t target = 0;
    bool ok = true;
    switch (in_direction)
    {
        case DIRECTION_FORWARD:
            // A forward offset may be negative, and a positive one must not push the position past
            // the int64 maximum.
            ok = (in_offset <= 0) || (in_offset <= MAX - m_filePosition);
            target = ok ? m_filePosition + in_offset : 0;
            break;
        case DIRECTION_BACKWARD:
            // Backward needs a non-negative offset no larger than the position; for example,
            // position 5 allows offsets 0 to 5.
            ok = (0 <= in_offset) && (in_offset <= m_filePosition);
            target = ok ? m_filePosition - in_offset : 0;
            break;
        case DIRECTION_FROM_START:
            // From the start, the offset is used as given, and going beyond the length grows the
            // length through the updater.
            target = in_offset;
            break;
        case DIRECTION_FROM_END:
            // From the end counts back from the length, so length 10 and offset 3 give position 7.
            ok = (0 <= in_offset) && (in_offset <= m_fileLength);
            target = ok ? m_fileLength - in_offset : 0;
            break;
        default:
            CORVO_ASSERT(false);
    }
    if (!ok)
    {
        return Fail(ProductException(
            corvo_wstring(u"MemFileSeekError"),
            std::vector<corvo_wstring>{
                NumberConverter::ConvertInt64ToWString(in_offset),
                corvo_wstring((DIRECTION_FORWARD == in_direction) ? u"DIRECTION_FORWARD" : u"DIRECTION_BACKWARD"),
                NumberConverter::ConvertInt64ToWString(m_filePosition)}));
    }
    CORVO_ASSERT(target >= 0);
    m_filePosition = target;
    return m_filePosition;
}

std::int64_t MemoryFile::Extend(std::int64_t in_size)
{
    if (in_size < 0)
    {
        return Fail(
            ProductException(corvo_wstring(u"BinaryFileNegSize"),
                             std::vector<corvo_wstring>{corvo_wstring(u"Corvo::Support"), corvo_wstring(u"BinaryFile"),
                                                        corvo_wstring(u"Extend"), FakeFileName(),
                                                        NumberConverter::ConvertInt64ToWString(in_size)}));
    }
    // Extend only grows or keeps the length. It allocates no blocks, so reads in the new range
    // stop at the first unallocated block.
    if (in_size < m_fileLength)
    {
        return Fail(
            ProductException(corvo_wstring(u"BinaryFileExtendTooSmall"),
                             std::vector<corvo_wstring>{corvo_wstring(u"Corvo::DSI::MemoryFile"),
                                                        NumberConverter::ConvertInt64ToWString(in_size), FakeFileName(),
                                                        NumberConverter::ConvertInt64ToWString(m_fileLength)}));
    }
    m_fileLength = in_size;
    return m_fileLength;
}
