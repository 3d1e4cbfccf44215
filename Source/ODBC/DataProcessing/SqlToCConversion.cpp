#include "DataProcessing/SqlToCConversion.h"

#include <sqlext.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "ErrorException.h"
#include "ODBCDiagStates.h"
#include "corvo_wstring.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Until the connection offers the converter registry, the few conversions a plain SELECT needs
// are made here: integers and floating-point values into their own C types, into each other and
// into text. Everything else is refused with 07006.
enum class NumberKind
{
    NONE,
    SIGNED,
    UNSIGNED,
    REAL,
    DOUBLE,
    BIT
};

NumberKind KindOfSource(const SqlTypeMetadata& in_metadata)
{
    switch (in_metadata.GetSqlType())
    {
        case SQL_BIT:
            return NumberKind::BIT;
        case SQL_TINYINT:
        case SQL_SMALLINT:
        case SQL_INTEGER:
        case SQL_BIGINT:
            return in_metadata.IsUnsigned() ? NumberKind::UNSIGNED : NumberKind::SIGNED;
        case SQL_REAL:
            return NumberKind::REAL;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return NumberKind::DOUBLE;
        default:
            return NumberKind::NONE;
    }
}

bool IsFallbackTarget(int16_t in_cType)
{
    switch (in_cType)
    {
        case SQL_C_CHAR:
        case SQL_C_WCHAR:
        case SQL_C_BIT:
        case SQL_C_TINYINT:
        case SQL_C_STINYINT:
        case SQL_C_UTINYINT:
        case SQL_C_SHORT:
        case SQL_C_SSHORT:
        case SQL_C_USHORT:
        case SQL_C_LONG:
        case SQL_C_SLONG:
        case SQL_C_ULONG:
        case SQL_C_SBIGINT:
        case SQL_C_UBIGINT:
        case SQL_C_FLOAT:
        case SQL_C_DOUBLE:
            return true;
        default:
            return false;
    }
}

class FallbackNumberConverter final : public ISqlToCConverter
{
public:
    explicit FallbackNumberConverter(NumberKind in_kind) : m_kind(in_kind) {}

    std::unique_ptr<ConversionResult> Convert(SqlData& in_source, SqlCData& io_target) override
    {
        if (in_source.IsNull())
        {
            io_target.m_isNull = true;
            return nullptr;
        }
        io_target.m_isNull = false;
        long double value = 0;
        int64_t signedValue = 0;
        uint64_t unsignedValue = 0;
        const void* buffer = in_source.GetBuffer();
        const uint32_t length = in_source.GetLength();
        switch (m_kind)
        {
            case NumberKind::SIGNED:
            case NumberKind::BIT:
                signedValue = ReadSigned(buffer, length);
                value = static_cast<long double>(signedValue);
                break;
            case NumberKind::UNSIGNED:
                unsignedValue = ReadUnsigned(buffer, length);
                signedValue = static_cast<int64_t>(unsignedValue);
                value = static_cast<long double>(unsignedValue);
                break;
            case NumberKind::REAL:
            {
                float f = 0;
                std::memcpy(&f, buffer, sizeof(f));
                value = f;
                break;
            }
            case NumberKind::DOUBLE:
            {
                double d = 0;
                std::memcpy(&d, buffer, sizeof(d));
                value = d;
                break;
            }
            case NumberKind::NONE:
                break;
        }
        const bool isInteger =
            (NumberKind::SIGNED == m_kind) || (NumberKind::UNSIGNED == m_kind) || (NumberKind::BIT == m_kind);
        const int16_t cType = io_target.GetMetadata()->GetCType();
        uint8_t* target =
            (io_target.IsBufferValid() && (nullptr != io_target.m_buffer)) ? io_target.GetBufferAtOffset() : nullptr;
        if ((SQL_C_CHAR == cType) || (SQL_C_WCHAR == cType))
        {
            std::string text;
            if (isInteger)
            {
                text = (NumberKind::UNSIGNED == m_kind) ? std::to_string(unsignedValue) : std::to_string(signedValue);
            }
            else
            {
                char digits[64];
                const int precision = (NumberKind::REAL == m_kind) ? 7 : 15;
                const auto written = std::snprintf(digits, sizeof(digits), "%.*Lg", precision, value);
                text.assign(digits, static_cast<std::size_t>(written));
            }
            return WriteText(text, io_target, target);
        }
        struct Range
        {
            int16_t m_cType;
            long double m_min;
            long double m_max;
            int m_size;
            bool m_signed;
        };
        static constexpr Range RANGES[] = {
            {SQL_C_BIT, 0, 1, 1, false},
            {SQL_C_TINYINT, -128, 127, 1, true},
            {SQL_C_STINYINT, -128, 127, 1, true},
            {SQL_C_UTINYINT, 0, 255, 1, false},
            {SQL_C_SHORT, -32768, 32767, 2, true},
            {SQL_C_SSHORT, -32768, 32767, 2, true},
            {SQL_C_USHORT, 0, 65535, 2, false},
            {SQL_C_LONG, -2147483648.0L, 2147483647.0L, 4, true},
            {SQL_C_SLONG, -2147483648.0L, 2147483647.0L, 4, true},
            {SQL_C_ULONG, 0, 4294967295.0L, 4, false},
            {SQL_C_SBIGINT, -9223372036854775808.0L, 9223372036854775807.0L, 8, true},
            {SQL_C_UBIGINT, 0, 18446744073709551615.0L, 8, false},
        };
        if (SQL_C_DOUBLE == cType)
        {
            io_target.m_length = sizeof(double);
            const double d = static_cast<double>(value);
            if (nullptr != target)
            {
                std::memcpy(target, &d, sizeof(d));
            }
            return nullptr;
        }
        if (SQL_C_FLOAT == cType)
        {
            io_target.m_length = sizeof(float);
            const float f = static_cast<float>(value);
            if (nullptr != target)
            {
                std::memcpy(target, &f, sizeof(f));
            }
            return nullptr;
        }
        for (const Range& range : RANGES)
        {
            if (range.m_cType != cType)
            {
                continue;
            }
            io_target.m_length = range.m_size;
            if ((value < range.m_min) || (value > range.m_max))
            {
                return ConversionResult::NewCopy(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(
                    (value < range.m_min) ? CONV_OVERFLOW_TOO_SMALL : CONV_OVERFLOW_TOO_LARGE));
            }
            std::unique_ptr<ConversionResult> result;
            if (!isInteger && (std::trunc(value) != value))
            {
                result =
                    ConversionResult::NewCopy(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(CONV_FRAC_TRUNC_UNKNOWN));
            }
            // Exact for every integer source: the signed and unsigned 64-bit values are kept as they are.
            const uint64_t bits =
                isInteger ? ((NumberKind::UNSIGNED == m_kind) ? unsignedValue : static_cast<uint64_t>(signedValue))
                          : (range.m_signed ? static_cast<uint64_t>(static_cast<int64_t>(value))
                                            : static_cast<uint64_t>(value));
            if (nullptr != target)
            {
                // Little-endian: the low bytes hold the value.
                std::memcpy(target, &bits, static_cast<std::size_t>(range.m_size));
            }
            return result;
        }
        return ConversionResult::NewCopy(ConversionResult::MAKE_CONV_LOGIC_ERROR());
    }

private:
    static int64_t ReadSigned(const void* in_buffer, uint32_t in_length)
    {
        switch (in_length)
        {
            case 1:
                return *static_cast<const int8_t*>(in_buffer);
            case 2:
            {
                int16_t v;
                std::memcpy(&v, in_buffer, 2);
                return v;
            }
            case 4:
            {
                int32_t v;
                std::memcpy(&v, in_buffer, 4);
                return v;
            }
            default:
            {
                int64_t v = 0;
                std::memcpy(&v, in_buffer, std::min<uint32_t>(in_length, 8));
                return v;
            }
        }
    }

    static uint64_t ReadUnsigned(const void* in_buffer, uint32_t in_length)
    {
        uint64_t v = 0;
        std::memcpy(&v, in_buffer, std::min<uint32_t>(in_length, 8));
        return v;
    }

    // Numbers as text: a number that does not fit whole is an error (22003), never cut.
    static std::unique_ptr<ConversionResult> WriteText(const std::string& in_text, SqlCData& io_target,
                                                       uint8_t* out_target)
    {
        const bool wide = (SQL_C_WCHAR == io_target.GetMetadata()->GetCType());
        const int64_t unit = wide ? static_cast<int64_t>(sizeof(SQLWCHAR)) : 1;
        const int64_t needed = static_cast<int64_t>(in_text.size()) * unit;
        const int64_t capacity = io_target.GetMetadata()->GetOctetLength();
        io_target.m_length = needed;
        if (nullptr == out_target)
        {
            return nullptr;
        }
        if (needed + unit > capacity)
        {
            return ConversionResult::NewCopy(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(CONV_OVERFLOW_TOO_LARGE));
        }
        for (std::size_t i = 0; i < in_text.size(); ++i)
        {
            if (wide)
            {
                const SQLWCHAR c = static_cast<SQLWCHAR>(in_text[i]);
                std::memcpy(out_target + i * sizeof(SQLWCHAR), &c, sizeof(SQLWCHAR));
            }
            else
            {
                out_target[i] = static_cast<uint8_t>(in_text[i]);
            }
        }
        std::memset(out_target + needed, 0, static_cast<std::size_t>(unit));
        return nullptr;
    }

    NumberKind m_kind;
};
} // namespace

std::unique_ptr<ISqlToCConverter> CreateSqlToCConverter(DSI::IConnection*, SqlData& in_source, SqlCData& in_target,
                                                        DSI::IDiagnosticSink*)
{
    const NumberKind kind = KindOfSource(*in_source.GetMetadata());
    if ((NumberKind::NONE != kind) && IsFallbackTarget(in_target.GetMetadata()->GetCType()))
    {
        return std::make_unique<FallbackNumberConverter>(kind);
    }
    throw ErrorException(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, ODBC_ERROR, u"DataConvNotSupported");
}

bool CanConvertSqlToC(DSI::IConnection*, int16_t in_sqlType, int16_t in_cType)
{
    switch (in_sqlType)
    {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            // Text reaches any C type through the converters; here only as text or bytes.
            return (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType) || (SQL_C_BINARY == in_cType) ||
                   (SQL_C_DEFAULT == in_cType);
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return (SQL_C_BINARY == in_cType) || (SQL_C_DEFAULT == in_cType) || (SQL_C_CHAR == in_cType) ||
                   (SQL_C_WCHAR == in_cType);
        default:
            break;
    }
    SqlTypeMetadata probe(nullptr);
    probe.SetSqlType(in_sqlType);
    return (NumberKind::NONE != KindOfSource(probe)) && (IsFallbackTarget(in_cType) || (SQL_C_DEFAULT == in_cType));
}

int16_t GetDefaultCType(const SqlTypeMetadata& in_metadata)
{
    switch (in_metadata.GetSqlType())
    {
        case SQL_CHAR:
        case SQL_VARCHAR:
        case SQL_LONGVARCHAR:
            return SQL_C_CHAR;
        case SQL_WCHAR:
        case SQL_WVARCHAR:
        case SQL_WLONGVARCHAR:
            return SQL_C_WCHAR;
        case SQL_BINARY:
        case SQL_VARBINARY:
        case SQL_LONGVARBINARY:
            return SQL_C_BINARY;
        case SQL_BIT:
            return SQL_C_BIT;
        case SQL_TINYINT:
            return in_metadata.IsUnsigned() ? SQL_C_UTINYINT : SQL_C_STINYINT;
        case SQL_SMALLINT:
            return in_metadata.IsUnsigned() ? SQL_C_USHORT : SQL_C_SSHORT;
        case SQL_INTEGER:
            return in_metadata.IsUnsigned() ? SQL_C_ULONG : SQL_C_SLONG;
        case SQL_BIGINT:
            return in_metadata.IsUnsigned() ? SQL_C_UBIGINT : SQL_C_SBIGINT;
        case SQL_REAL:
            return SQL_C_FLOAT;
        case SQL_FLOAT:
        case SQL_DOUBLE:
            return SQL_C_DOUBLE;
        case SQL_TYPE_DATE:
            return SQL_C_TYPE_DATE;
        case SQL_TYPE_TIME:
            return SQL_C_TYPE_TIME;
        case SQL_TYPE_TIMESTAMP:
            return SQL_C_TYPE_TIMESTAMP;
        case SQL_GUID:
            return SQL_C_GUID;
        default:
            // Exact numerics and everything else read as text by default.
            return SQL_C_CHAR;
    }
}
} // namespace Corvo::ODBC
