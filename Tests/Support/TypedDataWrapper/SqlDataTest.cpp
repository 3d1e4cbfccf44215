/*
 * Exercises SqlDataFactory through a fixture whose metadata factory uses UTF-8 for narrow text and
 * UTF-16LE for wide text. Fixed-size types get a set length, ignore SetLength and refuse attached
 * buffers, and the date and timestamp types start at a fixed default. Variable-length types come
 * as attached storage or as owned storage with a capacity and growth rule, and custom TDW types
 * are refused. The last test checks that TypeSupportFactory's argument-less metadata factory call
 * passes through the two-encoding overload with the app char encoding.
 */
#include <gtest/gtest.h>

#include <memory>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWTime.h"
#include "TypedDataWrapper/TypeSupportFactory.h"
#include "TDWTestUtil.h"

using namespace Corvo::Support;
using Corvo::Support::Test::ThrownFirstParam;
using Corvo::Support::Test::ThrownKey;

namespace {
struct SqlDataFixture : ::testing::Test
{
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory metadataFactory{&utilities, ENC_UTF8, ENC_UTF16_LE};
    SqlDataFactory factory;
    // Takes ownership of the metadata the factory allocates. Buffers are owned unless a test asks
    // otherwise.
    std::unique_ptr<SqlTypeMetadata> Meta(int16_t in_type, int32_t in_ownership = TDW_BUFFER_OWNED)
    {
        return std::unique_ptr<SqlTypeMetadata>(metadataFactory.CreateNewSqlTypeMetadata(in_type, false, in_ownership));
    }
};
} // namespace

TEST_F(SqlDataFixture, ClassAndStartValueFollowTheType)
{
    struct Row
    {
        int16_t type;
        uint32_t length;
    };
    // Each type code with the byte length its value must always report.
    const Row rows[] = {{-7, 1},
                        {-6, 1},
                        {5, 2},
                        {4, 4},
                        {-5, 8},
                        {7, 4},
                        {6, 8},
                        {8, 8},
                        {2, sizeof(TDWExactNumericType)},
                        {91, sizeof(TDWDate)},
                        {92, sizeof(TDWTime)},
                        {93, sizeof(TDWTimestamp)},
                        {103, sizeof(TDWSingleFieldInterval)},
                        {110, sizeof(TDWDaySecondInterval)},
                        {-11, sizeof(TDWGuid)}};
    for (const Row& r : rows)
    {
        auto meta = Meta(r.type);
        auto data = factory.CreateNewSqlData(meta.get());
        EXPECT_EQ(r.length, data->GetLength()) << r.type;
        // SetLength is ignored for fixed-size types, and the length stays as created.
        data->SetLength(1);
        EXPECT_EQ(r.length, data->GetLength()) << r.type;
        EXPECT_EQ("InvalidOperation", ThrownKey([&] { data->AttachBuffer(nullptr, 0); }));
    }
    auto date = Meta(91);
    auto dateValue = factory.CreateNewSqlData(date.get());
    EXPECT_EQ(TDWDate(1900, 1, 1), *static_cast<TDWDate*>(dateValue->GetBuffer()));
    auto ts = Meta(93);
    EXPECT_EQ(TDWTimestamp(1900, 1, 1, 0, 0, 0, 0),
              *static_cast<TDWTimestamp*>(factory.CreateNewSqlData(ts.get())->GetBuffer()));
}

TEST_F(SqlDataFixture, VariableLengthValues)
{
    // An attached wide-text value starts with no buffer and length 0. SetLength throws, with
    // "SetLength" as the exception's first parameter.
    auto attachedMeta = Meta(-9, TDW_BUFFER_ATTACHED);
    auto attached = factory.CreateNewSqlData(attachedMeta.get());
    EXPECT_NE(nullptr, dynamic_cast<SqlVarLengthAttachedType*>(attached.get()));
    EXPECT_EQ(nullptr, attached->GetBuffer());
    EXPECT_EQ(0u, attached->GetLength());
    EXPECT_EQ("SetLength", ThrownFirstParam([&] { attached->SetLength(0); }));
    char text[4] = "abc";
    attached->AttachBuffer(text, 3);
    // GetBuffer returns the caller's own array, not a copy.
    EXPECT_EQ(text, attached->GetBuffer());

    auto ownedMeta = Meta(12);
    // Owned capacity comes from the metadata length, capped here at 256: 4000 gives 256, and 10
    // and 0 are kept as they are. The starting length equals the capacity.
    for (const auto& [octets, capacity] : {std::pair<int64_t, uint64_t>{4000, 256}, {10, 10}, {0, 0}})
    {
        ownedMeta->m_length = octets;
        SqlVarLengthOwnedType owned(ownedMeta.get());
        EXPECT_EQ(capacity, owned.GetCapacity());
        EXPECT_EQ(capacity, owned.GetLength());
    }
    ownedMeta->m_length = 256;
    SqlVarLengthOwnedType grows(ownedMeta.get());
    // Growing past the capacity keeps existing bytes, so byte 255 survives. The new capacity can
    // exceed the request: 1000 gives 1296 and, from 10, 100 gives 113, while 70000 gives exactly
    // 70000.
    static_cast<uint8_t*>(grows.GetBuffer())[255] = 7;
    grows.SetLength(1000);
    EXPECT_EQ(1296u, grows.GetCapacity());
    EXPECT_EQ(7, static_cast<uint8_t*>(grows.GetBuffer())[255]);
    grows.SetLength(70000);
    EXPECT_EQ(70000u, grows.GetCapacity());
    ownedMeta->m_length = 10;
    SqlVarLengthOwnedType small(ownedMeta.get());
    small.SetLength(100);
    EXPECT_EQ(113u, small.GetCapacity());

    auto custom = Meta(4);
    // A custom TDW type is refused, with the type's name as the exception's first parameter.
    custom->m_tdwType = TDW_SQL_CUSTOM;
    EXPECT_EQ("SQLTDWTypeNotSupported", ThrownKey([&] { factory.CreateNewSqlData(custom.get()); }));
    EXPECT_EQ("TDW_SQL_CUSTOM", ThrownFirstParam([&] { factory.CreateNewSqlData(custom.get()); }));
}

TEST(TypeSupportFactoryTest, MakesTheStandardObjects)
{
    // A derived factory's two-encoding form is what the argument-less form ends in.
    struct Derived : TypeSupportFactory
    {
        int32_t seenChar = -2;
        // Records the narrow encoding it is given, then defers to the base overload.
        std::unique_ptr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory(int32_t in_char, int32_t in_wchar) override
        {
            seenChar = in_char;
            return TypeSupportFactory::CreateSqlTypeMetadataFactory(in_char, in_wchar);
        }
        using TypeSupportFactory::CreateSqlTypeMetadataFactory;
    } factory;
    EXPECT_EQ(nullptr, factory.GetConnection());
    auto utilities = factory.CreateSqlDataTypeUtilities();
    auto metadataFactory = factory.CreateSqlTypeMetadataFactory();
    // The argument-less call passed the app char encoding to the two-argument override.
    EXPECT_EQ(corvo_wstring::GetAppCharEncoding(), factory.seenChar);
    EXPECT_EQ(corvo_wstring::GetDatabaseWCharEncoding(), metadataFactory->GetWCharEncoding());
    auto explicitFactory = factory.CreateSqlTypeMetadataFactory(ENC_UTF8, ENC_UTF16_LE);
    EXPECT_EQ(ENC_UTF16_LE, explicitFactory->GetWCharEncoding());
    EXPECT_NE(nullptr, factory.CreateSqlDataFactory());
    EXPECT_NE(nullptr, factory.CreateSqlCTypeMetadataFactory());
}
