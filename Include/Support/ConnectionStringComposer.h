// Writes connection strings back out: the output string of SQLDriverConnect, the browse string of
// SQLBrowseConnect, and one escaped value. Every value is escaped, so what is written parses back
// to the same values.
#pragma once

#include <map>
#include <vector>

#include "ConnectionSetting.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

// In braces (with '}' doubled) when the value holds a character the grammar gives a meaning
// (!()*,;=?@[]{}) or starts with white space; otherwise unchanged.
corvo_wstring EscapeConnectionStringValue(const corvo_wstring& in_value);

namespace ConnectionStringComposition {
using Entry = std::pair<const corvo_wstring*, const Variant*>;
using BrowseEntry = std::pair<const corvo_wstring*, const ConnectionSetting*>;
corvo_wstring Compose(const std::vector<Entry>& in_entries, bool in_driverFirst);
corvo_wstring ComposeBrowse(const std::vector<BrowseEntry>& in_entries);
} // namespace ConnectionStringComposition

// key=value; for each entry in map order, the first DRIVER (driverFirst) or DSN key moved to the front.
template <typename Compare>
corvo_wstring ComposeConnectionString(const std::map<corvo_wstring, Variant, Compare>& in_settings, bool in_driverFirst)
{
    std::vector<ConnectionStringComposition::Entry> entries;
    for (const auto& entry : in_settings)
        entries.emplace_back(&entry.first, &entry.second);
    return ConnectionStringComposition::Compose(entries, in_driverFirst);
}

// [*]key[:label]=value; or [*]key[:label]={v1,v2}; for each entry in map order ('*' marks optional).
template <typename Compare>
corvo_wstring ComposeBrowseConnectString(const std::map<corvo_wstring, ConnectionSetting, Compare>& in_settings)
{
    std::vector<ConnectionStringComposition::BrowseEntry> entries;
    for (const auto& entry : in_settings)
        entries.emplace_back(&entry.first, &entry.second);
    return ConnectionStringComposition::ComposeBrowse(entries);
}

} // namespace Support
} // namespace Corvo
