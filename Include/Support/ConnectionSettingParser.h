// The connection-string parser of SQLDriverConnect and SQLBrowseConnect: key=value pairs split by
// ';', values optionally in braces with "}}" standing for '}'. The first occurrence of a key wins.
#pragma once

#include <functional>
#include <map>
#include <string>

#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

class ConnectionSettingParser
{
public:
    // Fills the settings map with each key's unescaped value and the raw map with the value as
    // written (braces included). True when DRIVER occurs before any DSN key. A malformed string
    // throws "InvalidConnStr"; entries parsed before the fault stay in the maps.
    template <typename Compare>
    static bool ParseConnectionString(const corvo_wstring& in_connectionString,
                                      std::map<corvo_wstring, Variant, Compare>& out_settings,
                                      std::map<corvo_wstring, Variant, Compare>& out_rawSettings)
    {
        return Scan(in_connectionString, [&](const corvo_wstring& in_key, std::string& in_value, std::string& in_raw) {
            if (out_settings.count(in_key))
                return;
            if (!out_rawSettings.count(in_key))
                out_rawSettings.emplace(in_key, Variant(corvo_wstring::CreateFromUTF8(in_raw)));
            out_settings.emplace(in_key, Variant(corvo_wstring::CreateFromUTF8(in_value)));
        });
    }

private:
    using PairHandler = std::function<void(const corvo_wstring&, std::string&, std::string&)>;
    static bool Scan(const corvo_wstring& in_connectionString, const PairHandler& in_onPair);
};

} // namespace Support
} // namespace Corvo
