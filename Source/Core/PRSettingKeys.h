// The driver's names of its user and secret pairs and of its TLS and proxy keys, shared by the
// connection and the DSN set-up. Every stored secret is read with the standard cipher settings.
#pragma once

#include "Core/DSConnectionUtils.h"
#include "Core/DSSSLSettings.h"

namespace Corvo::Presto {
// "UID", "PWD", "EncryptedPWD"; user and secret required.
const Corvo::DriverSupport::DSEncryptedSettingKeys& GetUidPwdSettingKeys();
// "UID", "AccessToken", "EncryptedAccessToken"; user and secret required.
const Corvo::DriverSupport::DSEncryptedSettingKeys& GetAccessTokenSettingKeys();
// "ProxyUID", "ProxyPWD", "ProxyEncryptedPWD", then "UseProxy", "ProxyHost", "ProxyPort" and
// "ProxyIgnoreList"; nothing required, no proxy by default.
const Corvo::DriverSupport::DSHttpProxySettingKeys& GetProxySettingKeys();
// No prefix, two-way TLS with the client private key set ("ClientPrivateKey", "ClientPrivateKeyPWD",
// "EncryptedClientPrivateKeyPWD").
const Corvo::DriverSupport::DSSSLSettingKeys& GetSslSettingKeys();
} // namespace Corvo::Presto
