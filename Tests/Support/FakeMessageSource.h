// A message source that shows what it was asked: "<locale>|<component>|<key>|p1,p2".
#pragma once

#include "IMessageSource.h"

namespace CorvoTest {
// Every LoadMessage overload ends up in the one that builds locale|component|key and counts the
// load. Parameters, when given, follow after one more bar and are joined by commas; for example,
// locale en-US, component 2, key K and parameters a and b give en-US|2|K|a,b.
class FakeMessageSource : public Corvo::Support::IMessageSource
{
public:
    using corvo_wstring = Corvo::Support::corvo_wstring;

    corvo_int32 GetNativeErrorCode(const corvo_wstring&, corvo_int32 in_componentId) const override
    {
        // Uses the same rule as a load, component times 100, so a test can tell a source-given
        // code from a preformatted one such as 9.
        return in_componentId * 100;
    }

    void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                     const std::vector<corvo_wstring>& in_parameters, corvo_wstring& out_message,
                     corvo_int32& out_nativeErrorCode) const override
    {
        LoadMessage(in_locale, in_key, in_componentId, out_message, out_nativeErrorCode);
        for (std::size_t i = 0; i < in_parameters.size(); ++i)
        {
            // A bar goes before the first parameter and commas between the rest; with no
            // parameters nothing is added.
            out_message += corvo_wstring(0 == i ? "|" : ",") + in_parameters[i];
        }
    }

    void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                     const std::vector<corvo_wstring>& in_parameters, corvo_wstring& out_message) const override
    {
        corvo_int32 code = 0;
        LoadMessage(in_locale, in_key, in_componentId, in_parameters, out_message, code);
    }

    void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                     corvo_wstring& out_message, corvo_int32& out_nativeErrorCode) const override
    {
        out_message = corvo_wstring(in_locale + "|" + std::to_string(in_componentId) + "|") + in_key;
        out_nativeErrorCode = in_componentId * 100;
        // Each load adds one here, however many overloads it passed through, so a test can count
        // how often a message was formatted.
        ++m_loads;
    }

    void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                     corvo_wstring& out_message) const override
    {
        corvo_int32 code = 0;
        LoadMessage(in_locale, in_key, in_componentId, out_message, code);
    }

    // Mutable because every override is const, yet each load must still be counted.
    mutable int m_loads = 0;
};
} // namespace CorvoTest
