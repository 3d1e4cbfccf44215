/*
 * Turns a message key and component id into localized text and a native error code. Each component
 * id maps to a message file name. Each locale has one DSIXmlMessageReader per file name, and the
 * messages found go into a DSIMessageCache. GetErrorMessage tries the cache first, then runs
 * FindMessage inside a LookupScope, and on any exception builds fallback text instead of throwing.
 * Vendor-prefix changes and folder changes rebuild all readers; a rebuild requested during a
 * lookup on the holding thread waits until the outermost lookup ends.
 */
#include "DSIMessageManager.h"

#include "Corvo.h"
#include "DSIDriverSingleton.h"
#include "DSIXmlMessageReader.h"
#include "DSIException.h"
#include "LogAndTrace.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ILogger;

namespace {
const char NS[] = "Corvo::DSI";

// How deep this thread is inside message lookups of any manager. A lookup nested in another
// (a log line written while a file is parsed) must not read the settings.
thread_local int t_lookupNesting = 0;

struct DefaultComponent
{
    std::int32_t m_id;
    const char16_t* m_fileName;
};

// Components 1 to 5, 7 and 11 are mapped from the start, so RegisterMessages refuses these ids.
constexpr DefaultComponent DEFAULT_COMPONENTS[] = {
    {1, u"ODBCMessages"},     {2, u"ODBCMessages"},   {3, u"ODBCMessages"},   {4, u"SQLEngineMessages"},
    {5, u"CSCommonMessages"}, {7, u"ServerMessages"}, {11, u"OLEDBMessages"},
};

// LoadLocale preloads one reader per file for every locale, even where several components share a
// file.
constexpr const char16_t* DEFAULT_READER_FILES[] = {
    u"ODBCMessages", u"SQLEngineMessages", u"CSCommonMessages", u"ServerMessages", u"OLEDBMessages",
};

// These are the same ids as in DEFAULT_COMPONENTS. FindMessage never creates a reader on demand
// for them.
bool IsSdkComponent(std::int32_t in_id)
{
    return ((1 <= in_id) && (in_id <= 7)) || (11 == in_id);
}
} // namespace

// One lookup under the manager's lock; the outermost one runs a reload asked for meanwhile.
class DSIMessageManager::LookupScope
{
public:
    // The lock is taken in the initializer list before the counters rise, and it is held for the
    // scope's whole life.
    explicit LookupScope(DSIMessageManager& io_manager) : m_manager(io_manager), m_lock(io_manager.m_criticalSection)
    {
        ++m_manager.m_lookupDepth;
        ++t_lookupNesting;
    }

    ~LookupScope()
    {
        // m_lock is a member and is destroyed after this body runs, so DoReload still runs under
        // the lock.
        --t_lookupNesting;
        // The deferred reload runs only when the depth returns to 0, after every nested lookup has
        // finished with its reader and cache entries.
        if ((0 == --m_manager.m_lookupDepth) && m_manager.m_reloadPending)
        {
            m_manager.m_reloadPending = false;
            m_manager.DoReload();
        }
    }

private:
    DSIMessageManager& m_manager;
    Support::CriticalSectionLock m_lock;
};

// The component map is filled before the lock is taken. The default locale's readers exist from
// construction on.
DSIMessageManager::DSIMessageManager(bool in_useVendorPrefix) : m_useVendorPrefix(in_useVendorPrefix)
{
    for (const DefaultComponent& component : DEFAULT_COMPONENTS)
    {
        m_componentsToFileMap.emplace(component.m_id, corvo_wstring(component.m_fileName));
    }
    Support::CriticalSectionLock lock(m_criticalSection);
    LoadLocale(DEFAULT_LOCALE);
}

DSIMessageManager::~DSIMessageManager() = default;

void DSIMessageManager::RegisterMessages(const corvo_wstring& in_fileName,
                                         const std::vector<std::int32_t>& in_componentIds)
{
    CORVO_ASSERT(0 < in_fileName.GetLength());
    Support::CriticalSectionLock lock(m_criticalSection);
    // Ids before a duplicate stay registered. The throw comes at the first duplicate and names the
    // id, the new file and the file already mapped. For example, {20, 4} adds 20 and then throws
    // for 4, naming SQLEngineMessages.
    for (const std::int32_t id : in_componentIds)
    {
        const auto existing = m_componentsToFileMap.find(id);
        if (m_componentsToFileMap.end() == existing)
        {
            m_componentsToFileMap.emplace(id, in_fileName);
            continue;
        }
        std::vector<corvo_wstring> parameters;
        parameters.emplace_back(std::to_string(id));
        parameters.push_back(in_fileName);
        parameters.push_back(existing->second);
        CORVO_THROW(DSIException(Support::DIAG_GENERAL_ERROR, Support::DSI_ERROR,
                                 corvo_wstring(u"DuplicateComponentErr"), parameters, -1, -1));
    }
}

void DSIMessageManager::GetErrorMessage(const std::string& in_locale, const corvo_wstring& in_messageID,
                                        std::int32_t in_sourceComponentID, corvo_wstring& out_text,
                                        std::int32_t& out_nativeErrorCode,
                                        const std::vector<corvo_wstring>* in_messageParameters)
{
    try
    {
        // The cache takes only its own lock, so a hit never takes the manager's lock.
        if (m_cache.TryGetMessage(in_locale, in_messageID, in_sourceComponentID, out_text, out_nativeErrorCode))
        {
            return;
        }
        // Resolved here, before the lock: the settings reader may notify a change from inside
        // this read, and that reload needs the lock.
        std::string folder;
        // In a nested lookup the folder is not resolved, and FindMessage keeps whatever folder is
        // current.
        const bool resolve = (0 == t_lookupNesting);
        if (resolve)
        {
            folder = ResolveMessageFolder();
        }
        FindMessage(in_locale, in_messageID, in_messageParameters, in_sourceComponentID, resolve ? &folder : nullptr,
                    out_text, out_nativeErrorCode);
        return;
    }
    catch (...)
    {
        // The driver's log and message source are preferred. With no driver registered, the global
        // logger is used with a null source.
        const Support::IMessageSource* source = nullptr;
        ILogger* log = ILogger::GetGlobalLogger();
        if (IDriver* driver = DSIDriverSingleton::GetDSIDriver())
        {
            // The driver keeps its source alive.
            source = driver->GetMessageSource().Get();
            log = driver->GetDriverLog();
            CORVO_ASSERT(log);
        }
        corvo_wstring reason;
        try
        {
            reason = Support::GetCurrentExceptionMessage(source, in_locale);
        }
        catch (...)
        {
            reason = corvo_wstring(u"Unknown error");
        }
        const corvo_wstring parameters =
            (nullptr != in_messageParameters) ? FormatMessageParameters(*in_messageParameters) : corvo_wstring(u"[]");
        CORVO_LOG_ERROR(
            log, NS, "DSIMessageManager", "GetErrorMessage",
            "Exception caught - in_locale='%s' in_messageID='%s' in_messageParameters=%s in_sourceComponentID=%d : %s",
            in_locale.c_str(), in_messageID.GetAsUTF8().c_str(), parameters.GetAsUTF8().c_str(), in_sourceComponentID,
            reason.GetAsUTF8().c_str());

        // MakeFallbackMessage reads m_vendorPrefix and m_componentNames, which change under this
        // lock.
        Support::CriticalSectionLock lock(m_criticalSection);
        MakeFallbackMessage(in_messageID, in_messageParameters, in_sourceComponentID, reason, out_text,
                            out_nativeErrorCode);
    }
}

void DSIMessageManager::FindMessage(const std::string& in_locale, const corvo_wstring& in_messageID,
                                    const std::vector<corvo_wstring>* in_messageParameters,
                                    std::int32_t in_sourceComponentID, const std::string* in_messageFolder,
                                    corvo_wstring& out_text, std::int32_t& out_nativeErrorCode)
{
    LookupScope scope(*this);

    // A folder is adopted only by the outermost lookup. The first one just records it; a later
    // different folder rebuilds all readers before it is used.
    if ((nullptr != in_messageFolder) && (1 == m_lookupDepth) &&
        (!m_hasMessageFolder || (*in_messageFolder != m_messageFolder)))
    {
        // Readers that searched another folder are replaced; nothing is in use yet.
        if (m_hasMessageFolder)
        {
            DoReload();
        }
        m_messageFolder = *in_messageFolder;
        m_hasMessageFolder = true;
    }

    const auto fileEntry = m_componentsToFileMap.find(in_sourceComponentID);
    if (m_componentsToFileMap.end() == fileEntry)
    {
        corvo_wstring reason(u"Invalid source component ID: ");
        reason += corvo_wstring(std::to_string(in_sourceComponentID));
        MakeFallbackMessage(in_messageID, in_messageParameters, in_sourceComponentID, reason, out_text,
                            out_nativeErrorCode);
        return;
    }

    // Locales load on first use, which creates their default readers.
    if (0 == m_loadedLocales.count(in_locale))
    {
        LoadLocale(in_locale);
    }
    ReaderMap& readers = GetReadersForLocale(in_locale);
    auto readerEntry = readers.find(fileEntry->second);
    if (readers.end() == readerEntry)
    {
        // SDK components are read only through LoadLocale's readers. Without one, the default
        // locale's cached text is tried, then fallback text.
        if (IsSdkComponent(in_sourceComponentID))
        {
            if ((DEFAULT_LOCALE != in_locale) &&
                m_cache.TryGetMessage(DEFAULT_LOCALE, in_messageID, in_sourceComponentID, out_text,
                                      out_nativeErrorCode))
            {
                return;
            }
            MakeFallbackMessage(in_messageID, in_messageParameters, in_sourceComponentID,
                                corvo_wstring(u"No message found for the given MessageID/Component combination."),
                                out_text, out_nativeErrorCode);
            return;
        }
        // The reader is given the addresses of m_componentNames and m_messageFolder. It stays in
        // the locale's map until the next reload.
        auto reader = std::make_unique<DSIXmlMessageReader>(fileEntry->second, in_locale, true, &m_componentNames,
                                                            &m_messageFolder);
        readerEntry = readers.emplace(fileEntry->second, std::move(reader)).first;
    }
    DSIXmlMessageReader& reader = *readerEntry->second;

    // No prefix is passed when prefixes are off or when no vendor name was ever set.
    const corvo_wstring* prefix = m_useVendorPrefix ? &m_vendorPrefix : nullptr;
    if ((nullptr != prefix) && prefix->IsNull())
    {
        prefix = nullptr;
    }
    switch (m_cache.GetErrorMessage(reader, in_locale, in_messageID, in_sourceComponentID, prefix, out_text,
                                    out_nativeErrorCode))
    {
        case DSIMessageCache::FOUND:
            return;

        case DSIMessageCache::NOT_IN_FILE:
        {
            const corvo_wstring* path = reader.GetFilePath();
            if (nullptr == path)
            {
                CORVO_ABORT("Should never get here.");
            }
            corvo_wstring reason(u"Message not found in file ");
            reason += *path;
            MakeFallbackMessage(in_messageID, in_messageParameters, in_sourceComponentID, reason, out_text,
                                out_nativeErrorCode);
            return;
        }

        case DSIMessageCache::NO_FILE:
        {
            std::vector<corvo_wstring> paths;
            // All paths that were tried are listed in the reason text.
            reader.GetCandidatePaths(paths, true);
            corvo_wstring reason(u"Could not open error message files - Check that ");
            reason += JoinQuotedPaths(paths);
            reason += corvo_wstring(u" exists and are accessible.");
            MakeFallbackMessage(in_messageID, in_messageParameters, in_sourceComponentID, reason, out_text,
                                out_nativeErrorCode);
            return;
        }
    }
}

// Replaces any readers with these names. The caller holds the lock.
void DSIMessageManager::LoadLocale(const std::string& in_locale)
{
    ReaderMap& readers = GetReadersForLocale(in_locale);
    for (const char16_t* fileName : DEFAULT_READER_FILES)
    {
        const corvo_wstring name(fileName);
        readers[name] =
            std::make_unique<DSIXmlMessageReader>(name, in_locale, true, &m_componentNames, &m_messageFolder);
    }
    m_loadedLocales.insert(in_locale);
}

DSIMessageManager::ReaderMap& DSIMessageManager::GetReadersForLocale(const std::string& in_locale)
{
    // operator[] makes an empty slot on first use, which is then filled.
    std::unique_ptr<ReaderMap>& readers = m_localeReaders[in_locale];
    if (!readers)
    {
        readers = std::make_unique<ReaderMap>();
    }
    return *readers;
}

void DSIMessageManager::SetVendorName(const corvo_wstring& in_vendorName)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    // A vendor name "X" gives the prefix "[X]".
    corvo_wstring prefix(u"[");
    prefix += in_vendorName;
    prefix += corvo_wstring(u"]");
    // Nothing happens when the prefix is unchanged. When prefixes are in use, the reload clears
    // the cache so that messages are read again with the new prefix.
    if (prefix != m_vendorPrefix)
    {
        m_vendorPrefix = prefix;
        if (m_useVendorPrefix)
        {
            ReloadMessages();
        }
    }
}

void DSIMessageManager::SetUseVendorPrefix(bool in_useVendorPrefix)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (in_useVendorPrefix != m_useVendorPrefix)
    {
        m_useVendorPrefix = in_useVendorPrefix;
        ReloadMessages();
    }
}

void DSIMessageManager::SetComponentName(std::int32_t in_componentId, const corvo_wstring& in_name)
{
    Support::CriticalSectionLock lock(m_criticalSection);
    m_componentNames[in_componentId] = in_name;
    // Only this component's cached entries are dropped; readers stay.
    m_cache.RemoveComponent(in_componentId);
}

void DSIMessageManager::ReloadMessages()
{
    Support::CriticalSectionLock lock(m_criticalSection);
    if (0 < m_lookupDepth)
    {
        // Reached from inside a lookup on this thread: the reader and the cache entry in use
        // stay until that lookup ends.
        m_reloadPending = true;
        return;
    }
    DoReload();
}

void DSIMessageManager::DoReload()
{
    // Readers made on demand are dropped as well. The default locale is rebuilt at once, and other
    // locales are rebuilt on their next lookup.
    m_cache.Clear();
    m_localeReaders.clear();
    m_loadedLocales.clear();
    LoadLocale(DEFAULT_LOCALE);
}

void DSIMessageManager::MakeFallbackMessage(const corvo_wstring& in_messageID,
                                            const std::vector<corvo_wstring>* in_messageParameters,
                                            std::int32_t in_sourceComponentID, const corvo_wstring& in_reason,
                                            corvo_wstring& out_text, std::int32_t& out_nativeErrorCode)
{
    // With prefix "[X]" in use, no name for DSI_ERROR, key K, parameters {a, b}, component 4 and
    // reason R, the result is "[X][DSI] An error occurred while attempting to retrieve the error
    // message for key 'K' with message parameters ['a', 'b'] and component ID 4: R".
    corvo_wstring text(u"");
    if (m_useVendorPrefix)
    {
        text += m_vendorPrefix;
    }
    text += corvo_wstring(u"[");
    const auto name = m_componentNames.find(Support::DSI_ERROR);
    text += (m_componentNames.end() != name) ? name->second : corvo_wstring(u"DSI");
    text += corvo_wstring(u"] An error occurred while attempting to retrieve the error message for key '");
    text += in_messageID;
    if (nullptr != in_messageParameters)
    {
        text += corvo_wstring(u"' with message parameters ");
        text += FormatMessageParameters(*in_messageParameters);
        text += corvo_wstring(u" and component ID ");
    }
    else
    {
        text += corvo_wstring(u"' and component ID ");
    }
    text += corvo_wstring(std::to_string(in_sourceComponentID));
    text += corvo_wstring(u": ");
    text += in_reason;
    out_text = std::move(text);
    out_nativeErrorCode = DSI_INVALID_ERRORCODE;
}

// An empty vector gives "[]". Each parameter is single-quoted and the parameters are separated by
// ", ".
corvo_wstring DSIMessageManager::FormatMessageParameters(const std::vector<corvo_wstring>& in_parameters)
{
    corvo_wstring result(u"[");
    for (std::size_t i = 0; i < in_parameters.size(); ++i)
    {
        if (0 != i)
        {
            result += corvo_wstring(u", ");
        }
        result += corvo_wstring(u"'");
        result += in_parameters[i];
        result += corvo_wstring(u"'");
    }
    result += corvo_wstring(u"]");
    return result;
}
