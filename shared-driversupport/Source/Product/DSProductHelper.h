// The product's identity (vendor, driver and product names, version), the names of its log
// files, the module the driver was loaded from, and the driver-wide configuration.
//
// The product file's properties may override the registered names; without a usable product
// file every property is absent and each getter gives its fallback.
#pragma once

#include "ConfigurationMap.h"
#include "ILogger.h"
#include "corvo_wstring.h"

#include <cstdint>
#include <map>
#include <string>

namespace Corvo::DriverSupport {
class DSProductHelper
{
public:
    // Registers the product and points the settings reader at its ini file and registry key.
    static void SetProductInfo(const Corvo::Support::corvo_wstring& in_productFileName,
                               const Corvo::Support::corvo_wstring& in_driverName,
                               const Corvo::Support::corvo_wstring& in_version, const std::string& in_productName,
                               const Corvo::Support::corvo_wstring& in_iniEnvironmentVariable,
                               const Corvo::Support::corvo_wstring& in_iniFileSuffix,
                               const Corvo::Support::corvo_wstring& in_vendorName);
    static void SetProductName(const std::string& in_productName);

    // The property's value; the NULL string when the product file does not hold it.
    static Corvo::Support::corvo_wstring GetProductInfoValue(const Corvo::Support::corvo_wstring& in_key);
    // The driver's folder and the registered product-file name (a registered full path as it is).
    static Corvo::Support::corvo_wstring GetProductFilePath();
    // Why the product file gave no properties (missing, unreadable, altered, not XML); empty when read.
    static std::string GetProductFileProblem();
    // "1"/"true" sets true, "0"/"false" false (result true); else the flag stays (result false).
    static bool GetBooleanProductInfoValue(const Corvo::Support::corvo_wstring& in_key, bool& io_flag);

    static Corvo::Support::corvo_wstring GetVendorName();
    static Corvo::Support::corvo_wstring GetDriverName();
    static Corvo::Support::corvo_wstring GetVersionNumber();
    static std::string GetProductName();
    static bool IsReadOnly();
    static bool GetCheckCertRevocationDefault();
    static bool GetUseSystemTrustStoreDefault();
    static bool IsNonBinarySetCcrAllowUndeterminedRevokeDisabled();
    // Properties that tests give in place of the product file; an empty map removes them.
    static void SetProductInfoValuesForTesting(const std::map<std::string, std::string>& in_values);

    static std::string GetDriverRegistryPath();
    static std::string GetVendorDriverSubKey();
    static std::string GetIniFileName();
    static std::uint32_t GetRegisteredMajorVersion();
    static std::uint32_t GetRegisteredMinorVersion();

    // Log-file names: the driver name lower-cased and cleaned of characters a file name must not hold.
    static Corvo::Support::corvo_wstring GetLogFileBaseName();
    static Corvo::Support::corvo_wstring GetDriverLogFileName();
    static Corvo::Support::corvo_wstring GetConnectionLogFileName(std::uint64_t in_connectionNumber);

    // The product information at the info level, after a warning when the product file is not used.
    static void LogProductInfo(Corvo::Support::ILogger* in_log);
};

class DSDriverModule
{
public:
    static void SetModuleHandle(void* in_handle);
    static void* GetModuleHandle();
    // The folder of the driver library, with its trailing "/"; empty when unknown.
    static std::string GetDriverDirectory();
    // The file name of the driver library, without its folder; empty when unknown.
    static std::string GetModuleFileName();
};

class DSDriverWideSettings
{
public:
    // The driver-wide configuration: the "Driver" section of the driver's ini file over the
    // driver's own section of odbcinst.ini. Behaviour 1 compares keys with Turkic folding.
    static const Corvo::Support::ConfigurationMap& Load(std::int32_t in_behaviour);
    static Corvo::Support::corvo_wstring GetValue(const Corvo::Support::corvo_wstring& in_key,
                                                  std::int32_t in_behaviour);
    // Test programs start over with the given entries.
    static void SetForTesting(const Corvo::Support::ConfigurationMap& in_settings);
};

namespace DSStringUtils {
// "20M", "1.5k", "10 GB": a byte count; the default for any text that is no size.
std::uint64_t ConvertSizeStringToBytes(const std::string& in_text, std::uint64_t in_default);
} // namespace DSStringUtils

// The language of the default locale is Turkish or Azeri: keys then fold the dotted and dotless i.
bool IsTurkicLocale();
} // namespace Corvo::DriverSupport
