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

class ConfigurationMap : public std::map<corvo_wstring, Variant, ConfigurationKeyLess>
{
public:
    explicit ConfigurationMap(int32_t in_behaviour = 0)
        : std::map<corvo_wstring, Variant, ConfigurationKeyLess>(
              ConfigurationKeyLess{static_cast<CaseInsensitiveBehaviour>(in_behaviour)}),
          m_behaviour(in_behaviour)
    {
    }
    int32_t GetBehaviour() const { return m_behaviour; }

private:
    int32_t m_behaviour;
};

class SectionConfigurationMap : public std::map<corvo_wstring, ConfigurationMap, ConfigurationKeyLess>
{
public:
    explicit SectionConfigurationMap(int32_t in_behaviour = 0)
        : std::map<corvo_wstring, ConfigurationMap, ConfigurationKeyLess>(
              ConfigurationKeyLess{static_cast<CaseInsensitiveBehaviour>(in_behaviour)}),
          m_behaviour(in_behaviour)
    {
    }
    int32_t GetBehaviour() const { return m_behaviour; }
    // The section's map, created with this map's behaviour when absent.
    ConfigurationMap& Section(const corvo_wstring& in_name)
    {
        return try_emplace(in_name, m_behaviour).first->second;
    }

private:
    int32_t m_behaviour;
};

} // namespace Support
} // namespace Corvo
