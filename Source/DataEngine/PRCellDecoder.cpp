/*
 * Turns the JSON cells of a parsed page into PRCell values, chosen by the column's TDW type
 * through CellKindOf. Decode checks that the row has the cell, and DecodeValue clears the previous
 * text, accepts null for every type, then dispatches. Integers are range-checked against
 * INTEGER_RANGES, and reals also accept the server's special strings. Varbinary cells go through
 * strict base64 into m_bytes, and non-string character cells go through an iterative JSON writer
 * into m_json. Those two buffers are shared scratch, so a cell marked m_isScratch stays valid only
 * until the next call that rewrites them.
 */
#include "PRCellDecoder.h"

#include <openssl/evp.h>
#include <cstdint>
#include <iterator>
#include <rapidjson/writer.h>
#include <string>
#include <vector>

#include "ErrorException.h"
#include "NumberConverter.h"
#include "PRConstants.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;

// The column is reported 1-based (in_column + 1), together with a phrase naming the JSON kind that
// was expected.
[[noreturn]] void ThrowUnexpected(uint16_t in_column, const char* in_expected)
{
    throw Support::ErrorException(
        Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRUnexpectedCellValue",
        std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_column + 1)), corvo_wstring(in_expected)});
}

// Uses the stored length rather than a terminator, so embedded NUL characters stay in the view;
// the caller must already know the value is a string.
std::string_view StringOf(const rapidjson::Value& in_value)
{
    return {in_value.GetString(), in_value.GetStringLength()};
}

// Leaves m_integer and m_real untouched; only the kind, the text view and its scratch flag are
// set.
void SetText(PRCell& out_cell, std::string_view in_text, bool in_isScratch = false)
{
    out_cell.m_kind = PRCell::TEXT;
    out_cell.m_text = in_text;
    out_cell.m_isScratch = in_isScratch;
}

// The range of each integer type: a value beyond it is an error, never narrowed.
struct IntegerRange
{
    int32_t m_tdwType;
    int64_t m_min;
    int64_t m_max;
    const char* m_name;
};
// Ordered from narrowest to widest; RangeOf relies on bigint being the last row, because that row
// is its fallback.
constexpr IntegerRange INTEGER_RANGES[] = {
    {Support::TDW_SQL_STINYINT, INT8_MIN, INT8_MAX, "tinyint"},
    {Support::TDW_SQL_SSMALLINT, INT16_MIN, INT16_MAX, "smallint"},
    {Support::TDW_SQL_SINTEGER, INT32_MIN, INT32_MAX, "integer"},
    {Support::TDW_SQL_SBIGINT, INT64_MIN, INT64_MAX, "bigint"},
};

[[noreturn]] void ThrowOutOfRange(uint16_t in_column, const std::string& in_value, const char* in_type)
{
    throw Support::ErrorException(PR_DIAG_OUT_OF_RANGE, PR_ERROR, u"PRValueOutOfRange",
                                  std::vector<corvo_wstring>{corvo_wstring(in_value),
                                                             corvo_wstring(std::to_string(in_column + 1)),
                                                             corvo_wstring(in_type)});
}

// Linear search. A type with no row gets the bigint range, e.g. TDW_SQL_SSMALLINT gives
// -32768..32767 and an unlisted code gives INT64_MIN..INT64_MAX.
const IntegerRange& RangeOf(int32_t in_tdwType)
{
    const IntegerRange* range = &INTEGER_RANGES[std::size(INTEGER_RANGES) - 1];
    for (const IntegerRange& candidate : INTEGER_RANGES)
    {
        if (candidate.m_tdwType == in_tdwType)
            range = &candidate;
    }
    return *range;
}

void SetInteger(const rapidjson::Value& in_cell, uint16_t in_column, int32_t in_tdwType, PRCell& out_cell)
{
    // rapidjson stores a number above INT64_MAX only as Uint64, e.g. 9223372036854775808 in a
    // bigint column. It is reported as out of range, with its unsigned text, rather than as a
    // wrong kind of value.
    if (in_cell.IsUint64() && !in_cell.IsInt64())
        ThrowOutOfRange(in_column, std::to_string(in_cell.GetUint64()), RangeOf(in_tdwType).m_name);
    // Anything else that is not an int64 (a string, a boolean, a fractional number such as 1.5) is
    // the wrong JSON kind.
    if (!in_cell.IsInt64())
        ThrowUnexpected(in_column, "an integer");
    DecodeInteger(in_cell.GetInt64(), in_column, in_tdwType, out_cell);
}

void SetReal(const rapidjson::Value& in_cell, uint16_t in_column, PRCell& out_cell)
{
    out_cell.m_kind = PRCell::REAL;
    if (in_cell.IsNumber())
    {
        // GetDouble also widens integer numbers, so a cell holding 3 reads as 3.0.
        out_cell.m_real = in_cell.GetDouble();
        return;
    }
    if (!in_cell.IsString())
        ThrowUnexpected(in_column, "a number");
    // The server writes the values JSON has no number for as "NaN", "Infinity" and "-Infinity".
    out_cell.m_real = Support::Float_only_Impl<double>::ConvertStringToFloatingPoint(in_cell.GetString(),
                                                                                     in_cell.GetStringLength(), true);
}

// Accepts only the standard alphabet, so URL-safe '-' and '_', whitespace and line ends all fail;
// '=' is handled separately by DecodeBase64.
bool IsBase64Char(char in_c)
{
    return ((in_c >= 'A') && (in_c <= 'Z')) || ((in_c >= 'a') && (in_c <= 'z')) || ((in_c >= '0') && (in_c <= '9')) ||
           (in_c == '+') || (in_c == '/');
}
} // namespace

// Shared with callers outside this file. A value outside the type's range throws instead of
// narrowing, e.g. 300 in a tinyint column throws "PRValueOutOfRange" naming "tinyint". The text
// view is cleared so no stale view survives.
void DecodeInteger(int64_t in_value, uint16_t in_column, int32_t in_tdwType, PRCell& out_cell)
{
    const IntegerRange& range = RangeOf(in_tdwType);
    if ((in_value < range.m_min) || (in_value > range.m_max))
        ThrowOutOfRange(in_column, std::to_string(in_value), range.m_name);
    out_cell.m_kind = PRCell::INTEGER;
    out_cell.m_integer = in_value;
    out_cell.m_text = {};
    out_cell.m_isScratch = false;
}

// Reports the same bounds DecodeInteger enforces, including the bigint fallback for codes with no
// row.
void GetIntegerRange(int32_t in_tdwType, int64_t& out_min, int64_t& out_max)
{
    const IntegerRange& range = RangeOf(in_tdwType);
    out_min = range.m_min;
    out_max = range.m_max;
}

PRCellDecoder::PRCellDecoder() = default;
PRCellDecoder::~PRCellDecoder() = default;

// Keeps at most 9 characters after the first '.', e.g. "12:00:00.1234567890" (10 fraction digits)
// becomes "12:00:00.123456789".
std::string_view TruncateFraction(std::string_view in_text, bool& out_lostDigits)
{
    out_lostDigits = false;
    const size_t point = in_text.find('.');
    if ((std::string_view::npos == point) || (in_text.size() - point - 1 <= 9))
        return in_text;
    // Only a non-'0' character past the ninth counts as lost: a trailing "0" gives false, a
    // trailing "1" gives true.
    out_lostDigits = std::string_view::npos != in_text.find_first_not_of('0', point + 10);
    return in_text.substr(0, point + 10);
}

// Walks the value with an explicit stack of frames instead of recursion. Each frame holds an open
// container and the index of its next child. m_json is cleared first, so a view returned by the
// previous call is invalidated. For example, [1,{"a":null}] pushes the array, writes 1, pushes the
// object, writes key a and null, then pops both.
std::string_view PRCellDecoder::WriteJson(const rapidjson::Value& in_value)
{
    m_json.Clear();
    rapidjson::Writer<rapidjson::StringBuffer> writer(m_json);
    m_jsonFrames.clear();
    // Writes a scalar, or opens an array or object that the loop below then walks.
    const auto open = [&](const rapidjson::Value& in_item) {
        switch (in_item.GetType())
        {
            case rapidjson::kNullType:
                writer.Null();
                break;
            case rapidjson::kFalseType:
                writer.Bool(false);
                break;
            case rapidjson::kTrueType:
                writer.Bool(true);
                break;
            case rapidjson::kStringType:
                writer.String(in_item.GetString(), in_item.GetStringLength());
                break;
            case rapidjson::kNumberType:
                // As Value::Accept hands numbers over.
                if (in_item.IsDouble())
                    writer.Double(in_item.GetDouble());
                else if (in_item.IsInt())
                    writer.Int(in_item.GetInt());
                else if (in_item.IsUint())
                    writer.Uint(in_item.GetUint());
                else if (in_item.IsInt64())
                    writer.Int64(in_item.GetInt64());
                else
                    writer.Uint64(in_item.GetUint64());
                break;
            case rapidjson::kArrayType:
                writer.StartArray();
                // A scalar is written at once, but a container is only opened here; the loop below
                // writes its children and closes it.
                m_jsonFrames.push_back({&in_item, 0});
                break;
            case rapidjson::kObjectType:
                writer.StartObject();
                m_jsonFrames.push_back({&in_item, 0});
                break;
        }
    };
    open(in_value);
    while (!m_jsonFrames.empty())
    {
        // frame.m_next is advanced before open() is called, because open may push_back and
        // reallocate m_jsonFrames, leaving this reference dangling; nothing reads frame after that
        // call.
        JsonFrame& frame = m_jsonFrames.back();
        const rapidjson::Value& value = *frame.m_value;
        if (value.IsArray())
        {
            if (frame.m_next < value.Size())
                open(value[frame.m_next++]);
            else
            {
                // The count passed to EndArray and EndObject is the number of children, as
                // rapidjson's writer expects.
                writer.EndArray(value.Size());
                m_jsonFrames.pop_back();
            }
            continue;
        }
        // A frame that is not an array is an object, since open() pushes frames only for those two
        // kinds.
        if (frame.m_next < value.MemberCount())
        {
            const auto member = value.MemberBegin() + frame.m_next++;
            // The key is written before its value is opened, so a nested value lands after its key
            // in the text.
            writer.Key(member->name.GetString(), member->name.GetStringLength());
            open(member->value);
        }
        else
        {
            writer.EndObject(value.MemberCount());
            m_jsonFrames.pop_back();
        }
    }
    // A view into m_json, valid until the next WriteJson on this decoder.
    return {m_json.GetString(), m_json.GetSize()};
}

// Returns a view into m_bytes, valid until m_bytes is next written.
bool PRCellDecoder::DecodeBase64(std::string_view in_text, std::string_view& out_bytes)
{
    const size_t length = in_text.size();
    // An empty text passes this test and decodes to zero bytes.
    if (0 != length % 4)
        return false;
    size_t padding = 0;
    // At most two trailing '=' count as padding; a third '=', or any '=' earlier in the text, then
    // fails the alphabet check below.
    while ((padding < 2) && (padding < length) && (in_text[length - 1 - padding] == '='))
        ++padding;
    for (size_t i = 0; i < length - padding; ++i)
    {
        if (!IsBase64Char(in_text[i]))
            return false;
    }
    // Three bytes per quantum, less the padding: an 8-character text ending in one '=' gives 8/4*3
    // - 1 = 5 bytes.
    const size_t decoded = length / 4 * 3 - padding;
    // Must return before body is computed, because length - 4 would underflow for an empty text.
    if (0 == length)
    {
        // Empty, not absent: a null address would read as a NULL value downstream.
        out_bytes = std::string_view(m_bytes.data(), 0);
        return true;
    }
    // Whole quanta are reserved, because EVP_DecodeBlock writes 3 bytes even for a padded quantum;
    // the buffer only grows.
    if (m_bytes.size() < length / 4 * 3)
        m_bytes.resize(length / 4 * 3);
    auto* target = reinterpret_cast<unsigned char*>(m_bytes.data());
    // OpenSSL trims what it takes for line ends and padding; the final quantum goes alone, its
    // padding as zero bits, so every quantum it sees is whole.
    const size_t body = length - 4;
    // EVP_DecodeBlock returns the bytes written, or -1 on bad input. The padding lies only in the
    // final quantum, so the body must give exactly 3 bytes per quantum.
    if ((body > 0) && (EVP_DecodeBlock(target, reinterpret_cast<const unsigned char*>(in_text.data()),
                                       static_cast<int>(body)) != static_cast<int>(body / 4 * 3)))
        return false;
    unsigned char last[4];
    for (size_t i = 0; i < 4; ++i)
        last[i] = (in_text[body + i] == '=') ? 'A' : static_cast<unsigned char>(in_text[body + i]);
    if (EVP_DecodeBlock(target + body / 4 * 3, last, 4) != 3)
        return false;
    // Trimmed to the decoded length, e.g. 5 of the 6 bytes written for the 8-character example
    // above.
    out_bytes = std::string_view(m_bytes.data(), decoded);
    return true;
}

// On success the cell points into m_bytes (m_isScratch set), and the bytes may hold NUL
// characters.
void PRCellDecoder::DecodeBinary(std::string_view in_base64, uint16_t in_column, PRCell& out_cell)
{
    std::string_view bytes;
    if (!DecodeBase64(in_base64, bytes))
    {
        throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRInvalidBase64",
                                      std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_column + 1))});
    }
    out_cell.m_kind = PRCell::BINARY;
    out_cell.m_text = bytes;
    out_cell.m_isScratch = true;
}

void PRCellDecoder::Decode(const rapidjson::Value& in_row, uint16_t in_column, int32_t in_tdwType, PRCell& out_cell)
{
    // A row that is not an array, or is shorter than the column index, throws with the 1-based
    // column number.
    if (!in_row.IsArray() || (in_column >= in_row.Size()))
        ThrowUnexpected(in_column, "a cell");
    DecodeValue(in_row[in_column], in_column, in_tdwType, out_cell);
}

void PRCellDecoder::DecodeValue(const rapidjson::Value& in_cell, uint16_t in_column, int32_t in_tdwType,
                                PRCell& out_cell)
{
    // Cleared first, so that a null or a throw leaves no view into an earlier cell.
    out_cell.m_text = {};
    out_cell.m_isScratch = false;
    // Null is accepted for every column type before its kind is checked.
    if (in_cell.IsNull())
    {
        out_cell.m_kind = PRCell::NULL_VALUE;
        return;
    }

    switch (CellKindOf(in_tdwType))
    {
        case PRCellKind::CHARACTER:
            // Composite values, and whatever a connector's own type sends, as their JSON text.
            if (in_cell.IsString())
                SetText(out_cell, StringOf(in_cell));
            else
                SetText(out_cell, WriteJson(in_cell), true);
            return;

        case PRCellKind::BINARY:
            if (!in_cell.IsString())
                ThrowUnexpected(in_column, "a base64 string");
            DecodeBinary(StringOf(in_cell), in_column, out_cell);
            return;

        case PRCellKind::BOOLEAN:
            if (!in_cell.IsBool())
                ThrowUnexpected(in_column, "true or false");
            out_cell.m_kind = PRCell::BOOLEAN;
            // Stored as 0 or 1 in m_integer, so conversions can treat booleans like integers.
            out_cell.m_integer = in_cell.GetBool() ? 1 : 0;
            return;

        case PRCellKind::INTEGER:
            SetInteger(in_cell, in_column, in_tdwType, out_cell);
            return;

        case PRCellKind::REAL:
            SetReal(in_cell, in_column, out_cell);
            return;

        case PRCellKind::TEXT:
            if (!in_cell.IsString())
                ThrowUnexpected(in_column, "a string");
            SetText(out_cell, StringOf(in_cell));
            return;

        case PRCellKind::OTHER:
            break;
    }
    // Reached only for PRCellKind::OTHER, i.e. a TDW code CellKindOf does not know.
    ThrowUnexpected(in_column, "a value of a known type");
}

} // namespace Corvo::Presto
