// Character and binary values into CHAR, WCHAR and BINARY targets: the one kernel behind both the
// row-by-row cell output (bound columns and SQLGetData in pieces) and the bulk converters of those
// pairs, so a value reaches the application with the same bytes, lengths and truncation on both.
//
// Text targets take the value in the application's encoding (CHAR) or the driver manager's (WCHAR),
// binary sources as upper-case hexadecimal digits; BINARY targets take the stored bytes. A buffer
// takes as many whole code units as it holds before its terminator (a value read in pieces goes on
// where the last piece stopped, inside a character if need be); SQL_ATTR_MAX_LENGTH cuts a value on
// a whole character, or a whole byte for hexadecimal digits. Text is terminated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlToCConverter.h"
#include "tools/siconv.h"

namespace Corvo::Support {
class TextCellFormat
{
public:
    enum TargetKind : int32_t
    {
        TARGET_CHAR = 0,
        TARGET_WCHAR = 1,
        TARGET_BINARY = 2
    };

    // in_sourceEncoding: the column's (ENC_INVALID reads as UTF-8); the text targets' encodings are
    // those in force when the format is made.
    TextCellFormat(int32_t in_sourceEncoding, bool in_sourceIsBinary, TargetKind in_target);

    // The value as the target takes it: the source bytes themselves when nothing changes, else
    // io_scratch filled (its capacity is kept, so a column reuses one allocation).
    std::pair<const uint8_t*, std::size_t> Prepare(const uint8_t* in_bytes, std::size_t in_length,
                                                   std::vector<uint8_t>& io_scratch) const;
    // How many bytes from in_position, at most in_room, end on a character boundary (a whole byte's
    // digits for a binary source).
    std::size_t CutAtCharacter(const uint8_t* in_value, std::size_t in_size, std::size_t in_position,
                               std::size_t in_room) const;
    // The value's size once SQL_ATTR_MAX_LENGTH (0: none) has cut it.
    std::size_t ApplyMaxLength(const uint8_t* in_value, std::size_t in_size, uint64_t in_maxLength) const;
    // Writes the next piece of in_value[in_position, in_size) into the buffer, filling it to its
    // terminator in whole code units (a null buffer or a length of 0 or less takes nothing), and
    // terminates text; returns the bytes of value written.
    std::size_t Deliver(const uint8_t* in_value, std::size_t in_size, std::size_t in_position, void* out_buffer,
                        int64_t in_bufferLength) const;

    bool IsTextTarget() const { return TARGET_BINARY != m_target; }

private:
    bool PrepareFast(const uint8_t* in_bytes, std::size_t in_length, std::vector<uint8_t>& io_scratch) const;
    void PrepareThroughIcu(const uint8_t* in_bytes, std::size_t in_length, std::vector<uint8_t>& io_scratch) const;

    TargetKind m_target;
    EncodingType m_sourceEncoding;
    bool m_sourceIsBinary;
    EncodingType m_targetEncoding = ENC_UTF8;
    std::size_t m_unit = 1;
    // The transcoder of the two encodings (siconv's), chosen once; null when it has none.
    int m_siconvSource = -1;
    int m_siconvTarget = -1;
    siconv_mem_fn m_transcode = nullptr;
};

// The bulk functor of the character and binary columns into CHAR, WCHAR and BINARY: the first
// piece of the row-by-row cell output, with its 01004 when the value did not fit.
class TextCellFunctor
{
public:
    explicit TextCellFunctor(const SqlToCFunctorContext& in_context);
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    IConversionResultListener& in_listener);
    void SetMaxLength(uint64_t in_maxLength) { m_maxLength = in_maxLength; }

private:
    TextCellFormat m_format;
    uint64_t m_maxLength = 0;
    std::vector<uint8_t> m_scratch;
};
} // namespace Corvo::Support
