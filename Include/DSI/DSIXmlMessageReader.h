// Finds the XML message file of one base name and locale and reads it on demand.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "DSIMessageTypes.h"
#include "IFile.h"

namespace Corvo::DSI {
class DSIMessageCache;
class ParserContext;

class DSIXmlMessageReader
{
public:
    // in_messageFolder, when given, is the message folder the owner resolved (ending in a
    // separator) and keeps current; without it every file search reads ERRORMESSAGESPATH.
    DSIXmlMessageReader(const Support::corvo_wstring& in_fileName, const std::string& in_locale,
                        bool in_addComponentPrefix, const ComponentNameMap* in_componentNames,
                        const std::string* in_messageFolder = nullptr);
    ~DSIXmlMessageReader();

    DSIXmlMessageReader(const DSIXmlMessageReader&) = delete;
    DSIXmlMessageReader& operator=(const DSIXmlMessageReader&) = delete;

    // Reads on, storing every message passed into the cache, until the wanted one is stored.
    // False when there is no file to read.
    bool FillCache(const Support::corvo_wstring& in_key, std::int32_t in_componentId,
                   const Support::corvo_wstring* in_prefix, DSIMessageCache& io_cache, bool& out_found);

    // A lookup that bypasses the cache. False (with the file-missing text) when no file is
    // available.
    bool GetErrorMessage(const std::string& in_locale, const Support::corvo_wstring& in_key,
                         std::int32_t in_componentId, Support::corvo_wstring& out_text,
                         std::int32_t& out_nativeErrorCode);

    // The two places the file may be, the locale folder first.
    void GetCandidatePaths(std::vector<Support::corvo_wstring>& out_paths, bool in_quote) const;

    // The quoted path of the opened file; null while none has opened.
    const Support::corvo_wstring* GetFilePath();

    bool EnsureParserContext();

    const std::string& GetLocale() const { return m_locale; }

private:
    std::unique_ptr<Support::IFile> OpenFile();
    void GetDSIComponentName(Support::corvo_wstring& io_text) const;
    std::string GetMessageFolder() const;

    Support::corvo_wstring m_fileName;
    const ComponentNameMap* m_componentNames;
    std::string m_locale;
    bool m_addComponentPrefix;
    std::unique_ptr<ParserContext> m_context;
    Support::corvo_wstring m_filePath;
    bool m_isFileSearched = false;
    const std::string* m_messageFolder;
};

// The quoted form of a path: in double quotes, with each double quote doubled.
Support::corvo_wstring QuotePath(const Support::corvo_wstring& in_path);

// Quoted paths joined with " or ".
Support::corvo_wstring JoinQuotedPaths(const std::vector<Support::corvo_wstring>& in_paths);

// The message folder: ERRORMESSAGESPATH resolved against the registered driver's folder.
// Reads the setting, and so takes the settings reader's lock: call it with no message lock
// held.
std::string ResolveMessageFolder();
} // namespace Corvo::DSI
