// One SQL value converted through the registry into a value of another SQL type, with what the
// target holds afterwards: its bytes, its lengths, its NULL mark and the SQLSTATE of the result.
#pragma once

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "CToSqlHarness.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

namespace Corvo::Support::Test {
// bytes holds the converted bytes (Text and As read them), length the target's buffer length.
struct SqlSqlOutcome : SqlOutcome
{
    int32_t info = -1; // the overflow or truncation information of the result
    int64_t converted = -1;
    std::vector<uint8_t> memory; // the whole buffer: the caller's memory of an attached target
};

inline std::string SqlStateOf(const ConversionResult& in_result)
{
    if (CONV_INVALID_MULTI_FIELD_INTERVAL == in_result.GetConversionState())
        return "07006";
    return StateOf(in_result);
}

// The ODBC numbering of a TDW SQL code: its type number and whether it is the unsigned form.
inline std::pair<int16_t, bool> OdbcTypeOf(int32_t in_code)
{
    const bool isUnsigned = TDW_SQL_UTINYINT == in_code || TDW_SQL_USMALLINT == in_code ||
                            TDW_SQL_UINTEGER == in_code || TDW_SQL_UBIGINT == in_code;
    return {TypeConversionInfo::GetODBCTypeFromTDWType(in_code), isUnsigned};
}

// The bytes of a value, as a source image.
template <typename T>
std::vector<uint8_t> Bytes(const T& in_value)
{
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), static_cast<const void*>(&in_value), sizeof(T));
    return bytes;
}
inline std::vector<uint8_t> Exact(const char* in_text)
{
    return Bytes(TDWExactNumericType(in_text, true));
}
// An interval image: its whole fields (and the fraction when it has one), then the sign.
inline std::vector<uint8_t> IntervalBytes(std::initializer_list<uint32_t> in_fields, bool in_negative)
{
    std::vector<uint8_t> bytes(4 * in_fields.size() + 4, 0);
    std::memcpy(bytes.data(), std::data(in_fields), 4 * in_fields.size());
    bytes[4 * in_fields.size()] = in_negative ? 1 : 0;
    return bytes;
}

// Settings a test sets field by field; it records the order of the questions and can fail the
// first one.
struct TestSettings : IConversionSettings
{
    bool keepLeadingZero = false;
    bool truncateZero = true;
    bool padLeading = false;
    bool keepFractionZero = false;
    bool failFirst = false;
    mutable std::vector<std::string> asked;

    bool Ask(const char* in_name, bool in_answer) const
    {
        if (failFirst && asked.empty())
        {
            asked.push_back(in_name);
            throw std::runtime_error("settings gone");
        }
        asked.push_back(in_name);
        return in_answer;
    }
    bool KeepNumStringLeadingZero() const override { return Ask("keep", keepLeadingZero); }
    bool TruncateNumStringZero() const override { return Ask("truncate", truncateZero); }
    bool PadLeadingIntervalField() const override { return Ask("pad", padLeading); }
    bool KeepTimestampStringFractionZero() const override { return Ask("timestamp", keepFractionZero); }
    bool KeepTimeStringFractionZero() const override { return Ask("time", keepFractionZero); }
};

// The value a target holds, as text: numbers in decimal, exact numerics with their scale, intervals
// as their fields ("-1 2 3.45" for day, hour, minute and second with fraction 45), dates and times
// in their literal form, bytes in hexadecimal, text as its characters. "" when none was converted.
std::string ValueText(const SqlSqlOutcome& in_outcome, int32_t in_code, int32_t in_unit = 1);

class SqlToSqlHarness
{
public:
    SqlToSqlHarness() : m_factory(&m_utilities, ENC_UTF8, ENC_UTF16_LE) {}

    SqlConverterFactory& Registry() { return m_registry; }
    // The registry asks for a sink it never uses for these conversions.
    DSI::IDiagnosticSink* Sink() { return reinterpret_cast<DSI::IDiagnosticSink*>(this); }

    // The metadata of a TDW SQL code, kept by the harness; character and binary types may take the
    // caller's memory.
    SqlTypeMetadata& Type(int32_t in_code, bool in_attached = false)
    {
        const auto [odbc, isUnsigned] = OdbcTypeOf(in_code);
        m_types.emplace_back(
            m_factory.CreateNewSqlTypeMetadata(odbc, isUnsigned, in_attached ? TDW_BUFFER_ATTACHED : TDW_BUFFER_OWNED));
        SqlTypeMetadata& type = *m_types.back();
        EXPECT_EQ(in_code, type.GetTDWType());
        return type;
    }
    // Metadata with its precisions (a negative one keeps the standard): an exact numeric's precision
    // and scale, an interval's leading and seconds precisions, a time's or timestamp's fraction digits.
    SqlTypeMetadata& Target(int32_t in_code, int32_t in_first = -1, int16_t in_second = -1)
    {
        SqlTypeMetadata& type = Type(in_code);
        if (in_first >= 0)
        {
            if (type.IsIntervalType())
                type.m_intervalPrecision = in_first;
            else
                type.m_precision = static_cast<int16_t>(in_first);
        }
        if (type.IsIntervalType() && in_second >= 0)
            type.m_precision = in_second;
        if (type.IsExactNumericType() && in_second >= 0)
            type.SetScale(in_second);
        return type;
    }
    SqlTypeMetadata& Interval(int32_t in_code, int32_t in_leading, int16_t in_seconds = 6)
    {
        return Target(in_code, in_leading, in_seconds);
    }

    // A source value holding the bytes (or NULL).
    std::unique_ptr<SqlData> Value(SqlTypeMetadata& in_type, const void* in_bytes, size_t in_size, bool in_null = false)
    {
        std::unique_ptr<SqlData> value = m_dataFactory.CreateNewSqlData(&in_type);
        value->SetLength(static_cast<uint32_t>(in_size));
        if (in_size)
            std::memcpy(value->GetBuffer(), in_bytes, in_size);
        value->SetNull(in_null);
        return value;
    }

    // Converts through the registry. With in_attached the target lies over that many bytes of the
    // caller's memory, guarded by a marker byte that must stay untouched.
    SqlSqlOutcome Convert(SqlData& in_source, SqlTypeMetadata& in_target, std::optional<size_t> in_attached = {})
    {
        std::unique_ptr<SqlData> target = m_dataFactory.CreateNewSqlData(&in_target);
        std::vector<uint8_t> memory(in_attached.value_or(0) + 1, 0xEE);
        if (in_attached)
            target->AttachBuffer(memory.data(), static_cast<uint32_t>(*in_attached));
        auto converter = m_registry.CreateNewSqlToSqlConverter(in_source, *target, Sink());
        std::unique_ptr<ConversionResult> result = converter->Convert(in_source, *target);
        SqlSqlOutcome outcome;
        if (result)
        {
            outcome.state = SqlStateOf(*result);
            outcome.info = InfoOf(*result);
        }
        outcome.converted = target->GetConvertedLength();
        outcome.length = target->GetLength();
        outcome.isNull = target->IsNull();
        if (const auto* bytes = static_cast<const uint8_t*>(target->GetBuffer()))
        {
            outcome.memory.assign(bytes, bytes + target->GetLength());
            outcome.bytes.assign(bytes, bytes + std::min<int64_t>(outcome.converted, target->GetLength()));
        }
        EXPECT_EQ(0xEE, memory.back()) << "write beyond the caller's memory";
        return outcome;
    }

    SqlSqlOutcome Run(SqlTypeMetadata& in_source, const void* in_bytes, size_t in_size, SqlTypeMetadata& in_target,
                      std::optional<size_t> in_attached = {})
    {
        std::unique_ptr<SqlData> source = Value(in_source, in_bytes, in_size);
        return Convert(*source, in_target, in_attached);
    }
    template <typename T>
    SqlSqlOutcome RunValue(SqlTypeMetadata& in_source, const T& in_value, SqlTypeMetadata& in_target,
                           std::optional<size_t> in_attached = {})
    {
        return Run(in_source, &in_value, sizeof(T), in_target, in_attached);
    }
    SqlSqlOutcome RunBytes(SqlTypeMetadata& in_source, const std::vector<uint8_t>& in_bytes, SqlTypeMetadata& in_target,
                           std::optional<size_t> in_attached = {})
    {
        return Run(in_source, in_bytes.data(), in_bytes.size(), in_target, in_attached);
    }
    SqlSqlOutcome RunText(SqlTypeMetadata& in_source, const std::string& in_text, SqlTypeMetadata& in_target,
                          std::optional<size_t> in_attached = {})
    {
        return Run(in_source, in_text.data(), in_text.size(), in_target, in_attached);
    }
    // Text as UTF-16LE code units, for a wide source.
    SqlSqlOutcome RunWideText(SqlTypeMetadata& in_source, const std::u16string& in_text, SqlTypeMetadata& in_target)
    {
        return Run(in_source, in_text.data(), 2 * in_text.size(), in_target);
    }

private:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_factory;
    SqlDataFactory m_dataFactory;
    SqlConverterFactory m_registry;
    std::vector<std::unique_ptr<SqlTypeMetadata>> m_types;
};

// The SQLSTATE and information expected of an outcome, and the target's value: "" when nothing may
// be written, and then the converted length is 0 too.
inline void ExpectOutcome(const SqlSqlOutcome& in_outcome, const std::string& in_state, int32_t in_info,
                          const std::string& in_value, int32_t in_target, const std::string& in_where)
{
    EXPECT_EQ(in_state, in_outcome.state) << in_where;
    if (!in_state.empty())
    {
        EXPECT_EQ(in_info, in_outcome.info) << in_where;
    }
    EXPECT_FALSE(in_outcome.isNull) << in_where;
    EXPECT_EQ(in_value, ValueText(in_outcome, in_target)) << in_where;
    if (in_value.empty())
    {
        EXPECT_EQ(0, in_outcome.converted) << in_where;
    }
}

// One value of a source type with its precisions into a target type with its precisions.
struct SqlSqlRow
{
    int32_t source;
    std::vector<uint8_t> value;
    int32_t target;
    std::string state;
    int32_t info;
    std::string expected;
    int32_t sourceFirst = 2; // the precisions as Target takes them
    int16_t sourceSecond = 6;
    int32_t targetFirst = -1;
    int16_t targetSecond = -1;
};

inline void RunSqlRows(const std::vector<SqlSqlRow>& in_rows, const IConversionSettings* in_settings = nullptr)
{
    SqlToSqlHarness harness;
    harness.Registry().SetConversionSettings(in_settings);
    for (const SqlSqlRow& row : in_rows)
    {
        SqlTypeMetadata& source = harness.Target(row.source, row.sourceFirst, row.sourceSecond);
        SqlTypeMetadata& target = harness.Target(row.target, row.targetFirst, row.targetSecond);
        ExpectOutcome(harness.RunBytes(source, row.value, target), row.state, row.info, row.expected, row.target,
                      std::string(GetTDWTypeName(row.source)) + " to " + GetTDWTypeName(row.target) + " expecting '" +
                          row.expected + "'");
    }
}

inline std::string ValueText(const SqlSqlOutcome& in_outcome, int32_t in_code, int32_t in_unit)
{
    if (in_outcome.converted <= 0)
        return "";
    char buffer[64];
    auto approx = [&](double x) {
        std::snprintf(buffer, sizeof(buffer), "%.17g", x);
        return std::string(buffer);
    };
    switch (in_code)
    {
        case TDW_SQL_BIT:
        case TDW_SQL_UTINYINT:
            return std::to_string(in_outcome.As<uint8_t>());
        case TDW_SQL_STINYINT:
            return std::to_string(in_outcome.As<int8_t>());
        case TDW_SQL_SSMALLINT:
            return std::to_string(in_outcome.As<int16_t>());
        case TDW_SQL_USMALLINT:
            return std::to_string(in_outcome.As<uint16_t>());
        case TDW_SQL_SINTEGER:
            return std::to_string(in_outcome.As<int32_t>());
        case TDW_SQL_UINTEGER:
            return std::to_string(in_outcome.As<uint32_t>());
        case TDW_SQL_SBIGINT:
            return std::to_string(in_outcome.As<int64_t>());
        case TDW_SQL_UBIGINT:
            return std::to_string(in_outcome.As<uint64_t>());
        case TDW_SQL_REAL:
            return approx(in_outcome.As<float>());
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            return approx(in_outcome.As<double>());
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            return in_outcome.As<TDWExactNumericType>().ToString(true);
        case TDW_SQL_TYPE_DATE:
            return in_outcome.As<TDWDate>().ToString();
        case TDW_SQL_TYPE_TIME:
            return in_outcome.As<TDWTime>().ToString(9, true);
        case TDW_SQL_TYPE_TIMESTAMP:
            return in_outcome.As<TDWTimestamp>().ToString(9, true);
        case TDW_SQL_GUID:
            return in_outcome.As<TDWGuid>().ToString();
        default:
            break;
    }
    if (in_code >= TDW_SQL_INTERVAL_DAY && in_code <= TDW_SQL_INTERVAL_YEAR_TO_MONTH)
    {
        // Fields of 4 bytes each, the sign the byte after them; a fraction follows the seconds.
        const size_t words = static_cast<size_t>(in_outcome.converted / 4 - 1);
        const bool fraction = TDW_SQL_INTERVAL_DAY_TO_SECOND == in_code || TDW_SQL_INTERVAL_HOUR_TO_SECOND == in_code ||
                              TDW_SQL_INTERVAL_MINUTE_TO_SECOND == in_code || TDW_SQL_INTERVAL_SECOND == in_code;
        std::string text = in_outcome.bytes[4 * words] ? "-" : "";
        for (size_t w = 0; w < words; ++w)
        {
            uint32_t field = 0;
            std::memcpy(&field, in_outcome.bytes.data() + 4 * w, 4);
            text += (0 == w ? "" : (fraction && w + 1 == words ? "." : " ")) + std::to_string(field);
        }
        return text;
    }
    if (in_code >= TDW_SQL_BINARY && in_code <= TDW_SQL_LONGVARBINARY)
    {
        std::string hex(2 * in_outcome.bytes.size() + 1, '\0');
        ToBinaryHex(in_outcome.bytes.data(), in_outcome.bytes.size(), hex.data(), false);
        hex.pop_back();
        return hex;
    }
    return in_outcome.Text(in_unit);
}
} // namespace Corvo::Support::Test
