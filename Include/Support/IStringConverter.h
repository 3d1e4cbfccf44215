// Conversion between UTF-16 text (the content of every corvo_wstring) and a buffer in any
// EncodingType; lengths are in bytes.
#pragma once

#include "CorvoTypes.h"
#include "EncodingType.h"

namespace Corvo {
namespace Support {

class corvo_wstring;

class IStringConverter
{
public:
    virtual ~IStringConverter() = default;

    // A null buffer makes the target NULL; a length of CORVO_NTS reads up to the first NUL unit.
    virtual void ConvertToWString(const void* in_buffer, corvo_int32 in_lengthInBytes, EncodingType in_encoding,
                                  corvo_wstring& out_target) = 0;
    // A bound on the bytes the text needs in the encoding, without a terminator.
    virtual corvo_int32 GetUpperBoundLengthAsEncoding(const char16_t* in_units, corvo_int32 in_count,
                                                      EncodingType in_encoding) = 0;
    virtual corvo_int32 GetUpperBoundLengthAsEncoding(const corvo_wstring& in_source, EncodingType in_encoding) = 0;
    // The exact bytes the text needs in the encoding, without a terminator.
    virtual corvo_int32 GetLengthAsEncoding(const char16_t* in_units, corvo_int32 in_count,
                                            EncodingType in_encoding) = 0;
    virtual corvo_int32 GetLengthAsEncoding(const corvo_wstring& in_source, EncodingType in_encoding) = 0;
    // The bytes written (or, from ICU on overflow, the bytes the whole text needs).
    virtual corvo_int32 ConvertFromWString(const char16_t* in_units, corvo_int32 in_count, void* out_buffer,
                                           corvo_int32 in_bufferLength, EncodingType in_encoding,
                                           bool& out_truncated) = 0;
    virtual corvo_int32 ConvertFromWString(const corvo_wstring& in_source, void* out_buffer,
                                           corvo_int32 in_bufferLength, EncodingType in_encoding,
                                           bool& out_truncated) = 0;
    virtual corvo_int64 GetNullTerminatedStringLength(const void* in_buffer, EncodingType in_encoding) = 0;
    // ASCII text into and out of the code units of an encoding.
    virtual bool ConvertFromASCIIString(const char* in_text, corvo_int32 in_length, void* out_buffer,
                                        corvo_int32 in_bufferLength, EncodingType in_encoding, bool in_terminate) = 0;
    virtual bool ConvertToASCIIString(const void* in_buffer, corvo_int32 in_lengthInBytes, EncodingType in_encoding,
                                      char* out_target, corvo_int32 in_targetLength) = 0;
};

} // namespace Support
} // namespace Corvo
