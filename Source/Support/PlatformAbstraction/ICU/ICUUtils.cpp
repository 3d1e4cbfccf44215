#include "ICUUtils.h"

#include "Exceptions/SupportErrors.h"
#include "tools/ascii.h"

#include <unicode/ucnv.h>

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
    return GetEncodingEnum(ucnv_getDefaultName());
}

bool ICUUtils::IsConverterAvailable(EncodingType in_encType)
{
    const char* name = GetEncoding(in_encType);
    std::atomic<std::uint8_t>& state = s_available[in_encType];
    std::uint8_t known = state.load(std::memory_order_relaxed);
    if (0 == known)
    {
        UErrorCode status = U_ZERO_ERROR;
        UConverter* converter = ucnv_open(name, &status);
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
