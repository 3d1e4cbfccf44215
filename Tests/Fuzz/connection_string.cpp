// The connection-string parser and composer: what the composer writes from the parsed settings
// parses back to the same keys and values, and DRIVER or DSN keeps its place at the front.
#include "ConfigurationMap.h"
#include "ConnectionSettingParser.h"
#include "ConnectionStringComposer.h"
#include "ErrorException.h"
#include "Fuzz/FuzzCheck.h"

using namespace Corvo::Support;

namespace {
// Renders each key and value as "[key]=[value] " in map order, so a failed size check prints both
// maps side by side.
std::string Dump(const ConfigurationMap& in_settings)
{
    std::string text;
    for (const auto& [key, value] : in_settings)
        text += "[" + key.GetAsUTF8() + "]=[" + value.GetWStringValue().GetAsUTF8() + "] ";
    return text;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    const corvo_wstring text =
        corvo_wstring::CreateFromUTF8(std::string(reinterpret_cast<const char*>(in_data), in_size));
    ConfigurationMap settings, raw;
    bool driverFirst = false;
    try
    {
        // The returned flag is kept so the composer can put DRIVER or DSN first, and the second
        // parse is held to the same answer.
        driverFirst = ConnectionSettingParser::ParseConnectionString(text, settings, raw);
    }
    catch (const ErrorException&)
    {
        // A refused input is not a finding; only text the parser accepts goes on to the composer.
        return 0;
    }
    FUZZ_CHECK(settings.size() == raw.size());

    const corvo_wstring composed = ComposeConnectionString(settings, driverFirst);
    ConfigurationMap again, againRaw;
    try
    {
        FUZZ_CHECK(driverFirst == ConnectionSettingParser::ParseConnectionString(composed, again, againRaw),
                   text.GetAsUTF8(), composed.GetAsUTF8());
    }
    catch (const ErrorException&)
    {
        // The composer's output must always parse, so an exception here stops the run with both
        // texts.
        FUZZ_CHECK(!"the composed string parses", text.GetAsUTF8(), composed.GetAsUTF8());
    }
    FUZZ_CHECK(again.size() == settings.size(), Dump(settings), Dump(again));
    for (const auto& [key, value] : settings)
    {
        const auto found = again.find(key);
        // find locates the key by the map's own ordering and IsEqual then demands the found key
        // equal it exactly; Fail never returns, so the next check reads found only when it is
        // valid.
        FUZZ_CHECK(found != again.end() && found->first.IsEqual(key), key.GetAsUTF8(), composed.GetAsUTF8());
        FUZZ_CHECK(found->second.GetWStringValue().IsEqual(value.GetWStringValue()),
                   value.GetWStringValue().GetAsUTF8(), found->second.GetWStringValue().GetAsUTF8());
    }
    // Each value escaped on its own also reads back as itself.
    for (const auto& [key, value] : settings)
    {
        const corvo_wstring single = corvo_wstring(u"K=") + EscapeConnectionStringValue(value.GetWStringValue());
        ConfigurationMap one, oneRaw;
        // No try here: an exception from this parse escapes and ends the run as a finding.
        ConnectionSettingParser::ParseConnectionString(single, one, oneRaw);
        FUZZ_CHECK(1 == one.size() && one.begin()->second.GetWStringValue().IsEqual(value.GetWStringValue()),
                   value.GetWStringValue().GetAsUTF8(), single.GetAsUTF8());
    }
    return 0;
}
