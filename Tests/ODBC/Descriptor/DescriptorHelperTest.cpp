/*
 * Checks DescriptorHelper's static lookups and the inputs each one refuses by throwing
 * ErrorException. These cover the storage type each descriptor field identifier maps to, which
 * fields are strings, and field names. They also cover rewriting concise types for an ODBC version
 * and the interval, datetime-code and verbose-type mappings.
 */
#include <gtest/gtest.h>

#include <sql.h>
#include <sqlext.h>

#include "Descriptor/DescriptorHelper.h"
#include "ErrorException.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

using namespace Corvo::ODBC;

TEST(DescriptorHelperTest, FieldTypes)
{
    Corvo::Support::SqlDataTypeUtilities types;
    // SQL_DESC_LENGTH maps to an unsigned native width, while SQL_COLUMN_LENGTH,
    // SQL_DESC_DISPLAY_SIZE and SQL_DESC_OCTET_LENGTH map to signed ones.
    const struct
    {
        int16_t m_field;
        DescFieldType m_type;
    } cases[] = {{SQL_DESC_BIND_TYPE, DESC_FIELD_UINT_NATIVE},   {SQL_DESC_ARRAY_SIZE, DESC_FIELD_UINT_NATIVE},
                 {SQL_DESC_LENGTH, DESC_FIELD_UINT_NATIVE},      {SQL_COLUMN_LENGTH, DESC_FIELD_INT_NATIVE},
                 {SQL_DESC_DISPLAY_SIZE, DESC_FIELD_INT_NATIVE}, {SQL_DESC_OCTET_LENGTH, DESC_FIELD_INT_NATIVE},
                 {SQL_DESC_MAXIMUM_SCALE, DESC_FIELD_UINT32},    {SQL_DESC_NAME, DESC_FIELD_WSTRING},
                 {SQL_DESC_CHAR_ENCODING, DESC_FIELD_INT32},     {SQL_DESC_DATA_PTR, DESC_FIELD_POINTER}};
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.m_type, DescriptorHelper::MapToDescFieldType(c.m_field, &types)) << c.m_field;
    }
    // Attribute type 1 has no field type and throws.
    EXPECT_THROW(DescriptorHelper::MapAttributeTypeToDescFieldType(1), Corvo::Support::ErrorException);
    EXPECT_FALSE(DescriptorHelper::IsStringField(19));
    EXPECT_FALSE(DescriptorHelper::IsStringField(SQL_DESC_MAXIMUM_SCALE));
    EXPECT_TRUE(DescriptorHelper::IsStringField(SQL_DESC_NAME));
    // SQL_DESC_CHAR_ENCODING has a field type above but no name here.
    EXPECT_STREQ("Unknown FieldIdentifier", DescriptorHelper::GetFieldIdentifierName(SQL_DESC_CHAR_ENCODING));
    EXPECT_STREQ("SQL_DESC_DATA_SOURCE_TYPE", DescriptorHelper::GetFieldIdentifierName(SQL_DESC_DATA_SOURCE_TYPE));
}

TEST(DescriptorHelperTest, TypeCodes)
{
    // Under SQL_OV_ODBC2 the 3.x timestamp becomes SQL_TIMESTAMP and under SQL_OV_ODBC3_80 the
    // reverse happens; SQL_VARCHAR passes through unchanged, and the unknown version 4 throws.
    EXPECT_EQ(SQL_TIMESTAMP, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(SQL_TYPE_TIMESTAMP, SQL_OV_ODBC2));
    EXPECT_EQ(SQL_TYPE_TIMESTAMP, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(SQL_TIMESTAMP, SQL_OV_ODBC3_80));
    EXPECT_EQ(SQL_VARCHAR, DescriptorHelper::AdaptConciseTypeWithOdbcVersion(SQL_VARCHAR, SQL_OV_ODBC3));
    EXPECT_THROW(DescriptorHelper::AdaptConciseTypeWithOdbcVersion(SQL_TYPE_DATE, 4), Corvo::Support::ErrorException);
    // Interval code 13 maps to 113; codes 14 and 0 fall outside the range and throw.
    EXPECT_EQ(113, DescriptorHelper::GetIntervalConciseType(13));
    EXPECT_THROW(DescriptorHelper::GetIntervalConciseType(14), Corvo::Support::ErrorException);
    EXPECT_THROW(DescriptorHelper::GetIntervalConciseType(0), Corvo::Support::ErrorException);
    EXPECT_EQ(1, DescriptorHelper::GetDatetimeIntervalCode(SQL_DATE));
    EXPECT_EQ(SQL_DATETIME, DescriptorHelper::GetVerboseType(SQL_TYPE_TIME));
    EXPECT_EQ(SQL_INTEGER, DescriptorHelper::GetVerboseType(SQL_INTEGER));
    EXPECT_FALSE(DescriptorHelper::IsValidIntervalSubcode(-1));
}
