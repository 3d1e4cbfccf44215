/*
 * Packs a byte string into a form with no zero bytes, and unpacks it again, for variable-length
 * sort keys. EncodeNulls spreads each 7 input bits into an output byte whose top bit is always
 * set, so every 7 input bytes become 8 output bytes. DecodeNulls reverses this. The two
 * Get...BufferLength methods give the output size each conversion needs, and an assertion checks
 * the buffer size against them before any work starts.
 */
#include "TypedDataWrapper/SortKey.h"

#include "Exceptions/SupportErrors.h"

namespace Corvo::Support {
bool ISortKeyGetter::RetrieveData(const uint8_t*, size_t, SqlData*, int64_t, int64_t)
{
    Errors::ThrowDiagError(63, "NotImplYet");
}

size_t ISortKeyGetter::GetEncodeNullsBufferLength(const uint8_t* in_variableSortKeyBuffer, size_t in_length)
{
    CORVO_ASSERT(in_variableSortKeyBuffer);
    // Worked: 3 bytes give 3*8/7 = 3, plus 1 for the partial group, so 4; 7 bytes give exactly 8.
    return in_length * 8 / 7 + (in_length % 7 ? 1 : 0);
}

size_t ISortKeyGetter::EncodeNulls(const uint8_t* in_variableSortKeyBuffer, size_t in_length,
                                   uint8_t* out_nonNullSortKeyBuffer, size_t in_nonNullSortKeyBufferLength)
{
    CORVO_ASSERT(in_variableSortKeyBuffer);
    CORVO_ASSERT(out_nonNullSortKeyBuffer);
    CORVO_ASSERT(in_length != 0 && in_nonNullSortKeyBufferLength != 0);
    CORVO_ASSERT(in_nonNullSortKeyBufferLength >=
                 ISortKeyGetter::GetEncodeNullsBufferLength(in_variableSortKeyBuffer, in_length));
    const uint8_t* in = in_variableSortKeyBuffer;
    const uint8_t* inEnd = in + in_length;
    uint8_t* out = out_nonNullSortKeyBuffer;
    uint8_t* const outEnd = out + in_nonNullSortKeyBufferLength;
    // Residue: pending bits, left-aligned in one byte.
    uint8_t residue = 0;
    // Counts the input bytes consumed since the last flush; after 7 of them the residue holds a
    // full 7 bits and is written out on its own.
    int size = 0;
    while (in < inEnd || size > 0)
    {
        CORVO_ASSERT(out < outEnd);
        // A flush byte is also written when input runs out while bits are still pending, which
        // pads the last group's low bits with zeros.
        if (7 == size || in == inEnd)
        {
            *out++ = static_cast<uint8_t>(0x80 | (residue >> 1));
            residue = 0;
            size = 0;
            continue;
        }
        const uint8_t x = *in++;
        *out++ = static_cast<uint8_t>(0x80 | (residue >> 1) | (x >> (size + 1)));
        residue = static_cast<uint8_t>(x << (7 - size));
        ++size;
    }
    return static_cast<size_t>(out - out_nonNullSortKeyBuffer);
}

size_t ISortKeyGetter::GetDecodeNullsBufferLength(const uint8_t* in_nonNullSortKeyBuffer, size_t in_length)
{
    CORVO_ASSERT(in_nonNullSortKeyBuffer);
    return in_length * 7 / 8;
}

size_t ISortKeyGetter::DecodeNulls(const uint8_t* in_nonNullSortKeyBuffer, size_t in_nonNullSortKeyBufferLength,
                                   uint8_t* out_variableSortKeyBuffer, size_t in_length)
{
    CORVO_ASSERT(in_nonNullSortKeyBuffer);
    CORVO_ASSERT(out_variableSortKeyBuffer);
    CORVO_ASSERT(in_length >=
                 ISortKeyGetter::GetDecodeNullsBufferLength(in_nonNullSortKeyBuffer, in_nonNullSortKeyBufferLength));
    const uint8_t* in = in_nonNullSortKeyBuffer;
    const uint8_t* const inEnd = in + in_nonNullSortKeyBufferLength;
    uint8_t* out = out_variableSortKeyBuffer;
    uint8_t residue = 0;
    // Number of data bits left over from the previous input byte, 0 to 6; each complete group of 8
    // input bytes brings it back to 0.
    int size = 0;
    while (in < inEnd)
    {
        CORVO_ASSERT(size >= 0 && size <= 6);
        if (size > 0)
        {
            const uint8_t y = *in++;
            *out++ = static_cast<uint8_t>(residue | (static_cast<uint8_t>(y << 1) >> size));
            // For size 1 this shift is 8, which clears the residue and ends the group.
            residue = static_cast<uint8_t>(y << (9 - size));
            --size;
        }
        else
        {
            // At the start of a group one byte holds only 7 data bits, so a second byte is needed
            // to complete the first output byte; a lone trailing byte trips the assertion.
            const uint8_t y1 = *in++;
            CORVO_ASSERT(in != inEnd);
            const uint8_t y2 = *in++;
            *out++ = static_cast<uint8_t>(static_cast<uint8_t>(y1 << 1) | ((y2 >> 6) & 1));
            residue = static_cast<uint8_t>(y2 << 2);
            size = 6;
        }
    }
    // Leftover bits can only be the encoder's zero padding, so any set bit means the input was not
    // produced by EncodeNulls.
    if (size > 0 && 0 != residue)
    {
        Errors::ThrowDiagError(63, "InvalidArgument");
    }
    return static_cast<size_t>(out - out_variableSortKeyBuffer);
}
} // namespace Corvo::Support
