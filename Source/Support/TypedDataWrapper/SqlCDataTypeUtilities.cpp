/*
 * Sorts ODBC C type codes into groups such as integer, interval or date/time, gives each known
 * code its ODBC name, and works out whether an integer binding implies an unsigned SQL column.
 * Each predicate compares against the fixed codes in the anonymous-namespace enums, and
 * IsDateTimeType reuses IsTimeOrTimestampType. Name lookup scans a fixed table. InferUnsignedness
 * combines the C type with the SQL type read from its metadata.
 */
#include "TypedDataWrapper/SqlCDataTypeUtilities.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "NumberConverter.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo::Support;

namespace {
// The ODBC C type codes this class knows by name.
enum : int16_t
{
    C_CHAR = 1,
    C_WCHAR = -8,
    C_BIT = -7,
    C_BINARY = -2,
    C_NUMERIC = 2,
    C_STINYINT = -26,
    C_UTINYINT = -28,
    C_TINYINT = -6,
    C_SBIGINT = -25,
    C_UBIGINT = -27,
    C_SSHORT = -15,
    C_USHORT = -17,
    C_SHORT = 5,
    C_SLONG = -16,
    C_ULONG = -18,
    C_LONG = 4,
    C_FLOAT = 7,
    C_DOUBLE = 8,
    C_DATE = 9,
    C_TIME = 10,
    C_TIMESTAMP = 11,
    C_TYPE_DATE = 91,
    C_TYPE_TIME = 92,
    C_TYPE_TIMESTAMP = 93,
    C_DEFAULT = 99,
    C_INTERVAL_FIRST = 101,
    C_INTERVAL_LAST = 113,
};

// The SQL type codes that decide InferUnsignedness.
enum : int16_t
{
    SQL_TINYINT_CODE = -6,
    SQL_INTEGER_CODE = 4,
    SQL_BIGINT_CODE = -5,
};

// One entry of the code-to-name table; the names are UTF-16 literals, so they convert straight to
// corvo_wstring.
struct CTypeName
{
    int16_t m_code;
    const char16_t* m_name;
};

// Searched linearly, so entry order does not matter; codes 101 to 113 are the interval types,
// written here as literals.
constexpr std::array<CTypeName, 37> C_TYPE_NAMES{{
    {C_CHAR, u"SQL_C_CHAR"},
    {C_WCHAR, u"SQL_C_WCHAR"},
    {C_BIT, u"SQL_C_BIT"},
    {C_BINARY, u"SQL_C_BINARY"},
    {C_NUMERIC, u"SQL_C_NUMERIC"},
    {C_STINYINT, u"SQL_C_STINYINT"},
    {C_UTINYINT, u"SQL_C_UTINYINT"},
    {C_TINYINT, u"SQL_C_TINYINT"},
    {C_SBIGINT, u"SQL_C_SBIGINT"},
    {C_UBIGINT, u"SQL_C_UBIGINT"},
    {C_SSHORT, u"SQL_C_SSHORT"},
    {C_USHORT, u"SQL_C_USHORT"},
    {C_SHORT, u"SQL_C_SHORT"},
    {C_SLONG, u"SQL_C_SLONG"},
    {C_ULONG, u"SQL_C_ULONG"},
    {C_LONG, u"SQL_C_LONG"},
    {C_FLOAT, u"SQL_C_FLOAT"},
    {C_DOUBLE, u"SQL_C_DOUBLE"},
    {C_TYPE_TIME, u"SQL_C_TYPE_TIME"},
    {C_TYPE_TIMESTAMP, u"SQL_C_TYPE_TIMESTAMP"},
    {101, u"SQL_C_INTERVAL_YEAR"},
    {102, u"SQL_C_INTERVAL_MONTH"},
    {103, u"SQL_C_INTERVAL_DAY"},
    {104, u"SQL_C_INTERVAL_HOUR"},
    {105, u"SQL_C_INTERVAL_MINUTE"},
    {106, u"SQL_C_INTERVAL_SECOND"},
    {107, u"SQL_C_INTERVAL_YEAR_TO_MONTH"},
    {108, u"SQL_C_INTERVAL_DAY_TO_HOUR"},
    {109, u"SQL_C_INTERVAL_DAY_TO_MINUTE"},
    {110, u"SQL_C_INTERVAL_DAY_TO_SECOND"},
    {111, u"SQL_C_INTERVAL_HOUR_TO_MINUTE"},
    {112, u"SQL_C_INTERVAL_HOUR_TO_SECOND"},
    {113, u"SQL_C_INTERVAL_MINUTE_TO_SECOND"},
    {C_DATE, u"SQL_C_DATE"},
    {C_TIME, u"SQL_C_TIME"},
    {C_TIMESTAMP, u"SQL_C_TIMESTAMP"},
    {C_TYPE_DATE, u"SQL_C_TYPE_DATE"},
}};

// Signed, unsigned and plain variants of every integer width; both IsIntegerType and
// IsNonBasicCType read this list.
constexpr std::array<int16_t, 11> INTEGER_C_TYPES{C_STINYINT, C_UTINYINT, C_TINYINT, C_SSHORT,  C_USHORT, C_SHORT,
                                                  C_SLONG,    C_ULONG,    C_LONG,    C_SBIGINT, C_UBIGINT};

// Linear scan of a fixed array; being constexpr, it can also run at compile time.
template <std::size_t N>
constexpr bool IsOneOf(int16_t in_code, const std::array<int16_t, N>& in_codes)
{
    return std::find(in_codes.begin(), in_codes.end(), in_code) != in_codes.end();
}
} // namespace

bool SqlCDataTypeUtilities::IsCharacterOrBinaryType(int16_t in_cType) const
{
    return (C_CHAR == in_cType) || (C_WCHAR == in_cType) || (C_BINARY == in_cType);
}

bool SqlCDataTypeUtilities::IsApproximateNumericType(int16_t in_cType) const
{
    return (C_FLOAT == in_cType) || (C_DOUBLE == in_cType);
}

bool SqlCDataTypeUtilities::IsExactNumericType(int16_t in_cType) const
{
    return C_NUMERIC == in_cType;
}

bool SqlCDataTypeUtilities::IsDateTimeType(int16_t in_cType) const
{
    // Of the two date codes, only C_TYPE_DATE (91) is tested here.
    return (C_TYPE_DATE == in_cType) || (C_TYPE_TIME == in_cType) || IsTimeOrTimestampType(in_cType);
}

bool SqlCDataTypeUtilities::IsIntegerType(int16_t in_cType) const
{
    return IsOneOf(in_cType, INTEGER_C_TYPES);
}

bool SqlCDataTypeUtilities::IsIntervalType(int16_t in_cType) const
{
    // Inclusive range covering all 13 interval codes.
    return (C_INTERVAL_FIRST <= in_cType) && (in_cType <= C_INTERVAL_LAST);
}

bool SqlCDataTypeUtilities::IsTimeOrTimestampType(int16_t in_cType) const
{
    return (C_TIME == in_cType) || (C_TIMESTAMP == in_cType) || (C_TYPE_TIME == in_cType) ||
           (C_TYPE_TIMESTAMP == in_cType);
}

corvo_wstring& SqlCDataTypeUtilities::GetStringForCType(int16_t in_cType, corvo_wstring& out_name) const
{
    const auto it = std::find_if(C_TYPE_NAMES.begin(), C_TYPE_NAMES.end(),
                                 [in_cType](const CTypeName& in_entry) { return in_entry.m_code == in_cType; });
    // Unknown codes come back as their decimal text, e.g. 42 gives "42", so this lookup never
    // fails.
    out_name =
        (C_TYPE_NAMES.end() != it) ? corvo_wstring(it->m_name) : NumberConverter::ConvertInt16ToWString(in_cType);
    return out_name;
}

bool SqlCDataTypeUtilities::IsNonBasicCType(int16_t in_cType) const
{
    // These and the integer types are the basic C types; everything else, including C_BIT,
    // C_NUMERIC, the floating types, the time types and the intervals, counts as non-basic.
    constexpr std::array<int16_t, 6> otherBasic{C_CHAR, C_WCHAR, C_BINARY, C_DATE, C_TYPE_DATE, C_DEFAULT};
    return !(IsOneOf(in_cType, INTEGER_C_TYPES) || IsOneOf(in_cType, otherBasic));
}

bool SqlCDataTypeUtilities::IsUnsignedType(int16_t in_cType) const
{
    return (C_UTINYINT == in_cType) || (C_UBIGINT == in_cType) || (C_ULONG == in_cType) || (C_USHORT == in_cType);
}

// Returns true when the pairing decides the signedness, and stores the answer in io_isUnsigned. On
// false the caller's value is normally left as it was; the C_SHORT and C_LONG cases are the
// exception, since they always store false.
bool SqlCDataTypeUtilities::InferUnsignedness(const SqlCTypeMetadata& in_cMetadata,
                                              const SqlTypeMetadata& in_sqlMetadata, bool& io_isUnsigned) const
{
    const int16_t sqlType = in_sqlMetadata.GetSqlType();
    const bool isIntegerOrBigint = (SQL_INTEGER_CODE == sqlType) || (SQL_BIGINT_CODE == sqlType);
    // A signed C type of a given width says the SQL type is signed only where that width
    // could hold the SQL type's values.
    const auto signedWhen = [&io_isUnsigned](bool in_decides) {
        if (in_decides)
        {
            io_isUnsigned = false;
        }
        return in_decides;
    };
    const int16_t cType = in_cMetadata.GetCType();
    switch (cType)
    {
        // An unsigned C type always means unsigned, whatever the SQL type.
        case C_UTINYINT:
        case C_USHORT:
        case C_ULONG:
        case C_UBIGINT:
            io_isUnsigned = true;
            return true;
        // A signed one-byte C type decides signed for every SQL type.
        case C_STINYINT:
            io_isUnsigned = false;
            return true;
        case C_SSHORT:
            // Worked: SQL_SMALLINT with C_SSHORT returns true and stores signed; SQL_TINYINT
            // returns false and leaves io_isUnsigned untouched.
            return signedWhen(SQL_TINYINT_CODE != sqlType);
        case C_SLONG:
            // Only SQL_INTEGER and SQL_BIGINT are decided here; e.g. SQL_SMALLINT with C_SLONG
            // returns false.
            return signedWhen(isIntegerOrBigint);
        case C_SBIGINT:
            return signedWhen(SQL_BIGINT_CODE == sqlType);
        // IsUnsignedType is false for the plain codes, so these three cases store false; C_TINYINT
        // decides for every SQL type.
        case C_TINYINT:
            io_isUnsigned = IsUnsignedType(cType);
            return true;
        case C_SHORT:
            io_isUnsigned = IsUnsignedType(cType);
            // The return value follows the same SQL_TINYINT rule as C_SSHORT.
            return io_isUnsigned || (SQL_TINYINT_CODE != sqlType);
        case C_LONG:
            io_isUnsigned = IsUnsignedType(cType);
            return io_isUnsigned || isIntegerOrBigint;
        // Non-integer C types give no hint, and io_isUnsigned is not touched.
        default:
            return false;
    }
}
