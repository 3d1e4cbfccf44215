// The system's own numbering of every C and SQL type: the index of the converter tables and the
// code every type metadata carries. ODBC's numbers are mapped onto it at the boundary.
#pragma once

#include <cstdint>

namespace Corvo::Support {
// X(code, member) in code order; C types 0 to 38, SQL types 39 to 80.
#define CORVO_TDW_TYPES(X)                                                                                             \
    X(0, TDW_C_CHAR)                                                                                                   \
    X(1, TDW_C_BIT)                                                                                                    \
    X(2, TDW_C_WCHAR) X(3, TDW_C_BINARY) X(4, TDW_C_NUMERIC) X(5, TDW_C_STINYINT) X(6, TDW_C_UTINYINT) X(              \
        7, TDW_C_TINYINT) X(8, TDW_C_SBIGINT) X(9, TDW_C_UBIGINT) X(10, TDW_C_SSHORT) X(11, TDW_C_USHORT)              \
        X(12, TDW_C_SHORT) X(13, TDW_C_SLONG) X(14, TDW_C_ULONG) X(15, TDW_C_LONG) X(16, TDW_C_FLOAT) X(               \
            17, TDW_C_DOUBLE) X(18, TDW_C_TYPE_DATE) X(19, TDW_C_TYPE_TIME) X(20, TDW_C_TYPE_TIMESTAMP)                \
            X(21, TDW_C_INTERVAL_DAY) X(22, TDW_C_INTERVAL_DAY_TO_HOUR) X(23, TDW_C_INTERVAL_DAY_TO_MINUTE) X(         \
                24, TDW_C_INTERVAL_DAY_TO_SECOND) X(25, TDW_C_INTERVAL_HOUR) X(26, TDW_C_INTERVAL_HOUR_TO_MINUTE)      \
                X(27, TDW_C_INTERVAL_HOUR_TO_SECOND) X(28, TDW_C_INTERVAL_MINUTE) X(                                   \
                    29, TDW_C_INTERVAL_MINUTE_TO_SECOND) X(30, TDW_C_INTERVAL_MONTH) X(31, TDW_C_INTERVAL_SECOND)      \
                    X(32, TDW_C_INTERVAL_YEAR) X(33, TDW_C_INTERVAL_YEAR_TO_MONTH) X(34, TDW_C_GUID) X(35,             \
                                                                                                       TDW_C_DEFAULT)  \
                        X(36, TDW_C_XML) X(37, TDW_C_CUSTOM) X(38, TDW_C_NOTYPE) X(39, TDW_SQL_CHAR) X(                \
                            40, TDW_SQL_VARCHAR) X(41, TDW_SQL_LONGVARCHAR)                                            \
                            X(42, TDW_SQL_WCHAR) X(43, TDW_SQL_WVARCHAR) X(44, TDW_SQL_WLONGVARCHAR) X(                \
                                45, TDW_SQL_BIT) X(46, TDW_SQL_BINARY)                                                 \
                                X(47, TDW_SQL_VARBINARY) X(48, TDW_SQL_LONGVARBINARY) X(49, TDW_SQL_NUMERIC) X(        \
                                    50, TDW_SQL_DECIMAL) X(51, TDW_SQL_STINYINT) X(52, TDW_SQL_UTINYINT)               \
                                    X(53, TDW_SQL_SSMALLINT) X(54, TDW_SQL_USMALLINT) X(55, TDW_SQL_SINTEGER) X(       \
                                        56, TDW_SQL_UINTEGER) X(57, TDW_SQL_SBIGINT)                                   \
                                        X(58, TDW_SQL_UBIGINT) X(59, TDW_SQL_REAL) X(60, TDW_SQL_FLOAT)                \
                                            X(61, TDW_SQL_DOUBLE) X(62, TDW_SQL_TYPE_DATE) X(63, TDW_SQL_TYPE_TIME) X( \
                                                64, TDW_SQL_TYPE_TIMESTAMP) X(65, TDW_SQL_INTERVAL_DAY)                \
                                                X(66,                                                                  \
                                                  TDW_SQL_INTERVAL_DAY_TO_HOUR) X(67, TDW_SQL_INTERVAL_DAY_TO_MINUTE)  \
                                                    X(68, TDW_SQL_INTERVAL_DAY_TO_SECOND) X(69, TDW_SQL_INTERVAL_HOUR) \
                                                        X(70, TDW_SQL_INTERVAL_HOUR_TO_MINUTE)                         \
                                                            X(71, TDW_SQL_INTERVAL_HOUR_TO_SECOND)                     \
                                                                X(72, TDW_SQL_INTERVAL_MINUTE)                         \
                                                                    X(73, TDW_SQL_INTERVAL_MINUTE_TO_SECOND)           \
                                                                        X(74, TDW_SQL_INTERVAL_MONTH)                  \
                                                                            X(75, TDW_SQL_INTERVAL_SECOND) X(          \
                                                                                76, TDW_SQL_INTERVAL_YEAR)             \
                                                                                X(77, TDW_SQL_INTERVAL_YEAR_TO_MONTH)  \
                                                                                    X(78, TDW_SQL_GUID)                \
                                                                                        X(79, TDW_SQL_NOTYPE)          \
                                                                                            X(80, TDW_SQL_CUSTOM)

// Each enumerator takes its value from the code written in its own X entry rather than from its
// position in the list, so the numbers in CORVO_TDW_TYPES are the only source of the codes. For
// example, TDW_C_CHAR is 0 and TDW_SQL_CHAR is 39. The int32_t base gives the enum the same width
// as the int32_t codes that GetTDWTypeName takes.
enum TDWType : int32_t
{
// Turns each X(code, name) entry into an enumerator with an initializer. For example, X(39,
// TDW_SQL_CHAR) becomes "TDW_SQL_CHAR = 39,". The comma after the last entry is allowed in an enum
// body.
#define CORVO_TDW_ENUM(code, name) name = code,
    // The expansion brings in all 81 entries, codes 0 through 80. A new type needs an X entry with
    // a code no other entry uses, because two enumerators may share a value and the compiler will
    // not reject that. The helper macro is undefined right after use so that the name
    // CORVO_TDW_ENUM stays free for other expansions of the same list.
    CORVO_TDW_TYPES(CORVO_TDW_ENUM)
#undef CORVO_TDW_ENUM
};

// Fixed to int32_t with explicit values, so the two states keep the same width and numbers
// wherever they are passed as plain 32-bit integers.
enum TDWBufferOwnership : int32_t
{
    // Zero, the value a zero-initialized int32_t field of this type holds.
    TDW_BUFFER_OWNED = 0,
    // One, the only other state this enum defines.
    TDW_BUFFER_ATTACHED = 1,
};

// The name text of a code ("TDW_SQL_CHAR"); nullptr outside 0 to 80.
const char* GetTDWTypeName(int32_t in_type);
} // namespace Corvo::Support
