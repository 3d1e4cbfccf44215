/*
 * Looks up localized error messages by key and component through a message manager, and fills
 * numbered placeholders such as %1% with the caller's parameters. The constructor sets the vendor
 * name and registers this object as a listener for the error-messages-path setting. The destructor
 * unregisters it, and a change to that setting reloads the messages. The LoadMessage overloads
 * that take parameters run the looked-up text through GetParameterizedMessage, which uses
 * GetParameterIndex to find each delimiter pair. A failed lookup is logged with key, arguments,
 * locale and component and rethrown; a failed substitution is logged and the unsubstituted text is
 * returned.
 */
#include "DSIMessageSource.h"

#include <limits>
#include <string_view>

#include "Corvo.h"
#include "ErrorException.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "tools/ascii.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ILogger;

namespace {
const char NS[] = "Corvo::DSI";
const char SETTING_ERRORMESSAGESPATH[] = "ERRORMESSAGESPATH";
const char16_t DELIMITER = u'%';

// A NULL string gives an empty view. Otherwise the view points into the string's own buffer, with
// GetLength taken as the count of UTF-16 code units, so it is valid only while in_text lives and
// is unchanged.
std::u16string_view View(const corvo_wstring& in_text)
{
    if (in_text.IsNull())
    {
        return {};
    }
    return std::u16string_view(reinterpret_cast<const char16_t*>(in_text.GetConstBuffer()),
                               static_cast<std::size_t>(in_text.GetLength()));
}

// The length is passed in bytes, twice the code-unit count for UTF-16LE. An empty view uses the
// static literal so the constructor never receives the data pointer of an empty view.
corvo_wstring FromView(std::u16string_view in_text)
{
    static const char16_t EMPTY[] = u"";
    return corvo_wstring(in_text.empty() ? EMPTY : in_text.data(),
                         static_cast<std::int32_t>(in_text.size() * sizeof(char16_t)), Corvo::Support::ENC_UTF16_LE);
}

// The parameters as the log lines show them: each in single quotes, joined with ", ".
std::string FormatArguments(const std::vector<corvo_wstring>& in_parameters)
{
    // For example, parameters a and b give 'a', 'b'; an empty vector gives an empty string.
    std::string result;
    for (std::size_t i = 0; i < in_parameters.size(); ++i)
    {
        if (0 != i)
        {
            result += ", ";
        }
        result += '\'';
        result += in_parameters[i].GetAsUTF8();
        result += '\'';
    }
    return result;
}
} // namespace

// The listener registration stores this object's address with the setting reader until the
// destructor removes it.
DSIMessageSource::DSIMessageSource(bool in_useVendorPrefix) : m_messageManager(in_useVendorPrefix)
{
    m_messageManager.SetVendorName(corvo_wstring(u"Corvo"));
    Support::CorvoSettingReader::RegisterListener(this, SETTING_ERRORMESSAGESPATH);
}

DSIMessageSource::~DSIMessageSource()
{
    Support::CorvoSettingReader::UnregisterListener(this, SETTING_ERRORMESSAGESPATH);
}

void DSIMessageSource::RegisterMessages(const std::string& in_fileName, std::int32_t in_componentId)
{
    RegisterMessages(in_fileName, std::vector<std::int32_t>{in_componentId});
}

void DSIMessageSource::RegisterMessages(const std::string& in_fileName,
                                        const std::vector<std::int32_t>& in_componentIds)
{
    m_messageManager.RegisterMessages(corvo_wstring(in_fileName), in_componentIds);
}

void DSIMessageSource::SetVendorName(const corvo_wstring& in_vendorName)
{
    m_messageManager.SetVendorName(in_vendorName);
}

void DSIMessageSource::SetComponentName(std::int32_t in_componentId, const corvo_wstring& in_name)
{
    m_messageManager.SetComponentName(in_componentId, in_name);
}

void DSIMessageSource::SetUseVendorPrefix(bool in_useVendorPrefix)
{
    m_messageManager.SetUseVendorPrefix(in_useVendorPrefix);
}

// The code starts as DSI_INVALID_ERRORCODE, so that value is returned unless the manager writes
// another. The text is looked up in DEFAULT_LOCALE only and then discarded.
std::int32_t DSIMessageSource::GetNativeErrorCode(const corvo_wstring& in_key, std::int32_t in_componentId) const
{
    corvo_wstring text;
    std::int32_t nativeErrorCode = DSI_INVALID_ERRORCODE;
    m_messageManager.GetErrorMessage(DEFAULT_LOCALE, in_key, in_componentId, text, nativeErrorCode, nullptr);
    return nativeErrorCode;
}

void DSIMessageSource::LoadMessage(const std::string& in_locale, const corvo_wstring& in_key,
                                   std::int32_t in_componentId, const std::vector<corvo_wstring>& in_parameters,
                                   corvo_wstring& out_text, std::int32_t& out_nativeErrorCode) const
{
    try
    {
        m_messageManager.GetErrorMessage(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode,
                                         &in_parameters);
        // Placeholders are filled only when the manager reported a valid native code; otherwise
        // the manager's text is kept as it is.
        if (DSI_INVALID_ERRORCODE != out_nativeErrorCode)
        {
            out_text = GetParameterizedMessage(out_text, in_parameters);
        }
    }
    catch (...)
    {
        // The failure is logged here with its context and then rethrown, so the caller still sees
        // the original exception.
        CORVO_LOG_CURRENT_EXCEPTION(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "LoadMessage");
        CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "LoadMessage",
                        "Error occurred while attempting to load message with key '%s' and arguments [%s] for locale "
                        "'%s' in component %d.",
                        in_key.GetAsUTF8().c_str(), FormatArguments(in_parameters).c_str(), in_locale.c_str(),
                        in_componentId);
        CORVO_RETHROW();
    }
}

void DSIMessageSource::LoadMessage(const std::string& in_locale, const corvo_wstring& in_key,
                                   std::int32_t in_componentId, const std::vector<corvo_wstring>& in_parameters,
                                   corvo_wstring& out_text) const
{
    // Convenience overload that drops the native error code.
    std::int32_t nativeErrorCode = 0;
    LoadMessage(in_locale, in_key, in_componentId, in_parameters, out_text, nativeErrorCode);
}

void DSIMessageSource::LoadMessage(const std::string& in_locale, const corvo_wstring& in_key,
                                   std::int32_t in_componentId, corvo_wstring& out_text,
                                   std::int32_t& out_nativeErrorCode) const
{
    try
    {
        m_messageManager.GetErrorMessage(in_locale, in_key, in_componentId, out_text, out_nativeErrorCode, nullptr);
    }
    catch (...)
    {
        CORVO_LOG_CURRENT_EXCEPTION(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "LoadMessage");
        CORVO_LOG_ERROR(
            ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "LoadMessage",
            "Error occurred while attempting to load message with key '%s' for locale '%s' in component %d.",
            in_key.GetAsUTF8().c_str(), in_locale.c_str(), in_componentId);
        CORVO_RETHROW();
    }
}

void DSIMessageSource::LoadMessage(const std::string& in_locale, const corvo_wstring& in_key,
                                   std::int32_t in_componentId, corvo_wstring& out_text) const
{
    std::int32_t nativeErrorCode = 0;
    LoadMessage(in_locale, in_key, in_componentId, out_text, nativeErrorCode);
}

void DSIMessageSource::OnSettingChanged(const std::string& in_setting, const std::string& in_oldValue,
                                        const std::string& in_newValue)
{
    // The reader passes the name this source registered with, whatever spelling the setter used.
    CORVO_ASSERT(Ascii::EqualsIgnoreCase(SETTING_ERRORMESSAGESPATH, in_setting));
    CORVO_ASSERT(in_oldValue != in_newValue);
    // The messages are reloaded so the next lookup reads from the new path.
    m_messageManager.ReloadMessages();
}

// Searches from in_start for an opening delimiter and the next delimiter after it, converts the
// text between them to a number, and returns it minus one, so %1% maps to index 0. Example: "Bad
// %2% here" from 0 gives begin 4, end 6, digits "2" and a result of 1. With no opening delimiter,
// the result and both bounds are -1. With no closing one, out_end is -1 and the digits run to the
// end of the text.
std::int64_t DSIMessageSource::GetParameterIndex(const corvo_wstring& in_message, std::int64_t in_start,
                                                 std::int64_t& out_begin, std::int64_t& out_end)
{
    const std::u16string_view text = View(in_message);
    const std::size_t begin = text.find(DELIMITER, static_cast<std::size_t>(in_start));
    if (std::u16string_view::npos == begin)
    {
        out_begin = -1;
        out_end = -1;
        return -1;
    }
    out_begin = static_cast<std::int64_t>(begin);
    const std::size_t end = text.find(DELIMITER, begin + 1);
    out_end = (std::u16string_view::npos == end) ? -1 : static_cast<std::int64_t>(end);

    // Only ASCII digits and a sign can make a number, so the narrow form is exact for them.
    const std::u16string_view digits =
        text.substr(begin + 1, (std::u16string_view::npos == end) ? std::u16string_view::npos : end - begin - 1);
    std::string narrow;
    narrow.reserve(digits.size());
    for (const char16_t unit : digits)
    {
        // Any non-ASCII unit becomes '?', which cannot convert, so such text yields -1.
        narrow.push_back((unit < 0x80) ? static_cast<char>(unit) : '?');
    }
    std::int64_t value = 0;
    try
    {
        value = Support::NumberConverter::ConvertStringToIntNative(narrow, true);
    }
    catch (...)
    {
        CORVO_LOG_CURRENT_EXCEPTION(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "GetParameterIndex");
        // A conversion failure returns -1, the same value that %0% produces.
        return -1;
    }
    // The minimum value is returned unchanged because subtracting one from it would overflow.
    return (std::numeric_limits<std::int64_t>::min() == value) ? value : value - 1;
}

corvo_wstring DSIMessageSource::GetParameterizedMessage(const corvo_wstring& in_message,
                                                        const std::vector<corvo_wstring>& in_parameters)
{
    try
    {
        const std::u16string_view text = View(in_message);
        // The identifier is the message text up to and including its first ')', used only to name
        // the message in warnings.
        std::string identifier = "<Unknown>";
        const std::size_t closing = text.find(u')');
        if (std::u16string_view::npos != closing)
        {
            identifier = FromView(text.substr(0, closing + 1)).GetAsUTF8();
        }

        // used tracks which parameters were substituted, for the duplicate and unused warnings.
        std::vector<bool> used(in_parameters.size(), false);
        std::u16string result;
        std::int64_t position = 0;
        const std::int64_t count = static_cast<std::int64_t>(in_parameters.size());
        for (;;)
        {
            std::int64_t begin = -1;
            std::int64_t end = -1;
            const std::int64_t index = GetParameterIndex(in_message, position, begin, end);
            // Without a closing delimiter (or with no delimiter at all), the rest of the text is
            // copied as is and scanning stops.
            if (-1 == end)
            {
                result.append(text.substr(static_cast<std::size_t>(position)));
                break;
            }
            if ((0 <= index) && (index < count))
            {
                result.append(
                    text.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(begin - position)));
                result.append(View(in_parameters[static_cast<std::size_t>(index)]));
                // A parameter may be substituted more than once; each repeat only logs a warning.
                if (used[static_cast<std::size_t>(index)])
                {
                    CORVO_LOG_WARNING(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "GetParameterizedMessage",
                                      "The parameter with index = %i has been used multiple times in error message %s.",
                                      static_cast<int>(index), identifier.c_str());
                }
                used[static_cast<std::size_t>(index)] = true;
                // Scanning resumes just after the closing delimiter.
                position = end + 1;
            }
            else if (-1 == index)
            {
                // The closing delimiter may open the next placeholder.
                result.append(
                    text.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(end - position)));
                // Example: in "100% of %1%", the text " of " fails to convert, so "100% of " is
                // copied and scanning restarts at position 8, where %1% is then substituted with
                // parameter 0.
                position = end;
            }
            else
            {
                // An out-of-range index keeps the whole placeholder, both delimiters included, in
                // the output.
                result.append(
                    text.substr(static_cast<std::size_t>(position), static_cast<std::size_t>(end + 1 - position)));
                position = end + 1;
                CORVO_LOG_WARNING(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "GetParameterizedMessage",
                                  "The parameter with index = %i is out of range in error message %s.",
                                  static_cast<int>(index), identifier.c_str());
            }
        }
        // Every parameter never substituted is reported, but the message is still returned.
        for (std::size_t i = 0; i < used.size(); ++i)
        {
            if (!used[i])
            {
                CORVO_LOG_WARNING(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "GetParameterizedMessage",
                                  "The parameter with index = %d has not been used in error message %s.",
                                  static_cast<int>(i), identifier.c_str());
            }
        }
        return FromView(result);
    }
    catch (...)
    {
        CORVO_LOG_CURRENT_EXCEPTION(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "GetParameterizedMessage");
        CORVO_LOG_ERROR(ILogger::GetGlobalLogger(), NS, "DSIMessageSource", "GetParameterizedMessage",
                        "Exception occurred while generating the parameterized error message for error message \"%s\" "
                        "with arguments [%s].",
                        in_message.GetAsUTF8().c_str(), FormatArguments(in_parameters).c_str());
        // On any exception, the original unsubstituted message is returned instead of propagating
        // the error.
        return in_message;
    }
}
