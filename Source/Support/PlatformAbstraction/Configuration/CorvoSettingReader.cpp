/*
 * Keeps one process-wide, lock-guarded cache of driver settings and the listeners watching them.
 * The first read of any named setting loads the whole source, either the INI file or the driver's
 * odbcinst.ini section, into the cache. After that, reads are served from the cache, and a name
 * the source lacks is cached as empty. Writes through SetSetting update the cache and call the
 * listeners registered on that name. A custom write made before the load wins over the source's
 * value. The key comparator decides which names count as equal, and the typed getters at the end
 * turn raw text into paths, flags, encodings and numbers.
 */
#include "CorvoSettingReader.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <map>
#include <set>
#include <stdexcept>

#include "Corvo.h"
#include "CriticalSection.h"
#include "ICUUtils.h"
#include "NumberConverter.h"
#include "Platform.h"
#include "SecretSettingKey.h"
#include "IniFileConfigurationReader.h"
#include "RegistryConfigurationReader.h"
#include "Variant.h"
#include "Exceptions/SupportErrors.h"
#include "tools/strutil.h"
#include "corvo_wstring.h"
#include "tools/trace.h"
#include "tools/ascii.h"

namespace Corvo {
namespace Support {

namespace {

// Orders names ASCII case-insensitively, so "LogPath" and "LOGPATH" are one key; every container
// in ReaderState starts with this ordering.
bool AnsiNoCaseLess(const std::string& in_left, const std::string& in_right)
{
    return Ascii::CompareIgnoreCase(in_left, in_right) < 0;
}

// Converts both names from UTF-8 on every comparison and compares them case-insensitively with the
// given behaviour; a negative result means the left name sorts first.
bool UnicodeLess(const std::string& in_left, const std::string& in_right, CaseInsensitiveBehaviour in_behaviour)
{
    return corvo_wstring::CreateFromUTF8(in_left).DoCaseInsensitiveCompare(corvo_wstring::CreateFromUTF8(in_right),
                                                                           in_behaviour) < 0;
}

bool UnicodeNoCaseLess(const std::string& in_left, const std::string& in_right)
{
    return UnicodeLess(in_left, in_right, CASE_INSENSITIVE_LOCALE);
}

bool UnicodeFoldedLess(const std::string& in_left, const std::string& in_right)
{
    return UnicodeLess(in_left, in_right, CASE_INSENSITIVE_FOLDED);
}

// Maps a comparator kind to its less-than function; a value outside the three cases aborts instead
// of yielding a comparator with no function.
CorvoSettingReader::KeyComparator ComparatorFor(KeyComparatorType in_type)
{
    switch (in_type)
    {
        case KEY_COMPARE_ANSI_NOCASE:
            return CorvoSettingReader::KeyComparator(&AnsiNoCaseLess);
        case KEY_COMPARE_UNICODE_NOCASE:
            return CorvoSettingReader::KeyComparator(&UnicodeNoCaseLess);
        case KEY_COMPARE_UNICODE_FOLDED:
            return CorvoSettingReader::KeyComparator(&UnicodeFoldedLess);
    }
    CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_type));
}

// The boolean reading of a setting's text (empty, "false", "no", 0, F or N read false).
bool ReadsAsTrue(const std::string& in_value)
{
    // Delegates to Variant's boolean conversion so EnableFIPS, handle validation and the
    // optimized-encoder switch share one reading of a flag.
    return Variant(in_value).GetBoolValue();
}

using Cache = std::map<std::string, std::string, CorvoSettingReader::KeyComparator>;
using NameSet = std::set<std::string, CorvoSettingReader::KeyComparator>;
using ListenerMap = std::map<std::string, std::vector<ISettingListener*>, CorvoSettingReader::KeyComparator>;

// Callers hold lock while touching any member; the Internal_ helpers and LoadSource assume it is
// already held.
struct ReaderState
{
    KeyComparatorType comparatorType = KEY_COMPARE_ANSI_NOCASE;
    // cache, customNames and listeners must all share one ordering; OverrideKeyComparator rebuilds
    // the three together.
    Cache cache{ComparatorFor(KEY_COMPARE_ANSI_NOCASE)};
    NameSet customNames{ComparatorFor(KEY_COMPARE_ANSI_NOCASE)};
    std::string iniFilePath;
    std::string registrySubKey;
    // Base address of the module holding this object, found by dladdr in Internal_Clear and handed
    // to the INI reader.
    void* moduleHandle = nullptr;
    std::string section;
    IConfigurationChangeListener* changeListener = nullptr;
    ListenerMap listeners{ComparatorFor(KEY_COMPARE_ANSI_NOCASE)};
    // Set once LoadSource has copied the source into cache; Clear resets it so the next read loads
    // again.
    bool loaded = false;
    // A listener called during the load may read settings: it gets the cache, not a second load.
    bool loading = false;
    std::string defaultDriverLocale;
    // Built-in listener on DisableOptimizedEncodingConverter that passes changes to the Platform;
    // Internal_Clear registers it.
    CorvoSettingReader::CorvoOptimizedEncoderListener ownListener;
    CriticalSection lock;

    ReaderState();
    // Detaches only the built-in listener before members are destroyed; listeners registered by
    // others remain in their vectors.
    ~ReaderState()
    {
        auto it = listeners.find(OWN_LISTENER_NAME);
        if (it != listeners.end())
            it->second.erase(std::remove(it->second.begin(), it->second.end(), &ownListener), it->second.end());
    }
    static constexpr const char* OWN_LISTENER_NAME = "DisableOptimizedEncodingConverter";
};

// Function-local static: built on first use, with initialization thread-safe in C++11, and shared
// by every CorvoSettingReader call.
ReaderState& State()
{
    static ReaderState state;
    return state;
}

void NotifyConfigurationChanged(ReaderState& io_state)
{
    if (io_state.changeListener)
        io_state.changeListener->OnConfigurationChanged();
}

// operator[] creates an empty entry for a new name, so a first write of "" calls no listener, and
// a first write of "x" reports "" as the old value. Listeners get the old and new values as
// arguments and run before cached is overwritten.
void Internal_SetSetting(ReaderState& io_state, const std::string& in_name, const std::string& in_value,
                         bool in_isCustom)
{
    if (in_name.empty())
    {
        // A nameless setting cannot be read back; nothing to store.
        CORVO_TRACE(1, "%s", "Ignoring a setting with an empty name");
        return;
    }
    std::string& cached = io_state.cache[in_name];
    if (cached != in_value)
    {
        auto listeners = io_state.listeners.find(in_name);
        if (listeners != io_state.listeners.end())
        {
            // Names match in any case; a listener always hears the name it registered with.
            const std::string& registeredName = listeners->first;
            for (ISettingListener* listener : listeners->second)
            {
                CORVO_ASSERT(listener);
                listener->OnSettingChanged(registeredName, cached, in_value);
            }
        }
        cached = in_value;
    }
    // Marked even when the value is unchanged, so LoadSource leaves this name alone; the mark
    // lasts until Clear.
    if (in_isCustom)
        io_state.customNames.insert(in_name);
}

// Listener vectors are emptied but their keys stay. The built-in listener is then added again, so
// after any Clear its vector holds exactly that one entry.
void Internal_Clear(ReaderState& io_state)
{
    io_state.comparatorType = KEY_COMPARE_ANSI_NOCASE;
    Dl_info info;
    // dladdr on the address of this static object finds the module that holds the reader;
    // dli_fbase is that module's load base.
    if (dladdr(static_cast<void*>(&io_state), &info) != 0)
    {
        io_state.moduleHandle = info.dli_fbase;
    }
    else
    {
        CORVO_TRACE(1, "%s", "dladdr: the module of the settings reader is unknown");
        io_state.moduleHandle = nullptr;
    }
    io_state.changeListener = nullptr;
    io_state.defaultDriverLocale.clear();
    io_state.loaded = false;
    io_state.cache.clear();
    io_state.customNames.clear();
    io_state.iniFilePath.clear();
    io_state.registrySubKey.clear();
    io_state.section.clear();
    for (auto& entry : io_state.listeners)
        entry.second.clear();
    io_state.listeners[ReaderState::OWN_LISTENER_NAME].push_back(&io_state.ownListener);
}

ReaderState::ReaderState()
{
    Internal_Clear(*this);
}

// The driver-wide settings' one source: the INI file ($NIMBUSWAYINI, else the configured name
// beside the library), and only when that cannot be opened, the section of odbcinst.ini whose
// Driver key names this library. Names the source it read, for traces.
const char* ReadSource(const ReaderState& in_state, ConfigurationMap& out_settings)
{
    std::string iniPath = in_state.iniFilePath;
    // A set, non-empty environment variable takes priority over the stored path.
    if (const char* named = getenv(CorvoSettingReader::INI_PATH_VARIABLE); named && *named)
        iniPath = named;
    const corvo_wstring section = corvo_wstring::CreateFromUTF8(in_state.section);
    IniFileConfigurationReader ini(false, in_state.moduleHandle);
    // A successful INI read returns at once; the driver section is consulted only when
    // ReadConfiguration reports failure.
    if (ini.ReadConfiguration(out_settings, corvo_wstring::CreateFromUTF8(iniPath), &section))
        return "INI file";
    // The result of LoadSection is not checked, so "odbcinst.ini" is reported as the source even
    // if it adds nothing.
    RegistryConfigurationReader(false).LoadSection(
        out_settings, RegistryConfigurationReader::FindDriverSection(GetModulePath()), false);
    return "odbcinst.ini";
}

void LoadSource(ReaderState& io_state)
{
    // The map's constructor argument is 1 only under KEY_COMPARE_UNICODE_FOLDED, otherwise 0.
    ConfigurationMap settings(io_state.comparatorType == KEY_COMPARE_UNICODE_FOLDED ? 1 : 0);
    const char* source = ReadSource(io_state, settings);
    // loading is raised after the source is read but before any listener can run. LoadingScope
    // clears it on every exit. If a listener throws, loaded stays false and the next read loads
    // again.
    io_state.loading = true;
    struct LoadingScope
    {
        bool& loading;
        ~LoadingScope() { loading = false; }
    } scope{io_state.loading};
    for (const auto& [name, value] : settings)
    {
        std::string key = name.GetAsUTF8();
        if (key.empty())
        {
            // The value of a nameless entry may still be a secret.
            CORVO_TRACE(1, "Config setting with empty name returned from %s, with value \"%s\"", source, SECRET_MASK);
            continue;
        }
        // A name written earlier with in_isCustom keeps its value; the source's copy is skipped.
        if (io_state.customNames.count(key))
        {
            CORVO_ASSERT(io_state.cache.count(key));
            continue;
        }
        // Goes through Internal_SetSetting so listeners hear loaded values. For example,
        // DisableOptimizedEncodingConverter=true in the INI changes the cached "" to "true", and
        // ownListener switches the optimized converter off.
        Internal_SetSetting(io_state, key, value.GetWStringValue().GetAsUTF8(), false);
    }
    io_state.loaded = true;
}

// An empty name returns "" without loading. While a load is running, reads skip the load and
// return what is cached so far.
std::string Internal_ReadSetting(ReaderState& io_state, const std::string& in_valueName)
{
    if (in_valueName.empty())
        return std::string();
    if (!io_state.loaded && !io_state.loading)
        LoadSource(io_state);
    auto found = io_state.cache.find(in_valueName);
    if (found != io_state.cache.end())
        return found->second;
    // A missing name is cached as "" so later reads find it; a later write of "" then calls no
    // listener.
    Internal_SetSetting(io_state, in_valueName, std::string(), false);
    return std::string();
}

// Locked lookup shared by the typed getters below; the name converts to std::string for the cache.
std::string ReadLocked(const char* in_name)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    return Internal_ReadSetting(state, in_name);
}

// The encoding getters fall back to their empty-value results when the read itself fails.
std::string ReadForEncoding(const char* in_name)
{
    // Any exception from loading or listeners is traced and turned into "", which the encoding
    // getters treat as unset.
    try
    {
        return ReadLocked(in_name);
    }
    catch (...)
    {
        Errors::TraceCurrentException("Corvo::Support::CorvoSettingReader::ReadSetting");
        return std::string();
    }
}

} // namespace

// A comparator with no function would crash the containers on their first comparison, so
// construction asserts one is present.
CorvoSettingReader::KeyComparator::KeyComparator(CompareFunction in_cmpFn) : m_cmpFn(in_cmpFn)
{
    CORVO_ASSERT(m_cmpFn);
}

// The name is unused because this listener is only registered on one name. The assertion holds
// because Internal_SetSetting calls listeners only when the value differs.
void CorvoSettingReader::CorvoOptimizedEncoderListener::OnSettingChanged(const std::string&,
                                                                         const std::string& in_oldValue,
                                                                         const std::string& in_newValue)
{
    CORVO_ASSERT(in_oldValue != in_newValue);
    if (Platform* platform = Platform::GetPlatform())
        platform->SetUseOptimizedConverter(!ReadsAsTrue(in_newValue));
}

// Fills the caller's map straight from the source, without changing the cache, the loaded flag or
// any listener.
void CorvoSettingReader::ReadConfiguration(ConfigurationMap& out_settings)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    ReadSource(state, out_settings);
}

std::string CorvoSettingReader::GetDriverSection()
{
    return RegistryConfigurationReader::FindDriverSection(GetModulePath());
}

std::string CorvoSettingReader::ReadSetting(const std::string& in_valueName)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    return Internal_ReadSetting(state, in_valueName);
}

void CorvoSettingReader::SetSetting(const std::string& in_name, const std::string& in_value, bool in_isCustom)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    Internal_SetSetting(state, in_name, in_value, in_isCustom);
}

void CorvoSettingReader::Clear()
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    Internal_Clear(state);
}

// Builds the new containers as temporaries and swaps them in only after both size checks pass, so
// a throw or abort leaves the state unchanged. insert keeps the first of two keys the new ordering
// treats as equal, so two names that were distinct but compare equal under in_type shrink the
// cache and make it throw.
void CorvoSettingReader::OverrideKeyComparator(KeyComparatorType in_type)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    if (in_type == state.comparatorType)
        return;
    KeyComparator comparator = ComparatorFor(in_type);
    Cache cache(comparator);
    NameSet customNames(comparator);
    ListenerMap listeners(comparator);
    for (const auto& entry : state.cache)
        cache.insert(entry);
    for (const auto& name : state.customNames)
        customNames.insert(name);
    for (const auto& entry : state.listeners)
        listeners.insert(entry);
    if (cache.size() < state.cache.size())
        CORVO_THROW(std::runtime_error("Overriding key comparator merged existing settings!"));
    if (listeners.size() < state.listeners.size())
        CORVO_ABORT("%s", "Should never happen.");
    state.cache.swap(cache);
    state.customNames.swap(customNames);
    state.listeners.swap(listeners);
    state.comparatorType = in_type;
}

void CorvoSettingReader::RegisterListener(ISettingListener* in_listener, const std::string& in_name)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    // operator[] creates the name's vector on first registration; a listener may watch several
    // names but only once per name.
    std::vector<ISettingListener*>& list = state.listeners[in_name];
    if (std::find(list.begin(), list.end(), in_listener) != list.end())
        CORVO_ABORT("%s", "Attempted to register same <Listener, Key> combination twice.");
    list.push_back(in_listener);
}

void CorvoSettingReader::UnregisterListener(ISettingListener* in_listener, const std::string& in_name)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    auto entry = state.listeners.find(in_name);
    if (entry == state.listeners.end())
        CORVO_ABORT("%s", "Attempted to unregister <Listener, Key> combination which wasn't registered. (No listeners "
                          "on that key)");
    std::vector<ISettingListener*>& list = entry->second;
    // Removal moves the last listener into the gap, so the calling order of the rest can change
    // after an unregister.
    auto found = std::find(list.begin(), list.end(), in_listener);
    if (found == list.end())
        CORVO_ABORT("%s", "Attempted to unregister <Listener, Key> combination which wasn't registered.");
    *found = list.back();
    list.pop_back();
}

namespace {
// Stores a source location and tells the change listener.
void SetLocation(std::string ReaderState::*in_member, const std::string& in_value)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    // The pointer-to-member lets the INI path and the registry sub key share one setter; the
    // change listener is told even when the value is the same.
    state.*in_member = in_value;
    NotifyConfigurationChanged(state);
}

std::string GetLocation(std::string ReaderState::*in_member)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    return state.*in_member;
}
} // namespace

void CorvoSettingReader::SetIniFilePath(const std::string& in_path)
{
    SetLocation(&ReaderState::iniFilePath, in_path);
}

std::string CorvoSettingReader::GetIniFilePath()
{
    return GetLocation(&ReaderState::iniFilePath);
}

void CorvoSettingReader::SetRegistrySubKey(const std::string& in_subKey)
{
    SetLocation(&ReaderState::registrySubKey, in_subKey);
}

std::string CorvoSettingReader::GetRegistrySubKey()
{
    return GetLocation(&ReaderState::registrySubKey);
}

// Holds the lock while calling the public setters, which lock again and each notify the change
// listener; section is stored only after both notifications.
void CorvoSettingReader::SetConfiguration(const std::string& in_iniFilePath, const std::string& in_registrySubKey,
                                          const std::string& in_section)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    SetIniFilePath(in_iniFilePath);
    SetConfiguration(in_registrySubKey, in_section);
}

void CorvoSettingReader::SetConfiguration(const std::string& in_registrySubKey, const std::string& in_section)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    SetRegistrySubKey(in_registrySubKey);
    state.section = in_section;
}

void CorvoSettingReader::SetModuleHandle(void* in_module)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    state.moduleHandle = in_module;
}

void* CorvoSettingReader::GetModuleHandle()
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    return state.moduleHandle;
}

void CorvoSettingReader::SetChangeListener(IConfigurationChangeListener* in_listener)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    state.changeListener = in_listener;
}

void CorvoSettingReader::SetDefaultDriverLocale(const std::string& in_locale)
{
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    state.defaultDriverLocale = in_locale;
}

// An empty value, whether unset or a failed read, defaults to UTF-16LE. Otherwise the value must
// equal one of the three names exactly, case included, so "utf-8" is logged and thrown as a
// startup error.
EncodingType CorvoSettingReader::GetDriverManagerEncoding()
{
    static constexpr const char* PREFIX = "CorvoSettingReader::GetDriverManagerEncoding(): ";
    // Each row pairs an accepted setting value with the text logged and the encoding returned.
    static constexpr struct
    {
        const char* value;
        const char* notice;
        EncodingType encoding;
    } ACCEPTED[] = {
        {"UTF-8", "UTF-8", ENC_UTF8}, {"UTF-16", "UTF-16LE", ENC_UTF16_LE}, {"UTF-32", "UTF-32LE", ENC_UTF32_LE}};
    std::string value = ReadForEncoding("DRIVERMANAGERENCODING");
    if (value.empty())
    {
        Platform::LogToStdErr(std::string(PREFIX) +
                              "DriverManagerEncoding setting not loaded, using default: UTF-16_LE.");
        return ENC_UTF16_LE;
    }
    for (const auto& accepted : ACCEPTED)
    {
        if (value == accepted.value)
        {
            Platform::LogToStdErr(std::string(PREFIX) + accepted.notice);
            return accepted.encoding;
        }
    }
    std::string message = std::string(PREFIX) + "\"" + value + "\" is not a legal encoding.";
    Platform::LogToStdErr(message);
    Errors::ThrowStartupInit(CORVO_THROW_SITE("StartupInitException(message)"), message);
}

EncodingType CorvoSettingReader::GetAppCharEncoding()
{
    static constexpr const char* PREFIX = "CorvoSettingReader::GetAppCharEncoding(): ";
    std::string value;
    // The environment variable wins whenever it is defined; if it is defined but empty, the result
    // is ENC_INVALID without a throw.
    if (const char* fromEnvironment = getenv("CORVO_APP_ANSI_ENCODING"))
        value = fromEnvironment;
    else
        value = ReadForEncoding("ANSIENCODING");
    if (value.empty())
    {
        Platform::LogToStdErr(std::string(PREFIX) + "Failed to read setting.");
        return ENC_INVALID;
    }
    // "UTF-16" and "UTF-32" map to little-endian before ICU is asked. Any other name goes to
    // ICUUtils, and both an ICU exception and an ENC_INVALID result end in a startup error.
    if (value == "UTF-16")
    {
        Platform::LogToStdErr(std::string(PREFIX) + "UTF-16LE");
        return ENC_UTF16_LE;
    }
    if (value == "UTF-32")
    {
        Platform::LogToStdErr(std::string(PREFIX) + "UTF-32LE");
        return ENC_UTF32_LE;
    }
    EncodingType encoding = ENC_INVALID;
    try
    {
        encoding = ICUUtils::GetEncodingEnum(value);
    }
    catch (...)
    {
        Errors::TraceCurrentException("Corvo::Support::CorvoSettingReader::GetAppCharEncoding");
    }
    if (encoding == ENC_INVALID)
    {
        std::string message = std::string(PREFIX) + "\"" + value + "\" is not a legal encoding.";
        Platform::LogToStdErr(message);
        Errors::ThrowStartupInit(CORVO_THROW_SITE("StartupInitException(message)"), message);
    }
    Platform::LogToStdErr(std::string(PREFIX) + ICUUtils::GetEncoding(encoding));
    return encoding;
}

// Makes a directory end in '/'. A trailing backslash is replaced, not kept, so "C:\logs\" becomes
// "C:\logs/" and "logs" becomes "logs/". An empty path stays empty.
std::string CorvoSettingReader::EnsureTrailingSeparator(const std::string& in_path)
{
    if (in_path.empty())
        return in_path;
    std::string path = in_path;
    if (path.back() == '\\')
        path.back() = '/';
    else if (path.back() != '/')
        path += '/';
    return path;
}

// A relative value is joined under the base: base "/opt/d" with value "msgs" gives "/opt/d/msgs/".
// An empty value falls back to the base itself.
std::string CorvoSettingReader::GetErrorMessagesPath(const std::string& in_basePath)
{
    std::string value = ReadLocked("ERRORMESSAGESPATH");
    if (value.empty())
        return EnsureTrailingSeparator(in_basePath);
    if (IsRelativePath(value))
        return EnsureTrailingSeparator(EnsureTrailingSeparator(in_basePath) + value);
    return EnsureTrailingSeparator(value);
}

std::string CorvoSettingReader::GetConfigErrorMessagesPath()
{
    // Unset stays "", because EnsureTrailingSeparator leaves empty paths alone.
    return EnsureTrailingSeparator(ReadLocked("CONFIGERRORMESSAGESPATH"));
}

// The setting wins, then the value from SetDefaultDriverLocale, then "en-US". The default is read
// in a second locked step after ReadLocked has released the lock.
std::string CorvoSettingReader::GetDriverLocale()
{
    std::string value = ReadLocked("DriverLocale");
    if (!value.empty())
        return value;
    ReaderState& state = State();
    CriticalSectionLock lock(state.lock);
    return state.defaultDriverLocale.empty() ? "en-US" : state.defaultDriverLocale;
}

std::string CorvoSettingReader::GetLogPath()
{
    std::string value = ReadLocked("LogPath");
    // An unset path becomes "./", the current directory.
    return EnsureTrailingSeparator(value.empty() ? "." : value);
}

std::string CorvoSettingReader::GetSwapFilePath()
{
    // Fallback order is the setting, then a non-empty TMPDIR, then /tmp, each given a trailing
    // '/'.
    std::string value = ReadLocked("SWAPFILEPATH");
    if (value.empty())
    {
        const char* temporary = getenv("TMPDIR");
        value = (temporary && *temporary) ? temporary : "/tmp";
    }
    return EnsureTrailingSeparator(value);
}

// After lowercasing, only "true" or "1" count, so "TRUE" enables the prefix but "yes" does not.
bool CorvoSettingReader::GetUseLogPrefix()
{
    corvo_wstring value = corvo_wstring::CreateFromUTF8(ReadLocked("UseLogPrefix"));
    value.ToLower();
    return value == corvo_wstring(u"true") || value == corvo_wstring(u"1");
}

void CorvoSettingReader::SetUseLogPrefix(bool in_use)
{
    // Writes mixed-case text that GetUseLogPrefix reads back after lowercasing.
    SetSetting("UseLogPrefix", in_use ? "True" : "False");
}

bool CorvoSettingReader::GetTraceToStdErr()
{
    // Exact match: only "1" enables it, and "true" does not.
    return ReadLocked("TRACETOSTDERR") == "1";
}

bool CorvoSettingReader::GetEnableFIPS()
{
    return ReadsAsTrue(ReadLocked("EnableFIPS"));
}

bool CorvoSettingReader::GetEnableODBCHandleValidation()
{
    return ReadsAsTrue(ReadLocked("EnableODBCHandleValidation"));
}

bool CorvoSettingReader::GetUseOptimizedEncodingConverter()
{
    // The stored setting disables the converter, so its boolean is inverted here.
    return !ReadsAsTrue(ReadLocked("DisableOptimizedEncodingConverter"));
}

void CorvoSettingReader::SetUseOptimizedEncodingConverter(bool in_use)
{
    // Stored as text so the change flows through SetSetting; when the value differs, it reaches
    // ownListener, which updates the Platform.
    SetSetting("DisableOptimizedEncodingConverter", in_use ? "false" : "true");
}

uint64_t CorvoSettingReader::GetICURegexStackLimit()
{
    std::string value = ReadLocked("ICURegexStackLimit");
    // An unset value gives 0; any other text goes to NumberConverter.
    return value.empty() ? 0 : NumberConverter::ConvertStringToUInt64(value, true);
}

std::vector<std::string> CorvoSettingReader::GetODBCInstLibs()
{
    // Yields at most one library: GetODBCInstLib's value in a vector, or an empty vector when it
    // is unset.
    std::string value = GetODBCInstLib();
    return value.empty() ? std::vector<std::string>() : std::vector<std::string>{value};
}

#define CORVO_DEFINE_TEXT(name, getter, setter)                                                                        \
    std::string CorvoSettingReader::getter()                                                                           \
    {                                                                                                                  \
        return ReadLocked(name);                                                                                       \
    }                                                                                                                  \
    void CorvoSettingReader::setter(const std::string& in_value)                                                       \
    {                                                                                                                  \
        SetSetting(name, in_value);                                                                                    \
    }
// Each entry in the list expands to a getter that calls ReadLocked and a setter that calls
// SetSetting, both for one setting name.
CORVO_SETTING_TEXTS(CORVO_DEFINE_TEXT)
#undef CORVO_DEFINE_TEXT
#define CORVO_DEFINE_SETTER(name, setter)                                                                              \
    void CorvoSettingReader::setter(const std::string& in_value)                                                       \
    {                                                                                                                  \
        SetSetting(name, in_value);                                                                                    \
    }
CORVO_SETTING_SETTERS(CORVO_DEFINE_SETTER)
#undef CORVO_DEFINE_SETTER
#define CORVO_DEFINE_READ_ONLY(name, getter)                                                                           \
    std::string CorvoSettingReader::getter()                                                                           \
    {                                                                                                                  \
        return ReadLocked(name);                                                                                       \
    }
CORVO_SETTING_READ_ONLY_TEXTS(CORVO_DEFINE_READ_ONLY)
#undef CORVO_DEFINE_READ_ONLY

} // namespace Support
} // namespace Corvo
