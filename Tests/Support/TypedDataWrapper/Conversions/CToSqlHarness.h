// One application value converted through the registry into one SQL value, with what the driver
// then holds: the bytes of the value, its length and the SQLSTATE of the returned result.
#pragma once

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "ConversionHarness.h"
#include "TypedDataWrapper/CToSqlConverter.h"
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"

namespace Corvo::Support::Test {
struct SqlOutcome
{
    std::string state; // "" when nothing was reported, else the SQLSTATE
    int64_t length = 0;
    std::vector<uint8_t> bytes; // the value's bytes, of its length
    bool isNull = false;

    std::string Text(int32_t in_unit = 1) const
    {
        std::string text;
        for (size_t i = 0; i + in_unit <= bytes.size(); i += in_unit)
            text += static_cast<char>(bytes[i]);
        return text;
    }
    template <typename T>
    T As() const
    {
        T value{};
        std::memcpy(static_cast<void*>(&value), bytes.data(), std::min(sizeof(T), bytes.size()));
        return value;
    }
};

inline std::string StateOfAny(const ConversionResult& in_result)
{
    if (CONV_CUSTOM_STATE == in_result.GetConversionState())
        return std::string(in_result.customState.GetChars(), 5);
    return StateOf(in_result);
}

class CToSqlHarness
{
public:
    CToSqlHarness() : m_sqlFactory(&m_utilities, ENC_UTF8, ENC_UTF16_LE), m_cFactory(ENC_UTF8) {}

    SqlConverterFactory& Registry() { return m_registry; }

    // Target metadata of an ODBC SQL type with the column size (characters or bytes), precision
    // and scale the application bound.
    SqlTypeMetadata& Target(int16_t in_sqlType, int64_t in_columnSize = 0, int16_t in_precision = 0,
                            int16_t in_scale = 0, bool in_isUnsigned = false)
    {
        m_targets.emplace_back(m_sqlFactory.CreateNewSqlTypeMetadata(in_sqlType, in_isUnsigned));
        SqlTypeMetadata& target = *m_targets.back();
        if (target.IsAnyCharacterType() || target.IsBinaryType())
            target.m_length = in_columnSize;
        else if (target.IsIntervalType())
            target.m_intervalPrecision = static_cast<int32_t>(in_columnSize);
        target.SetPrecision(in_precision);
        target.SetScale(in_scale);
        return target;
    }

    // Converts the application's bytes; in_tweak adjusts the C metadata before the converter is made.
    SqlOutcome Run(int16_t in_cType, const void* in_value, int64_t in_length, SqlTypeMetadata& in_target,
                   const std::function<void(SqlCTypeMetadata&)>& in_tweak = {})
    {
        SqlCData source(&m_cFactory, in_cType);
        if (in_tweak)
            in_tweak(*source.GetMetadata());
        std::vector<uint8_t> buffer(static_cast<size_t>(in_length > 0 ? in_length : 0) + 1);
        if (in_length > 0)
            std::memcpy(buffer.data(), in_value, static_cast<size_t>(in_length));
        source.m_buffer = buffer.data();
        source.m_length = in_length;
        SqlDataFactory dataFactory;
        std::unique_ptr<SqlData> target = dataFactory.CreateNewSqlData(&in_target);
        DSI::IDiagnosticSink* sink = reinterpret_cast<DSI::IDiagnosticSink*>(this);
        auto converter = m_registry.CreateNewCToSqlConverter(source, *target, sink);
        std::unique_ptr<ConversionResult> result = converter->Convert(source, *target);
        SqlOutcome outcome;
        if (result)
            outcome.state = StateOfAny(*result);
        outcome.isNull = target->IsNull();
        outcome.length = target->GetLength();
        const auto* bytes = static_cast<const uint8_t*>(target->GetBuffer());
        if (bytes)
            outcome.bytes.assign(bytes, bytes + outcome.length);
        return outcome;
    }

    template <typename T>
    SqlOutcome RunValue(int16_t in_cType, const T& in_value, SqlTypeMetadata& in_target,
                        const std::function<void(SqlCTypeMetadata&)>& in_tweak = {})
    {
        return Run(in_cType, &in_value, sizeof(T), in_target, in_tweak);
    }
    SqlOutcome RunText(const std::string& in_text, SqlTypeMetadata& in_target)
    {
        return Run(SQL_C_CHAR, in_text.data(), static_cast<int64_t>(in_text.size()), in_target);
    }

private:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_sqlFactory;
    SqlCTypeMetadataFactory m_cFactory;
    SqlConverterFactory m_registry;
    std::vector<std::unique_ptr<SqlTypeMetadata>> m_targets;
};
} // namespace Corvo::Support::Test
