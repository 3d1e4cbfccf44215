// Classification of the server's type names (varchar(20), decimal(10,2), array(integer)...):
// the ODBC SQL type a column of that type is reported as, and the driver's own code for the
// composite and zoned types.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "corvo_wstring.h"

namespace Corvo::Presto {

// The driver's own type codes, reported as USER_DATA_TYPE and in the type-information table.
enum PRUserDataType : std::int16_t
{
    PR_UDT_NONE = 0,
    PR_UDT_ROW = 16384,
    PR_UDT_ARRAY = 16385,
    PR_UDT_MAP = 16386,
    PR_UDT_JSON = 16387,
    PR_UDT_TIME_WITH_TIME_ZONE = 16388,
    PR_UDT_TIMESTAMP_WITH_TIME_ZONE = 16389,
    PR_UDT_UUID = 16390,
    PR_UDT_IPADDRESS = 16391,
    PR_UDT_HYPERLOGLOG = 16392,
    PR_UDT_P4HYPERLOGLOG = 16393,
    PR_UDT_SETDIGEST = 16394,
    PR_UDT_QDIGEST = 16395,
    PR_UDT_TDIGEST = 16396
};

// Whole-name tests ignore ASCII case; prefix and substring tests are exact, so callers that read
// names from metadata tables lower-case them first. in_isWide reports character types as the wide
// ODBC types. A name no rule knows (a connector's own type: geometry, color, ObjectId...) is
// reported as the character type, its values as the text the server sends: one such column must
// not make a whole result or column listing fail.
std::int16_t GetSqlTypeForTypeName(std::string_view in_typeName, bool in_isWide);
std::int16_t GetSqlTypeForTypeName(const Support::corvo_wstring& in_typeName, bool in_isWide);

// Whether a rule classifies the name (false: a type reported as text of the default length).
bool IsKnownTypeName(std::string_view in_typeName);

std::int16_t GetUserDataType(std::string_view in_typeName);
std::int16_t GetUserDataType(const Support::corvo_wstring& in_typeName);

namespace TypeText {
// The number between the first "(" and the first ")" after it; false when either is missing or
// the text there is not a non-negative number.
bool ParseTypeLength(std::string_view in_typeName, std::uint32_t& out_length);

// The name without its parameters: "varchar(10)" -> "varchar", "timestamp(3) with time zone" ->
// "timestamp with time zone".
std::string RemoveTypeParameters(std::string_view in_typeName);
} // namespace TypeText

} // namespace Corvo::Presto
