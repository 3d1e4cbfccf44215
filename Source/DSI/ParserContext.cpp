/*
 * Reads an XML error-message file through Expat in blocks and hands each Error element's text to a
 * sink. The constructor creates the parser and reads the first block. ParseXMLFile holds the sink
 * for one call and loops between feeding blocks (XML_Parse), refilling the buffer (FillBuffer) and
 * resuming a suspended parse. The Expat callbacks drive a small state machine (NO_TAG,
 * MESSAGES_TAG, PACKAGE_TAG, ERROR_TAG) that collects the Package and Error attributes and text,
 * and DeliverMessage builds the message when an Error closes. A sink that answers true suspends
 * the parse, so ParseXMLFile returns true and the next call resumes where it left off. A missing
 * attribute, an element nested in Error, or an exception from a handler stops the parse for good.
 */
#include "ParserContext.h"

#include <cstring>
#include <stdexcept>

#include "Corvo.h"
#include "DSIException.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ILogger;

namespace {
// Element and attribute names as written in the file; they are compared byte for byte with strcmp,
// so case matters.
const char g_messagesTag[] = "Messages";
const char g_packageTag[] = "Package";
const char g_errorTag[] = "Error";
const char g_idAttr[] = "ID";
const char g_defaultComponentAttr[] = "DefaultComponent";
const char g_keyAttr[] = "Key";
const char g_nativeErrorCodeAttr[] = "NativeErrorCode";
const char g_componentAttr[] = "Component";
const char g_paramsAttr[] = "Params";

// Namespace string passed to the error and debug log calls.
const char NS[] = "Corvo::DSI";

// Expat's attribute array: names and values in pairs, ended by a null name.
class ExpatMap
{
public:
    explicit ExpatMap(const XML_Char** in_map) : m_map(in_map) { CORVO_ASSERT(in_map); }

    // The value of the first attribute of that name; null when absent.
    const char* Find(const char* in_name) const
    {
        // Steps two entries at a time, name then value, and stops at the null name, so an element
        // with no attributes yields null at once.
        for (const XML_Char** entry = m_map; nullptr != entry[0]; entry += 2)
        {
            if (0 == std::strcmp(entry[0], in_name))
            {
                return entry[1];
            }
        }
        return nullptr;
    }

private:
    const XML_Char** m_map;
};

// Takes an explicit length because Expat's character data is not null-terminated; the bytes are
// copied into a std::string first.
corvo_wstring FromUTF8(const char* in_text, std::size_t in_length)
{
    corvo_wstring result;
    result.SetFromUTF8(std::string(in_text, in_length));
    return result;
}

corvo_wstring FromUTF8(const char* in_text)
{
    return FromUTF8(in_text, std::strlen(in_text));
}

// Runs one handler; no exception may pass through the parser, so one that escapes is logged
// and stops the parse.
template <typename Handler>
void RunHandler(ParserContext* in_context, const char* in_handlerName, Handler in_handler)
{
    // The catch-all also covers non-standard exceptions; GetCurrentExceptionMessage describes
    // whichever one is active.
    try
    {
        in_handler();
    }
    catch (...)
    {
        const std::string reason = Corvo::Support::GetCurrentExceptionMessage().GetAsUTF8();
        CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), "<GLOBAL NAMESPACE DSIXmlMessageReader>", "<NAMESPACE SCOPE>",
                        in_handlerName, "Exception occured at line %lld of file '%s': %s",
                        static_cast<long long>(in_context->GetLineNumber()), in_context->GetFileNameUTF8().c_str(),
                        reason.c_str());
        // Stopping instead of rethrowing makes Expat end the parse, and ParseXMLFile then throws
        // from its error branch.
        in_context->StopParser();
    }
}

void XMLCALL StartElementCallback(void* in_userData, const XML_Char* in_name, const XML_Char** in_map)
{
    CORVO_ASSERT(in_userData);
    CORVO_ASSERT(in_map);
    // The user data is the ParserContext registered by CreateParser through XML_SetUserData.
    ParserContext* context = static_cast<ParserContext*>(in_userData);
    RunHandler(context, "StartElementHandler", [&] { context->StartElementHandler(in_name, in_map); });
}

void XMLCALL EndElementCallback(void* in_userData, const XML_Char* in_name)
{
    ParserContext* context = static_cast<ParserContext*>(in_userData);
    RunHandler(context, "EndElementHandler", [&] { context->EndElementHandler(in_name); });
}

void XMLCALL CharacterDataCallback(void* in_userData, const XML_Char* in_chars, int in_length)
{
    ParserContext* context = static_cast<ParserContext*>(in_userData);
    RunHandler(context, "CharacterDataHandler", [&] { context->CharacterDataHandler(in_chars, in_length); });
}
} // namespace

// Holds the sink for the length of one ParseXMLFile call.
class ParserContext::AutoSetter
{
public:
    // The asserts forbid nesting: no sink may already be set, and a real sink must be given.
    AutoSetter(ParserContext& io_context, IMessageSink* in_sink) : m_context(io_context)
    {
        CORVO_ASSERT(!m_context.m_sink);
        CORVO_ASSERT(in_sink);
        m_context.m_sink = in_sink;
    }

    ~AutoSetter()
    {
        // Clearing on every exit, including a throw, lets the destructor's assert and the next
        // ParseXMLFile call both find no sink.
        CORVO_ASSERT(m_context.m_sink);
        m_context.m_sink = nullptr;
    }

private:
    ParserContext& m_context;
};

// The file is read ahead in the constructor, so an empty file fails here rather than on the first
// ParseXMLFile call.
ParserContext::ParserContext(std::unique_ptr<Support::IFile> in_file, const ComponentNameMap* in_componentNames,
                             bool in_addComponentPrefix)
    : m_file(std::move(in_file)), m_componentNames(in_componentNames), m_addComponentPrefix(in_addComponentPrefix)
{
    // Called outside the try because a failure here leaves no parser to free.
    CreateParser();
    try
    {
        CORVO_ASSERT(m_file);
        // With throw mode set, read and close errors come out of m_file as exceptions, which the
        // catch below sees.
        m_file->SetErrorMode(Support::ERROR_MODE_THROW);
        FillBuffer();
        // Only a first read that returns nothing counts as empty; any bytes at all defer judgement
        // to the parser.
        if ((0 == m_bufferFilled) && m_isFileDone)
        {
            CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), NS, "ParserContext", "ParserContext",
                            "Error message file '%s' was empty.", GetFileNameUTF8().c_str());
            CORVO_THROW(std::runtime_error("Error message file was empty."));
        }
    }
    catch (...)
    {
        // A constructor that throws gets no destructor call, so the parser is freed here before
        // rethrowing.
        XML_ParserFree(m_parser);
        throw;
    }
}

ParserContext::~ParserContext()
{
    // A sink still set would mean ParseXMLFile is running on this object.
    CORVO_ASSERT(!m_sink);
    // A suspended parse still has its file open; StopParser ends the parse and closes the file.
    if (RESUME == m_nextParseFunction)
    {
        StopParser();
    }
    XML_ParserFree(m_parser);
}

void ParserContext::CreateParser()
{
    // No encoding name: the document's declaration or byte-order mark decides.
    m_parser = XML_ParserCreate(nullptr);
    if (nullptr == m_parser)
    {
        CORVO_THROW(DSIException(Support::PreformattedTag(), Support::DIAG_GENERAL_ERROR, DSI_INVALID_ERRORCODE,
                                 corvo_wstring(u"Cannot create XML parser (XML_ParserCreate() returned NULL)."), -1,
                                 -1));
    }
    // Each callback casts this pointer back to reach the context's handlers.
    XML_SetUserData(m_parser, this);
    XML_SetElementHandler(m_parser, StartElementCallback, EndElementCallback);
    XML_SetCharacterDataHandler(m_parser, CharacterDataCallback);
}

// Fills m_buffer from the start and sets m_bufferFilled. A zero read marks the file done. A short
// read is followed by one more read into the rest of the buffer, and the file is done only if that
// read returns nothing. For example, a first read of 100 bytes and a second of 0 leave 100 bytes
// with the file done and closed. A full first read leaves the file open even at end of file, so
// the next call reads 0 bytes and produces the empty final block.
void ParserContext::FillBuffer()
{
    // Reading again after end of file is not allowed; callers check m_isFileDone first.
    CORVO_ASSERT(!m_isFileDone);
    std::int64_t count = m_file->Read(m_buffer, static_cast<std::int64_t>(BUFFER_SIZE));
    CORVO_ASSERT(count >= 0);
    CORVO_ASSERT(count <= static_cast<std::int64_t>(BUFFER_SIZE));
    m_bufferFilled = count;
    if (0 == count)
    {
        m_isFileDone = true;
    }
    else if (count < static_cast<std::int64_t>(BUFFER_SIZE))
    {
        // Reads only into the unused tail, so earlier bytes are kept and the total never exceeds
        // BUFFER_SIZE.
        const std::int64_t more = m_file->Read(m_buffer + count, static_cast<std::int64_t>(BUFFER_SIZE) - count);
        CORVO_ASSERT(more >= 0);
        CORVO_ASSERT(more <= static_cast<std::int64_t>(BUFFER_SIZE) - count);
        if (0 == more)
        {
            m_isFileDone = true;
        }
        else
        {
            // A second read that is still short leaves the file open; the next FillBuffer call
            // finds out whether more data follows.
            m_bufferFilled += more;
        }
    }
    if (m_isFileDone)
    {
        // The file is closed as soon as its end is seen, before the last block is parsed.
        m_file->Close();
    }
}

// Returns true when the sink asked to pause and false when the whole file has been parsed; parse
// errors and stops throw instead.
bool ParserContext::ParseXMLFile(IMessageSink* in_sink)
{
    AutoSetter setter(*this, in_sink);
    while (STOPPED != m_state)
    {
        XML_Status status;
        // PARSE hands Expat a new block; RESUME continues a suspended parse inside the block it
        // already has.
        if (PARSE == m_nextParseFunction)
        {
            // A file whose size is a whole number of blocks ends with an empty final block.
            status =
                XML_Parse(m_parser, m_buffer, static_cast<int>(m_bufferFilled), m_isFileDone ? XML_TRUE : XML_FALSE);
        }
        else
        {
            status = XML_ResumeParser(m_parser);
        }

        switch (status)
        {
            // A stop that cannot be resumed, whether from StopParser or a handler exception, also
            // ends up here.
            case XML_STATUS_ERROR:
            {
                // Setting STOPPED first ends the loop for later calls and makes GetLineNumber
                // report -1.
                m_state = STOPPED;
                const XML_Error code = XML_GetErrorCode(m_parser);
                CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), NS, "DSIXmlMessageReader", "ParseXMLFile",
                                "Parsing error occurred at line %llu of file \"%s\": (%d) %s",
                                static_cast<unsigned long long>(XML_GetCurrentLineNumber(m_parser)),
                                GetFileNameUTF8().c_str(), static_cast<int>(code), XML_ErrorString(code));
                CORVO_THROW(std::runtime_error("XML_Parse() failed while parsing error message file."));
            }

            case XML_STATUS_OK:
            {
                m_isStopped = false;
                // Expat has used the whole block, so the next one is read and fed on the next pass
                // of the loop.
                if (!m_isFileDone)
                {
                    FillBuffer();
                    m_nextParseFunction = PARSE;
                    continue;
                }
                // The file was parsed to the end without a Package directly under Messages.
                if (!m_foundPackage)
                {
                    CORVO_THROW(std::runtime_error("Error message file contained no package tag."));
                }
                m_state = STOPPED;
                return false;
            }

            case XML_STATUS_SUSPENDED:
            {
                // The next call resumes instead of feeding the buffer again, which would hand
                // Expat the same bytes twice.
                m_nextParseFunction = RESUME;
                m_isStopped = false;
                return true;
            }

            default:
                Support::Impl::AbortInvalidEnum(status, "Corvo::DSI::ParserContext::ParseXMLFile");
        }
    }
    return false;
}

// Moves one level deeper on a recognised element; unrecognised elements only raise m_ignoredDepth,
// which EndElementHandler lowers again.
void ParserContext::StartElementHandler(const XML_Char* in_name, const XML_Char** in_attributes)
{
    CORVO_ASSERT(in_name);
    if (m_isStopped)
    {
        // Expat may still report what it had begun before the stop took effect.
        return;
    }
    switch (m_state)
    {
        // Outside Messages, any other element leaves the state unchanged.
        case NO_TAG:
            if (0 == std::strcmp(in_name, g_messagesTag))
            {
                m_state = MESSAGES_TAG;
            }
            break;

        case MESSAGES_TAG:
            // Only a Package directly under Messages counts; one inside an ignored element is
            // ignored as well.
            if ((0 == m_ignoredDepth) && (0 == std::strcmp(in_name, g_packageTag)))
            {
                m_state = PACKAGE_TAG;
                m_foundPackage = true;
                // m_foundPackage is set even when ProcessPackage then stops the parser for a
                // missing attribute.
                ProcessPackage(in_attributes);
            }
            else
            {
                ++m_ignoredDepth;
            }
            break;

        case PACKAGE_TAG:
            // Only an Error directly under Package counts; anything else is skipped by depth.
            if ((0 == m_ignoredDepth) && (0 == std::strcmp(in_name, g_errorTag)))
            {
                m_state = ERROR_TAG;
                ProcessError(in_attributes);
            }
            else
            {
                ++m_ignoredDepth;
            }
            break;

        // Error may hold only text, so any child element stops the parse.
        case ERROR_TAG:
            CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), NS, "ParserContext", "StartElementHandler",
                            "Unexpected nested element '%s' found under '%s' element in file '%s' line %llu", in_name,
                            g_errorTag, GetFileNameUTF8().c_str(),
                            static_cast<unsigned long long>(XML_GetCurrentLineNumber(m_parser)));
            StopParser();
            break;

        case STOPPED:
            CORVO_ABORT("Shouldn't be stopped at this point.");
    }
}

// Reads DefaultComponent, then ID. If either is missing, the parse stops and any field not yet
// reached keeps its previous value.
void ParserContext::ProcessPackage(const XML_Char** in_attributes)
{
    CORVO_ASSERT(PACKAGE_TAG == m_state);
    ExpatMap attributes(in_attributes);

    const char* defaultComponent = attributes.Find(g_defaultComponentAttr);
    if (nullptr == defaultComponent)
    {
        OnMissingAttribute("ProcessPackage", g_packageTag, g_defaultComponentAttr);
        return;
    }
    m_packageDefaultComponent = FromUTF8(defaultComponent);

    const char* id = attributes.Find(g_idAttr);
    if (nullptr == id)
    {
        OnMissingAttribute("ProcessPackage", g_packageTag, g_idAttr);
        return;
    }
    m_packageId = Support::NumberConverter::ConvertStringToInt32(id, true);
}

// Clears the text buffer first so the previous Error's text does not run into this one. Key and
// NativeErrorCode are required; Component is optional.
void ParserContext::ProcessError(const XML_Char** in_attributes)
{
    CORVO_ASSERT(ERROR_TAG == m_state);
    ExpatMap attributes(in_attributes);
    m_characterData.clear();

    const char* key = attributes.Find(g_keyAttr);
    if (nullptr == key)
    {
        OnMissingAttribute("ProcessError", g_errorTag, g_keyAttr);
        return;
    }
    m_key = FromUTF8(key);

    const char* nativeErrorCode = attributes.Find(g_nativeErrorCodeAttr);
    if (nullptr == nativeErrorCode)
    {
        OnMissingAttribute("ProcessError", g_errorTag, g_nativeErrorCodeAttr);
        return;
    }
    m_nativeErrorCode = Support::NumberConverter::ConvertStringToInt32(nativeErrorCode, true);

    const char* component = attributes.Find(g_componentAttr);
    if (nullptr != component)
    {
        m_component = FromUTF8(component);
    }
    else
    {
        // A null component makes DeliverMessage fall back to the package's default component.
        m_component.SetNull();
    }

    // Read and range-tested only.
    const char* params = attributes.Find(g_paramsAttr);
    if (nullptr != params)
    {
        (void)Support::NumberConverter::ConvertStringToUInt16(params, true);
    }
}

// Expat may split one element's text into several calls, so the chunks are appended; text outside
// an Error, such as whitespace between elements, is dropped.
void ParserContext::CharacterDataHandler(const XML_Char* in_chars, int in_length)
{
    CORVO_ASSERT(in_chars);
    if (m_isStopped)
    {
        return;
    }
    switch (m_state)
    {
        case NO_TAG:
        case MESSAGES_TAG:
        case PACKAGE_TAG:
            break;
        case ERROR_TAG:
            // Copies exactly in_length bytes, which need not end in a null.
            m_characterData.insert(m_characterData.end(), in_chars, in_chars + in_length);
            break;
        case STOPPED:
            CORVO_ABORT("Shouldn't be stopped at this point.");
    }
}

void ParserContext::EndElementHandler(const XML_Char* in_name)
{
    CORVO_ASSERT(in_name);
    if (m_isStopped)
    {
        return;
    }
    switch (m_state)
    {
        // An end tag arrived while no Messages element was open.
        case NO_TAG:
        {
            const XML_Error code = XML_GetErrorCode(m_parser);
            CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), NS, "DSIXmlMessageReader", "EndElementHandler",
                            "Unexpected end tag '%s' occurred on line %llu of file \"%s\": (%d) %s", in_name,
                            static_cast<unsigned long long>(XML_GetCurrentLineNumber(m_parser)),
                            GetFileNameUTF8().c_str(), static_cast<int>(code), XML_ErrorString(code));
            CORVO_THROW(std::runtime_error("Unexpected end tag."));
        }

        case MESSAGES_TAG:
        case PACKAGE_TAG:
            // The end tag of an ignored element only undoes its depth step.
            if (0 < m_ignoredDepth)
            {
                --m_ignoredDepth;
            }
            else
            {
                // Expat matches every end tag to its start, so this is the element that set
                // the state.
                m_state = (MESSAGES_TAG == m_state) ? NO_TAG : MESSAGES_TAG;
            }
            break;

        case ERROR_TAG:
            // The state goes back to PACKAGE_TAG before delivery, so a suspend requested by the
            // sink resumes ready for the next Error.
            m_state = PACKAGE_TAG;
            DeliverMessage();
            break;

        case STOPPED:
            CORVO_ABORT("Shouldn't be stopped at this point.");
    }
}

// Builds "[name] (code) text", or "(code) text" when no prefix is wanted. The name comes from
// m_componentNames by package ID, otherwise from the Error's Component, otherwise from the
// Package's DefaultComponent. For example, package 7 missing from the map, no Component,
// DefaultComponent "Core", code 42 and text "Bad value" give "[Core] (42) Bad value".
void ParserContext::DeliverMessage()
{
    corvo_wstring text;
    if (m_addComponentPrefix)
    {
        text = corvo_wstring(u"[");
        const corvo_wstring* name = nullptr;
        if (nullptr != m_componentNames)
        {
            const auto it = m_componentNames->find(m_packageId);
            if (m_componentNames->end() != it)
            {
                name = &it->second;
            }
        }
        if (nullptr == name)
        {
            if (!m_component.IsNull())
            {
                name = &m_component;
            }
            else
            {
                // ProcessPackage stops the parse when DefaultComponent is missing, so any Error
                // reached here has it set.
                CORVO_ASSERT(!m_packageDefaultComponent.IsNull());
                name = &m_packageDefaultComponent;
            }
        }
        text += *name;
        text += corvo_wstring(u"] ");
    }
    else
    {
        text = corvo_wstring(u"");
    }
    text += corvo_wstring(u"(");
    text += corvo_wstring(std::to_string(m_nativeErrorCode));
    text += corvo_wstring(u") ");

    // An empty Error is still delivered, with only the prefix and code; the gap is logged at debug
    // level.
    if (m_characterData.empty())
    {
        CORVO_LOG_DEBUG(ILogger::GetGlobalLogger(), NS, "DSIXmlMessageReader", "EndElementHandler",
                        "Message for messagekey '%s' in file '%s' is empty.", m_key.GetAsUTF8().c_str(),
                        GetFileNameUTF8().c_str());
    }
    else
    {
        text += FromUTF8(m_characterData.data(), m_characterData.size());
    }

    CORVO_ASSERT(m_sink);
    // The text is moved into the sink; a true answer requests a pause after this message.
    if (m_sink->OnMessage(m_packageId, m_key, std::move(text), m_nativeErrorCode))
    {
        SuspendParser();
    }
}

// A resumable stop: Expat finishes the current callback, and XML_Parse or XML_ResumeParser returns
// XML_STATUS_SUSPENDED.
void ParserContext::SuspendParser()
{
    const XML_Status status = XML_StopParser(m_parser, XML_TRUE);
    if (XML_STATUS_OK != status)
    {
        CORVO_ABORT("XML_StopParser(%p, 1) failed: %d", static_cast<void*>(m_parser), static_cast<int>(status));
    }
}

void ParserContext::OnMissingAttribute(const char* in_functionName, const char* in_element, const char* in_attribute)
{
    CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), NS, "ParserContext", in_functionName,
                    "'%s' element with no '%s' attribute found in file '%s' line %llu", in_element, in_attribute,
                    GetFileNameUTF8().c_str(), static_cast<unsigned long long>(XML_GetCurrentLineNumber(m_parser)));
    StopParser();
}

// A permanent stop that can be called more than once; m_isStopped makes later calls no-ops and
// makes the handlers ignore events Expat still reports.
void ParserContext::StopParser()
{
    if (m_isStopped)
    {
        return;
    }
    const XML_Status status = XML_StopParser(m_parser, XML_FALSE);
    if (XML_STATUS_OK != status)
    {
        // A bad status is only traced; the file is closed and the flag set regardless.
        Corvo::corvo_trace(1, __PRETTY_FUNCTION__, __FILE__, __LINE__, "Unexpected result from XML_StopParser: %d",
                           static_cast<int>(status));
    }
    m_file->Close();
    m_isStopped = true;
}

// Reports -1 once the parse has ended, when Expat's position no longer means anything.
std::int64_t ParserContext::GetLineNumber() const
{
    if (STOPPED == m_state)
    {
        return -1;
    }
    return static_cast<std::int64_t>(XML_GetCurrentLineNumber(m_parser));
}

std::string ParserContext::GetFileNameUTF8() const
{
    return m_file->GetName().GetAsUTF8();
}
