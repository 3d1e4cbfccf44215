// Every JSON text a server sends is parsed here: without recursion (RapidJSON's iterative parser)
// and refusing nesting deeper than PR_JSON_MAX_DEPTH, so no answer can exhaust a thread's stack,
// here or in any later walk over the document.
#pragma once

#include "PRConstants.h"

#include <rapidjson/document.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/reader.h>

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "corvo_strtod.h"

namespace Corvo::Presto {

struct PRJsonResult
{
    rapidjson::ParseErrorCode m_code = rapidjson::kParseErrorNone;
    std::size_t m_offset = 0;
    // Refused for its depth (m_code is then kParseErrorTermination).
    bool m_isTooDeep = false;

    bool IsError() const { return rapidjson::kParseErrorNone != m_code; }
    // RapidJSON's code, as the driver's messages report it.
    std::int32_t GetCode() const { return static_cast<std::int32_t>(m_code); }
};

// "PRJSONTooDeep" for a text nested too deeply, else "PRJSONParseError" with the parser's code.
[[noreturn]] void ThrowJsonError(const PRJsonResult& in_result);

namespace PRJsonDetail {
// Hands every event to the document and counts the nesting on the way.
template <typename Document>
class DepthLimitedHandler
{
public:
    using Ch = typename Document::Ch;
    DepthLimitedHandler(Document& io_document, unsigned in_maxDepth) : m_document(io_document), m_maxDepth(in_maxDepth)
    {}

    bool Null() { return m_document.Null(); }
    bool Bool(bool in_value) { return m_document.Bool(in_value); }
    bool Int(int in_value) { return m_document.Int(in_value); }
    bool Uint(unsigned in_value) { return m_document.Uint(in_value); }
    bool Int64(int64_t in_value) { return m_document.Int64(in_value); }
    bool Uint64(uint64_t in_value) { return m_document.Uint64(in_value); }
    bool Double(double in_value) { return m_document.Double(in_value); }
    // Every number comes here as its text and is read exactly, as RapidJSON would type it (Int,
    // Uint, Int64, Uint64, else Double): RapidJSON 1.1.0's own full-precision reader normalises a
    // zero significand ("0e100", "0.000...0" past 22 zeros) through clz(0) and reads some other
    // value. A finite text beyond the largest double is too big, as RapidJSON says of longer ones.
    bool RawNumber(const Ch* in_text, rapidjson::SizeType in_length, bool)
    {
        const char* const last = in_text + in_length;
        const bool minus = (0 != in_length) && ('-' == in_text[0]);
        if (std::string_view(in_text, in_length).find_first_of(".eE") == std::string_view::npos)
        {
            uint64_t magnitude = 0;
            const auto [end, error] = std::from_chars(in_text + (minus ? 1 : 0), last, magnitude);
            if ((std::errc() == error) && (last == end))
            {
                if (!minus)
                    return (magnitude <= UINT32_MAX) ? m_document.Uint(static_cast<unsigned>(magnitude))
                                                     : m_document.Uint64(magnitude);
                if (magnitude <= (uint64_t(1) << 31))
                    return m_document.Int(static_cast<int>(static_cast<int64_t>(~magnitude + 1)));
                if (magnitude <= (uint64_t(1) << 63))
                    return m_document.Int64(static_cast<int64_t>(~magnitude + 1));
            }
            // Beyond 64 bits: a double.
        }
        char* end = nullptr;
        const double value = Support::corvo_strtod(in_text, last, &end);
        if ((last != end) || std::isinf(value))
        {
            m_isNumberTooBig = true;
            return false;
        }
        return m_document.Double(value);
    }
    bool String(const Ch* in_text, rapidjson::SizeType in_length, bool in_copy)
    {
        return m_document.String(in_text, in_length, in_copy);
    }
    bool Key(const Ch* in_text, rapidjson::SizeType in_length, bool in_copy)
    {
        return m_document.Key(in_text, in_length, in_copy);
    }
    bool StartObject() { return Enter() && m_document.StartObject(); }
    bool EndObject(rapidjson::SizeType in_count)
    {
        --m_depth;
        return m_document.EndObject(in_count);
    }
    bool StartArray() { return Enter() && m_document.StartArray(); }
    bool EndArray(rapidjson::SizeType in_count)
    {
        --m_depth;
        return m_document.EndArray(in_count);
    }

    bool IsTooDeep() const { return m_isTooDeep; }
    bool IsNumberTooBig() const { return m_isNumberTooBig; }

private:
    bool Enter()
    {
        if (++m_depth > m_maxDepth)
        {
            m_isTooDeep = true;
            return false;
        }
        return true;
    }

    Document& m_document;
    unsigned m_maxDepth;
    unsigned m_depth = 0;
    bool m_isTooDeep = false;
    bool m_isNumberTooBig = false;
};

template <unsigned Flags, typename Document, typename Stream>
PRJsonResult Parse(Document& io_document, Stream& io_stream, unsigned in_maxDepth)
{
    PRJsonResult result;
    // A refused text leaves no value of an earlier parse behind.
    io_document.SetNull();
    const auto generate = [&](Document& io_target) {
        DepthLimitedHandler<Document> handler(io_target, in_maxDepth);
        rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, rapidjson::CrtAllocator> reader;
        const rapidjson::ParseResult parsed =
            reader.template Parse<Flags | rapidjson::kParseIterativeFlag | rapidjson::kParseNumbersAsStringsFlag>(
                io_stream, handler);
        result.m_code = handler.IsNumberTooBig() ? rapidjson::kParseErrorNumberTooBig : parsed.Code();
        result.m_offset = parsed.Offset();
        result.m_isTooDeep = handler.IsTooDeep();
        return !parsed.IsError();
    };
    io_document.Populate(generate);
    return result;
}
} // namespace PRJsonDetail

// A read-only text of in_length bytes. A part of a larger document that is parsed on its own (a
// member, a cell) takes the depth left below the levels that enclose it as in_maxDepth, so that
// the limit holds for the whole document.
template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
PRJsonResult ParseJson(Document& io_document, const char* in_text, std::size_t in_length,
                       unsigned in_maxDepth = PR_JSON_MAX_DEPTH)
{
    rapidjson::MemoryStream memory(in_text, in_length);
    rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(memory);
    return PRJsonDetail::Parse<Flags>(io_document, stream, in_maxDepth);
}

// A NUL-terminated text that the parser may overwrite: strings are decoded in place and point
// into it.
template <unsigned Flags = rapidjson::kParseDefaultFlags, typename Document>
PRJsonResult ParseJsonInsitu(Document& io_document, char* io_text)
{
    rapidjson::GenericInsituStringStream<rapidjson::UTF8<>> stream(io_text);
    return PRJsonDetail::Parse<Flags | rapidjson::kParseInsituFlag>(io_document, stream, PR_JSON_MAX_DEPTH);
}

// A string member of an object (a query's "id", "nextUri" or "state"); empty when the value is no
// object, or has no such member or one that is not a string.
inline std::string JsonStringMember(const rapidjson::Value& in_object, const char* in_name)
{
    if (!in_object.IsObject())
        return std::string();
    const auto member = in_object.FindMember(in_name);
    if ((in_object.MemberEnd() == member) || !member->value.IsString())
        return std::string();
    return std::string(member->value.GetString(), member->value.GetStringLength());
}

} // namespace Corvo::Presto
