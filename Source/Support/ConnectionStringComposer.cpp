/*
 * Turns lists of keys and settings into connection-string text. Compose writes "KEY=value;" pairs,
 * escapes each value with EscapeConnectionStringValue, and moves the first DRIVER key (or DSN key)
 * to the front. ComposeBrowse writes browse text instead: a '*' before an optional key, ":label"
 * after the key, and a single brace pair around several allowed values, separated by commas.
 * Inside braces each escaper doubles every '}', so the closing brace is never ambiguous.
 */
#include "ConnectionStringComposer.h"

#include <cstring>

namespace Corvo {
namespace Support {

corvo_wstring EscapeConnectionStringValue(const corvo_wstring& in_value)
{
    // Any one of these marks in a value makes it braced; for example "a;b" becomes "{a;b}".
    static constexpr const char* SPECIAL = "!()*,;=?@[]{}";
    const std::string value = in_value.GetAsAnsiString(ENC_UTF8);
    std::string escaped;
    // A leading blank would be skipped by the parser after '=': only braces keep it.
    bool brace = !value.empty() && (value[0] == ' ' || (value[0] >= '\t' && value[0] <= '\r'));
    for (char c : value)
    {
        // The doubling always runs, but it is used only when braces are added; otherwise in_value
        // itself is returned, so "a}b" stays as it is while "a}b;" becomes "{a}}b;}".
        if (c == '}')
            escaped += '}';
        escaped += c;
        // The '\0' guard is needed because strchr also matches the terminator of SPECIAL, so an
        // embedded NUL would otherwise force braces.
        brace = brace || (c != '\0' && strchr(SPECIAL, c));
    }
    if (!brace)
        return in_value;
    return corvo_wstring::CreateFromUTF8("{" + escaped + "}");
}

namespace ConnectionStringComposition {

namespace {
std::string DoubleClosingBraces(const std::string& in_text)
{
    std::string doubled;
    for (char c : in_text)
        doubled += c == '}' ? std::string("}}") : std::string(1, c);
    return doubled;
}

// A browse value runs to the next ';' unless it is braced, so only ';', a leading '{' and a
// leading blank need the braces ("?" and the other marks keep their meaning for the application).
corvo_wstring EscapeBrowseValue(const corvo_wstring& in_value)
{
    std::string text = in_value.GetAsUTF8();
    // For example "a?b" is left as it is, " a" becomes "{ a}", and "a;b}" becomes "{a;b}}}".
    bool brace = text.find(';') != std::string::npos ||
                 (!text.empty() && (text[0] == '{' || text[0] == ' ' || (text[0] >= '\t' && text[0] <= '\r')));
    return brace ? corvo_wstring::CreateFromUTF8("{" + DoubleClosingBraces(text) + "}") : in_value;
}
} // namespace

corvo_wstring Compose(const std::vector<Entry>& in_entries, bool in_driverFirst)
{
    static const corvo_wstring DRIVER_KEY(u"DRIVER");
    static const corvo_wstring DSN_KEY(u"DSN");
    const corvo_wstring& frontKey = in_driverFirst ? DRIVER_KEY : DSN_KEY;
    corvo_wstring result(u"");
    // Only the first entry with the front key moves; any later duplicate stays where it is in the
    // order.
    bool moved = false;
    for (const auto& [key, value] : in_entries)
    {
        corvo_wstring entry = *key;
        entry += u"=";
        entry += EscapeConnectionStringValue(value->GetWStringValue());
        entry += u";";
        if (!moved && key->IsEqual(frontKey, false))
        {
            // Prepending by appending the text so far to this entry: entries UID, DSN, PWD with
            // in_driverFirst false give "DSN=...;UID=...;PWD=...;".
            moved = true;
            entry += result;
            result = std::move(entry);
        }
        else
        {
            result += entry;
        }
    }
    return result;
}

corvo_wstring ComposeBrowse(const std::vector<BrowseEntry>& in_entries)
{
    corvo_wstring result(u"");
    for (const auto& [key, setting] : in_entries)
    {
        if (setting->IsOptional())
            result += u"*";
        result += *key;
        corvo_wstring label = setting->GetLabel();
        if (!label.IsNull() && label.GetLength() > 0)
        {
            result += u":";
            result += label;
        }
        result += u"=";
        const std::vector<Variant>& values = setting->GetValues();
        // Exactly one value goes through EscapeBrowseValue; zero or several values are written as
        // a brace list, so an empty value list gives "{}".
        if (values.size() == 1)
        {
            result += EscapeBrowseValue(values[0].GetWStringValue());
        }
        else
        {
            result += u"{";
            for (size_t i = 0; i < values.size(); ++i)
            {
                if (i)
                    result += u",";
                // List items have only their '}' doubled; the surrounding braces are always
                // written.
                result += corvo_wstring::CreateFromUTF8(DoubleClosingBraces(values[i].GetWStringValue().GetAsUTF8()));
            }
            result += u"}";
        }
        result += u";";
    }
    return result;
}

} // namespace ConnectionStringComposition
} // namespace Support
} // namespace Corvo
