/*
 * Builds ODBC type metadata and answers questions about it. SqlTypeMetadataFactory fills a
 * SqlTypeMetadata from the STANDARD table, keyed by SQL type code, and then takes signed or
 * unsigned integer variants from SIGNEDNESS. Its custom hooks here return null or false, so the
 * standard path runs. The metadata's getters then derive column size, display size, octet length,
 * decimal digits and alignment from its category flags, precision, scale, length and encoding,
 * while SetPrecision and CheckValidity enforce per-category ranges. SetUnsigned calls back into
 * the owning factory, so metadata used that way needs a factory, which CreateNewSqlTypeMetadata
 * supplies.
 */
#include "TypedDataWrapper/SqlTypeMetadata.h"

#include <sqlext.h>

#include <limits>
#include <memory>
#include <string>

#include "Corvo.h"
#include "EncodingInfo.h"
#include "SingletonWrapperT.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "Exceptions/SupportErrors.h"
#include "TypeCategoryFlags.h"
#include "Variant.h"

namespace Corvo::Support {
namespace {
using namespace TypeCategory;

// Tells a table row how to set signedness. SET_TRUE and SET_FALSE go through SetUnsigned, while
// FROM_ARGUMENT uses the caller's flag together with the SIGNEDNESS table.
enum class Signedness
{
    SET_TRUE,
    SET_FALSE,
    FROM_ARGUMENT
};

// Marker used in both tables: a field equal to it leaves the metadata's current value in place
// instead of overwriting it.
constexpr int64_t KEEP = -1;

// The standard settings of each ODBC SQL type. Sizes marked KEEP are derived by the metadata
// (or, for type 0, left as they were); integer types take TDW code, local name and display
// size from ApplySignedness.
struct StandardRow
{
    int16_t sqlType;
    TDWType tdw;
    const char* typeName;
    const char* localName;
    const char* prefix;
    const char* suffix;
    uint16_t flags;
    Signedness signedness;
    // Passed to SetPrecision. KEEP, used only by the BIGINT row, keeps the precision that
    // ApplySignedness has just stored.
    int16_t precision;
    int32_t radix;
    // Copied unconditionally, unlike the KEEP-checked sizes that follow.
    int64_t length;
    int64_t columnSize;
    int64_t displaySize;
    int64_t octetLength;
    int32_t leadingPrecision;
    // True only for character and binary rows, which take the caller's buffer ownership; every
    // other row is forced to TDW_BUFFER_OWNED.
    bool ownershipFromArgument;
};

// One-letter aliases that keep the table rows short.
constexpr Signedness T = Signedness::SET_TRUE;
constexpr Signedness F = Signedness::SET_FALSE;
constexpr Signedness A = Signedness::FROM_ARGUMENT;

constexpr StandardRow STANDARD[] = {
    {0, TDW_SQL_NOTYPE, "", "", "", "", 0, T, 1, 0, 1, KEEP, KEEP, KEEP, 0, false},
    {1, TDW_SQL_CHAR, "SQL_CHAR", "CHAR", "'", "'", CHAR, T, 0, 0, 1, KEEP, KEEP, KEEP, 0, true},
    {12, TDW_SQL_VARCHAR, "SQL_VARCHAR", "VARCHAR", "'", "'", CHAR, T, 0, 0, 1, KEEP, KEEP, KEEP, 0, true},
    {-1, TDW_SQL_LONGVARCHAR, "SQL_LONGVARCHAR", "LONGVARCHAR", "'", "'", CHAR | LONG, T, 0, 0, 1, KEEP, KEEP, KEEP, 0,
     true},
    {-8, TDW_SQL_WCHAR, "SQL_WCHAR", "WCHAR", "'", "'", WIDE | CASE_SENSITIVE, T, 0, 0, 1, KEEP, KEEP, KEEP, 0, true},
    {-9, TDW_SQL_WVARCHAR, "SQL_WVARCHAR", "WVARCHAR", "'", "'", WIDE | CASE_SENSITIVE, T, 0, 0, 1, KEEP, KEEP, KEEP, 0,
     true},
    {-10, TDW_SQL_WLONGVARCHAR, "SQL_WLONGVARCHAR", "WLONGVARCHAR", "'", "'", WIDE | LONG | CASE_SENSITIVE, T, 0, 0, 1,
     KEEP, KEEP, KEEP, 0, true},
    {-7, TDW_SQL_BIT, "SQL_BIT", "BIT", "", "", 0, T, 1, 0, 0, 1, 1, 1, 0, false},
    {-2, TDW_SQL_BINARY, "SQL_BINARY", "BINARY", "0x", "", BINARY, T, 0, 0, 1, KEEP, KEEP, KEEP, 0, true},
    {-3, TDW_SQL_VARBINARY, "SQL_VARBINARY", "VARBINARY", "0x", "", BINARY, T, 0, 0, 1, KEEP, KEEP, KEEP, 0, true},
    {-4, TDW_SQL_LONGVARBINARY, "SQL_LONGVARBINARY", "LONGVARBINARY", "0x", "", BINARY | LONG, T, 0, 0, 1, KEEP, KEEP,
     KEEP, 0, true},
    {2, TDW_SQL_NUMERIC, "SQL_NUMERIC", "NUMERIC", "", "", EXACT, F, 38, 10, 0, KEEP, KEEP, KEEP, 0, false},
    {3, TDW_SQL_DECIMAL, "SQL_DECIMAL", "DECIMAL", "", "", EXACT, F, 38, 10, 0, KEEP, KEEP, KEEP, 0, false},
    {-6, TDW_SQL_STINYINT, "SQL_TINYINT", nullptr, "", "", INTEGER, A, 3, 10, 0, 3, KEEP, 1, 0, false},
    {5, TDW_SQL_SSMALLINT, "SQL_SMALLINT", nullptr, "", "", INTEGER, A, 5, 10, 0, 5, KEEP, 2, 0, false},
    {4, TDW_SQL_SINTEGER, "SQL_INTEGER", nullptr, "", "", INTEGER, A, 10, 10, 0, 10, KEEP, 4, 0, false},
    {-5, TDW_SQL_SBIGINT, "SQL_BIGINT", nullptr, "", "", INTEGER, A, KEEP, 10, 19, KEEP, 20, 20, 0, false},
    {7, TDW_SQL_REAL, "SQL_REAL", "REAL", "", "", APPROX, F, 24, 2, 0, 7, 14, 4, 0, false},
    {6, TDW_SQL_FLOAT, "SQL_FLOAT", "FLOAT", "", "", APPROX, F, 53, 2, 0, 15, 24, 8, 0, false},
    {8, TDW_SQL_DOUBLE, "SQL_DOUBLE", "DOUBLE", "", "", APPROX, F, 53, 2, 0, 15, 24, 8, 0, false},
    {9, TDW_SQL_TYPE_DATE, "SQL_DATE", "DATE", "'", "'", DATETIME, T, 0, 0, 0, 10, 10, 6, 0, false},
    {91, TDW_SQL_TYPE_DATE, "SQL_TYPE_DATE", "TYPE_DATE", "'", "'", DATETIME, T, 0, 0, 0, 10, 10, 6, 0, false},
    {10, TDW_SQL_TYPE_TIME, "SQL_TIME", "TIME", "'", "'", DATETIME | FRACTION, T, 0, 0, 0, KEEP, KEEP, 6, 0, false},
    {92, TDW_SQL_TYPE_TIME, "SQL_TYPE_TIME", "TYPE_TIME", "'", "'", DATETIME | FRACTION, T, 0, 0, 0, KEEP, KEEP, 6, 0,
     false},
    {11, TDW_SQL_TYPE_TIMESTAMP, "SQL_TIMESTAMP", "TIMESTAMP", "'", "'", DATETIME | FRACTION, T, 6, 0, 0, KEEP, KEEP,
     16, 0, false},
    {93, TDW_SQL_TYPE_TIMESTAMP, "SQL_TYPE_TIMESTAMP", "TYPE_TIMESTAMP", "'", "'", DATETIME | FRACTION, T, 6, 0, 0,
     KEEP, KEEP, 16, 0, false},
    {101, TDW_SQL_INTERVAL_YEAR, "SQL_INTERVAL_YEAR", "INTERVAL_YEAR", "", "", INTERVAL, T, 0, 0, 0, KEEP, KEEP, 34, 2,
     false},
    {102, TDW_SQL_INTERVAL_MONTH, "SQL_INTERVAL_MONTH", "INTERVAL_MONTH", "", "", INTERVAL, T, 0, 0, 0, KEEP, KEEP, 34,
     2, false},
    {103, TDW_SQL_INTERVAL_DAY, "SQL_INTERVAL_DAY", "INTERVAL_DAY", "", "", INTERVAL, T, 0, 0, 0, KEEP, KEEP, 34, 2,
     false},
    {104, TDW_SQL_INTERVAL_HOUR, "SQL_INTERVAL_HOUR", "INTERVAL_HOUR", "", "", INTERVAL, T, 0, 0, 0, KEEP, KEEP, 34, 2,
     false},
    {105, TDW_SQL_INTERVAL_MINUTE, "SQL_INTERVAL_MINUTE", "INTERVAL_MINUTE", "", "", INTERVAL, T, 0, 0, 0, KEEP, KEEP,
     34, 2, false},
    {106, TDW_SQL_INTERVAL_SECOND, "SQL_INTERVAL_SECOND", "INTERVAL_SECOND", "", "", INTERVAL, T, 6, 0, 0, KEEP, KEEP,
     34, 2, false},
    {107, TDW_SQL_INTERVAL_YEAR_TO_MONTH, "SQL_INTERVAL_YEAR_TO_MONTH", "INTERVAL_YEAR_TO_MONTH", "", "", INTERVAL, T,
     0, 0, 0, KEEP, KEEP, 34, 2, false},
    {108, TDW_SQL_INTERVAL_DAY_TO_HOUR, "SQL_INTERVAL_DAY_TO_HOUR", "INTERVAL_DAY_TO_HOUR", "", "", INTERVAL, T, 0, 0,
     0, KEEP, KEEP, 34, 2, false},
    {109, TDW_SQL_INTERVAL_DAY_TO_MINUTE, "SQL_INTERVAL_DAY_TO_MINUTE", "INTERVAL_DAY_TO_MINUTE", "", "", INTERVAL, T,
     0, 0, 0, KEEP, KEEP, 34, 2, false},
    {110, TDW_SQL_INTERVAL_DAY_TO_SECOND, "SQL_INTERVAL_DAY_TO_SECOND", "INTERVAL_DAY_TO_SECOND", "", "", INTERVAL, T,
     6, 0, 0, KEEP, KEEP, 34, 2, false},
    {111, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, "SQL_INTERVAL_HOUR_TO_MINUTE", "INTERVAL_HOUR_TO_MINUTE", "", "", INTERVAL,
     T, 0, 0, 0, KEEP, KEEP, 34, 2, false},
    {112, TDW_SQL_INTERVAL_HOUR_TO_SECOND, "SQL_INTERVAL_HOUR_TO_SECOND", "INTERVAL_HOUR_TO_SECOND", "", "", INTERVAL,
     T, 6, 0, 0, KEEP, KEEP, 34, 2, false},
    {113, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, "SQL_INTERVAL_MINUTE_TO_SECOND", "INTERVAL_MINUTE_TO_SECOND", "", "",
     INTERVAL, T, 6, 0, 0, KEEP, KEEP, 34, 2, false},
    {-11, TDW_SQL_GUID, "SQL_GUID", "GUID", "", "", 0, T, 0, 0, 0, 36, 36, 16, 0, false},
};
// Fails the build if a row is added or dropped without updating this count.
static_assert(std::size(STANDARD) == 40);

// Linear scan that returns the first row with the code, or null for any code not in STANDARD.
const StandardRow* FindStandard(int16_t in_sqlType)
{
    for (const StandardRow& row : STANDARD)
    {
        if (row.sqlType == in_sqlType)
        {
            return &row;
        }
    }
    return nullptr;
}

// The signed and unsigned variants of the four integer types.
struct SignednessRow
{
    int16_t sqlType;
    TDWType tdw[2];
    // KEEP for BIGINT, whose display size comes from its STANDARD row instead.
    int64_t displaySize[2];
    const char* localName[2];
    int16_t bigintSize[2]; // column size and precision of BIGINT; 0 elsewhere
};
constexpr SignednessRow SIGNEDNESS[] = {
    {-6, {TDW_SQL_STINYINT, TDW_SQL_UTINYINT}, {4, 3}, {"STINYINT", "UTINYINT"}, {0, 0}},
    {5, {TDW_SQL_SSMALLINT, TDW_SQL_USMALLINT}, {6, 5}, {"SSMALLINT", "USMALLINT"}, {0, 0}},
    {4, {TDW_SQL_SINTEGER, TDW_SQL_UINTEGER}, {11, 10}, {"SINTEGER", "UINTEGER"}, {0, 0}},
    {-5, {TDW_SQL_SBIGINT, TDW_SQL_UBIGINT}, {KEEP, KEEP}, {"SBIGINT", "UBIGINT"}, {19, 20}},
};

// Fraction digits: an interval holds nanoseconds; a time or timestamp of the data source may hold
// more digits than the nanoseconds of the C structures (the server's hold picoseconds).
constexpr int16_t MAX_INTERVAL_FRACTION_DIGITS = 9;
constexpr int16_t MAX_TIME_FRACTION_DIGITS = 12;

// The reported maximum defaults to the interval limit; time and timestamp callers pass
// MAX_TIME_FRACTION_DIGITS instead.
[[noreturn]] void ThrowPrecisionExceeded(int16_t in_precision, int16_t in_maximum = MAX_INTERVAL_FRACTION_DIGITS)
{
    Errors::ThrowSupport(SI_ERR_PREC_EXCEEDED, {std::to_string(in_precision), std::to_string(in_maximum)});
}

[[noreturn]] void ThrowPrecisionNegative()
{
    Errors::ThrowSupport(SI_ERR_PREC_LESS_THAN_ZERO);
}

// Multiplies a length by a byte factor, saturating at the int64 maximum instead of overflowing.
// For example, 1000 × 4 gives 4000, while 2^62 × 4 gives INT64_MAX. A negative length, read as
// unsigned, also exceeds the bound, so it saturates too when the factor is positive.
int64_t ClampedProduct(int64_t in_length, int64_t in_factor)
{
    const uint64_t length = static_cast<uint64_t>(in_length);
    const uint64_t max = static_cast<uint64_t>(std::numeric_limits<int64_t>::max());
    if (in_factor > 0 && length > max / static_cast<uint64_t>(in_factor))
    {
        return std::numeric_limits<int64_t>::max();
    }
    return static_cast<int64_t>(length * static_cast<uint64_t>(in_factor));
}
} // namespace

// ---- TypeMetadata ----

void TypeMetadata::SetField(int16_t, AttributeData* in_value)
{
    // Takes ownership of in_value and frees it before throwing, so callers must not use or free it
    // afterwards.
    delete in_value;
    Errors::ThrowInvalidOperation("TypeMetadata::SetField", __FILE__, __LINE__);
}

AttributeData* TypeMetadata::GetField(int16_t) const
{
    // Always throws, so no caller gets a field back from this class.
    Errors::ThrowInvalidOperation("TypeMetadata::GetField", __FILE__, __LINE__);
}

const std::map<int16_t, int32_t>& TypeMetadata::GetCustomFields() const
{
    // One shared empty map, so every call returns the same reference with static lifetime.
    static const std::map<int16_t, int32_t> s_none;
    return s_none;
}

void TypeMetadata::ClearCategoryFlags()
{
    // Resets all ten category flags so that TypeCategory::Apply starts from a clean slate when
    // metadata is rebuilt.
    m_isApproximateNumeric = m_isBinary = m_isCharacter = m_isDateTime = m_isExactNumeric = false;
    m_isInteger = m_isInterval = m_isLongType = m_hasFractionalSeconds = m_isWideCharacter = false;
}

// ---- SqlTypeMetadata ----

void SqlTypeMetadata::SetPrecision(int16_t in_precision)
{
    // The range checks depend on the category flags and m_tdwType, so those must be set first.
    // Types outside interval, exact numeric, time and timestamp are stored unchecked.
    if (m_isInterval)
    {
        // Interval fractional digits must lie in 0..9; the upper bound is checked before the lower
        // one.
        if (in_precision > MAX_INTERVAL_FRACTION_DIGITS)
        {
            ThrowPrecisionExceeded(in_precision);
        }
        if (in_precision < 0)
        {
            ThrowPrecisionNegative();
        }
    }
    else if (m_isExactNumeric)
    {
        if (in_precision < 0)
        {
            ThrowPrecisionNegative();
        }
        // Changing precision also recomputes the octet length. Standard SQL_DECIMAL (type 3 with
        // m_isNonStandard 0) gets a fixed 136; anything else gets precision + 2, so NUMERIC with
        // precision 38 gives 40.
        m_octetLength = (3 == m_sqlType && 0 == m_isNonStandard) ? 136 : in_precision + 2;
    }
    else if (TDW_SQL_TYPE_TIMESTAMP == m_tdwType || TDW_SQL_TYPE_TIME == m_tdwType)
    {
        if (in_precision < 0)
        {
            ThrowPrecisionNegative();
        }
        // Time and timestamp accept up to 12 fractional digits: 12 passes, while 13 throws naming
        // the limit 12.
        if (in_precision > MAX_TIME_FRACTION_DIGITS)
        {
            ThrowPrecisionExceeded(in_precision, MAX_TIME_FRACTION_DIGITS);
        }
    }
    m_precision = in_precision;
}

void SqlTypeMetadata::CheckValidity() const
{
    // Only exact numerics and intervals are checked; every other category passes.
    if (m_isExactNumeric)
    {
        if (m_precision < 0)
        {
            ThrowPrecisionNegative();
        }
        if (m_scale < 0)
        {
            Errors::ThrowSupport(SI_ERR_SCALE_LESS_THAN_ZERO);
        }
    }
    else if (m_isInterval)
    {
        if (m_intervalPrecision < 0)
        {
            ThrowPrecisionNegative();
        }
        // Checks the leading interval precision against the same 0..9 range that SetPrecision
        // applies to fractional digits.
        if (m_intervalPrecision > 9)
        {
            Errors::ThrowSupport(SI_ERR_PREC_EXCEEDED, {std::to_string(m_intervalPrecision), "9"});
        }
    }
}

int64_t SqlTypeMetadata::GetDescribedColumnSize() const
{
    // Approximate types report their precision (for example, 53 for FLOAT), with SQL_NO_TOTAL
    // mapped to 0. Every other type reports GetColumnSize only when the length is known, and 0
    // otherwise.
    if (m_isApproximateNumeric)
    {
        return (SQL_NO_TOTAL == m_precision) ? 0 : m_precision;
    }
    return m_isLengthKnown ? GetColumnSize() : 0;
}

int16_t SqlTypeMetadata::GetDecimalDigits() const
{
    // Time, timestamp and every interval code report their fractional-seconds precision; all other
    // types report scale.
    const bool hasSeconds = (SQL_TIME == m_sqlType) || (SQL_TIMESTAMP == m_sqlType) || (SQL_TYPE_TIME == m_sqlType) ||
                            (SQL_TYPE_TIMESTAMP == m_sqlType) ||
                            ((SQL_INTERVAL_YEAR <= m_sqlType) && (m_sqlType <= SQL_INTERVAL_MINUTE_TO_SECOND));
    return hasSeconds ? m_precision : m_scale;
}

int64_t SqlTypeMetadata::GetColumnSize() const
{
    // Character and binary sizes are the length; exact numerics use the precision.
    if (m_isBinary || IsAnyCharacterType())
    {
        return m_length;
    }
    if (m_isExactNumeric)
    {
        return m_precision;
    }
    if (TDW_SQL_TYPE_TIMESTAMP == m_tdwType)
    {
        // A timestamp is 19 without fractions and otherwise 20 plus the digits, so precision 3
        // gives 23. Time works the same way with 8, or precision + 9.
        return 0 == m_precision ? 19 : m_precision + 20;
    }
    if (TDW_SQL_TYPE_TIME == m_tdwType)
    {
        return 0 == m_precision ? 8 : m_precision + 9;
    }
    // Non-interval types not handled above use the column size stored from the tables.
    if (!m_isInterval)
    {
        return m_columnSize;
    }
    // Intervals combine leading precision L and fractional precision P according to the type code.
    // For example, DAY_TO_SECOND (110) with L 2 and P 6 gives 18. Any code outside 101..113
    // aborts.
    const int64_t L = m_intervalPrecision;
    const int64_t P = m_precision;
    switch (m_sqlType)
    {
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
            return L;
        case 106:
            return 0 == P ? L : L + P + 1;
        case 107:
        case 108:
        case 111:
            return L + 3;
        case 109:
            return L + 6;
        case 110:
            return 0 == P ? L + 9 : L + P + 10;
        case 112:
            return 0 == P ? L + 6 : L + P + 7;
        case 113:
            return 0 == P ? L + 3 : L + P + 4;
        default:
            CORVO_ABORT("%d is not an interval SQL type", m_sqlType);
    }
}

int64_t SqlTypeMetadata::GetDisplaySize() const
{
    // Character display size equals the length. Binary doubles it, so 16 bytes show as 32, and a
    // negative length yields -1.
    if (IsAnyCharacterType())
    {
        return m_length;
    }
    if (m_isBinary)
    {
        return m_length < 0 ? -1 : 2 * m_length;
    }
    if (m_isExactNumeric)
    {
        // Exact numerics start from 134 for standard SQL_DECIMAL, or from the precision otherwise,
        // and add 2. When the scale equals that digit count and the settings keep a leading zero,
        // they add 3 instead, so NUMERIC(5,5) gives 8 rather than 7. With no settings, the leading
        // zero is not counted.
        const int64_t d = (3 == m_sqlType && 0 == m_isNonStandard) ? 134 : m_precision;
        const IConversionSettings* settings = GetTypeUtilities();
        const bool keepZero = settings && settings->KeepNumStringLeadingZero();
        return (d == m_scale && keepZero) ? d + 3 : d + 2;
    }
    // Time and timestamp display as many characters as their column size.
    if (TDW_SQL_TYPE_TIMESTAMP == m_tdwType || TDW_SQL_TYPE_TIME == m_tdwType)
    {
        return GetColumnSize();
    }
    if (!m_isInterval)
    {
        return m_displaySize;
    }
    // Interval display sizes run one above the column size when P is non-zero. For example, SECOND
    // (106) with L 2 and P 6 gives 10, against a column size of 9.
    const int64_t L = m_intervalPrecision;
    const int64_t P = m_precision;
    switch (m_sqlType)
    {
        case 101:
        case 102:
        case 103:
        case 104:
        case 105:
            return L + 1;
        case 106:
            return L + P + 2;
        case 107:
        case 108:
        case 111:
            return L + 4;
        case 109:
            return L + 7;
        case 110:
            return L + P + 11;
        case 112:
            return L + P + 8;
        case 113:
            return L + P + 5;
        default:
            CORVO_ABORT("%d is not an interval SQL type", m_sqlType);
    }
}

int64_t SqlTypeMetadata::GetOctetLength() const
{
    // Binary types follow m_binaryTypeOctetLengthBehaviour: 0 returns the stored octet length, and
    // 1 returns the length, with a negative length mapped to INT64_MAX. Other values abort.
    if (m_isBinary)
    {
        switch (m_binaryTypeOctetLengthBehaviour)
        {
            case 0:
                return m_octetLength;
            case 1:
                return m_length < 0 ? std::numeric_limits<int64_t>::max() : m_length;
            default:
                CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(m_binaryTypeOctetLengthBehaviour));
        }
    }
    if (IsAnyCharacterType())
    {
        const EncodingType encoding = static_cast<EncodingType>(m_encoding);
        // Character types follow m_charTypeOctetLengthBehaviour: 0 returns the stored value, 1 the
        // length times the bytes per code unit, and 2 the length times the encoding's maximum
        // bytes per character. Both products are saturated by ClampedProduct, so a length of 10
        // with 2-byte code units gives 20.
        switch (m_charTypeOctetLengthBehaviour)
        {
            case 0:
                return m_octetLength;
            case 1:
                return ClampedProduct(m_length, EncodingInfo::GetNumBytesInCodeUnit(encoding));
            case 2:
                return ClampedProduct(m_length, EncodingInfo::GetMaxBytesPerCharacter(encoding));
            default:
                CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(m_charTypeOctetLengthBehaviour));
        }
    }
    // Every other type returns the stored octet length, as set by the tables or by SetPrecision.
    return m_octetLength;
}

int32_t SqlTypeMetadata::GetAlignment() const
{
    // Character types align to their encoding's code-unit size, so the encoding must already be
    // set. Other types use fixed sizes of 4, 2 or 1, intervals 101..113 use 4, and every remaining
    // code, such as BIGINT, FLOAT or DOUBLE, uses 8.
    switch (m_sqlType)
    {
        case 1:
        case 12:
        case -1:
        case -8:
        case -9:
        case -10:
            CORVO_ASSERT(ENC_INVALID != m_encoding);
            return EncodingInfo::GetNumBytesInCodeUnit(static_cast<EncodingType>(m_encoding));
        case 2:
        case 3:
        case 4:
        case 7:
        case 10:
        case 11:
        case 92:
        case 93:
        case -11:
            return 4;
        case 5:
        case 9:
        case 91:
            return 2;
        case -7:
        case -6:
        case -2:
        case -3:
        case -4:
            return 1;
        default:
            return (m_sqlType >= 101 && m_sqlType <= 113) ? 4 : 8;
    }
}

const IConversionSettings* SqlTypeMetadata::GetTypeUtilities() const
{
    // Returns null when there is no factory, and GetDisplaySize then treats the leading-zero
    // setting as off.
    return m_factory ? m_factory->GetTypeUtilities() : nullptr;
}

void SqlTypeMetadata::SetUnsigned(bool in_isUnsigned)
{
    // Delegates to the factory so that custom signedness can run; the factory does nothing if the
    // flag already matches.
    CORVO_ASSERT(m_factory);
    m_factory->UpdateSignedness(*this, in_isUnsigned);
}

// ---- SqlTypeMetadataFactory ----

SqlTypeMetadataFactory::SqlTypeMetadataFactory(const SqlDataTypeUtilities* in_utilities)
    : SqlTypeMetadataFactory(in_utilities, corvo_wstring::GetAppCharEncoding(),
                             corvo_wstring::GetDatabaseWCharEncoding())
{}

// Every other constructor ends here. A null in_utilities makes GetUtilities fall back to the
// singleton.
SqlTypeMetadataFactory::SqlTypeMetadataFactory(const SqlDataTypeUtilities* in_utilities, int32_t in_charEncoding,
                                               int32_t in_wcharEncoding)
    : m_sqlDataTypeUtilities(in_utilities), m_charEncoding(in_charEncoding), m_wcharEncoding(in_wcharEncoding)
{}

SqlTypeMetadataFactory::SqlTypeMetadataFactory(int32_t in_charEncoding, int32_t in_wcharEncoding)
    : SqlTypeMetadataFactory(nullptr, in_charEncoding, in_wcharEncoding)
{}

// Uses null utilities with the application's char encoding and the database's wide-char encoding.
SqlTypeMetadataFactory::SqlTypeMetadataFactory()
    : SqlTypeMetadataFactory(static_cast<const SqlDataTypeUtilities*>(nullptr))
{}

// Returning null sends CreateNewSqlTypeMetadata down the standard path.
SqlTypeMetadata* SqlTypeMetadataFactory::CreateNewCustomSqlTypeMetadata(int16_t, bool, int32_t)
{
    return nullptr;
}
// Returning false makes ApplyTypeDefaults use SetStandardTypeDefaults.
bool SqlTypeMetadataFactory::SetCustomTypeDefaults(int16_t, SqlTypeMetadata&)
{
    return false;
}
// Returning false makes UpdateSignedness fall back to ApplySignedness.
bool SqlTypeMetadataFactory::SetCustomUnsigned(SqlTypeMetadata&, bool)
{
    return false;
}
// Only TINYINT (-6) defaults to unsigned when SetStandardTypeDefaults rebuilds metadata.
bool SqlTypeMetadataFactory::IsDefaultUnsigned(int16_t in_sqlType, const SqlTypeMetadata&) const
{
    return -6 == in_sqlType;
}

const SqlDataTypeUtilities& SqlTypeMetadataFactory::GetUtilities() const
{
    // Injected utilities win. Only when none were given is the singleton used, if one exists, and
    // the assert requires one of the two.
    const SqlDataTypeUtilities* sqlDataUtilities = m_sqlDataTypeUtilities;
    if (nullptr == sqlDataUtilities && SingletonWrapperT<SqlDataTypeUtilities>::HasInstance())
    {
        sqlDataUtilities = SingletonWrapperT<SqlDataTypeUtilities>::GetInstance();
    }
    CORVO_ASSERT(sqlDataUtilities);
    return *sqlDataUtilities;
}

SqlTypeMetadata* SqlTypeMetadataFactory::CreateNewSqlTypeMetadata(int16_t in_sqlType, bool in_isUnsigned,
                                                                  int32_t in_ownership)
{
    // A custom result is returned as it is, without standard setup.
    if (SqlTypeMetadata* custom = CreateNewCustomSqlTypeMetadata(in_sqlType, in_isUnsigned, in_ownership))
    {
        return custom;
    }
    // Held in a unique_ptr so the object is freed if setup throws, for example on an unknown type
    // code. On success the caller owns the raw pointer.
    auto metadata = std::make_unique<SqlTypeMetadata>(this);
    SetupStandardMetadata(*metadata, in_sqlType, in_isUnsigned, in_ownership);
    return metadata.release();
}

void SqlTypeMetadataFactory::SetupStandardMetadata(SqlTypeMetadata& io_metadata, int16_t in_sqlType, bool in_isUnsigned,
                                                   int32_t in_ownership)
{
    // The type code, category flags and TDW type are assigned before the signedness switch and
    // SetPrecision, because those read them.
    io_metadata.m_sqlType = in_sqlType;
    io_metadata.m_isNonStandard = 0;
    io_metadata.ClearCategoryFlags();
    // Pre-set to true so that SetUnsigned(true) for SET_TRUE rows returns early, while
    // SetUnsigned(false) reaches ApplySignedness, which clears the flag.
    io_metadata.m_isUnsigned = true;
    const SqlDataTypeUtilities& utilities = GetUtilities();
    // These come from the utilities before the lookup, so an unknown code throws with these two
    // fields already overwritten.
    io_metadata.m_datetimeIntervalCode = utilities.GetDatetimeIntervalCode(in_sqlType);
    io_metadata.m_verboseType = utilities.GetVerboseSqlType(in_sqlType);

    const StandardRow* row = FindStandard(in_sqlType);
    // Codes missing from STANDARD throw SI_ERR_INVALID_SQL_TYPE with the type's name and number.
    if (nullptr == row)
    {
        Errors::ThrowSupport(SI_ERR_INVALID_SQL_TYPE,
                             {utilities.GetStringForSqlType(in_sqlType).GetAsUTF8(), std::to_string(in_sqlType)});
    }
    const uint16_t f = row->flags;
    TypeCategory::Apply(io_metadata, f);
    io_metadata.m_isCaseSensitive = f & CASE_SENSITIVE;
    io_metadata.m_isFixedPrecScale = false;
    io_metadata.m_tdwType = row->tdw;

    switch (row->signedness)
    {
        case Signedness::FROM_ARGUMENT:
            // For integer rows, takes the TDW code, local name, display size and, for BIGINT, the
            // column size and precision from SIGNEDNESS according to in_isUnsigned.
            ApplySignedness(io_metadata, in_isUnsigned);
            break;
        case Signedness::SET_TRUE:
            io_metadata.SetUnsigned(true);
            break;
        case Signedness::SET_FALSE:
            io_metadata.SetUnsigned(false);
            break;
    }
    // Integer rows have a null local name here because ApplySignedness has already set it.
    if (row->localName)
    {
        io_metadata.m_localTypeName = corvo_wstring(row->localName);
    }
    io_metadata.m_typeName = corvo_wstring(row->typeName);
    io_metadata.m_literalPrefix = corvo_wstring(row->prefix);
    io_metadata.m_literalSuffix = corvo_wstring(row->suffix);
    io_metadata.m_numPrecRadix = row->radix;
    io_metadata.m_length = row->length;
    // KEEP sizes leave whatever the metadata held, such as BIGINT's column size from
    // ApplySignedness; other rows overwrite it.
    if (KEEP != row->columnSize)
        io_metadata.m_columnSize = row->columnSize;
    if (KEEP != row->displaySize)
        io_metadata.m_displaySize = row->displaySize;
    if (KEEP != row->octetLength)
        io_metadata.m_octetLength = row->octetLength;
    io_metadata.m_intervalPrecision = row->leadingPrecision;
    // WIDE rows take the factory's wide-char encoding, and all others the narrow one.
    io_metadata.m_encoding = (f & WIDE) ? m_wcharEncoding : m_charEncoding;
    io_metadata.m_bufferOwnership = row->ownershipFromArgument ? in_ownership : TDW_BUFFER_OWNED;
    // Runs after the flags and TDW type are set, because its checks and the exact-numeric octet
    // length depend on them. BIGINT passes along the 19 or 20 that ApplySignedness stored.
    io_metadata.SetPrecision(KEEP == row->precision ? io_metadata.m_precision : row->precision);
    // Scale always restarts at 0.
    io_metadata.SetScale(0);

    // Standard type names lose their "SQL_" prefix.
    if (io_metadata.m_typeName.StartsWith(corvo_wstring("SQL_")))
    {
        io_metadata.m_typeName = io_metadata.m_typeName.Substr(4);
    }
}

void SqlTypeMetadataFactory::SetStandardTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata)
{
    // Saves length, scale and precision because the rebuild below overwrites them, then restores a
    // subset of them by type code.
    const int64_t length = io_metadata.m_length;
    const int16_t scale = io_metadata.m_scale;
    const int16_t precision = io_metadata.m_precision;
    // Signedness comes from the type's default, not from the metadata's current flag.
    const bool isUnsigned = IsDefaultUnsigned(in_sqlType, io_metadata);
    // The current buffer ownership is passed back in, so character and binary types keep it.
    SetupStandardMetadata(io_metadata, in_sqlType, isUnsigned, io_metadata.m_bufferOwnership);
    switch (in_sqlType)
    {
        // NUMERIC and DECIMAL keep the table's precision 38 and scale 0.
        case 2:
        case 3:
            break;
        case -10:
        case -9:
        case -8:
        case -7:
        case -6:
        case -5:
        case -1:
        case 4:
        case 5:
            // These codes get length, precision and scale back; SetPrecision and SetScale re-run
            // their checks on the restored values.
            io_metadata.m_length = length;
            io_metadata.SetPrecision(precision);
            io_metadata.SetScale(scale);
            break;
        case 9:
        case 10:
        case 11:
        case 91:
        case 92:
        case 93:
            // Date, time and timestamp restore only the length, so precision stays at the table
            // value of 0 or 6.
            io_metadata.m_length = length;
            break;
        case 0:
            // Type 0 passes the table lookup but is rejected here as a defaults target.
            Errors::ThrowSupport(SI_ERR_INVALID_SQL_TYPE, {GetUtilities().GetStringForSqlType(in_sqlType).GetAsUTF8(),
                                                           std::to_string(in_sqlType)});
        default:
            // Every other code, including CHAR, VARCHAR and the binary types, restores only the
            // scale.
            io_metadata.SetScale(scale);
            break;
    }
}

void SqlTypeMetadataFactory::ApplyTypeDefaults(int16_t in_sqlType, SqlTypeMetadata& io_metadata)
{
    if (!SetCustomTypeDefaults(in_sqlType, io_metadata))
    {
        SetStandardTypeDefaults(in_sqlType, io_metadata);
    }
}

void SqlTypeMetadataFactory::UpdateSignedness(SqlTypeMetadata& io_metadata, bool in_isUnsigned)
{
    // A matching flag returns at once, so repeated calls do no work and invoke no hook.
    if (io_metadata.m_isUnsigned == in_isUnsigned)
    {
        return;
    }
    if (!SetCustomUnsigned(io_metadata, in_isUnsigned))
    {
        ApplySignedness(io_metadata, in_isUnsigned);
    }
}

void SqlTypeMetadataFactory::ApplySignedness(SqlTypeMetadata& io_metadata, bool in_isUnsigned)
{
    // Sets the flag for any type; only the four integer codes also change other fields.
    io_metadata.m_isUnsigned = in_isUnsigned;
    for (const SignednessRow& row : SIGNEDNESS)
    {
        if (row.sqlType != io_metadata.m_sqlType)
        {
            continue;
        }
        // For example, SMALLINT with in_isUnsigned gives TDW_SQL_USMALLINT, USMALLINT and display
        // size 5.
        const int i = in_isUnsigned ? 1 : 0;
        io_metadata.m_tdwType = row.tdw[i];
        io_metadata.m_localTypeName = corvo_wstring(row.localName[i]);
        if (KEEP != row.displaySize[i])
        {
            io_metadata.m_displaySize = row.displaySize[i];
        }
        // Only BIGINT has non-zero entries: 19 signed and 20 unsigned, written straight to
        // precision without SetPrecision's checks.
        if (row.bigintSize[i])
        {
            io_metadata.m_columnSize = row.bigintSize[i];
            io_metadata.m_precision = row.bigintSize[i];
        }
    }
}
} // namespace Corvo::Support
