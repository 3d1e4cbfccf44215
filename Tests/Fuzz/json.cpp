// The reader of every JSON text a server sends (depth-limited, without recursion) and the compact
// writer of array, map and row cells. The read-only and the in-place parse agree; an accepted
// text nests at most PR_JSON_MAX_DEPTH deep and a refused one for depth nests deeper; what the
// cell writer writes parses back to the same value.
#include "PRJson.h"

#include <string>
#include <vector>

#include "Fuzz/FuzzCheck.h"
#include "PRCellDecoder.h"

using namespace Corvo::Presto;

namespace {
// As pages are read: numbers exactly as written.
constexpr unsigned FLAGS = rapidjson::kParseFullPrecisionFlag;

// The deepest nesting of arrays and objects, walked without recursion.
size_t Depth(const rapidjson::Value& in_value)
{
    std::vector<std::pair<const rapidjson::Value*, size_t>> stack{{&in_value, 0}};
    size_t deepest = 0;
    while (!stack.empty())
    {
        const auto [value, depth] = stack.back();
        stack.pop_back();
        if (value->IsArray())
        {
            deepest = std::max(deepest, depth + 1);
            for (const rapidjson::Value& element : value->GetArray())
                stack.emplace_back(&element, depth + 1);
        }
        else if (value->IsObject())
        {
            deepest = std::max(deepest, depth + 1);
            for (const auto& member : value->GetObject())
                stack.emplace_back(&member.value, depth + 1);
        }
    }
    return deepest;
}

// The nesting the text opens before its first error (brackets outside strings).
size_t OpenedDepth(const std::string& in_text)
{
    size_t depth = 0, deepest = 0;
    bool inString = false;
    for (size_t i = 0; i < in_text.size(); ++i)
    {
        const char c = in_text[i];
        if (inString)
        {
            if ('\\' == c)
                ++i;
            else if ('"' == c)
                inString = false;
        }
        else if ('"' == c)
            inString = true;
        else if ('[' == c || '{' == c)
            deepest = std::max(deepest, ++depth);
        else if ((']' == c || '}' == c) && depth > 0)
            --depth;
    }
    return deepest;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    const std::string text(reinterpret_cast<const char*>(in_data), in_size);
    rapidjson::Document document;
    const PRJsonResult result = ParseJson<FLAGS>(document, text.data(), text.size());
    // The in-place parse stops at a NUL, and only the read-only one skips a UTF-8 byte-order mark
    // (RapidJSON's stream skips each of its three bytes at the start on its own); the two may name
    // a refused text's fault differently, but refuse the same texts.
    const bool startsWithMarkByte = !text.empty() && ('\xEF' == text[0] || '\xBB' == text[0] || '\xBF' == text[0]);
    if (text.find('\0') == std::string::npos && !startsWithMarkByte)
    {
        std::string copy = text;
        rapidjson::Document inPlace;
        const PRJsonResult again = ParseJsonInsitu<FLAGS>(inPlace, copy.data());
        FUZZ_CHECK(again.IsError() == result.IsError() && again.m_isTooDeep == result.m_isTooDeep, text);
        // Compared as written: RapidJSON's == looks up repeated member names by their first.
        PRCellDecoder first, second;
        FUZZ_CHECK(result.IsError() || !(document.IsArray() || document.IsObject()) ||
                       first.WriteJson(inPlace) == second.WriteJson(document),
                   text);
    }
    if (result.m_isTooDeep)
        FUZZ_CHECK(result.IsError() && OpenedDepth(text) > PR_JSON_MAX_DEPTH, text);
    if (result.IsError())
    {
        FUZZ_CHECK(document.IsNull(), text);
        return 0;
    }
    FUZZ_CHECK(Depth(document) <= PR_JSON_MAX_DEPTH, text);
    if (!document.IsArray() && !document.IsObject())
        return 0;
    PRCellDecoder decoder;
    const std::string written(decoder.WriteJson(document));
    rapidjson::Document reread;
    FUZZ_CHECK(!ParseJson<FLAGS>(reread, written.data(), written.size()).IsError(), text, written);
    FUZZ_CHECK(decoder.WriteJson(reread) == written, text, written);
    return 0;
}
