// Removes trailing spaces and tabs from a character value held as encoded bytes, so that padded
// and unpadded values hash and compare alike. The byte-oriented encodings and the UTF-16 and
// UTF-32 forms are trimmed in place; other encodings are decoded, trimmed and encoded again.
#pragma once

#include "CorvoTypes.h"
#include "EncodingType.h"

#include <memory>
#include <utility>

namespace Corvo {
namespace Support {

class SqlData;

class RightTrimmer
{
public:
    // The trimmed extent: a pointer into the caller's bytes, or into the trimmer's own buffer
    // (valid until its next RightTrim) for the decoding trimmer.
    using Result = std::pair<const void*, corvo_uint32>;

    virtual ~RightTrimmer() = default;
    virtual Result RightTrim(const void* in_buffer, corvo_uint32 in_length) = 0;
    // SQL NULL gives a null pointer and 0.
    Result RightTrim(SqlData* in_value);

    // The trimmer for an encoding; the decoding one needs the platform object.
    static std::unique_ptr<RightTrimmer> Create(EncodingType in_encoding);
};

class ByteRightTrimmer : public RightTrimmer
{
public:
    using RightTrimmer::RightTrim;
    Result RightTrim(const void* in_buffer, corvo_uint32 in_length) override;
};

// Code units of N bytes in the given byte order; a trailing partial unit is dropped.
template <int N, bool BigEndian>
class UnitRightTrimmer : public RightTrimmer
{
public:
    using RightTrimmer::RightTrim;
    Result RightTrim(const void* in_buffer, corvo_uint32 in_length) override;
};

using UTF16LERightTrimmer = UnitRightTrimmer<2, false>;
using UTF16BERightTrimmer = UnitRightTrimmer<2, true>;
using UTF32LERightTrimmer = UnitRightTrimmer<4, false>;
using UTF32BERightTrimmer = UnitRightTrimmer<4, true>;

} // namespace Support
} // namespace Corvo
