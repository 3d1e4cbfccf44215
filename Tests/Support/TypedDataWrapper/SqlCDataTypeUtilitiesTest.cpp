/*
 * Checks SqlCDataTypeUtilities against numeric C type codes through one shared const instance. It
 * covers the names returned for codes, with unnamed codes coming back as their decimal text. It
 * checks the family predicates for every code from -30 to 120 against lists written out here. It
 * also checks how InferUnsignedness decides the unsigned flag from a bound C type and an SQL type.
 */
#include <gtest/gtest.h>

#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo::Support;

namespace {
// Shared by every test, so only const members are used on it.
const SqlCDataTypeUtilities s_utilities;

std::string NameOf(int16_t in_cType)
{
    corvo_wstring name;
    // The name comes back as a wide string and is converted to UTF-8 for comparison with plain
    // literals.
    return s_utilities.GetStringForCType(in_cType, name).GetAsUTF8();
}
} // namespace

TEST(SqlCDataTypeUtilities, NamesOfTheStandardCodes)
{
    // Codes with no standard name print as their number, including 0 and 16384.
    const std::vector<std::pair<int16_t, const char*>> names{
        {1, "SQL_C_CHAR"},
        {-8, "SQL_C_WCHAR"},
        {-7, "SQL_C_BIT"},
        {9, "SQL_C_DATE"},
        {-25, "SQL_C_SBIGINT"},
        {93, "SQL_C_TYPE_TIMESTAMP"},
        {113, "SQL_C_INTERVAL_MINUTE_TO_SECOND"},
        {-11, "-11"},
        {99, "99"},
        {16384, "16384"},
        {0, "0"},
    };
    for (const auto& [code, name] : names)
    {
        EXPECT_EQ(name, NameOf(code)) << code;
    }
}

// The families of every code from -30 to 120 against the rules, and the custom codes.
TEST(SqlCDataTypeUtilities, FamiliesOfTheCodes)
{
    const std::vector<int16_t> integers{-26, -28, -6, -15, -17, 5, -16, -18, 4, -25, -27};
    const std::vector<int16_t> basic{1, -8, -2, 9, 91, 99};
    for (int16_t code = -30; code <= 120; ++code)
    {
        SCOPED_TRACE(code);
        // count on a list with no repeats gives 0 or 1, used here as a bool.
        const bool isInteger = std::count(integers.begin(), integers.end(), code);
        const bool isTimeOrTimestamp = (10 == code) || (11 == code) || (92 == code) || (93 == code);
        EXPECT_EQ(isInteger, s_utilities.IsIntegerType(code));
        EXPECT_EQ((1 == code) || (-8 == code) || (-2 == code), s_utilities.IsCharacterOrBinaryType(code));
        EXPECT_EQ((7 == code) || (8 == code), s_utilities.IsApproximateNumericType(code));
        EXPECT_EQ(2 == code, s_utilities.IsExactNumericType(code));
        EXPECT_EQ(isTimeOrTimestamp, s_utilities.IsTimeOrTimestampType(code));
        EXPECT_EQ(isTimeOrTimestamp || (91 == code), s_utilities.IsDateTimeType(code));
        EXPECT_EQ((101 <= code) && (code <= 113), s_utilities.IsIntervalType(code));
        EXPECT_EQ((-28 == code) || (-27 == code) || (-18 == code) || (-17 == code), s_utilities.IsUnsignedType(code));
        // Non-basic means neither an integer code nor one of the basic codes, so the exact numeric
        // code 2 and both approximate codes count as non-basic.
        EXPECT_EQ(!(isInteger || std::count(basic.begin(), basic.end(), code)), s_utilities.IsNonBasicCType(code));
    }
    // 16384 is not a supported custom type yet still counts as non-basic.
    EXPECT_FALSE(s_utilities.IsSupportedCustomType(16384));
    EXPECT_TRUE(s_utilities.IsNonBasicCType(16384));
    EXPECT_EQ(4, s_utilities.GetExtendedCTypeValue());
}

TEST(SqlCDataTypeUtilities, SignednessFollowsFromTheBoundCType)
{
    // (C type, SQL type, result, isUnsigned afterwards when it started as the opposite)
    struct Case
    {
        int16_t m_cType;
        int16_t m_sqlType;
        bool m_result;
        bool m_unsigned;
    };
    const Case cases[] = {
        {-18, 5, true, true},   // SQL_C_ULONG
        {-26, 4, true, false},  // SQL_C_STINYINT
        {-16, 5, false, true},  // SQL_C_SLONG to SMALLINT: untouched
        {-16, -5, true, false}, // SQL_C_SLONG to BIGINT
        {-15, -6, false, true}, // SQL_C_SSHORT to TINYINT: untouched
        {-15, 4, true, false},  // SQL_C_SSHORT to INTEGER
        {-25, 4, false, true},  // SQL_C_SBIGINT to INTEGER: untouched
        {-6, 4, true, false},   // SQL_C_TINYINT
        {5, -6, false, false},  // SQL_C_SHORT to TINYINT: set to signed, not decided
        {4, 5, false, false},   // SQL_C_LONG to SMALLINT
        {4, 4, true, false},    // SQL_C_LONG to INTEGER
        {8, 4, false, true},    // SQL_C_DOUBLE: untouched
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.m_cType) + " to " + std::to_string(c.m_sqlType));
        SqlCTypeMetadata cMetadata(c.m_cType);
        SqlTypeMetadata sqlMetadata(nullptr);
        sqlMetadata.SetSqlType(c.m_sqlType);
        // The flag starts at the opposite of its expected final value, so an assignment shows up
        // as a change. Rows expected to leave it untouched start at true and must still be true.
        bool isUnsigned = !c.m_unsigned;
        if (!c.m_result && c.m_unsigned)
        {
            isUnsigned = true;
        }
        EXPECT_EQ(c.m_result, s_utilities.InferUnsignedness(cMetadata, sqlMetadata, isUnsigned));
        EXPECT_EQ(c.m_unsigned, isUnsigned);
    }
}
