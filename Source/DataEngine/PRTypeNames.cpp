/*
 * Maps server type names to ODBC SQL type codes by walking an ordered rule table, where each rule
 * tests the name as a whole ignoring ASCII case, by exact prefix or by exact substring, and the
 * first rule that matches gives the answer. Two sentinel answers stand for character types, which
 * become the narrow or wide ODBC type only once the caller's wide flag is known. The same table
 * decides whether a name is known at all and gates the driver's own user data type codes, which
 * further prefix tests then pick. Narrow names and corvo_wstring names share one template path,
 * the wide ones read through a UTF-16 view of their buffer. The TypeText helpers read a length
 * parameter and strip parameters from a name.
 */
#include "PRTypeNames.h"

#include <array>
#include <charconv>
#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "PRAscii.h"

namespace Corvo::Presto {

namespace {
enum class Test
{
    Is,         // whole name, ignoring ASCII case
    StartsWith, // exact prefix
    Contains    // exact substring
};

// Answers that depend on the wide flag.
constexpr std::int16_t CHARACTER_TYPE = 0x7FFF;
// Both sentinels lie far from every ODBC code in the table, so FindSqlType can tell them from real
// answers and swap in the character type the wide flag selects.
constexpr std::int16_t FIXED_CHARACTER_TYPE = 0x7FFE;

// One table row: how to test the name, the text to test it with, and the SQL type or sentinel to
// return on a match.
struct Rule
{
    Test m_test;
    std::string_view m_text;
    std::int16_t m_answer;
};

// Tried in order, the first match answers: zoned times go to text before the timestamp and
// time prefixes look at them, and "timestamp" is tried before "time".
constexpr std::array<Rule, 30> RULES = {{
    {Test::Is, "boolean", SQL_BIT},
    {Test::Is, "bigint", SQL_BIGINT},
    {Test::Is, "double", SQL_DOUBLE},
    {Test::Is, "float", SQL_REAL},
    {Test::Is, "real", SQL_REAL},
    {Test::StartsWith, "decimal", SQL_DECIMAL},
    {Test::Is, "integer", SQL_INTEGER},
    {Test::Is, "tinyint", SQL_TINYINT},
    {Test::Is, "smallint", SQL_SMALLINT},
    {Test::StartsWith, "varchar", CHARACTER_TYPE},
    {Test::StartsWith, "ipaddress", CHARACTER_TYPE},
    {Test::StartsWith, "uuid", CHARACTER_TYPE},
    {Test::StartsWith, "char", FIXED_CHARACTER_TYPE},
    {Test::StartsWith, "varbinary", SQL_VARBINARY},
    {Test::StartsWith, "tdigest", SQL_VARBINARY},
    {Test::StartsWith, "hyperloglog", SQL_VARBINARY},
    {Test::StartsWith, "p4hyperloglog", SQL_VARBINARY},
    {Test::StartsWith, "setdigest", SQL_VARBINARY},
    {Test::StartsWith, "qdigest", SQL_VARBINARY},
    {Test::Is, "json", CHARACTER_TYPE},
    {Test::Is, "date", SQL_TYPE_DATE},
    {Test::Contains, "with time zone", CHARACTER_TYPE},
    {Test::StartsWith, "timestamp", SQL_TYPE_TIMESTAMP},
    {Test::StartsWith, "time", SQL_TYPE_TIME},
    {Test::Is, "interval year to month", SQL_INTERVAL_YEAR_TO_MONTH},
    {Test::Is, "interval day to second", SQL_INTERVAL_DAY_TO_SECOND},
    {Test::StartsWith, "array", CHARACTER_TYPE},
    {Test::StartsWith, "map", CHARACTER_TYPE},
    {Test::StartsWith, "row", CHARACTER_TYPE},
    {Test::Is, "unknown", CHARACTER_TYPE},
}};

// Case is ignored only by Is: "decimal(10,2)" matches the decimal prefix and gives SQL_DECIMAL,
// but "DECIMAL(10,2)" matches no rule at all.
template <typename CharT>
bool Matches(const Rule& in_rule, std::basic_string_view<CharT> in_name)
{
    switch (in_rule.m_test)
    {
        case Test::Is:
            return AsciiIEquals(in_name, in_rule.m_text);
        case Test::StartsWith:
            return StartsWithExact(in_name, in_rule.m_text);
        case Test::Contains:
            return ContainsExact(in_name, in_rule.m_text);
    }
    return false;
}

template <typename CharT>
bool FindSqlType(std::basic_string_view<CharT> in_name, bool in_isWide, std::int16_t& out_type)
{
    // The order is what makes overlapping names work: "timestamp(3) with time zone" meets the
    // Contains rule first and becomes text, "timestamp(3)" reaches the timestamp prefix, and
    // "time(3)" fails that prefix and falls to "time".
    for (const Rule& rule : RULES)
    {
        if (!Matches(rule, in_name))
            continue;
        // Sentinels become the character type of the wanted width; for example "char(5)" gives
        // SQL_WCHAR when wide and SQL_CHAR otherwise.
        if (CHARACTER_TYPE == rule.m_answer)
            out_type = in_isWide ? SQL_WVARCHAR : SQL_VARCHAR;
        else if (FIXED_CHARACTER_TYPE == rule.m_answer)
            out_type = in_isWide ? SQL_WCHAR : SQL_CHAR;
        else
            out_type = rule.m_answer;
        return true;
    }
    return false;
}

template <typename CharT>
std::int16_t UserDataType(std::basic_string_view<CharT> in_name)
{
    // A connector's own type is plain text to the driver, whatever its name starts with
    // ("jsonpath" is no json).
    std::int16_t known = 0;
    // Only names some rule classifies can get a code, and the wide flag is irrelevant here because
    // only the match matters; "jsonpath" matches no rule, since json must be the whole name, and
    // so gets PR_UDT_NONE.
    if (!FindSqlType(in_name, false, known))
        return PR_UDT_NONE;
    // Composite names are told apart by prefix alone, so "array(map(varchar,integer))" gives
    // PR_UDT_ARRAY whatever its element types.
    if (StartsWithExact(in_name, "row"))
        return PR_UDT_ROW;
    if (StartsWithExact(in_name, "array"))
        return PR_UDT_ARRAY;
    if (StartsWithExact(in_name, "map"))
        return PR_UDT_MAP;
    if (StartsWithExact(in_name, "json"))
        return PR_UDT_JSON;
    // Timestamp is tested before time because "timestamp" also starts with "time"; "time(3) with
    // time zone" gives PR_UDT_TIME_WITH_TIME_ZONE.
    if (ContainsExact(in_name, "with time zone"))
    {
        if (StartsWithExact(in_name, "timestamp"))
            return PR_UDT_TIMESTAMP_WITH_TIME_ZONE;
        if (StartsWithExact(in_name, "time"))
            return PR_UDT_TIME_WITH_TIME_ZONE;
    }
    return PR_UDT_NONE;
}

// A null string gives an empty view, which no rule matches; otherwise the view points into
// in_text's buffer and is valid only while in_text lives.
std::u16string_view View(const Support::corvo_wstring& in_text)
{
    if (in_text.IsNull())
        return {};
    return {in_text.GetConstBuffer(), static_cast<size_t>(in_text.GetLength())};
}
} // namespace

std::int16_t GetSqlTypeForTypeName(std::string_view in_typeName, bool in_isWide)
{
    std::int16_t type = 0;
    if (!FindSqlType(in_typeName, in_isWide, type))
        type = in_isWide ? SQL_WVARCHAR : SQL_VARCHAR;
    return type;
}

std::int16_t GetSqlTypeForTypeName(const Support::corvo_wstring& in_typeName, bool in_isWide)
{
    std::int16_t type = 0;
    if (!FindSqlType(View(in_typeName), in_isWide, type))
        type = in_isWide ? SQL_WVARCHAR : SQL_VARCHAR;
    return type;
}

bool IsKnownTypeName(std::string_view in_typeName)
{
    std::int16_t type = 0;
    // The wide flag is irrelevant because only whether some rule matched is asked.
    return FindSqlType(in_typeName, false, type);
}

std::int16_t GetUserDataType(std::string_view in_typeName)
{
    return UserDataType(in_typeName);
}

std::int16_t GetUserDataType(const Support::corvo_wstring& in_typeName)
{
    return UserDataType(View(in_typeName));
}

namespace TypeText {
// For "varchar(20)" the digits are "20" and the result is 20. For "decimal(10,2)" from_chars stops
// at the comma, so end falls short and the call fails. A sign, an empty "()" and a value above
// UINT32_MAX fail too, and out_length is left untouched.
bool ParseTypeLength(std::string_view in_typeName, std::uint32_t& out_length)
{
    const size_t open = in_typeName.find('(');
    if (std::string_view::npos == open)
        return false;
    const size_t close = in_typeName.find(')', open + 1);
    if (std::string_view::npos == close)
        return false;
    const std::string_view digits = in_typeName.substr(open + 1, close - open - 1);
    if (digits.empty())
        return false;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if ((error != std::errc()) || (end != digits.data() + digits.size()))
        return false;
    out_length = value;
    return true;
}

// Names without a parameter come back unchanged, so "time with time zone" needs no special case; a
// zoned name with a parameter is rebuilt because the parameter sits mid-name, and anything else is
// cut at its first "(", so "array(varchar(10))" becomes "array".
std::string RemoveTypeParameters(std::string_view in_typeName)
{
    const size_t open = in_typeName.find('(');
    if (std::string_view::npos == open)
        return std::string(in_typeName);
    if (ContainsExact(in_typeName, "with time zone"))
    {
        if (StartsWithExact(in_typeName, "timestamp"))
            return "timestamp with time zone";
        if (StartsWithExact(in_typeName, "time"))
            return "time with time zone";
    }
    return std::string(in_typeName.substr(0, open));
}
} // namespace TypeText

} // namespace Corvo::Presto
