/*
 * Converts between bytes and hexadecimal text, and delivers binary and character values into
 * SqlData cells piece by piece, from a byte offset up to a maximum size per call. The binary and
 * character variants copy into a buffer the cell owns, while the variable binary variant points
 * the cell at the caller's bytes. Character data is first converted to the cell's encoding when it
 * differs, then cut at character boundaries. The copying output functions return true only when
 * bytes remain for a later call, and every output function marks the cell null for null input.
 */
#include "DSITypeUtilities.h"

#include <cstring>
#include <span>
#include <vector>

#include "Corvo.h"
#include "DSIException.h"
#include "EncodingInfo.h"
#include "IResult.h"
#include "IStringConverter.h"
#include "Platform.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Upper-case digits, so BinaryToHexString always writes upper case.
constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

// The value of a hexadecimal digit in either case, or -1.
int HexValue(char in_digit)
{
    if (('0' <= in_digit) && (in_digit <= '9'))
    {
        return in_digit - '0';
    }
    if (('A' <= in_digit) && (in_digit <= 'F'))
    {
        return in_digit - 'A' + 10;
    }
    if (('a' <= in_digit) && (in_digit <= 'f'))
    {
        return in_digit - 'a' + 10;
    }
    return -1;
}

// The copying output functions write into the cell's own buffer, so the cell must own it.
void CheckOwnedDestination(SqlData* io_data)
{
    CORVO_ASSERT(io_data);
    CORVO_ASSERT(TDW_BUFFER_OWNED == io_data->GetMetadata()->m_bufferOwnership);
}

void Deliver(SqlData* io_data, const uint8_t* in_bytes, uint64_t in_length)
{
    // The length is set even for an empty part, so a zero-length non-null value is recorded; the
    // copy is skipped then, as in_bytes may be null.
    io_data->SetLength(static_cast<uint32_t>(in_length));
    if (0 != in_length)
    {
        std::memcpy(io_data->GetBuffer(), in_bytes, in_length);
    }
}

// Whether a part ending at in_end would split a character of the encoding.
bool SplitsCharacter(std::span<const uint8_t> in_bytes, uint64_t in_end, EncodingType in_encoding)
{
    // A cut at or past the end splits nothing.
    if (in_bytes.size() <= in_end)
    {
        return false;
    }
    switch (in_encoding)
    {
        case ENC_UTF8:
        case ENC_CESU8:
            // A byte of the form 10xxxxxx continues a character, so a cut before it splits; in C3
            // A9 a cut at 1 splits.
            return 0x80 == (in_bytes[in_end] & 0xC0);
        case ENC_UTF16_LE:
            // Little-endian: the high byte of the unit at the cut sits one byte later, and a low
            // surrogate there (DC00 to DFFF) puts the cut inside a surrogate pair.
            return (in_end + 1 < in_bytes.size()) && (0xDC == (in_bytes[in_end + 1] & 0xFC));
        case ENC_UTF16_BE:
            // Big-endian: the high byte of the unit comes first.
            return 0xDC == (in_bytes[in_end] & 0xFC);
        default:
            // Other encodings are cut only at code units.
            return false;
    }
}
} // namespace

// Writes exactly 2 * in_length characters and no terminator; the byte 0xAF becomes A then F.
void DSITypeUtilities::BinaryToHexString(const uint8_t* in_bytes, uint32_t in_length, char* out_hex)
{
    CORVO_ASSERT(in_bytes);
    CORVO_ASSERT(out_hex);
    for (uint32_t i = 0; i < in_length; ++i)
    {
        out_hex[2 * i] = HEX_DIGITS[in_bytes[i] >> 4];
        out_hex[2 * i + 1] = HEX_DIGITS[in_bytes[i] & 0x0F];
    }
}

void DSITypeUtilities::HexStringToBinary(const char* in_hex, uint32_t in_length, uint8_t* out_bytes)
{
    CORVO_ASSERT(in_hex);
    CORVO_ASSERT(out_bytes);
    // An odd length is refused before anything is written.
    if (0 != (in_length % 2))
    {
        CORVO_THROW(DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"DSIHexToBinaryConversionOddLengthError")));
    }
    for (uint32_t i = 0; i < in_length / 2; ++i)
    {
        const int high = HexValue(in_hex[2 * i]);
        const int low = HexValue(in_hex[2 * i + 1]);
        if ((high < 0) || (low < 0))
        {
            const char bad = (high < 0) ? in_hex[2 * i] : in_hex[2 * i + 1];
            CORVO_THROW(DSIException(DIAG_GENERAL_ERROR,
                                     corvo_wstring(u"DSIHexToBinaryConversionInvalidCharacterError"),
                                     std::vector<corvo_wstring>{corvo_wstring(std::string(1, bad))}));
        }
        // Example: "1f" gives 16 * 1 + 15 = 31. Bytes before a bad character are already written
        // when it throws.
        out_bytes[i] = static_cast<uint8_t>(16 * high + low);
    }
}

// No copy: the cell is pointed into the caller's bytes, which must stay valid for as long as the
// cell is read.
bool DSITypeUtilities::OutputVarBinaryData(const void* in_bytes, uint32_t in_length, SqlData* io_data,
                                           int64_t in_offset, int64_t in_maxSize)
{
    if (nullptr == in_bytes)
    {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    const auto* bytes = static_cast<const uint8_t*>(in_bytes);
    // An offset at or past the end attaches an empty part.
    if (static_cast<uint64_t>(in_offset) >= in_length)
    {
        io_data->AttachBuffer(const_cast<uint8_t*>(bytes), 0);
        return false;
    }
    const uint64_t remaining = in_length - static_cast<uint64_t>(in_offset);
    uint8_t* start = const_cast<uint8_t*>(bytes) + in_offset;
    // Retrieve-all, or a limit that reaches past the end, attaches the whole rest and reports no
    // more.
    if ((RETRIEVE_ALL_DATA == in_maxSize) || (static_cast<uint64_t>(in_offset + in_maxSize) > in_length))
    {
        io_data->AttachBuffer(start, static_cast<uint32_t>(remaining));
        return false;
    }
    // A part is also capped at UINT32_MAX, the widest length AttachBuffer takes.
    uint64_t part = std::min<uint64_t>(static_cast<uint64_t>(in_maxSize), UINT32_MAX);
    part = std::min(part, remaining);
    io_data->AttachBuffer(start, static_cast<uint32_t>(part));
    // True here means a part limited by in_maxSize was attached.
    return true;
}

bool DSITypeUtilities::OutputBinaryData(const void* in_bytes, uint32_t in_length, SqlData* io_data, int64_t in_offset,
                                        int64_t in_maxSize)
{
    CheckOwnedDestination(io_data);
    if (nullptr == in_bytes)
    {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    // An offset at or past the end leaves nothing to deliver: an empty part, not a copy of a
    // length that wrapped around.
    if ((in_offset < 0) || (static_cast<uint64_t>(in_offset) >= in_length))
    {
        Deliver(io_data, nullptr, 0);
        return false;
    }
    const uint64_t remaining = in_length - static_cast<uint64_t>(in_offset);
    const auto* start = static_cast<const uint8_t*>(in_bytes) + in_offset;
    // Example: length 10 and offset 4 leave 6 bytes; a maximum of 6 or more delivers all 6 and
    // returns false.
    if ((RETRIEVE_ALL_DATA == in_maxSize) || (static_cast<uint64_t>(in_maxSize) >= remaining))
    {
        Deliver(io_data, start, remaining);
        return false;
    }
    // With a maximum of 4, bytes 4 to 7 are delivered and true says that 2 remain.
    Deliver(io_data, start, static_cast<uint64_t>(in_maxSize));
    return true;
}

bool DSITypeUtilities::OutputVarCharStringData(const char* in_text, uint32_t in_length, SqlData* io_data,
                                               int64_t in_offset, int64_t in_maxSize)
{
    // Narrow text is delivered as raw bytes, with no encoding conversion.
    return OutputBinaryData(in_text, in_length, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputVarCharStringData(const std::string* in_text, SqlData* io_data, int64_t in_offset,
                                               int64_t in_maxSize)
{
    if (nullptr == in_text)
    {
        // A null string pointer yields a null cell.
        return OutputBinaryData(nullptr, 0, io_data, in_offset, in_maxSize);
    }
    return OutputBinaryData(in_text->data(), static_cast<uint32_t>(in_text->size()), io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputVarCharStringData(const std::string& in_text, SqlData* io_data, int64_t in_offset,
                                               int64_t in_maxSize)
{
    return OutputVarCharStringData(&in_text, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputWVarCharStringData(const corvo_wstring* in_text, SqlData* io_data, int64_t in_offset,
                                                int64_t in_maxSize)
{
    if ((nullptr == in_text) || in_text->IsNull())
    {
        io_data->SetNull(true);
        return false;
    }
    // An empty value passes this non-null pointer, so it reaches the cell as an empty string
    // rather than as NULL.
    static const char16_t s_empty[] = u"";
    const char16_t* units = (0 == in_text->GetLength()) ? s_empty : in_text->GetConstBuffer();
    // in_length is the UTF-16 byte count; the offset counts bytes in the cell's encoding.
    return OutputConvertedStringData(units, static_cast<uint32_t>(in_text->GetLengthInBytes()), ENC_UTF16_LE, io_data,
                                     in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputWVarCharStringData(const corvo_wstring& in_text, SqlData* io_data, int64_t in_offset,
                                                int64_t in_maxSize)
{
    return OutputWVarCharStringData(&in_text, io_data, in_offset, in_maxSize);
}

bool DSITypeUtilities::OutputConvertedStringData(const void* in_data, uint32_t in_length, EncodingType in_encoding,
                                                 SqlData* io_data, int64_t in_offset, int64_t in_maxSize)
{
    CORVO_ASSERT(0 <= in_offset);
    CORVO_ASSERT((RETRIEVE_ALL_DATA == in_maxSize) || (0 <= in_maxSize));
    CheckOwnedDestination(io_data);
    CORVO_ASSERT(io_data->GetMetadata()->IsAnyCharacterType());
    if (nullptr == in_data)
    {
        io_data->SetNull(true);
        return false;
    }
    io_data->SetNull(false);
    // The offset and the maximum size count bytes in this target encoding.
    const auto target = static_cast<EncodingType>(io_data->GetMetadata()->GetEncoding());
    const uint64_t unit = static_cast<uint64_t>(EncodingInfo::GetNumBytesInCodeUnit(target));
    const uint64_t offset = static_cast<uint64_t>(in_offset);

    std::vector<uint8_t> converted;
    const uint8_t* bytes = static_cast<const uint8_t*>(in_data);
    uint64_t length = in_length;
    if (in_encoding != target)
    {
        // The whole value in the cell's encoding; the part from the offset is cut from it.
        const corvo_wstring text(in_data, static_cast<corvo_int32>(in_length), in_encoding);
        IStringConverter* converter = Platform::GetPlatform()->GetWideStringConverter();
        // The size is measured first and the text converted next; the buffer then shrinks to the
        // bytes actually written.
        const corvo_int32 needed = converter->GetLengthAsEncoding(text, target);
        converted.resize(static_cast<std::size_t>(needed));
        bool truncated = false;
        // An empty result skips the converter call.
        const corvo_int32 written =
            (0 == needed) ? 0 : converter->ConvertFromWString(text, converted.data(), needed, target, truncated);
        CORVO_ASSERT(!truncated);
        converted.resize(static_cast<std::size_t>(written));
        bytes = converted.data();
        length = converted.size();
    }
    // Text already in the cell's encoding is delivered straight from the caller's bytes: this runs
    // for every character cell of every row.
    const std::span<const uint8_t> whole(bytes, static_cast<std::size_t>(length));
    // Everything before the offset was delivered on earlier calls, so nothing is left.
    if (offset >= length)
    {
        Deliver(io_data, nullptr, 0);
        return false;
    }
    const uint64_t remaining = length - offset;
    if ((RETRIEVE_ALL_DATA == in_maxSize) || (static_cast<uint64_t>(in_maxSize) >= remaining))
    {
        Deliver(io_data, bytes + offset, remaining);
        return false;
    }
    // Cut at a code unit, and then at a character, so that no piece ends inside one.
    uint64_t part = static_cast<uint64_t>(in_maxSize) - ((offset + static_cast<uint64_t>(in_maxSize)) % unit);
    // Steps back one unit at a time while the end falls inside a character.
    while ((0 < part) && SplitsCharacter(whole, offset + part, target))
    {
        part -= unit;
    }
    if (0 == part)
    {
        // Less room than one character: deliver that character whole, or the caller never
        // gets past it.
        part = unit;
        // Grows one unit at a time until the character ends; for UTF-8 C3 A9 with maximum 1, part
        // is cut from 1 to 0, then grown from 1 to 2.
        while ((part < remaining) && SplitsCharacter(whole, offset + part, target))
        {
            part += unit;
        }
    }
    Deliver(io_data, bytes + offset, part);
    // True when bytes remain after this part.
    return part < remaining;
}
