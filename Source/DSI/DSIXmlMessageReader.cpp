/*
 * Looks up localized error message text, by component id and message key, in an XML file found
 * under a message folder. The file is searched for once per reader among two candidate paths,
 * opened lazily into a ParserContext, and parsed with a sink that pauses the parse when the wanted
 * message passes. FillCache stores every message it sees into a shared cache, while
 * GetErrorMessage hands back only the one asked for. When the message or the file is missing, a
 * fallback text naming the key is produced instead; for a missing file it also names the searched
 * paths.
 */
#include "DSIXmlMessageReader.h"

#include "BinaryFile.h"
#include "Corvo.h"
#include "CorvoSettingReader.h"
#include "DSIDriverSingleton.h"
#include "DSIMessageCache.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "ParserContext.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ILogger;

namespace {
const char NS[] = "Corvo::DSI";

// A sink looking for one component and key; it pauses the parse when that message passes.
class RequestSink : public IMessageSink
{
public:
    // Keeps only a pointer to the key, so the key must outlive the sink.
    RequestSink(const corvo_wstring& in_key, std::int32_t in_componentId)
        : m_key(&in_key), m_componentId(in_componentId)
    {}

    bool m_found = false;

protected:
    // Marks the wanted message found; true asks the parser to pause.
    bool Take(std::int32_t in_packageId, const corvo_wstring& in_key)
    {
        // Only the first match counts; later copies of the same component and key are ignored.
        if (!m_found && (in_packageId == m_componentId) && (in_key == *m_key))
        {
            m_found = true;
            return true;
        }
        return false;
    }

private:
    const corvo_wstring* m_key;
    std::int32_t m_componentId;
};

// Takes the one message asked for.
class SingleMessageSink : public RequestSink
{
public:
    SingleMessageSink(const corvo_wstring& in_key, std::int32_t in_componentId, corvo_wstring& out_text,
                      std::int32_t& out_nativeErrorCode)
        : RequestSink(in_key, in_componentId), m_text(&out_text), m_nativeErrorCode(&out_nativeErrorCode)
    {}

    bool OnMessage(std::int32_t in_packageId, const corvo_wstring& in_key, corvo_wstring in_text,
                   std::int32_t in_nativeErrorCode) override
    {
        // Messages other than the wanted one are passed over without being copied out.
        if (!Take(in_packageId, in_key))
        {
            return false;
        }
        *m_text = std::move(in_text);
        *m_nativeErrorCode = in_nativeErrorCode;
        return true;
    }

private:
    corvo_wstring* m_text;
    std::int32_t* m_nativeErrorCode;
};

// Stores every message passed (the first of a component and key stays); pauses after the one
// asked for.
class CacheFillingSink : public RequestSink
{
public:
    CacheFillingSink(const corvo_wstring& in_key, std::int32_t in_componentId, const corvo_wstring* in_prefix,
                     ComponentMessageMap& io_messages)
        : RequestSink(in_key, in_componentId), m_prefix(in_prefix), m_messages(&io_messages)
    {}

    bool OnMessage(std::int32_t in_packageId, const corvo_wstring& in_key, corvo_wstring in_text,
                   std::int32_t in_nativeErrorCode) override
    {
        // operator[] creates an empty key map for a component seen for the first time.
        auto& keys = (*m_messages)[in_packageId];
        if (keys.end() == keys.find(in_key))
        {
            CachedMessage message;
            // The prefix, when given, goes in front of every stored text.
            if (nullptr != m_prefix)
            {
                message.m_text = *m_prefix;
                message.m_text += in_text;
            }
            else
            {
                message.m_text = std::move(in_text);
            }
            message.m_nativeErrorCode = in_nativeErrorCode;
            keys.emplace(in_key, std::move(message));
        }
        // Every message is stored before the wanted one is checked for, so messages read earlier
        // in the file are cached even when the wanted one is absent.
        return Take(in_packageId, in_key);
    }

private:
    const corvo_wstring* m_prefix;
    ComponentMessageMap* m_messages;
};

corvo_wstring JoinWith(const std::vector<corvo_wstring>& in_parts, const corvo_wstring& in_separator)
{
    // An empty input gives an empty string.
    corvo_wstring result(u"");
    for (std::size_t i = 0; i < in_parts.size(); ++i)
    {
        if (0 != i)
        {
            result += in_separator;
        }
        result += in_parts[i];
    }
    return result;
}
} // namespace

namespace Corvo::DSI {
corvo_wstring QuotePath(const corvo_wstring& in_path)
{
    // Wraps the path in double quotes and doubles any quote inside it: a"b becomes "a""b".
    std::u16string quoted(u"\"");
    const char16_t* units = in_path.GetConstBuffer();
    for (corvo_int32 i = 0; i < in_path.GetLength(); ++i)
    {
        quoted.push_back(units[i]);
        if (u'"' == units[i])
        {
            quoted.push_back(u'"');
        }
    }
    quoted.push_back(u'"');
    return corvo_wstring(quoted);
}

std::string ResolveMessageFolder()
{
    std::string driverFolder;
    // Without a driver the folder passed on is empty, leaving the setting reader to decide the
    // path.
    if (IDriver* driver = DSIDriverSingleton::GetDSIDriver())
    {
        driverFolder = driver->GetDriverDirectory().GetAsUTF8();
    }
    return Support::CorvoSettingReader::GetErrorMessagesPath(driverFolder);
}

corvo_wstring JoinQuotedPaths(const std::vector<corvo_wstring>& in_paths)
{
    return JoinWith(in_paths, corvo_wstring(u" or "));
}
} // namespace Corvo::DSI

DSIXmlMessageReader::DSIXmlMessageReader(const corvo_wstring& in_fileName, const std::string& in_locale,
                                         bool in_addComponentPrefix, const ComponentNameMap* in_componentNames,
                                         const std::string* in_messageFolder)
    : m_fileName(in_fileName), m_componentNames(in_componentNames), m_locale(in_locale),
      m_addComponentPrefix(in_addComponentPrefix), m_messageFolder(in_messageFolder)
{}

DSIXmlMessageReader::~DSIXmlMessageReader() = default;

std::string DSIXmlMessageReader::GetMessageFolder() const
{
    // A folder given to the constructor wins over the configured one; that pointer must stay valid
    // for the reader's life.
    return (nullptr != m_messageFolder) ? *m_messageFolder : ResolveMessageFolder();
}

void DSIXmlMessageReader::GetCandidatePaths(std::vector<corvo_wstring>& out_paths, bool in_quote) const
{
    corvo_wstring folder;
    folder.SetFromUTF8(GetMessageFolder());
    const corvo_wstring locale(m_locale);

    // No separator is inserted after the folder. With folder msg/, locale en-US and file name
    // Errors, the paths are msg/en-US/Errors.xml then msg/Errors_en-US.xml.
    corvo_wstring inLocaleFolder(folder);
    inLocaleFolder += locale;
    inLocaleFolder += corvo_wstring(u"/");
    inLocaleFolder += m_fileName;
    inLocaleFolder += corvo_wstring(u".xml");

    corvo_wstring withLocaleSuffix(folder);
    withLocaleSuffix += m_fileName;
    withLocaleSuffix += corvo_wstring(u"_");
    withLocaleSuffix += locale;
    withLocaleSuffix += corvo_wstring(u".xml");

    // The folder-per-locale path comes first, so OpenFile tries it first.
    out_paths.clear();
    out_paths.push_back(in_quote ? QuotePath(inLocaleFolder) : inLocaleFolder);
    out_paths.push_back(in_quote ? QuotePath(withLocaleSuffix) : withLocaleSuffix);
}

std::unique_ptr<Corvo::Support::IFile> DSIXmlMessageReader::OpenFile()
{
    // The search runs once per reader: later calls return null, so once m_context is reset
    // EnsureParserContext reports no file.
    if (m_isFileSearched)
    {
        return nullptr;
    }
    std::unique_ptr<Support::IFile> result;
    std::vector<corvo_wstring> paths;
    GetCandidatePaths(paths, false);
    for (const corvo_wstring& path : paths)
    {
        try
        {
            auto file = std::make_unique<Support::BinaryFile>(path, Support::OPENMODE_READONLY,
                                                              ILogger::GetGlobalLogger(), false, false);
            if (file->IsOpen())
            {
                // The quoted form is kept, as GetFilePath hands it out for messages.
                m_filePath = QuotePath(path);
                result = std::move(file);
                break;
            }
        }
        catch (...)
        {
            // A failure to open is logged at debug level and the next path is tried; a failure
            // while logging is swallowed too, so the search goes on.
            try
            {
                const std::string reason = Support::GetCurrentExceptionMessage().GetAsUTF8();
                CORVO_LOG_DEBUG(ILogger::GetGlobalLogger(), NS, "DSIXmlMessageReader", "OpenFile",
                                "Exception occurred when attempting to open file '%s': %s", path.GetAsUTF8().c_str(),
                                reason.c_str());
            }
            catch (...)
            {
                Support::Impl::SwallowLogFailure(ILogger::GetGlobalLogger(), __FILE__, NS, "DSIXmlMessageReader",
                                                 "OpenFile", __LINE__, "DEBUG_LOG");
            }
        }
    }
    // Set even when no path opened, so a missing file is not searched for again.
    m_isFileSearched = true;
    return result;
}

bool DSIXmlMessageReader::EnsureParserContext()
{
    if (m_context)
    {
        return true;
    }
    std::unique_ptr<Support::IFile> file = OpenFile();
    if (!file)
    {
        return false;
    }
    // The parser takes ownership of the file.
    m_context = std::make_unique<ParserContext>(std::move(file), m_componentNames, m_addComponentPrefix);
    return true;
}

const corvo_wstring* DSIXmlMessageReader::GetFilePath()
{
    EnsureParserContext();
    // Null when no candidate file could be opened.
    return m_filePath.IsNull() ? nullptr : &m_filePath;
}

bool DSIXmlMessageReader::FillCache(const corvo_wstring& in_key, std::int32_t in_componentId,
                                    const corvo_wstring* in_prefix, DSIMessageCache& io_cache, bool& out_found)
{
    out_found = false;
    if (!EnsureParserContext())
    {
        return false;
    }
    // Messages go into the cache's map for this reader's locale.
    ComponentMessageMap& messages = io_cache.GetLocaleMessages(m_locale);
    CacheFillingSink sink(in_key, in_componentId, in_prefix, messages);
    try
    {
        // Returns with the parser kept when the message was found; otherwise the parser is dropped
        // below.
        if (m_context->ParseXMLFile(&sink) && sink.m_found)
        {
            out_found = true;
            return true;
        }
    }
    catch (...)
    {
        // The parser is dropped before the exception goes on, so it is not reused after a failure.
        m_context.reset();
        throw;
    }
    m_context.reset();
    // True with out_found false means the file was read but held no such message; false above
    // means no file.
    return true;
}

bool DSIXmlMessageReader::GetErrorMessage(const std::string& in_locale, const corvo_wstring& in_key,
                                          std::int32_t in_componentId, corvo_wstring& out_text,
                                          std::int32_t& out_nativeErrorCode)
{
    // in_locale appears only in the fallback text; the file read is the one for m_locale.
    if (EnsureParserContext())
    {
        SingleMessageSink sink(in_key, in_componentId, out_text, out_nativeErrorCode);
        try
        {
            if (m_context->ParseXMLFile(&sink) && sink.m_found)
            {
                return true;
            }
        }
        catch (...)
        {
            m_context.reset();
            CORVO_RETHROW();
        }
        m_context.reset();
        // The file was read but the key is absent: a fallback text is produced and true returned,
        // as for a found message.
        out_nativeErrorCode = DSI_INVALID_ERRORCODE;
        out_text = corvo_wstring(u"[");
        GetDSIComponentName(out_text);
        out_text += corvo_wstring(u"]: Error message not found: ");
        out_text += in_key;
        return true;
    }

    // No file: the text names the quoted candidate paths, and false tells the caller the file is
    // missing.
    std::vector<corvo_wstring> paths;
    GetCandidatePaths(paths, true);
    CORVO_ASSERT(paths.size() > 1);
    out_nativeErrorCode = DSI_INVALID_ERRORCODE;
    out_text = corvo_wstring(u"[");
    GetDSIComponentName(out_text);
    out_text += corvo_wstring(u"] The error message ");
    out_text += in_key;
    out_text += corvo_wstring(u" could not be found in the ");
    out_text += corvo_wstring(in_locale);
    out_text += corvo_wstring(u" locale. Check that ");
    out_text += JoinQuotedPaths(paths);
    out_text += corvo_wstring(u" exist.");
    return false;
}

void DSIXmlMessageReader::GetDSIComponentName(corvo_wstring& io_text) const
{
    if (nullptr != m_componentNames)
    {
        // The name registered under component id 2 is used when present; otherwise the plain name
        // DSI is used.
        const auto it = m_componentNames->find(2);
        if (m_componentNames->end() != it)
        {
            io_text += it->second;
            return;
        }
    }
    io_text += corvo_wstring(u"DSI");
}
