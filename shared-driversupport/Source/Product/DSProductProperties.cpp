/*
 * Reads the product file once per process into a map of property names to trimmed values.
 * ReadProductFile loads the file, refusing any over MAX_FILE_SIZE, and deciphers it when a pass
 * phrase is given. CreateProductProperties feeds the text to an expat parser, whose three handlers
 * share a ParseState and write each leaf element into the store. LoadProductProperties builds the
 * process store under a lock, using the pass phrase from the driver-wide setting, and publishes
 * its pointer atomically so that GetProductProperty can read without locking afterwards. Every
 * failure leaves an empty map, with the reason in m_problem.
 */
#include "Product/DSProductProperties.h"

#include "BinaryFile.h"
#include "CorvoSettingReader.h"
#include "ErrorException.h"
#include "GeneralUtils/DSErrorUtils.h"
#include "Security/DSEncryptionUtils.h"

#include <expat.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <atomic>
#include <mutex>

using namespace Corvo::Support;

namespace Corvo::DriverSupport {
namespace {
// Product files hold a few dozen short properties.
constexpr std::int64_t MAX_FILE_SIZE = 1024 * 1024;

// Carries the parse between expat callbacks: the current element's name, its text collected so
// far, and whether a non-blank line has already ended, after which further text is ignored.
struct ParseState
{
    DSProductPropertyStore* m_store = nullptr;
    std::string m_name;
    std::string m_text;
    bool m_lineEnded = false;
};

// Each opening tag restarts the collection, so a parent's text before its first child is dropped
// and only text after the innermost open tag counts.
void XMLCALL OnStart(void* in_state, const XML_Char* in_name, const XML_Char**)
{
    auto* state = static_cast<ParseState*>(in_state);
    state->m_name = in_name;
    state->m_text.clear();
    state->m_lineEnded = false;
}

bool IsBlank(const std::string& in_text)
{
    return std::string::npos == in_text.find_first_not_of(" \t\r\n");
}

// A value spread over several lines keeps its first line that is not blank.
void XMLCALL OnText(void* in_state, const XML_Char* in_text, int in_length)
{
    auto* state = static_cast<ParseState*>(in_state);
    // A zero or negative length gives an empty view, so nothing is appended.
    std::string_view rest(in_text, (in_length > 0) ? static_cast<std::size_t>(in_length) : 0);
    while (!state->m_lineEnded && !rest.empty())
    {
        const std::size_t newline = rest.find('\n');
        state->m_text.append(rest.substr(0, newline));
        // No newline in this chunk: expat may deliver the rest of the line in a later call, which
        // keeps appending to the same text.
        if (std::string::npos == newline)
        {
            return;
        }
        rest.remove_prefix(newline + 1);
        // Example: the text "\n  first\nsecond\n" appends "" (blank, go on), then "  first" (not
        // blank, stop), so "second" is never kept.
        state->m_lineEnded = !IsBlank(state->m_text);
    }
}

void XMLCALL OnEnd(void* in_state, const XML_Char*)
{
    auto* state = static_cast<ParseState*>(in_state);
    // Only leaf elements are stored: the inner element's end clears the name, so the enclosing
    // element's end finds it empty and is skipped. A repeated name keeps its last value.
    if (!state->m_name.empty())
    {
        corvo_wstring value = corvo_wstring::CreateFromUTF8(state->m_text);
        value.Trim();
        state->m_store->m_properties[corvo_wstring::CreateFromUTF8(state->m_name)] = value;
    }
    state->m_name.clear();
    state->m_text.clear();
    state->m_lineEnded = false;
}

// Function-local statics are built on first use, so they exist before any caller reaches them.
std::mutex& StoreLock()
{
    static std::mutex lock;
    return lock;
}

std::unique_ptr<DSProductPropertyStore>& ProcessStore()
{
    static std::unique_ptr<DSProductPropertyStore> store;
    return store;
}

// The lookups after publication read without the lock: the store never changes again.
std::atomic<const DSProductPropertyStore*>& PublishedStore()
{
    static std::atomic<const DSProductPropertyStore*> published{nullptr};
    return published;
}
} // namespace

bool DSProductProperties::ReadProductFile(const corvo_wstring& in_path, const std::string& in_passPhrase,
                                          std::string& out_text, std::string& out_problem)
{
    std::string content;
    try
    {
        BinaryFile file(in_path, OPENMODE_READONLY, nullptr, true);
        file.SetQuiet();
        IFile::ExceptionEnabler throwing(file);
        // The size is checked before the buffer is sized, so an oversized file is never read into
        // memory.
        const std::int64_t size = file.GetSize();
        if (size > MAX_FILE_SIZE)
        {
            out_problem = "larger than " + std::to_string(MAX_FILE_SIZE) + " bytes";
            return false;
        }
        content.resize(static_cast<std::size_t>(size));
        if (size > 0)
        {
            file.ReadFully(content.data(), size);
        }
    }
    catch (const ErrorException& e)
    {
        out_problem = GetErrorMessageEnUs(e);
        return false;
    }
    // An empty pass phrase means the file is plain XML and is used as read.
    if (in_passPhrase.empty())
    {
        out_text.swap(content);
        return true;
    }
    try
    {
        // The cipher takes a 16-bit phrase length, so only the first 65535 bytes of a longer
        // phrase are used.
        const std::size_t length = std::min<std::size_t>(in_passPhrase.size(), 0xFFFF);
        out_text =
            DSEncryptionUtils::OpenSSLDecrypt(content, reinterpret_cast<const unsigned char*>(in_passPhrase.data()),
                                              nullptr, static_cast<std::uint16_t>(length), false);
        return true;
    }
    catch (const ErrorException& e)
    {
        out_problem = GetErrorMessageEnUs(e);
        return false;
    }
}

std::unique_ptr<DSProductPropertyStore> DSProductProperties::CreateProductProperties(const corvo_wstring& in_path,
                                                                                     const std::string& in_passPhrase)
{
    auto store = std::make_unique<DSProductPropertyStore>();
    std::string text;
    if (!ReadProductFile(in_path, in_passPhrase, text, store->m_problem))
    {
        return store;
    }
    // An empty document gives an empty store with no problem recorded.
    if (text.empty())
    {
        return store;
    }
    ParseState state;
    state.m_store = store.get();
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (nullptr == parser)
    {
        store->m_problem = "no XML parser";
        return store;
    }
    XML_SetUserData(parser, &state);
    XML_SetElementHandler(parser, OnStart, OnEnd);
    XML_SetCharacterDataHandler(parser, OnText);
    // The whole text is parsed in one call marked final, so a truncated document is reported as an
    // error.
    const bool parsed = (XML_STATUS_OK == XML_Parse(parser, text.data(), static_cast<int>(text.size()), XML_TRUE));
    if (!parsed)
    {
        // What was collected before the error is dropped: a partial store would mix the
        // product's values with the fallbacks.
        store->m_properties.clear();
        store->m_problem = std::string("not well-formed XML (") + XML_ErrorString(XML_GetErrorCode(parser)) +
                           " at line " + std::to_string(XML_GetCurrentLineNumber(parser)) + ")";
    }
    XML_ParserFree(parser);
    // The deciphered text is wiped before its memory is released.
    OPENSSL_cleanse(text.data(), text.size());
    return store;
}

const DSProductPropertyStore& DSProductProperties::LoadProductProperties(const corvo_wstring& in_path)
{
    std::lock_guard<std::mutex> lock(StoreLock());
    std::unique_ptr<DSProductPropertyStore>& store = ProcessStore();
    // Only the first caller builds the store; the path given by later callers is ignored.
    if (!store)
    {
        std::string passPhrase = CorvoSettingReader::ReadSetting(PASSWORD_SETTING);
        store = CreateProductProperties(in_path, passPhrase);
        OPENSSL_cleanse(passPhrase.data(), passPhrase.size());
        // The pointer is published only after the store is complete, so lock-free readers never
        // see it partly filled.
        PublishedStore().store(store.get());
    }
    return *store;
}

const corvo_wstring& DSProductProperties::GetProductProperty(const corvo_wstring& in_path, const corvo_wstring& in_name,
                                                             const DSProductPropertyStore* in_store)
{
    static const corvo_wstring NULL_STRING;
    const DSProductPropertyStore* store = in_store;
    if (nullptr == store)
    {
        // Fast path: once published, the store is read without taking the lock.
        store = PublishedStore().load();
        if (nullptr == store)
        {
            store = &LoadProductProperties(in_path);
        }
    }
    const auto found = store->m_properties.find(in_name);
    // NULL_STRING is static, so the reference returned for an absent property stays valid.
    return (store->m_properties.end() == found) ? NULL_STRING : found->second;
}
} // namespace Corvo::DriverSupport
