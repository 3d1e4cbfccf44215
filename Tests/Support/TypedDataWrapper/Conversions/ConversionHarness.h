// One SQL value converted through the registry into one C buffer, with what the application
// sees afterwards: the bytes, the length and the SQLSTATE of the returned result.
#pragma once

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "corvo_wstring.h"
#include "EncodingType.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"

namespace Corvo::Support::Test {
struct Outcome
{
    std::string state; // "" when nothing was reported
    int32_t info = -1;
    int64_t length = 0;
    std::vector<uint8_t> bytes; // the whole target buffer after the call
    bool isNull = false;

    // The target read as text of code units of the given width, up to its first NUL unit.
    std::string Text(int32_t in_unit = 1) const
    {
        std::string text;
        for (size_t i = 0; i + in_unit <= bytes.size(); i += in_unit)
        {
            uint32_t code = 0;
            for (int32_t b = 0; b < in_unit; ++b)
                code |= uint32_t(bytes[i + b]) << (8 * b);
            if (0 == code)
                break;
            text += static_cast<char>(code);
        }
        return text;
    }
    template <typename T>
    T As() const
    {
        T value;
        std::memcpy(&value, bytes.data(), sizeof(T));
        return value;
    }
};

inline std::string StateOf(const ConversionResult& in_result)
{
    switch (in_result.GetConversionState())
    {
        case CONV_NUMERIC_OUT_OF_RANGE:
            return "22003";
        case CONV_FRACTIONAL_TRUNCATION:
            return "01S07";
        case CONV_STRING_RIGHT_TRUNCATION:
            return "01004";
        case CONV_STRING_RIGHT_TRUNCATION_ERROR:
            return "22001";
        case CONV_INTERVAL_FIELD_OVERFLOW:
            return "22015";
        case CONV_INVALID_CHAR_VAL_FOR_CAST:
            return "22018";
        case CONV_DATETIME_FIELD_OVERFLOW:
            return "22008";
        case CONV_INVALID_DATETIME_FORMAT:
            return "22007";
        default:
            return "other";
    }
}

// The information a result carries: the direction of a fractional truncation, else of an overflow.
inline int32_t InfoOf(const ConversionResult& in_result)
{
    return CONV_FRACTIONAL_TRUNCATION == in_result.GetConversionState()
               ? static_cast<int32_t>(in_result.fractionalTruncationInfo)
               : static_cast<int32_t>(in_result.overflowInfo);
}

class ConversionHarness
{
public:
    ConversionHarness() : m_sqlFactory(&m_utilities, ENC_UTF8, ENC_UTF16_LE), m_cFactory(ENC_UTF8) {}

    SqlConverterFactory& Registry() { return m_registry; }
    SqlTypeMetadataFactory& SqlFactory() { return m_sqlFactory; }
    SqlCTypeMetadataFactory& CFactory() { return m_cFactory; }

    // Source metadata of an ODBC SQL type (kept by the harness).
    SqlTypeMetadata& Source(int16_t in_sqlType, bool in_isUnsigned = false)
    {
        m_sources.emplace_back(m_sqlFactory.CreateNewSqlTypeMetadata(in_sqlType, in_isUnsigned));
        return *m_sources.back();
    }

    // Converts the value given as its in-memory bytes. The target buffer has in_bufferLength bytes
    // (filled with 0xEE first, so untouched bytes show) unless in_noBuffer; in_tweak adjusts the
    // target metadata before the converter is made.
    Outcome Run(SqlTypeMetadata& in_source, const void* in_value, size_t in_size, int16_t in_cType,
                int64_t in_bufferLength, const std::function<void(SqlCTypeMetadata&)>& in_tweak = {},
                bool in_noBuffer = false)
    {
        SqlDataFactory dataFactory;
        std::unique_ptr<SqlData> data = dataFactory.CreateNewSqlData(&in_source);
        // A fixed-size value takes its own size at most; a longer length is kept as given.
        const size_t room = in_source.IsAnyCharacterType() || in_source.IsBinaryType() ? in_size : data->GetLength();
        data->SetLength(static_cast<uint32_t>(in_size));
        if (in_size)
            std::memcpy(data->GetBuffer(), in_value, std::min(in_size, room));
        SqlCData target(&m_cFactory, in_cType);
        target.GetMetadata()->m_bufferLength = in_bufferLength;
        if (in_tweak)
            in_tweak(*target.GetMetadata());
        // Fixed-size C types ignore the buffer length, as ODBC has it.
        int64_t size = in_bufferLength > 0 ? in_bufferLength : 0;
        if (target.GetMetadata()->IsFixedLength())
            size = std::max(size, target.GetMetadata()->GetTypeOctetLength());
        if (TDW_C_DEFAULT == target.GetMetadata()->GetTDWType())
            size = std::max<int64_t>(size, 32);
        std::vector<uint8_t> buffer(static_cast<size_t>(size) + 1, 0xEE);
        target.m_buffer = buffer.data();
        target.m_isBufferValid = !in_noBuffer;
        auto converter = m_registry.CreateSqlToCConverter(in_source, *target.GetMetadata());
        std::unique_ptr<ConversionResult> result = converter->Convert(*data, target);
        Outcome outcome;
        if (result)
        {
            outcome.state = StateOf(*result);
            outcome.info = InfoOf(*result);
        }
        outcome.length = target.m_length;
        outcome.isNull = target.m_isNull;
        // The byte after the buffer must never be written.
        EXPECT_EQ(0xEE, buffer.back()) << "write beyond the buffer";
        buffer.pop_back();
        outcome.bytes = std::move(buffer);
        return outcome;
    }

    template <typename T>
    Outcome RunValue(SqlTypeMetadata& in_source, const T& in_value, int16_t in_cType, int64_t in_bufferLength,
                     const std::function<void(SqlCTypeMetadata&)>& in_tweak = {}, bool in_noBuffer = false)
    {
        return Run(in_source, &in_value, sizeof(T), in_cType, in_bufferLength, in_tweak, in_noBuffer);
    }

    Outcome RunText(SqlTypeMetadata& in_source, const std::string& in_text, int16_t in_cType, int64_t in_bufferLength,
                    const std::function<void(SqlCTypeMetadata&)>& in_tweak = {}, bool in_noBuffer = false)
    {
        return Run(in_source, in_text.data(), in_text.size(), in_cType, in_bufferLength, in_tweak, in_noBuffer);
    }

    // Text as UTF-16LE code units, for a wide source.
    Outcome RunWideText(SqlTypeMetadata& in_source, const std::u16string& in_text, int16_t in_cType,
                        int64_t in_bufferLength, const std::function<void(SqlCTypeMetadata&)>& in_tweak = {})
    {
        return Run(in_source, in_text.data(), in_text.size() * 2, in_cType, in_bufferLength, in_tweak);
    }

private:
    SqlDataTypeUtilities m_utilities;
    SqlTypeMetadataFactory m_sqlFactory;
    SqlCTypeMetadataFactory m_cFactory;
    SqlConverterFactory m_registry;
    std::vector<std::unique_ptr<SqlTypeMetadata>> m_sources;
};

// A date with its fields as given, valid or not.
inline TDWDate DateOf(int16_t in_year, uint16_t in_month, uint16_t in_day)
{
    TDWDate date;
    date.Year = in_year;
    date.Month = in_month;
    date.Day = in_day;
    return date;
}

// Sets the target's wide encoding (and the driver manager's, for the families that write in it)
// for the life of the scope.
class WideEncodingScope
{
public:
    explicit WideEncodingScope(EncodingType in_encoding) : m_saved(corvo_wstring::GetDriverManagerEncoding())
    {
        corvo_wstring::SetDriverManagerEncoding(in_encoding);
    }
    ~WideEncodingScope() { corvo_wstring::SetDriverManagerEncoding(m_saved); }

private:
    EncodingType m_saved;
};
} // namespace Corvo::Support::Test
