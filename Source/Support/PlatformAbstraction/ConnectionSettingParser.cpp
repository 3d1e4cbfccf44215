/*
 * Splits a connection string into key/value pairs for a callback, and keeps the values of one
 * ConnectionSetting. Scan walks the UTF-8 form of the text once. It skips blanks and ';' between
 * pairs and hands each key, its value and the value as written to in_onPair in order of
 * appearance. ConnectionSetting holds a label, a status and a list of Variant values; its setters
 * refuse null values and, once it is processed, more than one value.
 */
#include "ConnectionSettingParser.h"
#include "ConnectionSetting.h"

#include "Exceptions/SupportErrors.h"
#include "tools/ascii.h"

namespace Corvo {
namespace Support {

namespace {
[[noreturn]] void ThrowInvalid()
{
    Errors::ThrowSupport(CORVO_THROW_SITE("SupportException((SI_ERR_PARSE_CONN_STR))"), SI_ERR_PARSE_CONN_STR);
}

} // namespace

// Returns true only when the first DRIVER or DSN key to appear is DRIVER, and false when neither
// appears. A null string throws, as does a pair with no '=' or with an empty key, or a '{' with no
// closing '}'. An empty or all-separator string makes no calls and returns false.
bool ConnectionSettingParser::Scan(const corvo_wstring& in_connectionString, const PairHandler& in_onPair)
{
    if (in_connectionString.IsNull())
        ThrowInvalid();
    static const corvo_wstring DRIVER_KEY(u"DRIVER");
    static const corvo_wstring DSN_KEY(u"DSN");
    const std::string text = in_connectionString.GetAsUTF8();
    const size_t end = text.size();
    size_t pos = 0;
    bool driverFirst = false;
    bool decided = false;
    for (;;)
    {
        while (pos < end && (Ascii::IsBlank(text[pos]) || text[pos] == ';'))
            ++pos;
        if (pos >= end)
            break;
        size_t equals = text.find('=', pos);
        if (equals == std::string::npos || equals == pos)
            ThrowInvalid();
        // The key loses the blanks the scanner skips, and only those: what a wider trim took (a
        // Unicode space before a ';') could not be written back as the same key.
        size_t keyEnd = equals;
        // This cannot run below pos: text[pos] is not blank, because the loop above skipped
        // blanks, and equals lies past it.
        while (Ascii::IsBlank(text[keyEnd - 1]))
            --keyEnd;
        const corvo_wstring key = corvo_wstring::CreateFromUTF8(text.substr(pos, keyEnd - pos));
        pos = equals + 1;
        while (pos < end && Ascii::IsBlank(text[pos]))
            ++pos;
        if (!decided && key.IsEqual(DRIVER_KEY, false))
        {
            driverFirst = true;
            decided = true;
        }
        else if (!decided && key.IsEqual(DSN_KEY, false))
        {
            decided = true;
        }
        std::string value, raw;
        // In a braced value '}}' stands for one '}', so "{a}}b}" gives value "a}b" and raw
        // "{a}}b}"; any ';' or '=' inside the braces is kept.
        if (pos < end && text[pos] == '{')
        {
            size_t start = pos++;
            bool closed = false;
            while (pos < end)
            {
                if (text[pos] == '}')
                {
                    if (pos + 1 < end && text[pos + 1] == '}')
                    {
                        value += '}';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    closed = true;
                    break;
                }
                value += text[pos++];
            }
            if (!closed)
                ThrowInvalid();
            raw = text.substr(start, pos - start);
        }
        else
        {
            // A plain value runs to the next ';' or to the end, trailing blanks included, and
            // value and raw are the same.
            size_t stop = text.find(';', pos);
            if (stop == std::string::npos)
                stop = end;
            value = raw = text.substr(pos, stop - pos);
            pos = stop;
        }
        in_onPair(key, value, raw);
        while (pos < end && Ascii::IsBlank(text[pos]))
            ++pos;
        if (pos < end && text[pos] == ';')
            ++pos;
    }
    return driverFirst;
}

ConnectionSetting& ConnectionSetting::operator=(const ConnectionSetting& in_other)
{
    m_label = in_other.m_label;
    m_status = in_other.m_status;
    m_values = in_other.m_values;
    return *this;
}

// Null variants are dropped, and a processed setting keeps only its first value.
void ConnectionSetting::InsertValue(const Variant& in_value)
{
    if (in_value.GetValueType() == Variant::TYPE_NULL || (IsProcessed() && !m_values.empty()))
        return;
    m_values.push_back(in_value);
}

// All or nothing: an empty list, more than one value for a processed setting, or any null value
// leaves the current values untouched.
void ConnectionSetting::SetValues(const std::vector<Variant>& in_values)
{
    if (in_values.empty() || (IsProcessed() && in_values.size() > 1))
        return;
    for (const Variant& value : in_values)
        if (value.GetValueType() == Variant::TYPE_NULL)
            return;
    m_values = in_values;
}

} // namespace Support
} // namespace Corvo
