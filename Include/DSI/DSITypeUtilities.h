// Moving a driver's raw text and bytes into typed cell values, a part at a time, and converting
// between bytes and hexadecimal text.
#pragma once

#include <cstdint>
#include <string>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlData.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
// Each Output operation delivers the part of the value from in_offset (bytes of the cell's
// representation already delivered) of at most in_maxSize bytes (RETRIEVE_ALL_DATA: all) and
// answers true while more of the value remains. A null source makes the cell NULL.
class DSITypeUtilities
{
public:
    // Two uppercase digits per byte; no terminator.
    static void BinaryToHexString(const uint8_t* in_bytes, uint32_t in_length, char* out_hex);
    // in_length / 2 bytes; an odd length or a non-digit throws.
    static void HexStringToBinary(const char* in_hex, uint32_t in_length, uint8_t* out_bytes);

    // Attaches the part to the cell without copying.
    static bool OutputVarBinaryData(const void* in_bytes, uint32_t in_length, Support::SqlData* io_data,
                                    int64_t in_offset, int64_t in_maxSize);
    // Copies the part into a cell that owns its buffer.
    static bool OutputVarCharStringData(const char* in_text, uint32_t in_length, Support::SqlData* io_data,
                                        int64_t in_offset, int64_t in_maxSize);
    static bool OutputVarCharStringData(const std::string* in_text, Support::SqlData* io_data, int64_t in_offset,
                                        int64_t in_maxSize);
    static bool OutputVarCharStringData(const std::string& in_text, Support::SqlData* io_data, int64_t in_offset,
                                        int64_t in_maxSize);
    static bool OutputBinaryData(const void* in_bytes, uint32_t in_length, Support::SqlData* io_data, int64_t in_offset,
                                 int64_t in_maxSize);
    // The UTF-16 text in the cell's encoding.
    static bool OutputWVarCharStringData(const Support::corvo_wstring* in_text, Support::SqlData* io_data,
                                         int64_t in_offset, int64_t in_maxSize);
    static bool OutputWVarCharStringData(const Support::corvo_wstring& in_text, Support::SqlData* io_data,
                                         int64_t in_offset, int64_t in_maxSize);
    // Character data of in_length bytes in in_encoding, into a character cell.
    static bool OutputConvertedStringData(const void* in_data, uint32_t in_length, Support::EncodingType in_encoding,
                                          Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize);
};
} // namespace Corvo::DSI
