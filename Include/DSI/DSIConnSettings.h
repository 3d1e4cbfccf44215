// The connection settings that the ODBC layer (or the DSN dialogs) hand to a DSI connection, and
// the settings a connection answers it still needs.
#pragma once

#include <memory>

#include "ConfigurationMap.h"
#include "ConnectionSetting.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
// Keys compare ignoring case in the map's behaviour (0: the locale's).
using DSIConnSettingRequestMap = Support::CaseInsensitiveMap<Support::Variant>;

// The settings still missing (status optional or required, with allowed values) or processed.
using DSIConnSettingResponseMap = Support::CaseInsensitiveMap<std::unique_ptr<Support::ConnectionSetting>>;

// Its owner destroys it as its concrete type, hence no virtual destructor.
class ConnectionSettingsRequest
{
public:
    virtual void SetSetting(const Support::corvo_wstring& in_key, const Support::Variant& in_value) = 0;
    virtual const DSIConnSettingRequestMap& GetConnectionSettings() const = 0;
    // The base throws DSIException "FuncNotSupported".
    virtual const DSIConnSettingRequestMap& GetOdbcSectionSettings() const;
    virtual bool HasOdbcSectionSettings() const { return false; }
    virtual bool ContainsSetting(const Support::corvo_wstring& in_key) const = 0;
    virtual void RemoveSetting(const Support::corvo_wstring& in_key) = 0;
    // True for the ODBC layer's request, false for the DSN dialogs'.
    virtual bool IsOdbcLayerRequest() const = 0;

protected:
    ~ConnectionSettingsRequest() = default;
};
} // namespace Corvo::DSI
