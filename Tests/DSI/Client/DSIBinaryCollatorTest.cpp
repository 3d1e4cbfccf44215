// The binary collation's comparison, hashing, sort keys and LIKE matcher.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "ByteHash.h"
#include "DSI/TestDriver/TestDriver.h"
#include "DSIBinaryCollator.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Reduces a comparison result to -1, 0 or 1, so the cases only check the order and not how far
// apart the values are; for example -5 gives 0 - 1 = -1.
int Sign(int32_t in_value)
{
    return (in_value > 0) - (in_value < 0);
}
} // namespace

TEST(DSIBinaryCollatorTest, CompareIgnoresTrailingBlanksAndTabs)
{
    // m_sign is the expected sign of Compare(first, second), so 1 means the first value sorts
    // after the second.
    const struct
    {
        std::string m_first;
        std::string m_second;
        int m_sign;
    } cases[] = {
        {"a", "a ", 0}, {"abc", "abc\t", 0}, {"", "", 0},
        {"", "   ", 0}, {"ab", "abc", -1},   {std::string("a"), std::string("a\0", 2), -1},
        {"b", "a", 1},
    };
    // With ENC_UTF8 every length passed to Compare is a byte count.
    DSIBinaryCollator collator(ENC_UTF8);
    for (const auto& c : cases)
    {
        // The labels print both values around a bar, so a failing case shows which pair it was; a
        // value holding a NUL shows only up to that byte.
        EXPECT_EQ(c.m_sign, Sign(collator.Compare(c.m_first.data(), static_cast<uint32_t>(c.m_first.size()),
                                                  c.m_second.data(), static_cast<uint32_t>(c.m_second.size()))))
            << c.m_first << "|" << c.m_second;
    }
    // UTF-16: blanks are 16-bit units.
    const std::u16string padded = u"ab  ";
    const std::u16string plain = u"ab";
    DSIBinaryCollator wide(ENC_UTF16_LE);
    // Lengths stay in bytes here too: 8 is the four 16-bit units of "ab  " and 4 is the two of
    // "ab", so the two trailing blanks are the only difference.
    EXPECT_EQ(0, wide.Compare(padded.data(), 8, plain.data(), 4));
}

TEST(DSIBinaryCollatorTest, HashesFollowTheComparison)
{
    // A hasher left at its default seed hashes empty input to 0. After SetSeed(7), empty input
    // hashes to the seed itself, even through a null pointer, because the length is 0.
    DSIBinaryHasher plain;
    EXPECT_EQ(0u, plain.Hash("", 0));
    plain.SetSeed(7);
    EXPECT_EQ(7u, plain.Hash(nullptr, 0));
    // The same bytes at another alignment hash alike.
    alignas(8) char buffer[32] = "xhello world";
    DSIBinaryHasher hasher;
    EXPECT_EQ(hasher.Hash(buffer + 1, 11), hasher.Hash("hello world", 11));
    // The default seed must give the same value as HashBytes with seed 0.
    EXPECT_EQ(HashBytes("hello world", 11, 0), hasher.Hash("hello world", 11));

    // The trimming hasher drops trailing blanks and tabs before it hashes, so values that Compare
    // calls equal also hash alike; an all-blank value hashes like the empty one, which is 0.
    DSIBinaryHasherWithRightTrimmer trimming(ENC_UTF8);
    EXPECT_EQ(trimming.Hash("abc", 3), trimming.Hash("abc \t ", 6));
    EXPECT_EQ(0u, trimming.Hash("   ", 3));
}

TEST(DSIBinaryCollatorTest, SortKeys)
{
    DSIBinarySortKeyGetter getter;
    const struct
    {
        size_t m_valueLength;
        size_t m_keyLength;
    } lengths[] = {{0, 1}, {1, 3}, {7, 9}, {8, 11}};
    for (const auto& c : lengths)
    {
        const std::string value(c.m_valueLength, 'x');
        EXPECT_EQ(c.m_keyLength, getter.GetSortKeyLength(value.data(), value.size()));
        std::vector<uint8_t> key(c.m_keyLength);
        EXPECT_EQ(c.m_keyLength, getter.GetSortKey(value.data(), value.size(), key.data(), key.size()));
        // The last byte of every key must be 0x00, whatever the value's length.
        EXPECT_EQ(0, key.back());
    }
    // 'A' sorts before 'A' and a 0x00 byte; keys hold no 0x00 before their end.
    std::vector<uint8_t> a(getter.GetSortKeyLength("A", 1));
    getter.GetSortKey("A", 1, a.data(), a.size());
    std::vector<uint8_t> a0(getter.GetSortKeyLength("A\0", 2));
    getter.GetSortKey("A\0", 2, a0.data(), a0.size());
    // The keys are compared only over the shorter length. "A"'s key must already fall below
    // "A\0"'s key there, so a shorter value sorts first without relying on key length.
    EXPECT_LT(std::memcmp(a.data(), a0.data(), std::min(a.size(), a0.size())), 0);
    EXPECT_TRUE(getter.GetSortKeyProperty(1));
    EXPECT_FALSE(getter.GetSortKeyProperty(0));

    // The key gives the value back, in parts.
    const std::string value = "catalog";
    std::vector<uint8_t> key(getter.GetSortKeyLength(value.data(), value.size()));
    getter.GetSortKey(value.data(), value.size(), key.data(), key.size());
    // The value is read back into SqlData made by a test driver connection. Type -3 is
    // SQL_VARBINARY in ODBC, so the buffer holds raw bytes.
    Corvo::DSI::Test::PlatformScope platform;
    Corvo::DSI::Test::TestDriver driver;
    Corvo::DSI::Test::TestHandles handles(driver);
    std::unique_ptr<SqlTypeMetadata> metadata(
        handles.m_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(-3));
    std::unique_ptr<SqlData> data = handles.m_connection->GetSqlDataFactory()->CreateNewSqlData(metadata.get());
    // Offset 0 with length -1 asks for the whole value, and false means nothing is left.
    EXPECT_FALSE(getter.RetrieveData(key.data(), key.size(), data.get(), 0, -1));
    EXPECT_EQ(value, std::string(static_cast<const char*>(data->GetBuffer()), data->GetLength()));
    // Offset 1 with length 3 gives "ata", and true reports that more of the value remains.
    EXPECT_TRUE(getter.RetrieveData(key.data(), key.size(), data.get(), 1, 3));
    EXPECT_EQ("ata", std::string(static_cast<const char*>(data->GetBuffer()), data->GetLength()));
    // Offset 7 equals the value's length, so the data comes back empty and nothing remains.
    EXPECT_FALSE(getter.RetrieveData(key.data(), key.size(), data.get(), 7, -1));
    EXPECT_EQ(0u, data->GetLength());

    // The collation's sort key getter trims trailing blanks first, so "ab  " gets the key length
    // of "ab".
    DSIBinaryCollationSortKeyGetter trimming(ENC_UTF8);
    EXPECT_EQ(getter.GetSortKeyLength("ab", 2), trimming.GetSortKeyLength("ab  ", 4));
}

TEST(DSIBinaryCollatorTest, TheCollationHandsOutItsObjects)
{
    DSIBinaryCollation collation;
    std::unique_ptr<ICollator> collator(collation.CreateCollator(ENC_UTF8));
    EXPECT_EQ(0, collator->Compare("x", 1, "x ", 2));
    std::unique_ptr<IHasher> hasher(collation.CreateHasher(ENC_UTF8));
    EXPECT_EQ(hasher->Hash("x", 1), hasher->Hash("x ", 2));
    std::unique_ptr<ISortKeyGetter> getter(collation.CreateSortKeyGetter());
    // 3 is the key length for a one-byte value, as in the table above.
    EXPECT_EQ(3u, getter->GetSortKeyLength("x", 1));
    std::unique_ptr<ILikeMatcher> matcher(collation.CreateLikeMatcher(corvo_wstring(u"MY\\_T%"), u'\\', 0));
    const std::u16string yes = u"MY_TABLE";
    const std::u16string no = u"MYXTABLE";
    // Like takes byte lengths, so each UTF-16 length is doubled. The escaped '_' matches only a
    // literal underscore, so "MYXTABLE" fails.
    EXPECT_TRUE(matcher->Like(yes.data(), static_cast<uint32_t>(yes.size() * 2)));
    EXPECT_FALSE(matcher->Like(no.data(), static_cast<uint32_t>(no.size() * 2)));
}
