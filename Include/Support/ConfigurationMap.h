// The maps in which both configuration readers deliver settings: keys compare ignoring case (in
// the map's behaviour), a NULL key orders before every other and equals only a NULL key.
#pragma once

#include <map>

#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

struct ConfigurationKeyLess
{
    CaseInsensitiveBehaviour m_behaviour = CASE_INSENSITIVE_LOCALE;
    bool operator()(const corvo_wstring& in_left, const corvo_wstring& in_right) const
    {
        if (in_left.IsNull() || in_right.IsNull())
            return in_left.IsNull() && !in_right.IsNull();
        return in_left.DoCaseInsensitiveCompare(in_right, m_behaviour) < 0;
    }
};

// An ordered map whose keys compare ignoring case in a behaviour fixed at construction.
template <typename Value>
class CaseInsensitiveMap : public std::map<corvo_wstring, Value, ConfigurationKeyLess>
{
public:
    explicit CaseInsensitiveMap(int32_t in_behaviour = 0)
        : std::map<corvo_wstring, Value, ConfigurationKeyLess>(
              ConfigurationKeyLess{static_cast<CaseInsensitiveBehaviour>(in_behaviour)}),
          m_behaviour(in_behaviour)
    {}
    int32_t GetBehaviour() const { return m_behaviour; }

private:
    int32_t m_behaviour;
};

using ConfigurationMap = CaseInsensitiveMap<Variant>;

class SectionConfigurationMap : public CaseInsensitiveMap<ConfigurationMap>
{
public:
    using CaseInsensitiveMap<ConfigurationMap>::CaseInsensitiveMap;
    // The section's map, created with this map's behaviour when absent.
    ConfigurationMap& Section(const corvo_wstring& in_name)
    {
        return try_emplace(in_name, GetBehaviour()).first->second;
    }
};

} // namespace Support
} // namespace Corvo
