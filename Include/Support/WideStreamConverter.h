// Stream converters: character data in one encoding turned into another piece by piece, source
// chunks and target buffers of any size handed in one at a time. Whatever does not fit (source
// left, bytes of a split character, decoded text) is carried from one call to the next.
#pragma once

#include "EncodingType.h"
#include "tools/buf.h"
#include "tools/siconv.h"

#include <unicode/ucnv.h>

#include <cstdint>

namespace Corvo {
namespace Support {

class IWideStreamConverter
{
public:
    virtual ~IWideStreamConverter() = default;

    // A length of -3 (SQL_NTS) means the buffer ends at its first NUL code unit.
    virtual void SetSourceBuffer(const void* in_buffer, std::int64_t in_length) = 0;
    virtual void SetTargetBuffer(void* in_buffer, std::int64_t in_length) = 0;
    virtual bool CanConvert(EncodingType in_source, EncodingType in_target) = 0;

    // The bytes written into the current target since it was set, when the target is full or
    // in_isFinal is set; -1 when the source chunk is used up and the target has room. The
    // terminator of terminated mode is not counted.
    virtual std::int32_t Convert(bool in_isFinal) = 0;
    virtual bool HasMoreToConvert() = 0;
    virtual void Reset() = 0;
    virtual bool HasPendingInput() { return false; }
};

class AbstractWideStreamConverter : public IWideStreamConverter
{
public:
    void SetSourceBuffer(const void* in_buffer, std::int64_t in_length) override;
    void SetTargetBuffer(void* in_buffer, std::int64_t in_length) override;
    bool CanConvert(EncodingType in_source, EncodingType in_target) override;
    std::int32_t Convert(bool in_isFinal) override;
    bool HasMoreToConvert() override;
    void Reset() override;

protected:
    AbstractWideStreamConverter(EncodingType in_source, EncodingType in_target, bool in_nulTerminate);

    virtual void DoConvert() = 0;
    virtual void DoConvertWithNul() = 0;

    std::int64_t SourceLeft() const { return m_sourceBuffer + m_sourceLength - m_sourcePtr; }
    unsigned char* TargetEnd() const { return m_targetBuffer + m_targetLength; }
    void WriteTerminator();
    // Plain mode: stopped by a full target, or the source used up.
    void FinishPlainStep(bool in_stoppedByTarget);
    // Terminated mode: a target shorter than one code unit takes nothing at all.
    bool TargetTooSmallForTerminator();

    EncodingType m_sourceEnc;
    EncodingType m_targetEnc;
    bool m_nulTerminate;
    bool m_finishedSource = true;
    bool m_targetFull = false;
    bool m_hasPending = false;
    const unsigned char* m_sourceBuffer = nullptr;
    const unsigned char* m_sourcePtr = nullptr;
    std::int64_t m_sourceLength = 0;
    unsigned char* m_targetBuffer = nullptr;
    unsigned char* m_targetPtr = nullptr;
    std::int64_t m_targetLength = 0;
    std::int64_t m_bytesWritten = 0;
    std::uint8_t m_targetCodeUnitSize;
    std::uint8_t m_maxBytesInTargetCodePoint;
    bool m_isFinal = false;
};

// Copies bytes: the encodings agree (or ASCII goes into an ASCII-compatible encoding). In
// terminated mode the copy ends on a character boundary of the encoding.
class WideStreamBlitter : public AbstractWideStreamConverter
{
public:
    WideStreamBlitter(EncodingType in_source, EncodingType in_target, bool in_nulTerminate);

    // Encodings whose character boundaries the copy can find in the bytes.
    static bool CanKeepCharactersWhole(EncodingType in_encoding);

protected:
    void DoConvert() override;
    void DoConvertWithNul() override;

private:
    void Blit(std::int64_t in_room, bool in_wholeCharacters);
};

// The fast path over siconv for the Unicode forms and the Western code pages.
class SiconvStreamConverter : public AbstractWideStreamConverter
{
public:
    SiconvStreamConverter(EncodingType in_source, EncodingType in_target, bool in_nulTerminate, siconv_fn in_conv);
    void Reset() override;
    bool HasPendingInput() override;

protected:
    void DoConvert() override;
    void DoConvertWithNul() override;

private:
    bool DoSiconvConvert(buf* io_target);
    bool ConvertInto(unsigned char* in_limit);
    bool DoSiconvConvertWithPartials(unsigned char* in_targetEnd);
    [[noreturn]] void ThrowBadInputError(const buf& in_failing);

    siconv_fn m_siconvConv;
    char m_unconvertedBytes[7];
    char m_convertedBytes[16];
    buf m_unconvertedBuff;
    buf m_convertedBuff;
};

// The general path: two ICU converters with a UTF-16 pivot between them.
class WideStreamConverter : public AbstractWideStreamConverter
{
public:
    WideStreamConverter(EncodingType in_source, EncodingType in_target, bool in_nulTerminate);
    ~WideStreamConverter() override;
    WideStreamConverter(const WideStreamConverter&) = delete;
    WideStreamConverter& operator=(const WideStreamConverter&) = delete;
    void Reset() override;
    bool HasPendingInput() override;

protected:
    void DoConvert() override;
    void DoConvertWithNul() override;

private:
    static constexpr std::size_t PIVOT_UNITS = 7168;

    void FillPivot();
    bool ConvertToLimit(unsigned char* in_limit);
    void ConvertByUnits();
    bool FlushPartial();
    void Withhold(unsigned char* in_from);
    void CheckError(UErrorCode in_status);
    bool FlushTarget() const { return m_isFinal && m_finishedSource && m_flushedAtLastFill; }

    UConverter* m_sourceConverter = nullptr;
    UConverter* m_targetConverter = nullptr;
    UChar m_pivotBuffer[PIVOT_UNITS];
    UChar* m_pivotSource;
    UChar* m_pivotLimit;
    unsigned char m_targetPartialBuffer[16] = {};
    std::uint8_t m_targetPartialCount = 0;
    bool m_flushedAtLastFill = false;
};

class IWideStreamConverterFactory
{
public:
    virtual ~IWideStreamConverterFactory() = default;
    virtual void SetUseOptimizedConverter(bool in_useOptimized) = 0;
    virtual IWideStreamConverter* CreateStreamConverter(EncodingType in_source, EncodingType in_target,
                                                        bool in_nulTerminate) = 0;
};

class WideStreamConverterFactory : public IWideStreamConverterFactory
{
public:
    void SetUseOptimizedConverter(bool in_useOptimized) override { m_useOptimized = in_useOptimized; }
    // A new converter owned by the caller.
    IWideStreamConverter* CreateStreamConverter(EncodingType in_source, EncodingType in_target,
                                                bool in_nulTerminate) override;

private:
    bool m_useOptimized = true;
};

} // namespace Support
} // namespace Corvo
