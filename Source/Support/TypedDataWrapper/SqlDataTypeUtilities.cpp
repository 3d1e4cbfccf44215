/*
 * Answers questions about standard SQL type codes: which group a code belongs to, its name, its
 * default column size, its TDW type and its OLE DB type. Most answers come from one table searched
 * by Find, using the signed or unsigned column where asked. Codes missing from the table fall back
 * to 0, "UNKNOWN" or TDW_SQL_NOTYPE. The constructor builds a name-to-code map for
 * GetSqlTypeForTypeName, and TDW names come from an array built out of the CORVO_TDW_TYPES list.
 */
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

#include <string>

namespace Corvo::Support {
namespace {
// One row per SQL code; the signed and unsigned TDW and OLE DB columns differ only for the four
// integer codes -6, -5, 4 and 5.
struct SqlTypeRow
{
    int16_t sqlType;
    const char* name;
    TDWType signedTdw;
    TDWType unsignedTdw;
    int64_t columnSize; // default column size; -5 has 19 signed, 20 unsigned
    uint16_t oledbSigned;
    uint16_t oledbUnsigned;
};

// The 39 standard SQL types.
constexpr SqlTypeRow SQL_TYPES[] = {
    {-5, "SQL_BIGINT", TDW_SQL_SBIGINT, TDW_SQL_UBIGINT, 19, 20, 21},
    {-2, "SQL_BINARY", TDW_SQL_BINARY, TDW_SQL_BINARY, 0, 128, 128},
    {-7, "SQL_BIT", TDW_SQL_BIT, TDW_SQL_BIT, 1, 11, 11},
    {1, "SQL_CHAR", TDW_SQL_CHAR, TDW_SQL_CHAR, 0, 129, 129},
    {9, "SQL_DATE", TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_DATE, 10, 133, 133},
    {3, "SQL_DECIMAL", TDW_SQL_DECIMAL, TDW_SQL_DECIMAL, 0, 14, 14},
    {8, "SQL_DOUBLE", TDW_SQL_DOUBLE, TDW_SQL_DOUBLE, 15, 5, 5},
    {6, "SQL_FLOAT", TDW_SQL_FLOAT, TDW_SQL_FLOAT, 0, 4, 4},
    {-11, "SQL_GUID", TDW_SQL_GUID, TDW_SQL_GUID, 36, 72, 72},
    {4, "SQL_INTEGER", TDW_SQL_SINTEGER, TDW_SQL_UINTEGER, 10, 3, 19},
    {103, "SQL_INTERVAL_DAY", TDW_SQL_INTERVAL_DAY, TDW_SQL_INTERVAL_DAY, 2, 3, 3},
    {108, "SQL_INTERVAL_DAY_TO_HOUR", TDW_SQL_INTERVAL_DAY_TO_HOUR, TDW_SQL_INTERVAL_DAY_TO_HOUR, 5, 129, 129},
    {109, "SQL_INTERVAL_DAY_TO_MINUTE", TDW_SQL_INTERVAL_DAY_TO_MINUTE, TDW_SQL_INTERVAL_DAY_TO_MINUTE, 8, 129, 129},
    {110, "SQL_INTERVAL_DAY_TO_SECOND", TDW_SQL_INTERVAL_DAY_TO_SECOND, TDW_SQL_INTERVAL_DAY_TO_SECOND, 18, 129, 129},
    {104, "SQL_INTERVAL_HOUR", TDW_SQL_INTERVAL_HOUR, TDW_SQL_INTERVAL_HOUR, 2, 3, 3},
    {111, "SQL_INTERVAL_HOUR_TO_MINUTE", TDW_SQL_INTERVAL_HOUR_TO_MINUTE, TDW_SQL_INTERVAL_HOUR_TO_MINUTE, 5, 129, 129},
    {112, "SQL_INTERVAL_HOUR_TO_SECOND", TDW_SQL_INTERVAL_HOUR_TO_SECOND, TDW_SQL_INTERVAL_HOUR_TO_SECOND, 15, 129,
     129},
    {105, "SQL_INTERVAL_MINUTE", TDW_SQL_INTERVAL_MINUTE, TDW_SQL_INTERVAL_MINUTE, 2, 3, 3},
    {113, "SQL_INTERVAL_MINUTE_TO_SECOND", TDW_SQL_INTERVAL_MINUTE_TO_SECOND, TDW_SQL_INTERVAL_MINUTE_TO_SECOND, 12,
     129, 129},
    {102, "SQL_INTERVAL_MONTH", TDW_SQL_INTERVAL_MONTH, TDW_SQL_INTERVAL_MONTH, 2, 3, 3},
    {106, "SQL_INTERVAL_SECOND", TDW_SQL_INTERVAL_SECOND, TDW_SQL_INTERVAL_SECOND, 9, 129, 129},
    {101, "SQL_INTERVAL_YEAR", TDW_SQL_INTERVAL_YEAR, TDW_SQL_INTERVAL_YEAR, 2, 3, 3},
    {107, "SQL_INTERVAL_YEAR_TO_MONTH", TDW_SQL_INTERVAL_YEAR_TO_MONTH, TDW_SQL_INTERVAL_YEAR_TO_MONTH, 5, 129, 129},
    {-4, "SQL_LONGVARBINARY", TDW_SQL_LONGVARBINARY, TDW_SQL_LONGVARBINARY, 0, 128, 128},
    {-1, "SQL_LONGVARCHAR", TDW_SQL_LONGVARCHAR, TDW_SQL_LONGVARCHAR, 0, 129, 129},
    {2, "SQL_NUMERIC", TDW_SQL_NUMERIC, TDW_SQL_NUMERIC, 0, 131, 131},
    {7, "SQL_REAL", TDW_SQL_REAL, TDW_SQL_REAL, 7, 4, 4},
    {5, "SQL_SMALLINT", TDW_SQL_SSMALLINT, TDW_SQL_USMALLINT, 5, 2, 18},
    {10, "SQL_TIME", TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIME, 0, 134, 134},
    {11, "SQL_TIMESTAMP", TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, 0, 135, 135},
    {-6, "SQL_TINYINT", TDW_SQL_STINYINT, TDW_SQL_UTINYINT, 3, 16, 17},
    {91, "SQL_TYPE_DATE", TDW_SQL_TYPE_DATE, TDW_SQL_TYPE_DATE, 10, 133, 133},
    {92, "SQL_TYPE_TIME", TDW_SQL_TYPE_TIME, TDW_SQL_TYPE_TIME, 0, 134, 134},
    {93, "SQL_TYPE_TIMESTAMP", TDW_SQL_TYPE_TIMESTAMP, TDW_SQL_TYPE_TIMESTAMP, 0, 135, 135},
    {-3, "SQL_VARBINARY", TDW_SQL_VARBINARY, TDW_SQL_VARBINARY, 0, 128, 128},
    {12, "SQL_VARCHAR", TDW_SQL_VARCHAR, TDW_SQL_VARCHAR, 0, 129, 129},
    {-8, "SQL_WCHAR", TDW_SQL_WCHAR, TDW_SQL_WCHAR, 0, 130, 130},
    {-10, "SQL_WLONGVARCHAR", TDW_SQL_WLONGVARCHAR, TDW_SQL_WLONGVARCHAR, 0, 130, 130},
    {-9, "SQL_WVARCHAR", TDW_SQL_WVARCHAR, TDW_SQL_WVARCHAR, 0, 130, 130},
};
// Guards the row count, so a row added or dropped is caught at compile time.
static_assert(std::size(SQL_TYPES) == 39);

// Linear search returning the first matching row, or null for an unknown code.
const SqlTypeRow* Find(int16_t in_type)
{
    for (const SqlTypeRow& row : SQL_TYPES)
    {
        if (row.sqlType == in_type)
        {
            return &row;
        }
    }
    return nullptr;
}

// Each entry of CORVO_TDW_TYPES becomes its stringized name, so a name's array position is its
// place in that list.
constexpr const char* TDW_NAMES[] = {
#define CORVO_TDW_NAME(code, name) #name,
    CORVO_TDW_TYPES(CORVO_TDW_NAME)
#undef CORVO_TDW_NAME
};
} // namespace

const char* GetTDWTypeName(int32_t in_type)
{
    // The TDW value is used directly as the array index, from 0 up to TDW_SQL_CUSTOM; any other
    // value gives null.
    return (in_type >= 0 && in_type <= TDW_SQL_CUSTOM) ? TDW_NAMES[in_type] : nullptr;
}

SqlDataTypeUtilities::SqlDataTypeUtilities()
{
    // Keys are the wide forms of the table names; e.g. "SQL_INTEGER" maps to 4.
    for (const SqlTypeRow& row : SQL_TYPES)
    {
        m_typeNames.emplace(corvo_wstring(row.name), row.sqlType);
    }
}

SqlDataTypeUtilities::~SqlDataTypeUtilities() = default;

bool SqlDataTypeUtilities::IsAnyCharacterType(int16_t t) const
{
    return IsCharacterType(t) || IsWideCharacterType(t);
}
bool SqlDataTypeUtilities::IsApproximateNumericType(int16_t t) const
{
    return 6 == t || 7 == t || 8 == t;
}
bool SqlDataTypeUtilities::IsBinaryType(int16_t t) const
{
    return -2 == t || -3 == t || -4 == t;
}
bool SqlDataTypeUtilities::IsCharacterType(int16_t t) const
{
    return 1 == t || 12 == t || -1 == t;
}
bool SqlDataTypeUtilities::IsCharacterOrBinaryType(int16_t t) const
{
    return IsBinaryType(t) || IsCharacterType(t) || IsWideCharacterType(t);
}
bool SqlDataTypeUtilities::IsDatetimeType(int16_t t) const
{
    return 9 == t || 91 == t || IsTimeOrTimestampType(t);
}
bool SqlDataTypeUtilities::IsExactNumericType(int16_t t) const
{
    return 2 == t || 3 == t;
}
bool SqlDataTypeUtilities::IsIntegerType(int16_t t) const
{
    // The integer codes are TINYINT, BIGINT, INTEGER and SMALLINT; -7 is not among them.
    return -6 == t || -5 == t || 4 == t || 5 == t;
}
bool SqlDataTypeUtilities::IsIntervalType(int16_t t) const
{
    return t >= 101 && t <= 113;
}
bool SqlDataTypeUtilities::IsLongDataType(int16_t t) const
{
    // The long types are LONGVARCHAR, LONGVARBINARY and WLONGVARCHAR.
    return -1 == t || -4 == t || -10 == t;
}
bool SqlDataTypeUtilities::IsNumericType(int16_t t) const
{
    return IsApproximateNumericType(t) || IsExactNumericType(t) || IsIntegerType(t);
}
bool SqlDataTypeUtilities::IsSupportedCustomType(int16_t) const
{
    return false;
}
bool SqlDataTypeUtilities::IsSupportedType(int16_t t) const
{
    // A code is supported when any of these groups claims it; SQL_BIT (-7) belongs to none of the
    // groups tested.
    return IsCharacterOrBinaryType(t) || IsNumericType(t) || IsDatetimeType(t) || IsIntervalType(t) || IsGuidType(t) ||
           IsSupportedCustomType(t);
}
bool SqlDataTypeUtilities::IsTimeOrTimestampType(int16_t t) const
{
    return 10 == t || 11 == t || 92 == t || 93 == t;
}
bool SqlDataTypeUtilities::IsGuidType(int16_t t) const
{
    return -11 == t;
}
bool SqlDataTypeUtilities::IsWideCharacterType(int16_t t) const
{
    return -8 == t || -9 == t || -10 == t;
}
bool SqlDataTypeUtilities::IsCustomPredicate(int16_t) const
{
    return false;
}
int32_t SqlDataTypeUtilities::GetCustomValue() const
{
    return 4;
}

int64_t SqlDataTypeUtilities::GetDefaultColumnSize(int16_t in_type, bool in_isUnsigned) const
{
    const SqlTypeRow* row = Find(in_type);
    if (nullptr == row)
    {
        return 0;
    }
    // Only -5 depends on signedness; an unsigned SQL_INTEGER still gives 10, and unknown codes
    // give 0.
    return (-5 == in_type && in_isUnsigned) ? 20 : row->columnSize;
}

corvo_wstring SqlDataTypeUtilities::GetStringForSqlType(int16_t in_type) const
{
    const SqlTypeRow* row = Find(in_type);
    return corvo_wstring(row ? row->name : "UNKNOWN");
}

corvo_wstring SqlDataTypeUtilities::GetStringForTDWType(int32_t in_type) const
{
    // Values below TDW_SQL_CHAR or above TDW_SQL_CUSTOM are named "TDW_SQL_NOTYPE".
    return corvo_wstring((in_type >= TDW_SQL_CHAR && in_type <= TDW_SQL_CUSTOM) ? GetTDWTypeName(in_type)
                                                                                : "TDW_SQL_NOTYPE");
}

TDWType SqlDataTypeUtilities::GetTDWTypeForSqlType(int16_t in_type, bool in_isSigned) const
{
    const SqlTypeRow* row = Find(in_type);
    if (nullptr == row)
    {
        return TDW_SQL_NOTYPE;
    }
    // in_isSigned chooses the column; e.g. SQL_INTEGER gives TDW_SQL_SINTEGER or TDW_SQL_UINTEGER.
    return in_isSigned ? row->signedTdw : row->unsignedTdw;
}

int16_t SqlDataTypeUtilities::GetSqlTypeForTypeName(corvo_wstring in_name) const
{
    // in_name is a copy, so trimming does not change the caller's string; a name not in the table
    // returns 0.
    in_name.Trim();
    const auto it = m_typeNames.find(in_name);
    return it == m_typeNames.end() ? 0 : it->second;
}

// Gives the subcode that goes with GetVerboseSqlType: 1, 2 and 3 for date, time and timestamp; the
// interval code minus 100 for intervals (e.g. 103 gives 3); and 0 otherwise. Because these values
// overlap, the verbose type tells which one is meant.
int16_t SqlDataTypeUtilities::GetDatetimeIntervalCode(int16_t in_type) const
{
    switch (in_type)
    {
        case 9:
        case 91:
            return 1;
        case 10:
        case 92:
            return 2;
        case 11:
        case 93:
            return 3;
        default:
            return IsIntervalType(in_type) ? static_cast<int16_t>(in_type - 100) : 0;
    }
}

// Folds every date and time code to 9 and every interval code to 10, ODBC's verbose datetime and
// interval types; all other codes pass through unchanged.
int16_t SqlDataTypeUtilities::GetVerboseSqlType(int16_t in_type) const
{
    if (9 == in_type || 91 == in_type || IsTimeOrTimestampType(in_type))
    {
        return 9;
    }
    return IsIntervalType(in_type) ? 10 : in_type;
}

// Unknown codes give 0; e.g. SQL_BIGINT gives 20 when signed and 21 when unsigned.
uint16_t SqlDataTypeUtilities::GetOLEDBTypeForSqlType(int16_t in_type, bool in_isSigned) const
{
    const SqlTypeRow* row = Find(in_type);
    if (nullptr == row)
    {
        return 0;
    }
    return in_isSigned ? row->oledbSigned : row->oledbUnsigned;
}
} // namespace Corvo::Support
