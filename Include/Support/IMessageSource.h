// Turns a message key, a component and parameters into text in a locale.
#pragma once

#include <string>
#include <vector>

#include "SharedPtr.h"
#include "corvo_wstring.h"

namespace Corvo {
namespace Support {
class IMessageSource : public ThreadSafeSharedObject
{
public:
    // The native error code of a message in the default locale.
    virtual corvo_int32 GetNativeErrorCode(const corvo_wstring& in_key, corvo_int32 in_componentId) const = 0;

    // The text with the parameters put in for their placeholders ("%1%" is element 0). A text
    // whose native error code is -1 is a fallback and comes back without substitution.
    virtual void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                             const std::vector<corvo_wstring>& in_parameters, corvo_wstring& out_message,
                             corvo_int32& out_nativeErrorCode) const = 0;

    virtual void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                             const std::vector<corvo_wstring>& in_parameters, corvo_wstring& out_message) const = 0;

    // The text as stored, without substitution.
    virtual void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                             corvo_wstring& out_message, corvo_int32& out_nativeErrorCode) const = 0;

    virtual void LoadMessage(const std::string& in_locale, const corvo_wstring& in_key, corvo_int32 in_componentId,
                             corvo_wstring& out_message) const = 0;
};
} // namespace Support
} // namespace Corvo
