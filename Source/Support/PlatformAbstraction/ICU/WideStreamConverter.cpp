/*
 * Converts text between encodings in chunks into caller-given target buffers that may be smaller
 * than the output, optionally ending each target with a NUL code unit. AbstractWideStreamConverter
 * holds the shared state: source and target cursors, the byte count, and the flags
 * m_finishedSource, m_hasPending and m_targetFull, which Convert reads to return either a count or
 * -1. WideStreamBlitter copies bytes when no conversion is needed, SiconvStreamConverter calls a
 * siconv function, and WideStreamConverter goes through ICU with a UTF-16 pivot. Callers set
 * source and target, call Convert, and supply a new target whenever one is reported full.
 */
#include "WideStreamConverter.h"

#include "Corvo.h"
#include "EncodingInfo.h"
#include "ICUUtils.h"
#include "Exceptions/SupportErrors.h"

#include <algorithm>
#include <cstring>

namespace Corvo {
namespace Support {

namespace {

// A length of -3 asks for the buffer to be measured up to its terminator in the given encoding,
// and a null buffer then counts as empty. The assertions require a non-negative length that does
// not wrap the address space past the buffer's start.
std::int64_t ResolveLength(const void* in_buffer, std::int64_t in_length, EncodingType in_encoding)
{
    CORVO_ASSERT(in_buffer || !in_length);
    if (in_length == -3)
        in_length = in_buffer ? EncodingInfo::GetNullTerminatedStringLength(in_buffer, in_encoding) : 0;
    CORVO_ASSERT(0 <= in_length);
    CORVO_ASSERT(reinterpret_cast<std::uintptr_t>(in_buffer) <= UINTPTR_MAX - static_cast<std::uintptr_t>(in_length));
    return in_length;
}

// Wraps caller memory as a mapped siconv buf with the read position at 0 and the write position at
// in_put. Passing the size presents the memory as readable input; passing 0 presents it as empty
// output.
buf MapBuf(void* in_memory, size_t in_size, size_t in_put)
{
    return buf{static_cast<char*>(in_memory), in_size, _BUF_MAPPED, 0, in_put};
}

} // namespace

// ---- base ---------------------------------------------------------------------------------

AbstractWideStreamConverter::AbstractWideStreamConverter(EncodingType in_source, EncodingType in_target,
                                                         bool in_nulTerminate)
    : m_sourceEnc(in_source), m_targetEnc(in_target), m_nulTerminate(in_nulTerminate),
      m_targetCodeUnitSize(static_cast<std::uint8_t>(EncodingInfo::GetNumBytesInCodeUnit(in_target))),
      m_maxBytesInTargetCodePoint(static_cast<std::uint8_t>(EncodingInfo::GetMaxCodeUnitsPerCharacter(in_target) *
                                                            EncodingInfo::GetNumBytesInCodeUnit(in_target)))
{}

// Clearing m_finishedSource makes the next Convert take at least one step, even for an empty
// source.
void AbstractWideStreamConverter::SetSourceBuffer(const void* in_buffer, std::int64_t in_length)
{
    m_sourceLength = ResolveLength(in_buffer, in_length, m_sourceEnc);
    m_sourceBuffer = m_sourcePtr = static_cast<const unsigned char*>(in_buffer);
    m_finishedSource = false;
}

// A new target resets the count and the full flag but keeps m_hasPending, so output left over from
// the previous target continues into this one.
void AbstractWideStreamConverter::SetTargetBuffer(void* in_buffer, std::int64_t in_length)
{
    m_targetLength = ResolveLength(in_buffer, in_length, m_targetEnc);
    m_targetBuffer = m_targetPtr = static_cast<unsigned char*>(in_buffer);
    m_bytesWritten = 0;
    m_targetFull = false;
}

bool AbstractWideStreamConverter::CanConvert(EncodingType in_source, EncodingType in_target)
{
    return in_source == m_sourceEnc && in_target == m_targetEnc;
}

// Returns the bytes written to the current target once it is full or the call is final. Returns -1
// when all source went in without filling the target, meaning more source is wanted. A target
// already full returns its count again without converting, so the caller must give a new target
// first.
std::int32_t AbstractWideStreamConverter::Convert(bool in_isFinal)
{
    m_isFinal = in_isFinal;
    if (m_targetFull)
        return static_cast<std::int32_t>(m_bytesWritten);
    // A final call runs a step even with the source used up, so held state is flushed and a
    // terminator is written.
    if (HasMoreToConvert() || in_isFinal)
    {
        if (m_nulTerminate)
        {
            DoConvertWithNul();
            // A target with room beyond its terminator that took nothing can never take the next
            // character whole: giving the same target again would make no progress for ever.
            if (m_targetFull && m_bytesWritten == 0 && m_targetLength > m_targetCodeUnitSize && HasMoreToConvert())
                Errors::ThrowInvalidLength(CORVO_THROW_SITE("ThrowInvalidLength"));
        }
        else
        {
            DoConvert();
        }
    }
    if (m_targetFull || in_isFinal)
        return static_cast<std::int32_t>(m_bytesWritten);
    // Reaching here without a full target means the step consumed all source.
    CORVO_ASSERT(m_finishedSource);
    return -1;
}

// Work remains while source is unread, converted output is held back, or, on a final call, the
// concrete converter still holds an incomplete input character.
bool AbstractWideStreamConverter::HasMoreToConvert()
{
    return !m_finishedSource || m_hasPending || (m_isFinal && HasPendingInput());
}

// Marks the source done and drops pending output, so a later non-final Convert with no new source
// does nothing.
void AbstractWideStreamConverter::Reset()
{
    m_hasPending = false;
    m_finishedSource = true;
}

// Output is pending only when the target stopped the step; the target also counts as full when the
// cursor landed exactly on its end.
void AbstractWideStreamConverter::FinishPlainStep(bool in_stoppedByTarget)
{
    m_hasPending = in_stoppedByTarget;
    m_targetFull = in_stoppedByTarget || m_targetPtr == TargetEnd();
}

// A target smaller than one code unit cannot take even the terminator. It is marked full with
// output pending, so Convert returns 0 for it without the no-progress error.
bool AbstractWideStreamConverter::TargetTooSmallForTerminator()
{
    if (m_targetLength >= m_targetCodeUnitSize)
        return false;
    m_targetFull = true;
    m_hasPending = true;
    return true;
}

void AbstractWideStreamConverter::WriteTerminator()
{
    // The terminator is written at the cursor without advancing it or counting it, so returned
    // lengths exclude it; callers reserve one code unit for it.
    memset(m_targetPtr, 0, m_targetCodeUnitSize);
}

// ---- blitter ------------------------------------------------------------------------------

WideStreamBlitter::WideStreamBlitter(EncodingType in_source, EncodingType in_target, bool in_nulTerminate)
    : AbstractWideStreamConverter(in_source, in_target, in_nulTerminate)
{}

bool WideStreamBlitter::CanKeepCharactersWhole(EncodingType in_encoding)
{
    // Accepts every encoding whose value is at most ENC_UTF32_BE, plus any whose characters are
    // one byte. Blit cuts to a boundary only for UTF-8, UTF-16 and UTF-32, and single-byte cuts
    // need none.
    return in_encoding <= ENC_UTF32_BE || EncodingInfo::GetMaxBytesPerCharacter(in_encoding) == 1;
}

// Copies as many source bytes as fit in in_room. Source and target share an encoding on this path,
// so the target encoding also describes the source bytes when cutting back to a character start.
void WideStreamBlitter::Blit(std::int64_t in_room, bool in_wholeCharacters)
{
    const std::int64_t left = SourceLeft();
    if (in_room < 0 || left < 0)
        Errors::ThrowGeneral(CORVO_THROW_SITE("InvalidBuffPos"), "InvalidBuffPos");
    std::int64_t n = std::min(in_room, left);
    if (in_wholeCharacters && n < left)
    {
        // Cut back to the start of the character that does not fit.
        const unsigned char* s = m_sourcePtr;
        switch (m_targetEnc)
        {
            case ENC_UTF8:
                // Steps back over continuation bytes to the lead byte. Room 4, with a three-byte
                // character at offsets 2 to 4, tests s[4] and s[3] and leaves n = 2. Reading s[n]
                // stays inside the source because n < left.
                while (n > 0 && (s[n] & 0xC0) == 0x80)
                    --n;
                break;
            case ENC_UTF16_LE:
            case ENC_UTF16_BE:
            {
                // Rounds down to whole units, then drops one more unit if the last kept unit is a
                // high surrogate (high byte D8 to DB), whose pair would otherwise be split. hi
                // picks the byte holding the high bits for the byte order.
                n &= ~std::int64_t(1);
                const int hi = m_targetEnc == ENC_UTF16_LE ? 1 : 0;
                if (n >= 2 && (s[n - 2 + hi] & 0xFC) == 0xD8)
                    n -= 2;
                break;
            }
            case ENC_UTF32_LE:
            case ENC_UTF32_BE:
                n &= ~std::int64_t(3);
                break;
            default:
                break;
        }
    }
    // Nothing to copy may come with a buffer that has no pointer yet, which memcpy must never be given.
    if (n > 0)
        memcpy(m_targetPtr, m_sourcePtr, static_cast<size_t>(n));
    m_targetPtr += n;
    m_sourcePtr += n;
    m_bytesWritten += n;
    // Stopping short leaves source for the next target; a complete copy still marks the target
    // full if it used exactly in_room.
    if (n < left)
    {
        m_finishedSource = false;
        m_targetFull = true;
        m_hasPending = true;
    }
    else
    {
        m_finishedSource = true;
        m_hasPending = false;
        m_targetFull = n == in_room;
    }
}

void WideStreamBlitter::DoConvert()
{
    // Without a terminator, characters may be split across targets.
    Blit(TargetEnd() - m_targetPtr, false);
}

void WideStreamBlitter::DoConvertWithNul()
{
    const std::int64_t room = TargetEnd() - m_targetPtr;
    if (room < m_targetCodeUnitSize)
    {
        // Not even a terminator fits.
        m_targetFull = true;
        m_hasPending = true;
        return;
    }
    // One code unit is kept back for the terminator, and only whole characters go into the rest.
    Blit(room - m_targetCodeUnitSize, true);
    WriteTerminator();
}

// ---- siconv -------------------------------------------------------------------------------

SiconvStreamConverter::SiconvStreamConverter(EncodingType in_source, EncodingType in_target, bool in_nulTerminate,
                                             siconv_fn in_conv)
    : AbstractWideStreamConverter(in_source, in_target, in_nulTerminate), m_siconvConv(in_conv)
{
    // Both holding areas start empty. m_unconvertedBuff keeps an incomplete source character
    // between chunks; m_convertedBuff keeps a converted character that did not fit the target.
    m_unconvertedBuff = MapBuf(m_unconvertedBytes, sizeof m_unconvertedBytes, 0);
    m_convertedBuff = MapBuf(m_convertedBytes, sizeof m_convertedBytes, 0);
    CORVO_ASSERT(m_siconvConv);
}

void SiconvStreamConverter::ThrowBadInputError(const buf& in_failing)
{
    // Reports the source encoding and, in hex, the unread bytes of the buffer that failed.
    Errors::ThrowGeneral(CORVO_THROW_SITE("ICUBadInputErr"), "ICUBadInputErr",
                         {ICUUtils::GetEncoding(m_sourceEnc),
                          Errors::HexBytes(in_failing.base + in_failing.get, buf_len(&in_failing), 2)});
}

// Converts the rest of the source into io_target. Returns true when the target stopped conversion
// with source left, and false when all source was consumed or held. SICONV_FINAL is passed only on
// a final call, so an incomplete trailing character is held until then rather than reported.
bool SiconvStreamConverter::DoSiconvConvert(buf* io_target)
{
    const int flags = SICONV_STRICT | (m_isFinal ? SICONV_FINAL : 0);
    const std::int64_t sourceRemaining = SourceLeft();
    buf source = MapBuf(const_cast<unsigned char*>(m_sourcePtr), static_cast<size_t>(sourceRemaining),
                        static_cast<size_t>(sourceRemaining));
    // Must run before every return, since source.get counts the bytes read in this call.
    auto setReadPosition = [&] { m_sourcePtr += source.get; };

    if (buf_len(&m_unconvertedBuff))
    {
        // An incomplete character from the previous chunk, completed from this one.
        CORVO_ASSERT(0 <= sourceRemaining);
        buf_compact(&m_unconvertedBuff);
        // held counts the carried bytes before appending, so the bytes of this chunk used are
        // consumed minus held: 2 held, 2 appended and 3 consumed take 1 byte from the chunk.
        const size_t held = buf_len(&m_unconvertedBuff);
        const size_t n = std::min(buf_left(&m_unconvertedBuff), buf_len(&source));
        memcpy(m_unconvertedBuff.base + m_unconvertedBuff.put, source.base + source.get, n);
        m_unconvertedBuff.put += n;
        const int32_t rc = m_siconvConv(&m_unconvertedBuff, io_target, flags);
        const size_t consumed = m_unconvertedBuff.get;
        if (rc == SICONV_BAD_INPUT)
            ThrowBadInputError(m_unconvertedBuff);
        // Still incomplete with nothing consumed: all the appended bytes stay held, and the whole
        // chunk, which the assertion requires them to cover, counts as read.
        if (rc == SICONV_NEED_INPUT && consumed == 0)
        {
            buf_lose(&source, n);
            CORVO_ASSERT(!buf_len(&source));
            setReadPosition();
            m_finishedSource = true;
            return false;
        }
        const size_t taken = consumed > held ? consumed - held : 0;
        buf_lose(&source, taken);
        if (rc == SICONV_TARGET_FULL)
        {
            setReadPosition();
            // The source is finished only if the carried character used up the whole chunk.
            m_finishedSource = !buf_len(&source);
            // The appended bytes not consumed are still in the source chunk.
            m_unconvertedBuff.put -= n - taken;
            buf_compact(&m_unconvertedBuff);
            return true;
        }
        // The carried character is converted, so the holding area empties and conversion goes on
        // from the chunk.
        m_unconvertedBuff.get = m_unconvertedBuff.put = 0;
    }
    if (!buf_len(&source))
    {
        setReadPosition();
        m_finishedSource = true;
        return false;
    }
    const int32_t rc = m_siconvConv(&source, io_target, flags);
    if (rc == SICONV_BAD_INPUT)
        ThrowBadInputError(source);
    // An incomplete character at the chunk's end moves into m_unconvertedBuff and counts as read,
    // to be completed from the next chunk.
    if (rc == SICONV_NEED_INPUT)
    {
        const size_t srcLeft = buf_len(&source);
        CORVO_ASSERT(srcLeft < buf_left(&m_unconvertedBuff));
        memcpy(m_unconvertedBuff.base + m_unconvertedBuff.put, source.base + source.get, srcLeft);
        m_unconvertedBuff.put += srcLeft;
        buf_lose(&source, srcLeft);
    }
    setReadPosition();
    if (!buf_len(&source))
    {
        m_finishedSource = true;
        return false;
    }
    return true;
}

bool SiconvStreamConverter::ConvertInto(unsigned char* in_limit)
{
    // Maps the range from the cursor to in_limit as output. The target counts as full when
    // conversion stopped for room or filled the range exactly.
    buf target = MapBuf(m_targetPtr, static_cast<size_t>(in_limit - m_targetPtr), 0);
    const bool full = DoSiconvConvert(&target);
    m_bytesWritten += static_cast<std::int64_t>(target.put);
    m_targetPtr += target.put;
    m_targetFull = full || target.put == target.size;
    return full;
}

// Lets characters split across targets. It first drains bytes held from an earlier split, then
// converts. If the room left is smaller than the next character, it converts that character aside
// and copies in its first bytes. Returns whether output remains for a later target.
bool SiconvStreamConverter::DoSiconvConvertWithPartials(unsigned char* in_targetEnd)
{
    CORVO_ASSERT(in_targetEnd >= m_targetPtr);
    if (buf_len(&m_convertedBuff))
    {
        const size_t n = std::min(buf_len(&m_convertedBuff), static_cast<size_t>(in_targetEnd - m_targetPtr));
        memcpy(m_targetPtr, m_convertedBuff.base + m_convertedBuff.get, n);
        buf_lose(&m_convertedBuff, n);
        m_targetPtr += n;
        m_bytesWritten += static_cast<std::int64_t>(n);
        m_hasPending = buf_len(&m_convertedBuff) != 0;
        m_targetFull = m_targetPtr == in_targetEnd;
        if (m_targetFull)
            return m_hasPending;
    }
    // All source consumed without filling the target leaves nothing pending.
    if (!ConvertInto(in_targetEnd))
        return false;
    if (m_targetPtr == in_targetEnd)
        return true;
    // The next character is wider than the room left: convert it aside and fill the room with
    // its first bytes, the rest opening the next target.
    const size_t room = static_cast<size_t>(in_targetEnd - m_targetPtr);
    CORVO_ASSERT(room < m_maxBytesInTargetCodePoint);
    m_convertedBuff.get = m_convertedBuff.put = 0;
    DoSiconvConvert(&m_convertedBuff);
    CORVO_ASSERT(buf_len(&m_convertedBuff) > room);
    memcpy(m_targetPtr, m_convertedBuff.base, room);
    buf_lose(&m_convertedBuff, room);
    m_targetPtr += room;
    m_bytesWritten += static_cast<std::int64_t>(room);
    m_targetFull = true;
    m_hasPending = true;
    return true;
}

void SiconvStreamConverter::DoConvert()
{
    FinishPlainStep(DoSiconvConvertWithPartials(TargetEnd()));
}

void SiconvStreamConverter::DoConvertWithNul()
{
    if (TargetTooSmallForTerminator())
        return;
    // Characters are never split here: conversion stops one code unit short of the end, anything
    // left waits for the next target, and m_convertedBuff is not used.
    m_hasPending = ConvertInto(TargetEnd() - m_targetCodeUnitSize);
    WriteTerminator();
}

void SiconvStreamConverter::Reset()
{
    AbstractWideStreamConverter::Reset();
    // Emptying both holding areas keeps bytes of the previous value out of the next.
    m_unconvertedBuff.get = m_unconvertedBuff.put = 0;
    m_convertedBuff.get = m_convertedBuff.put = 0;
}

bool SiconvStreamConverter::HasPendingInput()
{
    // An incomplete source character still held is input that a final call must still pass to
    // siconv.
    return buf_len(&m_unconvertedBuff) != 0;
}

// ---- ICU ----------------------------------------------------------------------------------

namespace {
// Opens an ICU converter by the encoding's ICU name. An ambiguous alias is accepted, and any other
// non-zero status closes the converter and throws.
UConverter* OpenConverter(EncodingType in_encoding)
{
    UErrorCode status = U_ZERO_ERROR;
    const char* name = ICUUtils::GetEncoding(in_encoding);
    UConverter* conv = ucnv_open(name, &status);
    if (!conv || (status != U_ZERO_ERROR && status != U_AMBIGUOUS_ALIAS_WARNING))
    {
        if (conv)
            ucnv_close(conv);
        Errors::ThrowGeneral(CORVO_THROW_SITE("ICUCreateUConverterErr"), "ICUCreateUConverterErr", {name});
    }
    return conv;
}
} // namespace

WideStreamConverter::WideStreamConverter(EncodingType in_source, EncodingType in_target, bool in_nulTerminate)
    : AbstractWideStreamConverter(in_source, in_target, in_nulTerminate)
{
    m_sourceConverter = OpenConverter(in_source);
    // The source converter is closed before rethrowing, since a constructor that throws never runs
    // the destructor.
    try
    {
        m_targetConverter = OpenConverter(in_target);
    }
    catch (...)
    {
        ucnv_close(m_sourceConverter);
        throw;
    }
    // Withhold relies on m_targetPartialBuffer holding one whole target character.
    CORVO_ASSERT(sizeof(m_targetPartialBuffer) >= m_maxBytesInTargetCodePoint);
    // An empty pivot range makes the first conversion step fill the pivot from source.
    m_pivotSource = m_pivotLimit = m_pivotBuffer;
}

WideStreamConverter::~WideStreamConverter()
{
    ucnv_close(m_sourceConverter);
    ucnv_close(m_targetConverter);
}

void WideStreamConverter::CheckError(UErrorCode in_status)
{
    // Overflow only means an output range filled, which callers handle. Invalid, truncated or
    // illegal input throws with both encodings and the whole source in hex; any other status
    // throws an ICU conversion error.
    if (in_status == U_ZERO_ERROR || in_status == U_BUFFER_OVERFLOW_ERROR)
        return;
    if (in_status == U_INVALID_CHAR_FOUND || in_status == U_TRUNCATED_CHAR_FOUND || in_status == U_ILLEGAL_CHAR_FOUND)
    {
        Errors::ThrowGeneral(CORVO_THROW_SITE("ICUEncodingError"), "ICUEncodingError",
                             {std::to_string(in_status), u_errorName(in_status), ICUUtils::GetEncoding(m_sourceEnc),
                              ICUUtils::GetEncoding(m_targetEnc),
                              Errors::HexBytes(m_sourceBuffer, static_cast<size_t>(m_sourceLength), 2)});
    }
    Errors::ThrowICUConversionError(CORVO_THROW_SITE("ICUConvError"), in_status);
}

void WideStreamConverter::FillPivot()
{
    // Decodes source into the pivot from its start, replacing what it held, so both callers call
    // it only once the pivot is used up. Status stays zero only when all source was consumed;
    // overflow means the pivot filled first. m_flushedAtLastFill records whether this fill flushed
    // the decoder.
    const char* source = reinterpret_cast<const char*>(m_sourcePtr);
    UChar* pivot = m_pivotBuffer;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_toUnicode(m_sourceConverter, &pivot, m_pivotBuffer + PIVOT_UNITS, &source,
                   reinterpret_cast<const char*>(m_sourceBuffer + m_sourceLength), nullptr, m_isFinal, &status);
    m_sourcePtr = reinterpret_cast<const unsigned char*>(source);
    m_flushedAtLastFill = m_isFinal;
    m_pivotSource = m_pivotBuffer;
    m_pivotLimit = pivot;
    m_hasPending = true;
    if (status == U_ZERO_ERROR)
        m_finishedSource = true;
    else
        CheckError(status);
}

// Alternates encoding the pivot into the target up to in_limit with refilling the pivot. Returns
// true when the target stopped conversion, by overflow or with pivot left. Returns false when the
// source is done and, on a final call, the decoder has been flushed.
bool WideStreamConverter::ConvertToLimit(unsigned char* in_limit)
{
    for (;;)
    {
        char* target = reinterpret_cast<char*>(m_targetPtr);
        const UChar* pivot = m_pivotSource;
        UErrorCode status = U_ZERO_ERROR;
        // Flush only with the end of the final input in the pivot: a pivot filled to its end may
        // stop between the two halves of a surrogate pair.
        ucnv_fromUnicode(m_targetConverter, &target, reinterpret_cast<char*>(in_limit), &pivot, m_pivotLimit, nullptr,
                         FlushTarget(), &status);
        m_bytesWritten += reinterpret_cast<unsigned char*>(target) - m_targetPtr;
        m_targetPtr = reinterpret_cast<unsigned char*>(target);
        m_pivotSource = const_cast<UChar*>(pivot);
        if (status != U_ZERO_ERROR)
        {
            CheckError(status);
            return true;
        }
        if (m_pivotSource < m_pivotLimit)
            return true;
        // A final call that follows non-final fills needs one more fill, with flushing, even with
        // the source consumed.
        if (m_finishedSource && (m_flushedAtLastFill || !m_isFinal))
            return false;
        FillPivot();
    }
}

void WideStreamConverter::Withhold(unsigned char* in_from)
{
    // Moves the bytes written since in_from into m_targetPartialBuffer and takes them off the
    // target and the count, zeroing them there. The target then holds only whole characters, and
    // FlushPartial writes the moved bytes first into the next target. More than one character's
    // worth throws.
    const size_t n = static_cast<size_t>(m_targetPtr - in_from);
    if (n + m_targetPartialCount > m_maxBytesInTargetCodePoint)
        Errors::ThrowGeneral(CORVO_THROW_SITE("InvalidNumCodePtInBuffer"), "InvalidNumCodePtInBuffer");
    memcpy(m_targetPartialBuffer + m_targetPartialCount, in_from, n);
    m_targetPartialCount = static_cast<std::uint8_t>(m_targetPartialCount + n);
    memset(in_from, 0, n);
    m_bytesWritten -= static_cast<std::int64_t>(n);
    m_targetPtr = in_from;
    m_targetFull = true;
    m_hasPending = true;
}

// Encodes one pivot unit per ucnv_fromUnicode call, so an overflow leaves only the last character
// part-written for Withhold to take back. The limit reserves the terminator's code unit. The first
// pass gives an empty input range, which only lets the converter write out bytes it already holds.
void WideStreamConverter::ConvertByUnits()
{
    char* const limit = reinterpret_cast<char*>(TargetEnd() - m_targetCodeUnitSize);
    bool first = true;
    for (;;)
    {
        unsigned char* start = m_targetPtr;
        char* target = reinterpret_cast<char*>(start);
        const UChar* pivot = m_pivotSource;
        const UChar* end = first ? pivot : (pivot < m_pivotLimit ? pivot + 1 : pivot);
        first = false;
        UErrorCode status = U_ZERO_ERROR;
        ucnv_fromUnicode(m_targetConverter, &target, limit, &pivot, end, nullptr, false, &status);
        m_bytesWritten += reinterpret_cast<unsigned char*>(target) - start;
        m_targetPtr = reinterpret_cast<unsigned char*>(target);
        m_pivotSource = const_cast<UChar*>(pivot);
        if (status != U_ZERO_ERROR)
        {
            CheckError(status);
            // The character does not fit whole: keep its first bytes for the next target.
            Withhold(start);
            return;
        }
        if (m_pivotSource < m_pivotLimit)
            continue;
        if (m_finishedSource && (!m_isFinal || m_flushedAtLastFill))
        {
            // The target counts as full only if the last character ended exactly where the
            // terminator goes.
            m_targetFull = m_targetPtr == reinterpret_cast<unsigned char*>(limit);
            m_hasPending = false;
            return;
        }
        FillPivot();
    }
}

// Writes the bytes withheld from the previous target, then lets the converter write the rest of
// that character by a call with empty input. Returns false when they do not fit, or when the rest
// overflows again; in that case everything written here is withheld once more.
bool WideStreamConverter::FlushPartial()
{
    if (!m_targetPartialCount)
        return true;
    unsigned char* const limit = TargetEnd() - m_targetCodeUnitSize;
    if (limit - m_targetPtr < m_targetPartialCount)
    {
        m_targetFull = true;
        m_hasPending = true;
        return false;
    }
    unsigned char* start = m_targetPtr;
    memcpy(m_targetPtr, m_targetPartialBuffer, m_targetPartialCount);
    m_targetPtr += m_targetPartialCount;
    m_bytesWritten += m_targetPartialCount;
    m_targetPartialCount = 0;
    memset(m_targetPartialBuffer, 0, sizeof m_targetPartialBuffer);
    char* target = reinterpret_cast<char*>(m_targetPtr);
    const UChar* pivot = m_pivotSource;
    UErrorCode status = U_ZERO_ERROR;
    ucnv_fromUnicode(m_targetConverter, &target, reinterpret_cast<char*>(limit), &pivot, pivot, nullptr, false,
                     &status);
    m_bytesWritten += reinterpret_cast<unsigned char*>(target) - m_targetPtr;
    m_targetPtr = reinterpret_cast<unsigned char*>(target);
    if (status == U_ZERO_ERROR)
        return true;
    CheckError(status);
    Withhold(start);
    return false;
}

void WideStreamConverter::DoConvert()
{
    FinishPlainStep(ConvertToLimit(TargetEnd()));
}

// Flushes withheld bytes, converts in bulk up to a margin, then finishes unit by unit, so a last
// character that does not fit can be withheld whole.
void WideStreamConverter::DoConvertWithNul()
{
    if (TargetTooSmallForTerminator())
        return;
    const std::int64_t room = TargetEnd() - m_targetPtr;
    if (!FlushPartial())
        return;
    // For a new 100-byte target with 1-byte code units and characters of at most 4 bytes, after
    // flushing 2 withheld bytes: bulk = 100 - 4 - 2 - 1 = 93. This leaves room for one widest
    // character and the terminator.
    const std::int64_t bulk = room - m_maxBytesInTargetCodePoint - m_bytesWritten - m_targetCodeUnitSize;
    // Bulk conversion that uses up all source leaves the target not full and nothing pending;
    // otherwise, or with no bulk room, the unit-by-unit pass takes over.
    if (bulk > 0 && !ConvertToLimit(m_targetPtr + bulk))
    {
        m_targetFull = false;
        m_hasPending = false;
    }
    else
    {
        ConvertByUnits();
    }
    WriteTerminator();
}

void WideStreamConverter::Reset()
{
    AbstractWideStreamConverter::Reset();
    m_targetPartialCount = 0;
    // Both converters start afresh: neither may carry a character of the previous value.
    ucnv_resetToUnicode(m_sourceConverter);
    ucnv_resetFromUnicode(m_targetConverter);
    // Emptying the pivot drops decoded text not yet encoded.
    m_pivotSource = m_pivotLimit = m_pivotBuffer;
    m_flushedAtLastFill = false;
}

bool WideStreamConverter::HasPendingInput()
{
    UErrorCode status = U_ZERO_ERROR;
    // Asks ICU whether the source converter holds bytes of an incomplete character.
    return ucnv_toUCountPending(m_sourceConverter, &status) > 0;
}

// ---- factory ------------------------------------------------------------------------------

IWideStreamConverter* WideStreamConverterFactory::CreateStreamConverter(EncodingType in_source, EncodingType in_target,
                                                                        bool in_nulTerminate)
{
    // Copying applies when the encodings match, or when US-ASCII goes to an ASCII-compatible
    // target, whose bytes are the same.
    const bool copy =
        in_source == in_target || (in_source == ENC_US_ASCII && EncodingInfo::IsASCIICompatible(in_target));
    // A terminated copy must end on a character boundary, which bytes alone show only for some
    // encodings; the others go through ICU.
    if (copy && (!in_nulTerminate || WideStreamBlitter::CanKeepCharactersWhole(in_target)))
        return new WideStreamBlitter(in_source, in_target, in_nulTerminate);
    // With optimization on, a siconv function for the pair is used when one exists; every other
    // pair goes through ICU.
    if (m_useOptimized)
    {
        if (siconv_fn fn = siconv_func(siconv_type_of_encoding(in_source), siconv_type_of_encoding(in_target)))
            return new SiconvStreamConverter(in_source, in_target, in_nulTerminate, fn);
    }
    return new WideStreamConverter(in_source, in_target, in_nulTerminate);
}

} // namespace Support
} // namespace Corvo
