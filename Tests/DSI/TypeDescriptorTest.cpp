/*
 * Checks how TypeDescriptor lays out values. The fixture asks a SqlTypeMetadataFactory for the
 * metadata of an ODBC SQL type code, optionally overrides its length, and passes it to
 * GetDescriptorForStandardType. The tests then compare the descriptor's total size and field list
 * against tables of expected layouts. Other cases pass hand-built Field lists straight to the
 * TypeDescriptor constructor to see which lists it accepts and the exact error text for those it
 * rejects. ThrownText turns a thrown std::runtime_error into its message, so error wording can be
 * compared as a plain string.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "TypeDescriptor.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
struct StandardFixture : ::testing::Test
{
    SqlDataTypeUtilities m_utilities;
    // The factory is given a pointer to m_utilities, which is safe only because members are built
    // in declaration order and m_utilities is declared first.
    SqlTypeMetadataFactory m_factory{&m_utilities, ENC_UTF8, ENC_UTF16_LE};

    // A length of zero keeps the factory's default; any other value replaces m_length before the
    // descriptor is built. That is how variable-length types get their maximum size.
    TypeDescriptor For(int16_t in_sqlType, int64_t in_length = 0)
    {
        // The unique_ptr owns the metadata the factory returns and frees it once the descriptor
        // has been built and returned by value.
        std::unique_ptr<SqlTypeMetadata> metadata(m_factory.CreateNewSqlTypeMetadata(in_sqlType));
        if (0 != in_length)
        {
            metadata->m_length = in_length;
        }
        return TypeDescriptor::GetDescriptorForStandardType(*metadata);
    }
};

// Returns the message of a std::runtime_error thrown by in_call, or "<nothing thrown>" when the
// call returns normally, so a missing throw fails the string comparison visibly. Exceptions of
// other types are not caught here.
std::string ThrownText(const std::function<void()>& in_call)
{
    try
    {
        in_call();
    }
    catch (const std::runtime_error& e)
    {
        return e.what();
    }
    return "<nothing thrown>";
}
} // namespace

// The layouts of the standard values, by ODBC SQL type: size of the whole value, number of
// fields, and the first field.
TEST_F(StandardFixture, StandardTypesHaveTheirLayouts)
{
    struct Case
    {
        int16_t m_sqlType;
        size_t m_typeSize;
        size_t m_fieldCount;
        FieldType m_firstType;
        uint32_t m_firstOffset;
    };
    // Each row holds the SQL type code, the whole-value size, the field count, and the type and
    // offset of the first listed field. For NUMERIC and DECIMAL the first listed field sits at
    // offset 4, so the list is not in offset order; the check of back() below finds the field at
    // offset 0 last.
    const Case cases[] = {
        {-7, 1, 1, FIELD_UINT8, 0},    // BIT
        {4, 4, 1, FIELD_INT32, 0},     // INTEGER
        {-5, 8, 1, FIELD_INT64, 0},    // BIGINT
        {7, 4, 1, FIELD_FLOAT, 0},     // REAL
        {6, 8, 1, FIELD_DOUBLE, 0},    // FLOAT
        {8, 8, 1, FIELD_DOUBLE, 0},    // DOUBLE
        {2, 68, 18, FIELD_UINT32, 4},  // NUMERIC
        {3, 68, 18, FIELD_UINT32, 4},  // DECIMAL
        {91, 6, 3, FIELD_INT16, 0},    // TYPE_DATE
        {92, 12, 4, FIELD_UINT16, 0},  // TYPE_TIME
        {93, 16, 7, FIELD_INT16, 0},   // TYPE_TIMESTAMP
        {103, 8, 2, FIELD_UINT32, 0},  // INTERVAL_DAY
        {107, 12, 3, FIELD_UINT32, 0}, // INTERVAL_YEAR_TO_MONTH
        {110, 24, 6, FIELD_UINT32, 0}, // INTERVAL_DAY_TO_SECOND
        {112, 20, 5, FIELD_UINT32, 0}, // INTERVAL_HOUR_TO_SECOND
        {-11, 20, 5, FIELD_UINT32, 0}, // GUID
    };
    for (const Case& c : cases)
    {
        // The loop body is shared by every row, so SCOPED_TRACE tags each failure with the SQL
        // type code that caused it.
        SCOPED_TRACE(c.m_sqlType);
        const TypeDescriptor descriptor = For(c.m_sqlType);
        EXPECT_EQ(c.m_typeSize, descriptor.GetTypeSize());
        // ASSERT leaves the whole test on a wrong count, so front() is never reached on a list
        // that may be empty.
        ASSERT_EQ(c.m_fieldCount, descriptor.GetFields().size());
        EXPECT_EQ(c.m_firstType, descriptor.GetFields().front().m_type);
        EXPECT_EQ(c.m_firstOffset, descriptor.GetFields().front().m_offset);
    }
    const TypeDescriptor numeric = For(2);
    EXPECT_EQ(Field(FIELD_INT32, 0, 0), numeric.GetFields().back()) << "the exponent comes last";
    // NUMERIC carries a validation function and INTEGER does not, so a layout alone does not
    // decide whether values get checked.
    EXPECT_NE(nullptr, numeric.GetValidateFn());
    EXPECT_EQ(nullptr, For(4).GetValidateFn());
    // The GUID's fourth field is an 8-byte block at offset 8; FIELD_BYTES is the type whose size
    // comes from the third constructor argument.
    EXPECT_EQ(Field(FIELD_BYTES, 8, 8), For(-11).GetFields()[3]);
}

TEST_F(StandardFixture, CharacterAndBinaryValuesAreVariableBytes)
{
    // A length of 100 becomes the size of the single FIELD_VAR_BYTES field, and the type size
    // reported for the whole value is 0.
    const TypeDescriptor varchar = For(12, 100);
    ASSERT_EQ(1u, varchar.GetFields().size());
    EXPECT_EQ(Field(FIELD_VAR_BYTES, 0, 100), varchar.GetFields().front());
    EXPECT_EQ(0u, varchar.GetTypeSize());
    // A length of 5000000000 does not fit a 32-bit size, and the expected result is the largest
    // uint32_t value, 4294967295, not the wrapped value 705032704.
    EXPECT_EQ(4294967295u, For(-3, 5000000000LL).GetFields().front().m_size);

    std::unique_ptr<SqlTypeMetadata> nonStandard(m_factory.CreateNewSqlTypeMetadata(4));
    // Setting the standard level to 2 makes the metadata non-standard, which
    // GetDescriptorForStandardType rejects with the message compared below.
    nonStandard->m_standardLevel = 2;
    EXPECT_EQ("Corvo::TypeDescriptor::GetDescriptorForStandardType(): Non-standard type given.",
              ThrownText([&] { TypeDescriptor::GetDescriptorForStandardType(*nonStandard); }));
    // Each of these m_tdwType codes is expected to be refused even though the SQL type stays
    // INTEGER. A fresh metadata object per code keeps one override from carrying into the next.
    for (int32_t code : {79, 80, 38})
    {
        std::unique_ptr<SqlTypeMetadata> invalid(m_factory.CreateNewSqlTypeMetadata(4));
        invalid->m_tdwType = code;
        EXPECT_EQ("Corvo::TypeDescriptor::GetDescriptorForStandardType(): Invalid TDWType.",
                  ThrownText([&] { TypeDescriptor::GetDescriptorForStandardType(*invalid); }))
            << code;
    }
}

TEST(TypeDescriptorTest, FieldListsAreChecked)
{
    const std::string overlap = "Corvo::TypeDescriptor::TypeDescriptor(): Fields overlap.";
    const std::string varBytes =
        "Corvo::TypeDescriptor::TypeDescriptor(): Only highest-offset field may be of type FIELD_VAR_BYTES.";
    const std::string tooSmall = "Corvo::TypeDescriptor::TypeDescriptor(const std::vector<Field>&, size_t): "
                                 "in_typeSize non-zero and too small for given field(s).";
    struct Case
    {
        std::vector<Field> m_fields;
        size_t m_typeSize;
        std::string m_error;
    };
    // Fields are given as type, offset, size; an empty error means construction succeeds. The
    // first two rows show that list order does not decide validity. A UINT32 at 0 covers bytes 0
    // to 3, so a UINT16 at 3 overlaps. A VAR_BYTES field must have the highest offset, whichever
    // place it takes in the list. A UINT32 at 4 ends at byte 8, so a type size of 7 is too small.
    const Case cases[] = {
        {{Field(FIELD_UINT32, 0, 0), Field(FIELD_UINT32, 4, 0)}, 8, ""},
        {{Field(FIELD_UINT32, 4, 0), Field(FIELD_UINT32, 0, 0)}, 0, ""},
        {{Field(FIELD_UINT32, 0, 0), Field(FIELD_UINT16, 3, 0)}, 0, overlap},
        {{Field(FIELD_VAR_BYTES, 0, 4), Field(FIELD_UINT8, 4, 0)}, 0, varBytes},
        {{Field(FIELD_UINT8, 4, 0), Field(FIELD_VAR_BYTES, 0, 4)}, 0, varBytes},
        {{Field(FIELD_UINT32, 4, 0)}, 7, tooSmall},
        {{}, 0, "Corvo::TypeDescriptor::TypeDescriptor(): in_fields is empty."},
    };
    for (const Case& c : cases)
    {
        // The constructor takes the vector by move, so a copy is handed over and c.m_fields stays
        // intact for the comparison with GetFields().
        std::vector<Field> fields = c.m_fields;
        std::string error;
        try
        {
            TypeDescriptor descriptor(std::move(fields), c.m_typeSize);
            EXPECT_EQ(c.m_fields, descriptor.GetFields()) << "the given order stays";
        }
        catch (const std::runtime_error& e)
        {
            error = e.what();
        }
        // When construction succeeds, error stays empty, which is what the rows with no expected
        // error compare against.
        EXPECT_EQ(c.m_error, error);
    }
    // For a fixed-width type the size argument is ignored: 9 becomes 2 for FIELD_UINT16, while
    // FIELD_BYTES keeps the 8 it is given.
    EXPECT_EQ(2u, Field(FIELD_UINT16, 2, 9).m_size);
    EXPECT_EQ(8u, Field(FIELD_BYTES, 8, 8).m_size);
    // FieldType value 12 is refused by the Field constructor itself, before any TypeDescriptor
    // sees it.
    EXPECT_THROW(Field(static_cast<FieldType>(12), 0, 0), std::runtime_error);
    EXPECT_EQ(5, Field::FieldTypeToColType(FIELD_DOUBLE));
    EXPECT_EQ(10, Field::FieldTypeToColType(FIELD_FLOAT));
    EXPECT_EQ(9, Field::FieldTypeToColType(FIELD_UINT64));
    // The form taking a single Field applies the same too-small check: a UINT32 at 4 needs 8 bytes
    // and 7 is given.
    EXPECT_THROW(TypeDescriptor(Field(FIELD_UINT32, 4, 0), 7), std::runtime_error);
}
