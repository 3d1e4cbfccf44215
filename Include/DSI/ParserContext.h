// Incremental reading of one XML message file with expat.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include <expat.h>

#include "DSIMessageTypes.h"
#include "IFile.h"

namespace Corvo::DSI {
// Receives every message the parser passes. Sinks live on their caller's stack.
class IMessageSink
{
public:
    // Answers true to pause the parse right after this message.
    virtual bool OnMessage(std::int32_t in_packageId, const Support::corvo_wstring& in_key,
                           Support::corvo_wstring in_text, std::int32_t in_nativeErrorCode) = 0;

protected:
    ~IMessageSink() = default;
};

class ParserContext
{
public:
    // Takes the open file; raises when the file is empty or the parser cannot be made.
    ParserContext(std::unique_ptr<Support::IFile> in_file, const ComponentNameMap* in_componentNames,
                  bool in_addComponentPrefix);
    ~ParserContext();

    ParserContext(const ParserContext&) = delete;
    ParserContext& operator=(const ParserContext&) = delete;

    // True when the parse paused after a message the sink asked for; false once the whole
    // file has been read. Raises on a malformed file.
    bool ParseXMLFile(IMessageSink* in_sink);

    enum State
    {
        NO_TAG = 0,
        MESSAGES_TAG = 1,
        PACKAGE_TAG = 2,
        ERROR_TAG = 3,
        STOPPED = 4
    };

    enum ParseFunction
    {
        PARSE = 0,
        RESUME = 1
    };

    // The expat callbacks reach these through the user data.
    void StartElementHandler(const XML_Char* in_name, const XML_Char** in_attributes);
    void EndElementHandler(const XML_Char* in_name);
    void CharacterDataHandler(const XML_Char* in_chars, int in_length);

    std::int64_t GetLineNumber() const;
    void StopParser();
    std::string GetFileNameUTF8() const;

private:
    class AutoSetter;

    static constexpr std::size_t BUFFER_SIZE = 8192;

    void CreateParser();
    void FillBuffer();
    void ProcessPackage(const XML_Char** in_attributes);
    void ProcessError(const XML_Char** in_attributes);
    void OnMissingAttribute(const char* in_functionName, const char* in_element, const char* in_attribute);
    void SuspendParser();
    void DeliverMessage();

    std::unique_ptr<Support::IFile> m_file;
    char m_buffer[BUFFER_SIZE];
    std::int64_t m_bufferFilled = 0;
    IMessageSink* m_sink = nullptr;
    State m_state = NO_TAG;
    std::int32_t m_packageId = 0;
    Support::corvo_wstring m_key;
    Support::corvo_wstring m_component;
    std::int32_t m_nativeErrorCode = 0;
    Support::corvo_wstring m_packageDefaultComponent;
    const ComponentNameMap* m_componentNames;
    std::vector<char> m_characterData;
    XML_Parser m_parser = nullptr;
    bool m_addComponentPrefix;
    ParseFunction m_nextParseFunction = PARSE;
    bool m_isFileDone = false;
    bool m_isStopped = false;
    bool m_foundPackage = false;
    // Elements of names the format does not know, open below Messages or Package: their end
    // tags change nothing.
    std::int32_t m_ignoredDepth = 0;
};
} // namespace Corvo::DSI
