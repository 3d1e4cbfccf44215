#include "PRParameterLiterals.h"

#include <sqlext.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include "ErrorException.h"
#include "ICUUtils.h"
#include "SupportException.h"
#include "IParameters.h"
#include "PRConstants.h"
#include "PRQueryRewriter.h"
#include "PRSentText.h"
#include "PRServerCapabilities.h"
#include "PRSqlLexer.h"
#include "IParameterSource.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TypeDefs.h"
#include "corvo_wstring.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;

// Longer character values go as plain literals: a CHAR cast of them gains nothing.
constexpr size_t MAX_CHAR_CAST_LENGTH = 255;

template <typename T>
const T& ValueOf(Support::SqlData& in_data)
{
    return *static_cast<const T*>(in_data.GetBuffer());
}

std::string Quoted(std::string_view in_text)
{
    std::string out;
    out.reserve(in_text.size() + 2);
    out += '\'';
    for (char c : in_text)
    {
        out += c;
        if ('\'' == c)
            out += '\'';
    }
    out += '\'';
    return out;
}

size_t CountCodePoints(std::string_view in_utf8)
{
    size_t count = 0;
    for (unsigned char c : in_utf8)
        count += (0x80 != (c & 0xC0)) ? 1 : 0;
    return count;
}

// SQLSTATE 22018.
constexpr Support::DiagState DIAG_INVALID_CHAR_VAL_FOR_CAST = static_cast<Support::DiagState>(37);

// The value's text as UTF-8 into out_text; false when its bytes are no valid text of its encoding
// (bytes bound as SQL_C_BINARY to a character type are taken as they are), which is never
// replaced.
bool TextOf(Support::SqlData& in_data, std::string& out_text)
{
    const auto* bytes = static_cast<const char*>(in_data.GetBuffer());
    const auto length = static_cast<int32_t>(in_data.GetLength());
    const auto encoding = static_cast<Support::EncodingType>(in_data.GetMetadata()->GetEncoding());
    const bool isUtf8 = (Support::ENC_UTF8 == encoding) || (Support::ENC_INVALID == encoding);
    if (!Support::ICUUtils::IsValidText(bytes, length, isUtf8 ? Support::ENC_UTF8 : encoding))
        return false;
    if (isUtf8)
    {
        out_text.assign(bytes, static_cast<size_t>(length));
        return true;
    }
    UErrorCode status = U_ZERO_ERROR;
    UConverter* converter = ucnv_open(Support::ICUUtils::GetEncoding(encoding), &status);
    if (U_FAILURE(status))
        return false;
    ucnv_setToUCallBack(converter, UCNV_TO_U_CALLBACK_STOP, nullptr, nullptr, nullptr, &status);
    std::u16string units(static_cast<size_t>(length) + 1, u'\0');
    const int32_t count =
        ucnv_toUChars(converter, units.data(), static_cast<int32_t>(units.size()), bytes, length, &status);
    ucnv_close(converter);
    if (U_FAILURE(status))
        return false;
    units.resize(static_cast<size_t>(count));
    out_text = corvo_wstring(units).GetAsUTF8();
    return true;
}

std::string CharacterLiteral(std::string_view in_text, const PRServerCapabilities& in_capabilities)
{
    const size_t length = CountCodePoints(in_text);
    // CHAR(0) does not exist; the cast length counts the characters of the value itself.
    if (in_capabilities.IsCharLiteralCastDisabled() || !in_capabilities.IsCharSupported() || (0 == length) ||
        (length > MAX_CHAR_CAST_LENGTH))
        return Quoted(in_text);
    return "CAST(" + Quoted(in_text) + " AS CHAR(" + std::to_string(length) + "))";
}

bool IsCharacterType(int32_t in_tdwType)
{
    switch (in_tdwType)
    {
        case Support::TDW_SQL_CHAR:
        case Support::TDW_SQL_VARCHAR:
        case Support::TDW_SQL_LONGVARCHAR:
        case Support::TDW_SQL_WCHAR:
        case Support::TDW_SQL_WVARCHAR:
        case Support::TDW_SQL_WLONGVARCHAR:
            return true;
        default:
            return false;
    }
}

bool IsBinaryType(int32_t in_tdwType)
{
    return (Support::TDW_SQL_BINARY == in_tdwType) || (Support::TDW_SQL_VARBINARY == in_tdwType) ||
           (Support::TDW_SQL_LONGVARBINARY == in_tdwType);
}

std::string BinaryLiteral(Support::SqlData& in_data)
{
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    const auto* bytes = static_cast<const unsigned char*>(in_data.GetBuffer());
    std::string out = "X'";
    out.reserve(in_data.GetLength() * 2 + 3);
    for (uint32_t i = 0; i < in_data.GetLength(); ++i)
    {
        out += DIGITS[bytes[i] >> 4];
        out += DIGITS[bytes[i] & 0x0F];
    }
    out += '\'';
    return out;
}

std::string Typed(const char* in_type, std::string_view in_text)
{
    return std::string(in_type) + " '" + std::string(in_text) + "'";
}

// Integers take the type the application declared, so that arithmetic on parameters happens in
// that type (SELECT ? * ? with two INTEGER 100 values is 10000, not a TINYINT overflow).
std::string IntegerLiteral(const char* in_type, bool in_isTypeSupported, std::string_view in_text)
{
    return in_isTypeSupported ? Typed(in_type, in_text) : std::string(in_text);
}

template <typename T>
std::string ApproximateLiteral(const char* in_type, T in_value)
{
    if (std::isnan(in_value))
        return Typed(in_type, "NaN");
    if (std::isinf(in_value))
        return Typed(in_type, (in_value < 0) ? "-Infinity" : "Infinity");
    // The shortest text that reads back as the same value, without the C locale's decimal point.
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), in_value);
    return Typed(in_type, std::string_view(buffer, static_cast<size_t>(result.ptr - buffer)));
}

std::string PaddedFraction(uint32_t in_nanoseconds)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), ".%09u", in_nanoseconds);
    return buffer;
}

// The finest time or timestamp the server has: twelve fraction digits.
constexpr int16_t MAX_TIME_FRACTION_DIGITS = 12;

// A time's or timestamp's fraction with exactly the parameter's declared digits (its precision),
// none for 0, so that the literal has the declared type: TIMESTAMP '... 15.000' is a timestamp(3),
// and date_add('millisecond', 1, ?) keeps the millisecond. The value holds nanoseconds, then the
// picoseconds of text with up to twelve digits for a finer type. Its conversion refused digits
// beyond the precision; should any remain they are refused here too, never cut.
template <typename T>
std::string TimeFraction(Support::SqlData& in_data)
{
    const T& value = ValueOf<T>(in_data);
    Support::TDWPicoseconds picoseconds = 0;
    if (in_data.GetLength() >= sizeof(T) + sizeof(picoseconds))
        std::memcpy(&picoseconds, static_cast<const uint8_t*>(in_data.GetBuffer()) + sizeof(T), sizeof(picoseconds));
    char buffer[32];
    const int length =
        std::snprintf(buffer, sizeof(buffer), ".%09u%03u", value.Fraction, static_cast<unsigned>(picoseconds % 1000));
    const std::string_view all(buffer, static_cast<size_t>(length));
    const size_t digits =
        static_cast<size_t>(std::clamp<int16_t>(in_data.GetMetadata()->GetPrecision(), 0, MAX_TIME_FRACTION_DIGITS));
    if (std::string_view::npos != all.find_first_not_of('0', digits + 1))
        throw Support::SupportException(Support::SI_ERR_DATETIME_FIELD_OVERFLOW);
    return (0 == digits) ? std::string() : std::string(all.substr(0, digits + 1));
}

std::string TwoDigits(uint32_t in_value)
{
    char buffer[16];
    std::snprintf(buffer, sizeof(buffer), "%.2u", in_value);
    return buffer;
}

// The fraction of a day-to-second interval in the unit its precision gives, as nanoseconds.
uint32_t IntervalNanoseconds(uint32_t in_fraction, int32_t in_precision)
{
    uint64_t value = in_fraction;
    for (int32_t digits = std::clamp(in_precision, 0, 9); digits < 9; ++digits)
        value *= 10;
    return static_cast<uint32_t>(value);
}

// Every interval kind, in the order of the TDW codes from TDW_SQL_INTERVAL_DAY: the literal's
// qualifier and its fields (day-time: 0 day to 3 second; year-month: 0 year, 1 month).
struct IntervalShape
{
    const char* m_qualifier;
    int32_t m_first;
    int32_t m_last;
    bool m_isYearMonth;
};
constexpr IntervalShape INTERVAL_SHAPES[] = {
    {"DAY", 0, 0, false},
    {"DAY TO HOUR", 0, 1, false},
    {"DAY TO MINUTE", 0, 2, false},
    {"DAY TO SECOND", 0, 3, false},
    {"HOUR", 1, 1, false},
    {"HOUR TO MINUTE", 1, 2, false},
    {"HOUR TO SECOND", 1, 3, false},
    {"MINUTE", 2, 2, false},
    {"MINUTE TO SECOND", 2, 3, false},
    {"MONTH", 1, 1, true},
    {"SECOND", 3, 3, false},
    {"YEAR", 0, 0, true},
    {"YEAR TO MONTH", 0, 1, true},
};
static_assert(std::size(INTERVAL_SHAPES) ==
              Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH - Support::TDW_SQL_INTERVAL_DAY + 1);

// An interval value holds its fields, the fraction when it has seconds, then its negative flag:
// INTERVAL '-1 02:03:04.5' DAY TO SECOND. The fraction counts in units of the value's precision.
std::string IntervalLiteral(Support::SqlData& in_data, const IntervalShape& in_shape)
{
    const auto* bytes = static_cast<const uint8_t*>(in_data.GetBuffer());
    const bool hasFraction = !in_shape.m_isYearMonth && (3 == in_shape.m_last);
    const size_t count = static_cast<size_t>(in_shape.m_last - in_shape.m_first + 1);
    uint32_t fields[5] = {};
    std::memcpy(fields, bytes, sizeof(uint32_t) * (count + (hasFraction ? 1 : 0)));
    const bool negative = 0 != bytes[sizeof(uint32_t) * (count + (hasFraction ? 1 : 0))];
    std::string text = (negative ? "-" : "") + std::to_string(fields[0]);
    for (size_t i = 1; i < count; ++i)
        text += (in_shape.m_isYearMonth ? "-" : ((0 == in_shape.m_first + static_cast<int32_t>(i) - 1) ? " " : ":")) +
                TwoDigits(fields[i]);
    if (hasFraction && (0 != fields[count]))
    {
        // The server's intervals hold milliseconds: no trailing zeros beyond the digits given.
        std::string fraction =
            PaddedFraction(IntervalNanoseconds(fields[count], in_data.GetMetadata()->GetPrecision()));
        fraction.erase(fraction.find_last_not_of('0') + 1);
        text += fraction;
    }
    return "INTERVAL '" + text + "' " + in_shape.m_qualifier;
}

// The server's name of the type a value of the parameter's declared type is written in; empty for a
// type without one.
std::string DeclaredTypeName(const Support::SqlTypeMetadata& in_metadata, const PRServerCapabilities& in_capabilities)
{
    const int32_t type = in_metadata.GetTDWType();
    if (IsCharacterType(type))
        return "VARCHAR";
    if (IsBinaryType(type))
        return "VARBINARY";
    switch (type)
    {
        case Support::TDW_SQL_GUID:
            return "VARCHAR";
        case Support::TDW_SQL_BIT:
            return "BOOLEAN";
        case Support::TDW_SQL_STINYINT:
            return in_capabilities.IsTinyIntSmallIntSupported() ? "TINYINT" : "INTEGER";
        case Support::TDW_SQL_UTINYINT:
        case Support::TDW_SQL_SSMALLINT:
            return in_capabilities.IsTinyIntSmallIntSupported() ? "SMALLINT" : "INTEGER";
        case Support::TDW_SQL_USMALLINT:
        case Support::TDW_SQL_SINTEGER:
            return in_capabilities.IsIntegerSupported() ? "INTEGER" : "BIGINT";
        case Support::TDW_SQL_UINTEGER:
        case Support::TDW_SQL_SBIGINT:
        case Support::TDW_SQL_UBIGINT:
            return "BIGINT";
        case Support::TDW_SQL_NUMERIC:
        case Support::TDW_SQL_DECIMAL:
        {
            const int16_t precision = std::clamp<int16_t>(in_metadata.GetPrecision(), 1, 38);
            const int16_t scale = std::clamp<int16_t>(in_metadata.GetScale(), 0, precision);
            return "DECIMAL(" + std::to_string(precision) + ", " + std::to_string(scale) + ")";
        }
        case Support::TDW_SQL_REAL:
            return in_capabilities.IsRealSupported() ? "REAL" : "FLOAT";
        case Support::TDW_SQL_FLOAT:
        case Support::TDW_SQL_DOUBLE:
            return "DOUBLE";
        case Support::TDW_SQL_TYPE_DATE:
            return "DATE";
        case Support::TDW_SQL_TYPE_TIME:
        case Support::TDW_SQL_TYPE_TIMESTAMP:
        {
            const int16_t digits = std::clamp<int16_t>(in_metadata.GetPrecision(), 0, MAX_TIME_FRACTION_DIGITS);
            return std::string((Support::TDW_SQL_TYPE_TIME == type) ? "TIME(" : "TIMESTAMP(") + std::to_string(digits) +
                   ")";
        }
        default:
            if ((type >= Support::TDW_SQL_INTERVAL_DAY) && (type <= Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH))
                return INTERVAL_SHAPES[type - Support::TDW_SQL_INTERVAL_DAY].m_isYearMonth ? "INTERVAL YEAR TO MONTH"
                                                                                           : "INTERVAL DAY TO SECOND";
            return std::string();
    }
}

[[noreturn]] void ThrowInvalidType(int16_t in_sqlType)
{
    throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRInvalidSqlType",
                                  std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_sqlType))});
}
} // namespace

std::string BuildParameterLiteral(DSI::IParameterSource& in_parameter, const PRServerCapabilities& in_capabilities,
                                  const PRMarkerTypes& in_types, size_t in_marker)
{
    if (in_parameter.IsNull())
        return BuildNullLiteral(in_parameter.GetMetadata(), in_capabilities, in_types, in_marker);
    return BuildValueLiteral(in_parameter.GetInputSqlData(), in_capabilities, in_types.IsTextForServer(in_marker),
                             in_marker);
}

std::string BuildNullLiteral(const Support::SqlTypeMetadata* in_declared, const PRServerCapabilities& in_capabilities,
                             const PRMarkerTypes& in_types, size_t in_marker)
{
    // The type an application declares for a NULL is often no more than a guess (pyodbc's None
    // takes the VARCHAR the driver described, or the driver's own guess without a server), and the
    // server refuses a typed NULL where its place takes another type (a VARCHAR NULL in an integer
    // column, in i = ?, in COALESCE(?, 1)). A bare null goes wherever NULL written there goes.
    // NULL itself has no type where ODBC's string functions become the server's overloads for text
    // and binary (SUBSTR(NULL, 1, 2)): there the escape's NULL is a varchar, and so is the marker's.
    if (in_types.IsStringArgument(in_marker))
        return "CAST(NULL AS VARCHAR)";
    // A statement the server could not type fails so with a bare null too: the declared type is
    // all there is to decide by.
    if (!in_types.m_isUntypable || (nullptr == in_declared))
        return "null";
    const std::string type = DeclaredTypeName(*in_declared, in_capabilities);
    return type.empty() ? "null" : "CAST(NULL AS " + type + ")";
}

std::string BuildValueLiteral(Support::SqlData* in_value, const PRServerCapabilities& in_capabilities,
                              bool in_isTextRequired, size_t in_marker)
{
    Support::SqlData* data = in_value;
    if ((nullptr == data) || data->IsNull())
        return "null";
    const Support::SqlTypeMetadata& metadata = *data->GetMetadata();
    const int16_t sqlType = metadata.GetSqlType();
    if (IsCharacterType(metadata.GetTDWType()))
    {
        std::string text;
        if (TextOf(*data, text))
            return CharacterLiteral(text, in_capabilities);
        // Bytes that are no text are never changed into text: where the server wants text they
        // are refused, and where the character type is only the driver's guess (a marker the
        // server left "unknown", as that of CAST(? AS varbinary) or an INSERT's VALUES, or typed
        // as bytes) they go as the bytes they are.
        if (in_isTextRequired)
            throw Support::ErrorException(DIAG_INVALID_CHAR_VAL_FOR_CAST, PR_ERROR, u"PRParameterNotText",
                                          std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_marker + 1))});
        return BinaryLiteral(*data);
    }
    if (IsBinaryType(metadata.GetTDWType()))
        return BinaryLiteral(*data);
    switch (metadata.GetTDWType())
    {
        case Support::TDW_SQL_GUID:
            return CharacterLiteral(ValueOf<Support::TDWGuid>(*data).ToString(), in_capabilities);
        case Support::TDW_SQL_BIT:
            return (0 != ValueOf<uint8_t>(*data)) ? "true" : "false";
        case Support::TDW_SQL_STINYINT:
            return IntegerLiteral("TINYINT", in_capabilities.IsTinyIntSmallIntSupported(),
                                  std::to_string(ValueOf<int8_t>(*data)));
        case Support::TDW_SQL_UTINYINT:
            return IntegerLiteral("SMALLINT", in_capabilities.IsTinyIntSmallIntSupported(),
                                  std::to_string(ValueOf<uint8_t>(*data)));
        case Support::TDW_SQL_SSMALLINT:
            return IntegerLiteral("SMALLINT", in_capabilities.IsTinyIntSmallIntSupported(),
                                  std::to_string(ValueOf<int16_t>(*data)));
        case Support::TDW_SQL_USMALLINT:
            return IntegerLiteral("INTEGER", in_capabilities.IsIntegerSupported(),
                                  std::to_string(ValueOf<uint16_t>(*data)));
        case Support::TDW_SQL_SINTEGER:
            return IntegerLiteral("INTEGER", in_capabilities.IsIntegerSupported(),
                                  std::to_string(ValueOf<int32_t>(*data)));
        case Support::TDW_SQL_UINTEGER:
            return Typed("BIGINT", std::to_string(ValueOf<uint32_t>(*data)));
        case Support::TDW_SQL_SBIGINT:
            // Typed, so that the lowest value is one literal and not the negation of an overflow.
            return Typed("BIGINT", std::to_string(ValueOf<int64_t>(*data)));
        case Support::TDW_SQL_UBIGINT:
        {
            const uint64_t value = ValueOf<uint64_t>(*data);
            return (value > static_cast<uint64_t>(INT64_MAX)) ? "DECIMAL '" + std::to_string(value) + "'"
                                                              : Typed("BIGINT", std::to_string(value));
        }
        case Support::TDW_SQL_NUMERIC:
        case Support::TDW_SQL_DECIMAL:
            return Typed("DECIMAL", ValueOf<Support::TDWExactNumericType>(*data).ToString(true));
        case Support::TDW_SQL_REAL:
            return ApproximateLiteral(in_capabilities.IsRealSupported() ? "REAL" : "FLOAT", ValueOf<float>(*data));
        // SQL_FLOAT is a double: the server's double precision.
        case Support::TDW_SQL_FLOAT:
        case Support::TDW_SQL_DOUBLE:
            return ApproximateLiteral("DOUBLE", ValueOf<double>(*data));
        case Support::TDW_SQL_TYPE_DATE:
            return Typed("DATE", ValueOf<Support::TDWDate>(*data).ToString());
        case Support::TDW_SQL_TYPE_TIME:
        {
            const Support::TDWTime& time = ValueOf<Support::TDWTime>(*data);
            return Typed("TIME", TwoDigits(time.Hour) + ":" + TwoDigits(time.Minute) + ":" + TwoDigits(time.Second) +
                                     TimeFraction<Support::TDWTime>(*data));
        }
        case Support::TDW_SQL_TYPE_TIMESTAMP:
        {
            const Support::TDWTimestamp& timestamp = ValueOf<Support::TDWTimestamp>(*data);
            char buffer[64];
            std::snprintf(buffer, sizeof(buffer), "%.4d-%.2u-%.2u %.2u:%.2u:%.2u", timestamp.Year, timestamp.Month,
                          timestamp.Day, timestamp.Hour, timestamp.Minute, timestamp.Second);
            return Typed("TIMESTAMP", buffer + TimeFraction<Support::TDWTimestamp>(*data));
        }
        default:
        {
            const int32_t type = metadata.GetTDWType();
            if ((type >= Support::TDW_SQL_INTERVAL_DAY) && (type <= Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH))
                return IntervalLiteral(*data, INTERVAL_SHAPES[type - Support::TDW_SQL_INTERVAL_DAY]);
            break;
        }
    }
    ThrowInvalidType(sqlType);
}

std::vector<std::string> BuildParameterLiterals(DSI::IParameterSet& in_set, const PRServerCapabilities& in_capabilities,
                                                const PRMarkerTypes& in_types)
{
    std::vector<DSI::IParameterSource*> parameters;
    in_set.GetParameters(parameters);
    std::vector<std::string> literals;
    literals.reserve(parameters.size());
    for (size_t marker = 0; marker < parameters.size(); ++marker)
    {
        DSI::IParameterSource* parameter = parameters[marker];
        const int16_t direction = parameter->GetParameterType();
        if ((SQL_PARAM_INPUT == direction) || (SQL_PARAM_INPUT_OUTPUT == direction))
            literals.push_back(BuildParameterLiteral(*parameter, in_capabilities, in_types, marker));
    }
    return literals;
}

namespace {
// Calls in_onMarker(offset) for each marker, as the server reads the text (PRSqlLexer.h).
template <typename F>
void ForEachMarker(std::string_view in_text, F&& in_onMarker)
{
    ForEachParameterMarker(in_text, [&](const SqlToken& in_token) { in_onMarker(in_token.m_begin); });
}
} // namespace

uint16_t CountParameterMarkers(std::string_view in_statement)
{
    size_t count = 0;
    ForEachMarker(in_statement, [&](size_t) { ++count; });
    return static_cast<uint16_t>(std::min<size_t>(count, UINT16_MAX));
}

std::string SubstituteParameterMarkers(std::string_view in_statement, const std::vector<std::string>& in_literals)
{
    PRSentText sent;
    SubstituteParameterMarkers(in_statement, in_literals, sent);
    return sent.TakeText();
}

void SubstituteParameterMarkers(std::string_view in_statement, const std::vector<std::string>& in_literals,
                                PRSentText& out_sent)
{
    size_t copied = 0;
    size_t index = 0;
    bool tooFew = false;
    ForEachMarker(in_statement, [&](size_t in_offset) {
        out_sent.AppendStatement(in_statement.substr(copied, in_offset - copied), copied);
        if (index < in_literals.size())
        {
            // "5-?" with -1 must not become the comment "5--1", nor "'a'?" one literal 'a''x'.
            const std::string& literal = in_literals[index];
            const std::string& out = out_sent.GetText();
            if (!out.empty() && !literal.empty() && WouldJoinSqlTokens(out.back(), literal.front()))
                out_sent.AppendOwn(" ");
            out_sent.AppendValue(literal, in_offset);
            if (!literal.empty() && (in_offset + 1 < in_statement.size()) &&
                WouldJoinSqlTokens(literal.back(), in_statement[in_offset + 1]))
                out_sent.AppendOwn(" ");
        }
        else
            tooFew = true;
        ++index;
        copied = in_offset + 1;
    });
    if (tooFew || (index != in_literals.size()))
    {
        throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRParameterCountMismatch",
                                      std::vector<corvo_wstring>{corvo_wstring(std::to_string(index)),
                                                                 corvo_wstring(std::to_string(in_literals.size()))});
    }
    out_sent.AppendStatement(in_statement.substr(copied), copied);
}

void BuildExecute(std::string_view in_name, std::string_view in_statement, const std::vector<std::string>& in_literals,
                  PRSentText& out_sent)
{
    out_sent.AppendOwn("EXECUTE " + std::string(in_name));
    if (in_literals.empty())
        return;
    out_sent.AppendOwn(" USING" + std::string(CountLines(in_statement), '\n'));
    std::vector<size_t> markers;
    ForEachMarker(in_statement, [&](size_t in_offset) { markers.push_back(in_offset); });
    for (size_t i = 0; i < in_literals.size(); ++i)
    {
        if (0 != i)
            out_sent.AppendOwn(", ");
        if (i < markers.size())
            out_sent.AppendValue(in_literals[i], markers[i]);
        else
            out_sent.AppendOwn(in_literals[i]);
    }
}

} // namespace Corvo::Presto
