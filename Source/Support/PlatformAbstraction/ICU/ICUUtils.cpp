/*
 * Maps encoding names to EncodingType and checks text against an encoding using ICU. Lookups go
 * through a name table built once at load time from each value's ICU name plus fixed aliases. All
 * keys are upper-cased, so matching ignores ASCII case, and names the table lacks are retried
 * through the alias list ICU keeps. Whether ICU can open a converter is probed once per value and
 * cached in s_available. IsValidText checks the Unicode encodings by hand and hands every other
 * encoding to an ICU converter that stops at the first undefined sequence.
 */
#include "ICUUtils.h"

#include "Exceptions/SupportErrors.h"
#include "tools/ascii.h"

#include <unicode/ucnv.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <map>
#include <new>

using namespace Corvo::Support;

namespace {
using NameTable = std::map<std::string, EncodingType>;

std::string ToUpper(std::string io_name)
{
    Corvo::Ascii::MakeUpper(io_name);
    return io_name;
}

NameTable BuildNameTable()
{
    NameTable table;
    for (std::int32_t value = 0; value <= ENC_MAX; ++value)
    {
        const EncodingType enc = static_cast<EncodingType>(value);
        // emplace keeps the first entry for a key, so when two values share a name the lower value
        // wins, and no alias below overrides a canonical name.
        table.emplace(ToUpper(ICUUtils::GetEncoding(enc)), enc);
    }
    static constexpr std::pair<const char*, std::int32_t> ALIASES[] = {
        {"ISO-2022-JP-1", 17}, {"JIS_Encoding", 17}, {"SHIFT-JIS", 18},     {"ISO-646-IRV", 20},
        {"ISO-2022-KR", 22},   {"ISO-2022-JP", 24},  {"ISO-2022-JP-2", 25}, {"TIS-620", 90},
        {"WINDOWS-949", 111},  {"WINDOWS-936", 113}, {"WINDOWS-950", 115},  {"IBM-1363", 112}};
    for (const auto& [name, value] : ALIASES)
    {
        table.emplace(ToUpper(name), static_cast<EncodingType>(value));
    }
    return table;
}

// Built while the library loads, before any other thread exists; read-only afterwards.
const NameTable s_nameTable = BuildNameTable();

// Per value: 0 not yet probed, 1 available, 2 missing from the ICU data.
std::array<std::atomic<std::uint8_t>, ENC_COUNT> s_available{};
} // namespace

EncodingType ICUUtils::GetEncodingEnum_Internal(const std::string& in_name)
{
    // The name is upper-cased to match the keys, so its case does not matter.
    const auto it = s_nameTable.find(ToUpper(in_name));
    if (s_nameTable.end() == it)
    {
        CORVO_TRACE(3, "Invalid converter name: %s", in_name.c_str());
        return ENC_INVALID;
    }
    return it->second;
}

EncodingType ICUUtils::GetEncodingEnum(const std::string& in_name)
{
    EncodingType found = GetEncodingEnum_Internal(in_name);
    if (ENC_INVALID == found)
    {
        // The first alias of the name that the table knows is taken. For a name ICU does not know,
        // status is left failed and the loop never runs.
        UErrorCode status = U_ZERO_ERROR;
        const std::uint16_t count = ucnv_countAliases(in_name.c_str(), &status);
        for (std::uint16_t i = 0; U_SUCCESS(status) && (i < count); ++i)
        {
            const char* alias = ucnv_getAlias(in_name.c_str(), i, &status);
            if (U_FAILURE(status) || (nullptr == alias))
            {
                break;
            }
            found = GetEncodingEnum_Internal(alias);
            if (ENC_INVALID != found)
            {
                CORVO_TRACE(3, "Found alias \"%s\"/%s", alias, GetEncoding(found));
                break;
            }
        }
    }
    // A name the table knows but the ICU data cannot open would only fail later, at the first
    // conversion; refuse it here, where the setting is read.
    if ((ENC_INVALID == found) || !IsConverterAvailable(found))
    {
        Errors::ThrowEncodingNotRecog();
    }
    return found;
}

EncodingType ICUUtils::GetDefaultEncoding()
{
    // Throws when the default converter name of ICU maps to no usable encoding.
    return GetEncodingEnum(ucnv_getDefaultName());
}

// in_encType must be a valid value, since it indexes s_available unchecked. Two threads may probe
// the same value at once, but both store the same answer, so relaxed ordering suffices.
bool ICUUtils::IsConverterAvailable(EncodingType in_encType)
{
    const char* name = GetEncoding(in_encType);
    std::atomic<std::uint8_t>& state = s_available[in_encType];
    std::uint8_t known = state.load(std::memory_order_relaxed);
    if (0 == known)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &status);
        // Running out of memory throws instead of being cached as missing.
        if (U_MEMORY_ALLOCATION_ERROR == status)
        {
            CORVO_THROW(std::bad_alloc());
        }
        known = U_SUCCESS(status) ? 1 : 2;
        ucnv_close(converter);
        state.store(known, std::memory_order_relaxed);
    }
    return 1 == known;
}

bool ICUUtils::IsValidText(const void* in_text, std::int64_t in_length, EncodingType in_encType)
{
    const auto* bytes = static_cast<const std::uint8_t*>(in_text);
    // Empty text, or a zero or negative length, is always valid.
    if (in_length <= 0)
        return true;
    switch (in_encType)
    {
        case ENC_UTF8:
        {
            // U8_NEXT refuses overlong forms, surrogates and values beyond U+10FFFF.
            for (std::int64_t i = 0; i < in_length;)
            {
                UChar32 c = 0;
                U8_NEXT(bytes, i, in_length, c);
                if (c < 0)
                    return false;
            }
            return true;
        }
        case ENC_UTF16_LE:
        case ENC_UTF16_BE:
        {
            // An odd byte count cannot be a whole number of code units.
            if (0 != in_length % 2)
                return false;
            const bool little = ENC_UTF16_LE == in_encType;
            const auto unit = [&](std::int64_t in_at) -> std::uint16_t {
                const std::uint8_t first = bytes[2 * in_at];
                const std::uint8_t second = bytes[2 * in_at + 1];
                return little ? static_cast<std::uint16_t>(first | (second << 8))
                              : static_cast<std::uint16_t>((first << 8) | second);
            };
            const std::int64_t units = in_length / 2;
            for (std::int64_t i = 0; i < units; ++i)
            {
                const std::uint16_t c = unit(i);
                if (!U16_IS_SURROGATE(c))
                    continue;
                // A trail without a lead, a lead at the end, or a lead not followed by a trail
                // fails; a valid pair skips over its trail.
                if (!U16_IS_SURROGATE_LEAD(c) || (i + 1 == units) || !U16_IS_TRAIL(unit(i + 1)))
                    return false;
                ++i;
            }
            return true;
        }
        case ENC_UTF32_LE:
        case ENC_UTF32_BE:
        {
            if (0 != in_length % 4)
                return false;
            for (std::int64_t i = 0; i < in_length; i += 4)
            {
                const std::uint32_t c =
                    (ENC_UTF32_LE == in_encType)
                        ? (std::uint32_t{bytes[i]} | (std::uint32_t{bytes[i + 1]} << 8) |
                           (std::uint32_t{bytes[i + 2]} << 16) | (std::uint32_t{bytes[i + 3]} << 24))
                        : ((std::uint32_t{bytes[i]} << 24) | (std::uint32_t{bytes[i + 1]} << 16) |
                           (std::uint32_t{bytes[i + 2]} << 8) | std::uint32_t{bytes[i + 3]});
                // A value beyond U+10FFFF or inside D800..DFFF is not a code point.
                if ((c > 0x10FFFF) || U_IS_SURROGATE(c))
                    return false;
            }
            return true;
        }
        default:
            break;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(GetEncoding(in_encType), &status);
    if (U_MEMORY_ALLOCATION_ERROR == status)
        CORVO_THROW(std::bad_alloc());
    // An encoding that ICU cannot open counts as invalid text.
    if (U_FAILURE(status))
        return false;
    // The callback that stops at the first byte sequence the encoding does not define.
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    const char* source = reinterpret_cast<const char*>(bytes);
    const char* const sourceEnd = source + in_length;
    UChar units[256];
    for (;;)
    {
        // Only the verdict counts: the characters go into a scratch buffer, piece by piece.
        UChar* target = units;
        status = U_ZERO_ERROR;
        // flush is true, so a sequence cut off at the end fails as well. When the scratch buffer
        // fills, ICU reports U_BUFFER_OVERFLOW_ERROR and the loop calls again, continuing from
        // where source stopped.
        ucnv_toUnicode(converter, &target, units + std::size(units), &source, sourceEnd, nullptr, true, &status);
        if (U_BUFFER_OVERFLOW_ERROR != status)
            break;
    }
    ucnv_close(converter);
    return U_SUCCESS(status);
}
