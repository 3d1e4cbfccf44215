/*
 * Holds the dialog and set-up error texts as a compile-time table sorted by identifier, and looks
 * them up by binary search. The sort order is enforced by a static_assert, so the search can rely
 * on it. Two front ends share the lookup: LoadStringResource returns a fixed fallback text for an
 * unknown or empty entry, while LoadStringResourceOrThrow throws an ErrorException that names the
 * identifier. Both copy the found UTF-16 view into a new corvo_wstring.
 */
#include "Dialogs/DSStringResources.h"

#include "ErrorException.h"
#include "LocalizableDiagnostic.h"
#include "NumberConverter.h"
#include "tools/trace.h"

#include <algorithm>
#include <array>
#include <string_view>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
// The text is a view of a string literal, so the whole table lives in static storage and building
// it allocates nothing.
struct StringResource
{
    std::uint32_t m_id;
    std::u16string_view m_text;
};

// Sorted by identifier.
constexpr std::array STRINGS = {
    StringResource{110, u"Host:"},
    StringResource{111, u"Port:"},
    StringResource{112, u"User:"},
    StringResource{113, u"Catalog:"},
    StringResource{115, u"DSN Setup"},
    StringResource{116, u"&Data source name:"},
    StringResource{117, u"Descr&iption:"},
    StringResource{119, u" (64 bit)"},
    StringResource{120, u"&Test..."},
    StringResource{121, u"Connection Dialog"},
    StringResource{122, u"Schema:"},
    StringResource{123, u"Service Name:"},
    StringResource{1088, u"\r\n\r\nODBC Version: "},
    StringResource{1089, u"\r\nDriver Version: "},
    StringResource{1091, u"\r\nBitness: 64-bit"},
    StringResource{1092, u"\r\nLocale: "},
    StringResource{1093, u"Test Results"},
    StringResource{1094, u"FAILED!\r\n\r\n"},
    StringResource{1095, u"SUCCESS! \r\n\r\nSuccessfully connected to data source!"},
    StringResource{1096, u"Import Configuration..."},
    StringResource{1097, u"Export Configuration..."},
    StringResource{1098, u"Choose Export Target File"},
    StringResource{1099, u"Choose Import Target File"},
    StringResource{9101, u"DSN Configuration Error"},
    StringResource{9102, u"Invalid window handle."},
    StringResource{9103, u"Invalid keyword-value pairs."},
    StringResource{9104, u"Invalid driver or translator name."},
    StringResource{9105, u"Invalid type of request."},
    StringResource{9106, u"Request failed."},
    StringResource{9107, u"Driver- or translator-specific error."},
    StringResource{9109, u"Data Source Name value cannot contain any of the following characters: []{}(),;?*=!@\\"},
    StringResource{9110, u"Error writing changes to registry, ensure proper permissions have been granted."},
    StringResource{9111, u"Invalid value for the maximum number of log files to use in rotation, valid values are [0, "
                         u"4294967295]."},
    StringResource{9112, u"Invalid value for the maximum size of each log file in MB, valid values are [0, 4096]."},
    StringResource{9113, u"Browse..."},
    StringResource{9114, u"OK"},
    StringResource{9115, u"Cancel"},
    StringResource{9116, u"Max Number Files:"},
    StringResource{9117, u"Max File Size (MB):"},
    StringResource{9118, u"Log Rotation"},
    StringResource{9119, u"Choose log file target directory."},
    StringResource{9124, u"Logging Options"},
    StringResource{9125, u"Log Level:"},
    StringResource{9126, u"Log Path:"},
};

// Requires strictly ascending identifiers, so a duplicate identifier fails the check just as an
// out-of-order one does.
constexpr bool IsSorted()
{
    for (std::size_t i = 1; i < STRINGS.size(); ++i)
    {
        if (STRINGS[i - 1].m_id >= STRINGS[i].m_id)
        {
            return false;
        }
    }
    return true;
}
// An entry added out of order, or with a repeated identifier, stops the build instead of making
// some lookups miss.
static_assert(IsSorted(), "the string table is searched by identifier");

// lower_bound returns the first entry whose identifier is not below the key. For 114 it lands on
// 115, the identifiers differ, and the result is nullptr. For 9200 it returns end(), which also
// gives nullptr. An entry with empty text counts as missing.
const StringResource* Find(std::uint32_t in_id)
{
    const auto found =
        std::lower_bound(STRINGS.begin(), STRINGS.end(), in_id,
                         [](const StringResource& in_entry, std::uint32_t in_key) { return in_entry.m_id < in_key; });
    return ((STRINGS.end() == found) || (found->m_id != in_id) || found->m_text.empty()) ? nullptr : &*found;
}
} // namespace

corvo_wstring LoadStringResource(std::uint32_t in_id)
{
    // Built once, on the first call that misses, and returned by copy.
    static const corvo_wstring FALLBACK(u"Error loading the string.");
    const StringResource* found = Find(in_id);
    if (nullptr == found)
    {
        return FALLBACK;
    }
    // The length is passed explicitly, so the view needs no terminating null.
    return corvo_wstring(found->m_text.data(), static_cast<corvo_int32>(found->m_text.size()));
}

bool LoadStringResourceOrThrow(std::uint32_t in_id, corvo_wstring& out_text)
{
    const StringResource* found = Find(in_id);
    if (nullptr == found)
    {
        // The identifier goes in as its decimal text, so a missing 114 reports the parameter
        // "114".
        CORVO_THROW(ErrorException(DIAG_GENERAL_ERROR, DS_ERROR, corvo_wstring(u"DSStringResourceError"),
                                   std::vector<corvo_wstring>{NumberConverter::ConvertUInt32ToWString(in_id)}));
    }
    out_text = corvo_wstring(found->m_text.data(), static_cast<corvo_int32>(found->m_text.size()));
    // Failure leaves by the throw above, so every return from this function is true.
    return true;
}
} // namespace Corvo::DriverSupport
