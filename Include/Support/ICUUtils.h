// ICU converter names of the EncodingType values, and the lookup from a name or alias back.
#pragma once

#include "Corvo.h"
#include "EncodingType.h"

#include <cstdint>
#include <iterator>
#include <string>

namespace Corvo {
namespace Support {
class ICUUtils
{
public:
    /// The ICU converter name of the encoding (an array index).
    static const char* GetEncoding(EncodingType in_encType);

    /// The encoding of a converter name or ICU alias, letter case ignored; throws
    /// "EncodingNotRecog" when nothing matches or the ICU data lacks the converter.
    static EncodingType GetEncodingEnum(const std::string& in_name);

    /// Exact lookup of the upper-cased name in the name table; ENC_INVALID when absent.
    static EncodingType GetEncodingEnum_Internal(const std::string& in_name);

    /// The encoding of ICU's default converter.
    static EncodingType GetDefaultEncoding();

    /// Whether the ICU data in use can open the encoding's converter.
    static bool IsConverterAvailable(EncodingType in_encType);

    /// Whether in_length bytes are well-formed text of the encoding: UTF-16 without an unpaired
    /// surrogate, UTF-32 and UTF-8 of scalar values only, any other encoding as its ICU converter
    /// reads it without substituting a character. A trailing part of a code unit counts as
    /// ill-formed.
    static bool IsValidText(const void* in_text, std::int64_t in_length, EncodingType in_encType);

private:
#define CORVO_ENCODING_NAME(value, name, maxUnits, ascii) name,
    static constexpr const char* CONVERTER_NAMES[] = {CORVO_ENCODING_TABLE(CORVO_ENCODING_NAME)};
#undef CORVO_ENCODING_NAME
    static_assert(std::size(CONVERTER_NAMES) == ENC_COUNT);
};

inline const char* ICUUtils::GetEncoding(EncodingType in_encType)
{
    CORVO_ASSERT(ENC_MAX >= in_encType);
    CORVO_ASSERT(0 <= static_cast<corvo_int32>(in_encType));
    return CONVERTER_NAMES[in_encType];
}
} // namespace Support
} // namespace Corvo
