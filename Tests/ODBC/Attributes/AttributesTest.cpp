/*
 * Tests how attribute values are built from raw pointer-sized bits and read back. MakeNewAttrData
 * reads the bits according to the attribute type, keeping only the low bits of that type's width,
 * and throws on type codes it does not accept. Wide strings are read up to a byte length or the
 * first NUL, whichever comes first. ExtractAttrData reports the full byte length and posts 01004
 * when it cuts. The listener registry notifies each registered listener once.
 */
#include <gtest/gtest.h>

#include <memory>

#include "Attributes/Attributes.h"
#include "ErrorException.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Support/FakeMessageSource.h"

using namespace Corvo::ODBC;
using namespace Corvo::Support;

namespace {
// Passes the integer through the SQLPOINTER argument, as ODBC does for integer attributes, and
// takes ownership of the newly made object.
std::unique_ptr<AttributeData> Make(std::uintptr_t in_bits, corvo_int32 in_type, SQLINTEGER in_length = 0)
{
    return std::unique_ptr<AttributeData>(
        Attributes::MakeNewAttrData(reinterpret_cast<SQLPOINTER>(in_bits), in_type, in_length));
}
} // namespace

TEST(AttributesTest, IntegersKeepTheLowBitsOfTheirWidth)
{
    // (1<<32)+1 cut to 32 bits leaves 1. 0xFFFFFFFF read as int32 is -1. 0x12345678 keeps its low
    // 16 bits, 0x5678. The native width keeps bit 40.
    EXPECT_EQ(1u, Make((1ull << 32) + 1, ATTR_UINT32)->GetUInt32Value());
    EXPECT_EQ(-1, Make(0xFFFFFFFFull, ATTR_INT32)->GetInt32Value());
    EXPECT_EQ(0x5678, Make(0x12345678, ATTR_UINT16)->GetUInt16Value());
    EXPECT_EQ((1ull << 40), Make(1ull << 40, ATTR_UINT_NATIVE)->GetUIntNativeValue());
    // Type codes 1 and 9 are not accepted, so the build throws instead of returning an object.
    EXPECT_THROW(Make(0, 1), ErrorException);
    EXPECT_THROW(Make(0, 9), ErrorException);
}

TEST(AttributesTest, StringsStopAtTheirLengthOrFirstNul)
{
    const SQLWCHAR text[] = {'a', 'b', 'c', 'd', 0};
    const SQLWCHAR withNul[] = {'a', 0, 'c', 'd', 0};
    const auto bits = [](const SQLWCHAR* in_text) { return reinterpret_cast<std::uintptr_t>(in_text); };
    EXPECT_EQ("abcd", Make(bits(text), ATTR_WSTRING, SQL_NTS)->GetWStringValue().GetAsUTF8());
    // The length counts bytes, so 6 bytes of 2-byte SQLWCHAR is three characters, "abc".
    EXPECT_EQ("abc", Make(bits(text), ATTR_WSTRING, 6)->GetWStringValue().GetAsUTF8());
    // The NUL at index 1 ends the string before the 6-byte length does.
    EXPECT_EQ("a", Make(bits(withNul), ATTR_WSTRING, 6)->GetWStringValue().GetAsUTF8());
    // A negative length other than SQL_NTS throws.
    EXPECT_THROW(Make(bits(text), ATTR_WSTRING, -5), ErrorException);
}

TEST(AttributesTest, ExtractReportsLengthsAndTruncation)
{
    DiagManager diag(SharedPtr<IMessageSource>(new CorvoTest::FakeMessageSource()));
    AttributeData number(uint32_t{7});
    SQLINTEGER length = 0;
    // With a null buffer only the length is written: 4 bytes for a uint32.
    Attributes::ExtractAttrData(&diag, &number, 0, nullptr, &length);
    EXPECT_EQ(4, length);

    AttributeData text(corvo_wstring("abcdef"));
    SQLWCHAR buffer[4] = {};
    // The 8-byte buffer holds three characters and the terminator. The length still reports all
    // six 2-byte characters, 12 bytes, and the cut is posted as 01004.
    Attributes::ExtractAttrData(&diag, &text, sizeof(buffer), buffer, &length);
    EXPECT_EQ(12, length);
    EXPECT_EQ('c', buffer[2]);
    EXPECT_EQ(0, buffer[3]);
    EXPECT_TRUE(diag.HasWarning());
    EXPECT_TRUE(diag.HasSQLState(SQLState(std::string("01004"))));
}

TEST(AttributesTest, ListenersAreToldOnceEach)
{
    // Stubs the pure members so one type can both send and receive; OnAttributeChanged only counts
    // calls.
    struct Holder : Attributes
    {
        Holder() : Attributes(nullptr) {}
        void GetAttributeValue(SQLINTEGER, SQLPOINTER, SQLINTEGER, SQLINTEGER*) override {}
        void SetAttribute(SQLINTEGER, SQLPOINTER, SQLINTEGER) override {}
        void OnAttributeChanged(SQLINTEGER, SQLPOINTER, SQLINTEGER) override { ++m_told; }
        int m_told = 0;
    } source, listener;
    source.RegisterListener(&listener);
    // A second registration of the same listener adds nothing, so one notification gives one call.
    source.RegisterListener(&listener);
    source.NotifyListeners(1, nullptr, 0);
    EXPECT_EQ(1, listener.m_told);
    // After unregistering, later notifications no longer reach the listener, so the count stays at
    // 1.
    source.UnregisterListener(&listener);
    source.NotifyListeners(1, nullptr, 0);
    EXPECT_EQ(1, listener.m_told);
}
