/*
 * Holds the driver's registered product names and answers product lookups. A lookup first takes
 * values set for testing, then the product file, found next to the driver library, then the
 * registered names. SetProductInfo stores the names under a lock and derives the INI file name. It
 * hands that name, the module handle and the registry subkey to the settings reader, so it has to
 * run before settings are read. The file also finds the driver library through dladdr, keeps the
 * driver-wide settings read once from the settings reader, and converts size texts such as "10 MB"
 * into bytes. Process-wide state lives in function-local statics, each guarded by its own critical
 * section.
 */
#include "Product/DSProductHelper.h"

#include "CorvoSettingReader.h"
#include "CriticalSection.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "Platform.h"
#include "Product/DSProductProperties.h"
#include "tools/ascii.h"
#include "tools/strutil.h"

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
constexpr const char* DS_NS = "Corvo::DriverSupport";

struct ProductInfo
{
    CriticalSection m_lock;
    corvo_wstring m_productFileName;
    corvo_wstring m_driverName;
    corvo_wstring m_version;
    std::string m_productName;
    corvo_wstring m_vendorName = corvo_wstring(u"Corvo");
    std::string m_iniFileName;
    // Set on the first property lookup and never moved afterwards.
    corvo_wstring m_productFilePath;
    bool m_isPathSet = false;
};

ProductInfo& Info()
{
    // A function-local static is built on first use, so every caller shares one instance whatever
    // the order of static initialisation.
    static ProductInfo info;
    return info;
}

struct ModuleInfo
{
    CriticalSection m_lock;
    void* m_handle = nullptr;
    bool m_isSet = false;
};

ModuleInfo& Module()
{
    static ModuleInfo module;
    return module;
}

struct DriverWide
{
    CriticalSection m_lock;
    bool m_loaded = false;
    ConfigurationMap m_maps[2] = {ConfigurationMap(0), ConfigurationMap(1)};
};

DriverWide& Wide()
{
    static DriverWide wide;
    return wide;
}

bool IsNullOrEmpty(const corvo_wstring& in_text)
{
    return in_text.IsNull() || (0 == in_text.GetLength());
}

corvo_wstring Lowered(corvo_wstring in_text)
{
    in_text.ToLower(CASE_LOCALE_US);
    return in_text;
}

std::uint32_t VersionPart(const std::string& in_version, int in_index)
{
    std::vector<std::string> parts;
    Split(in_version, '.', parts);
    // A missing part counts as 0, e.g. "4.2" gives 4 for index 0, 2 for index 1 and 0 for index 2.
    if (static_cast<int>(parts.size()) <= in_index)
    {
        return 0;
    }
    return NumberConverter::ConvertStringTo<std::uint32_t>(parts[in_index], true);
}

// The one symbol whose address names the driver library.
void AnchorOfThisModule()
{}
} // namespace

// True for the default languages "tr" and "az", whose dotted and dotless i give case rules of
// their own.
bool IsTurkicLocale()
{
    const std::string language = Platform::GetDefaultLanguage();
    return ("tr" == language) || ("az" == language);
}

void DSProductHelper::SetProductInfo(const corvo_wstring& in_productFileName, const corvo_wstring& in_driverName,
                                     const corvo_wstring& in_version, const std::string& in_productName,
                                     const corvo_wstring&, const corvo_wstring& in_iniFileSuffix,
                                     const corvo_wstring& in_vendorName)
{
    ProductInfo& info = Info();
    CriticalSectionLock lock(info.m_lock);
    // In those locales the settings reader is told to compare keys with Unicode folding instead of
    // its default comparison.
    if (IsTurkicLocale())
    {
        CorvoSettingReader::OverrideKeyComparator(KEY_COMPARE_UNICODE_FOLDED);
    }
    info.m_productFileName = in_productFileName;
    info.m_driverName = in_driverName;
    info.m_version = in_version;
    info.m_productName = in_productName;
    info.m_vendorName = in_vendorName;

    // The INI file is named after the registered names, and set before anything reads a setting:
    // the product file, which may rename the vendor, is itself read with a driver-wide setting.
    std::string iniName;
    if (!IsNullOrEmpty(in_iniFileSuffix))
    {
        iniName = in_vendorName.GetAsUTF8() + in_iniFileSuffix.GetAsUTF8();
    }
    else
    {
        // Without a suffix the name is built from the driver name, e.g. vendor "Corvo" and driver
        // "Corvo Data Driver" give ".corvo data driver.ini", then ". data .ini" once "corvo" and
        // "driver" are removed, then "Corvo. data .ini" with the vendor in front.
        std::string made = Lowered(corvo_wstring(u".") + in_driverName + corvo_wstring(u".ini")).GetAsUTF8();
        ReplaceAll(made, Lowered(in_vendorName).GetAsUTF8(), std::string_view());
        ReplaceAll(made, std::string_view("driver"), std::string_view());
        iniName = in_vendorName.GetAsUTF8() + made;
    }
    // Blanks are removed and the result is lower-cased, so the example above ends as
    // "corvo.data.ini".
    RemoveAll(iniName, ' ');
    iniName = Lowered(corvo_wstring::CreateFromUTF8(iniName)).GetAsUTF8();
    info.m_iniFileName = iniName;
    CorvoSettingReader::SetIniFilePath(iniName);
    // The handle stored by DSDriverModule::SetModuleHandle, which is null when that was never
    // called.
    CorvoSettingReader::SetModuleHandle(DSDriverModule::GetModuleHandle());

    // The subkey uses the names after any product-file override, so it can differ from the names
    // just passed in.
    const corvo_wstring vendor = GetVendorName();
    const corvo_wstring driver = GetDriverName();
    CorvoSettingReader::SetRegistrySubKey(vendor.GetAsUTF8() + "\\" + driver.GetAsUTF8());
}

void DSProductHelper::SetProductName(const std::string& in_productName)
{
    CriticalSectionLock lock(Info().m_lock);
    Info().m_productName = in_productName;
}

corvo_wstring DSProductHelper::GetProductFilePath()
{
    ProductInfo& info = Info();
    CriticalSectionLock lock(info.m_lock);
    if (!info.m_isPathSet)
    {
        // A registered name that is already a full path (as tests give) is taken as it is.
        const std::string name = info.m_productFileName.GetAsUTF8();
        // A relative name is joined to the driver library's folder, which ends in '/', e.g.
        // "product.properties" under "/opt/lib/" gives "/opt/lib/product.properties"; when that
        // folder is unknown the name stays relative.
        info.m_productFilePath = corvo_wstring::CreateFromUTF8(
            (!name.empty() && ('/' == name[0])) ? name : (DSDriverModule::GetDriverDirectory() + name));
        info.m_isPathSet = true;
    }
    return info.m_productFilePath;
}

namespace {
// Properties a test gives over those of the product file (read once per process).
struct TestingValues
{
    CriticalSection m_lock;
    std::map<std::string, std::string> m_values;
};

TestingValues& Testing()
{
    static TestingValues values;
    return values;
}
} // namespace

void DSProductHelper::SetProductInfoValuesForTesting(const std::map<std::string, std::string>& in_values)
{
    CriticalSectionLock lock(Testing().m_lock);
    Testing().m_values = in_values;
}

corvo_wstring DSProductHelper::GetProductInfoValue(const corvo_wstring& in_key)
{
    {
        // The test values are checked under their own lock, which is released before the product
        // file is read.
        CriticalSectionLock lock(Testing().m_lock);
        const auto found = Testing().m_values.find(in_key.GetAsUTF8());
        // A key found among the test values wins even when its value is empty.
        if (Testing().m_values.end() != found)
        {
            return corvo_wstring::CreateFromUTF8(found->second);
        }
    }
    return DSProductProperties::GetProductProperty(GetProductFilePath(), in_key, nullptr);
}

std::string DSProductHelper::GetProductFileProblem()
{
    // LogProductInfo treats a non-empty text as a sign that the product file is not used.
    return DSProductProperties::LoadProductProperties(GetProductFilePath()).m_problem;
}

// Accepts only "1" or "true" and "0" or "false" (case ignored for the words); a missing value or
// any other text returns false and leaves io_flag unchanged.
bool DSProductHelper::GetBooleanProductInfoValue(const corvo_wstring& in_key, bool& io_flag)
{
    const corvo_wstring value = GetProductInfoValue(in_key);
    if (value.IsNull())
    {
        return false;
    }
    const std::string text = value.GetAsUTF8();
    if (("1" == text) || EqualsIgnoreCase(text, "true"))
    {
        io_flag = true;
        return true;
    }
    if (("0" == text) || EqualsIgnoreCase(text, "false"))
    {
        io_flag = false;
        return true;
    }
    return false;
}

// Each getter returns a non-empty test or product-file value and otherwise falls back to the
// registered member, read under the lock.
#define CORVO_PRODUCT_NAME_GETTER(Function, key, member)                                                               \
    corvo_wstring DSProductHelper::Function()                                                                          \
    {                                                                                                                  \
        const corvo_wstring value = GetProductInfoValue(corvo_wstring(key));                                           \
        if (!IsNullOrEmpty(value))                                                                                     \
        {                                                                                                              \
            return value;                                                                                              \
        }                                                                                                              \
        CriticalSectionLock lock(Info().m_lock);                                                                       \
        return Info().member;                                                                                          \
    }
CORVO_PRODUCT_NAME_GETTER(GetVendorName, u"vendor-name", m_vendorName)
CORVO_PRODUCT_NAME_GETTER(GetDriverName, u"driver-name", m_driverName)
CORVO_PRODUCT_NAME_GETTER(GetVersionNumber, u"version-number", m_version)
#undef CORVO_PRODUCT_NAME_GETTER

std::string DSProductHelper::GetProductName()
{
    const corvo_wstring value = GetProductInfoValue(corvo_wstring(u"product-name"));
    if (!IsNullOrEmpty(value))
    {
        return value.GetAsUTF8();
    }
    CriticalSectionLock lock(Info().m_lock);
    return Info().m_productName;
}

bool DSProductHelper::IsReadOnly()
{
    // Read-only unless the product value is exactly "rw".
    return "rw" != GetProductInfoValue(corvo_wstring(u"access-mode")).GetAsUTF8();
}

bool DSProductHelper::GetCheckCertRevocationDefault()
{
    // Revocation checking is on by default; only the exact text "0" turns it off.
    return "0" != GetProductInfoValue(corvo_wstring(u"check-cert-revocation")).GetAsUTF8();
}

bool DSProductHelper::IsNonBinarySetCcrAllowUndeterminedRevokeDisabled()
{
    // Only the exact text "1" enables this, and the same holds for the system trust store below.
    return "1" == GetProductInfoValue(corvo_wstring(u"disable-nonbinary-setccr-allowundeterminedrevoke")).GetAsUTF8();
}

bool DSProductHelper::GetUseSystemTrustStoreDefault()
{
    return "1" == GetProductInfoValue(corvo_wstring(u"use-system-trust-store")).GetAsUTF8();
}

std::string DSProductHelper::GetDriverRegistryPath()
{
    // E.g. vendor "Corvo" and driver "Data" give "SOFTWARE\Corvo\Data\Driver".
    return "SOFTWARE\\" + GetVendorDriverSubKey() + "\\Driver";
}

std::string DSProductHelper::GetVendorDriverSubKey()
{
    return GetVendorName().GetAsUTF8() + "\\" + GetDriverName().GetAsUTF8();
}

std::string DSProductHelper::GetIniFileName()
{
    CriticalSectionLock lock(Info().m_lock);
    return Info().m_iniFileName;
}

std::uint32_t DSProductHelper::GetRegisteredMajorVersion()
{
    CriticalSectionLock lock(Info().m_lock);
    // Uses the registered version, not the product file's "version-number".
    return VersionPart(Info().m_version.GetAsUTF8(), 0);
}

std::uint32_t DSProductHelper::GetRegisteredMinorVersion()
{
    CriticalSectionLock lock(Info().m_lock);
    return VersionPart(Info().m_version.GetAsUTF8(), 1);
}

corvo_wstring DSProductHelper::GetLogFileBaseName()
{
    std::string name = Lowered(GetDriverName()).GetAsUTF8();
    // Characters dropped from the lower-cased driver name, e.g. "Corvo Data/Driver" becomes
    // "corvodatadriver"; the "- 1" keeps the array's terminating zero out of the search.
    static constexpr char REMOVED[] = "#%&{}\\<>*?/$!'\":@+`|= \v\n\t\r\f";
    std::string cleaned;
    for (const char c : name)
    {
        if (nullptr == std::memchr(REMOVED, c, sizeof(REMOVED) - 1))
        {
            cleaned += c;
        }
    }
    return corvo_wstring::CreateFromUTF8(cleaned);
}

corvo_wstring DSProductHelper::GetDriverLogFileName()
{
    const corvo_wstring prefix = GetProductInfoValue(corvo_wstring(u"driver-log-file-name-prefix"));
    // A non-empty product prefix replaces the base name; without one the result is e.g.
    // "corvodata.log".
    return (IsNullOrEmpty(prefix) ? GetLogFileBaseName() : prefix) + corvo_wstring(u".log");
}

corvo_wstring DSProductHelper::GetConnectionLogFileName(std::uint64_t in_connectionNumber)
{
    const corvo_wstring prefix = GetProductInfoValue(corvo_wstring(u"connection-log-file-name-prefix"));
    const corvo_wstring start =
        IsNullOrEmpty(prefix) ? (GetLogFileBaseName() + corvo_wstring(u"_connection_")) : prefix;
    // E.g. connection 7 gives "corvodata_connection_7.log"; a product prefix is used as given,
    // with no separator added before the number.
    return start + corvo_wstring(std::to_string(in_connectionNumber)) + corvo_wstring(u".log");
}

void DSProductHelper::LogProductInfo(ILogger* in_log)
{
    // The product-file warning needs at least warning level and the name lines need info level; a
    // null logger logs nothing.
    if ((nullptr == in_log) || (in_log->GetLogLevel() < LOG_WARNING))
    {
        return;
    }
    const std::string problem = GetProductFileProblem();
    if (!problem.empty())
    {
        CORVO_LOG_WARNING(in_log, DS_NS, "DSProductHelper", "LogProductInfo",
                          "The product file %s is not used (%s); the built-in product values apply.",
                          GetProductFilePath().GetAsUTF8().c_str(), problem.c_str());
    }
    if (in_log->GetLogLevel() < LOG_INFO)
    {
        return;
    }
    CORVO_LOG_INFO(in_log, DS_NS, "DSProductHelper", "LogProductInfo", "Vendor name: %s",
                   GetVendorName().GetAsUTF8().c_str());
    CORVO_LOG_INFO(in_log, DS_NS, "DSProductHelper", "LogProductInfo", "Driver name: %s",
                   GetDriverName().GetAsUTF8().c_str());
    CORVO_LOG_INFO(in_log, DS_NS, "DSProductHelper", "LogProductInfo", "Driver version: %s",
                   GetVersionNumber().GetAsUTF8().c_str());
    CORVO_LOG_INFO(in_log, DS_NS, "DSProductHelper", "LogProductInfo", "Driver is %s",
                   IsReadOnly() ? "read-only" : "read-write");
    CORVO_LOG_INFO(in_log, DS_NS, "DSProductHelper", "LogProductInfo", "%s loaded this 64-bit driver",
                   Platform::GetApplicationPath().c_str());
}

void DSDriverModule::SetModuleHandle(void* in_handle)
{
    CriticalSectionLock lock(Module().m_lock);
    Module().m_handle = in_handle;
    Module().m_isSet = true;
}

void* DSDriverModule::GetModuleHandle()
{
    CriticalSectionLock lock(Module().m_lock);
    return Module().m_handle;
}

std::string DSDriverModule::GetDriverDirectory()
{
    Dl_info info = {};
    // dladdr on a function of this library reports the library's own file, not the executable's; a
    // failure or a missing file name gives an empty result.
    if ((0 == dladdr(reinterpret_cast<void*>(&AnchorOfThisModule), &info)) || (nullptr == info.dli_fname))
    {
        return std::string();
    }
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    // The folder keeps its trailing '/', so a file name can be appended directly; a path without
    // '/' gives an empty folder.
    return (std::string::npos == slash) ? std::string() : path.substr(0, slash + 1);
}

std::string DSDriverModule::GetModuleFileName()
{
    Dl_info info = {};
    if ((0 == dladdr(reinterpret_cast<void*>(&AnchorOfThisModule), &info)) || (nullptr == info.dli_fname))
    {
        return std::string();
    }
    const std::string path = info.dli_fname;
    const std::size_t slash = path.rfind('/');
    // A path without '/' is already the bare file name.
    return (std::string::npos == slash) ? path : path.substr(slash + 1);
}

const ConfigurationMap& DSDriverWideSettings::Load(std::int32_t in_behaviour)
{
    DriverWide& wide = Wide();
    CriticalSectionLock lock(wide.m_lock);
    // The settings reader is consulted once per process; later edits to its source are not seen
    // until SetForTesting replaces the maps.
    if (!wide.m_loaded)
    {
        // The settings reader's own source, so both read the same file or odbcinst.ini section.
        ConfigurationMap settings(0);
        CorvoSettingReader::ReadConfiguration(settings);
        for (const auto& [key, value] : settings)
        {
            wide.m_maps[0][key] = value;
            wide.m_maps[1].emplace(key, value);
        }
        wide.m_loaded = true;
    }
    // Behaviour 1 selects the second map and any other value selects the first.
    return wide.m_maps[(1 == in_behaviour) ? 1 : 0];
}

corvo_wstring DSDriverWideSettings::GetValue(const corvo_wstring& in_key, std::int32_t in_behaviour)
{
    const ConfigurationMap& settings = Load(in_behaviour);
    {
        // Load released its lock on return, so the lock is taken again for the lookup.
        CriticalSectionLock lock(Wide().m_lock);
        const auto found = settings.find(in_key);
        if (settings.end() != found)
        {
            return found->second.GetWStringValue();
        }
    }
    // Values the process set itself (SetSetting) live only in the settings reader.
    const std::string value = CorvoSettingReader::ReadSetting(in_key.GetAsUTF8());
    return value.empty() ? corvo_wstring() : corvo_wstring::CreateFromUTF8(value);
}

void DSDriverWideSettings::SetForTesting(const ConfigurationMap& in_settings)
{
    DriverWide& wide = Wide();
    CriticalSectionLock lock(wide.m_lock);
    wide.m_maps[0].clear();
    wide.m_maps[1].clear();
    for (const auto& [key, value] : in_settings)
    {
        wide.m_maps[0][key] = value;
        wide.m_maps[1][key] = value;
    }
    // Marked as loaded so that Load does not read the real configuration over the test values.
    wide.m_loaded = true;
}

std::uint64_t DSStringUtils::ConvertSizeStringToBytes(const std::string& in_text, std::uint64_t in_default)
{
    std::string text = in_text;
    const auto trimRight = [&text] {
        while (!text.empty() && Ascii::IsBlank(text.back()))
        {
            text.pop_back();
        }
    };
    trimRight();
    if (text.empty())
    {
        return in_default;
    }
    // An optional trailing 'B' and one K, M or G (binary multiples, case ignored) are accepted,
    // e.g. "1.5 MB" drops 'B', takes 'M' as 1048576, trims to "1.5" and gives 1572864.
    if (('b' == text.back()) || ('B' == text.back()))
    {
        text.pop_back();
        // A unit with no number before it, such as "B" or "K", gives the default.
        if (text.empty())
        {
            return in_default;
        }
    }
    std::uint64_t multiplier = 1;
    switch (text.back())
    {
        case 'K':
        case 'k':
            multiplier = 1024ULL;
            break;
        case 'M':
        case 'm':
            multiplier = 1024ULL * 1024ULL;
            break;
        case 'G':
        case 'g':
            multiplier = 1024ULL * 1024ULL * 1024ULL;
            break;
        default:
            break;
    }
    if (1 != multiplier)
    {
        text.pop_back();
        if (text.empty())
        {
            return in_default;
        }
        // Blanks between the number and the unit letter are dropped, as in "1.5 M".
        trimRight();
    }
    double value = 0;
    try
    {
        // Text that does not convert, or that converts to a negative or NaN value, gives the
        // default.
        value = NumberConverter::ConvertStringTo<double>(text, true);
    }
    catch (...)
    {
        return in_default;
    }
    if (std::isnan(value) || (value < 0))
    {
        return in_default;
    }
    const std::uint64_t all = std::numeric_limits<std::uint64_t>::max();
    // Values too large to multiply saturate, e.g. "17179869184G" is 2^34 GiB, above (2^64-1)/2^30
    // = 2^34-1, so the largest uint64 is returned.
    if (value > static_cast<double>(all / multiplier))
    {
        return all;
    }
    // The product is truncated toward zero, so "0.5K" gives 512 and "1.7" gives 1.
    return static_cast<std::uint64_t>(static_cast<double>(multiplier) * value);
}
} // namespace Corvo::DriverSupport
