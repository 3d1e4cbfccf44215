/*
 * Covers converting corvo_wstring to and from byte encodings, both through ICU directly and
 * through the platform's pooled converters, with known byte samples as the reference. It checks
 * that the UTF-8 shortcut replaces bad input as the converter does, and builds strings from
 * character SqlData and database wide text. It also covers the process-wide encodings and
 * ICUUtils::IsValidText. These encodings are set once per process, so the tests that read or set
 * them run in fresh child processes.
 */
#include "corvo_wstring.h"
#include "EncodingInfo.h"
#include "ICUUtils.h"
#include "TypedDataWrapper/SqlData.h"
#include "Platform.h"
#include "SupportException.h"

#include "ExpectError.h"
#include "Common/ChildProcess.h"
#include "FreshProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

using namespace Corvo::Support;

namespace {
// Codes 119 through 139 are the ones the loop expects to fail in both directions instead of
// round-tripping.
bool IsVendorEncoding(std::int32_t in_value)
{
    return (in_value >= 119) && (in_value <= 139);
}
} // namespace

// Every one-byte encoding ICU provides carries ASCII letters and digits there and back; the
// vendor converters ICU lacks fail instead of yielding garbage ("EncodingNotRecog" from ICU).
static void ExpectEveryEncodingConvertsBothWays(bool in_throughPlatform)
{
    // Only ASCII letters and digits, so every one-byte encoding checked here should be able to
    // represent the text.
    const corvo_wstring text(u"Az09");
    // The loop includes ENC_MAX itself.
    for (std::int32_t value = 0; value <= ENC_MAX; ++value)
    {
        const EncodingType encoding = static_cast<EncodingType>(value);
        SCOPED_TRACE(ICUUtils::GetEncoding(encoding));
        if (IsVendorEncoding(value))
        {
            // Through the platform only the exception type is checked; the direct ICU path also
            // checks the key.
            if (in_throughPlatform)
            {
                EXPECT_THROW(corvo_wstring("Az", 2, encoding), ErrorException);
                EXPECT_THROW(text.GetAsAnsiString(encoding), ErrorException);
            }
            else
            {
                CORVO_EXPECT_ERROR(corvo_wstring("Az", 2, encoding), ErrorException, "EncodingNotRecog");
                CORVO_EXPECT_ERROR(text.GetAsAnsiString(encoding), ErrorException, "EncodingNotRecog");
            }
            continue;
        }
        // Encodings with wider code units are skipped because GetAsAnsiString aborts on them, as
        // the death test below shows.
        if (1 != EncodingInfo::GetNumBytesInCodeUnit(encoding))
        {
            continue;
        }
        const std::string bytes = text.GetAsAnsiString(encoding);
        // A fatal failure here ends only this call of the helper, not the calling test.
        ASSERT_FALSE(bytes.empty());
        EXPECT_EQ(text, corvo_wstring(bytes.data(), static_cast<corvo_int32>(bytes.size()), encoding));
        if (EncodingInfo::IsASCIICompatible(encoding) && (value != 20))
        {
            EXPECT_EQ("Az09", bytes);
        }
    }
}

static void ExpectKnownBytes()
{
    struct Row
    {
        std::int32_t encoding;
        std::string bytes;
        const char16_t* text;
    };
    // Samples with embedded zero bytes need an explicit length, since the literal alone would end
    // at the first NUL. The encoding is held as a plain integer so that raw codes can be listed.
    const Row rows[] = {
        {ENC_UTF8, "caf\xC3\xA9", u"caf\u00E9"},
        {ENC_UTF16_LE, std::string("a\0\xE9\0", 4), u"a\u00E9"},
        {ENC_UTF16_BE, std::string("\0a\0\xE9", 4), u"a\u00E9"},
        {ENC_UTF32_LE, std::string("a\0\0\0\x00\xF6\x01\0", 8), u"a\U0001F600"},
        {ENC_UTF32_BE, std::string("\0\0\0a\0\x01\xF6\x00", 8), u"a\U0001F600"},
        {6, "\x80\xE9", u"\u20AC\u00E9"},
        {5, "\xE9", u"\u00E9"},
        {14, "\xE0", u"\u05D0"},
        {18, "\x82\xA0", u"\u3042"},
        {23, "\xB0\xA1", u"\uAC00"},
        {38, "\xD6\xD0", u"\u4E2D"},
        {39, "\xA4\xA4", u"\u4E2D"},
        {41, "\xC1\xF0", u"A0"},
        {66, "\xD6", u"\u0436"},
        {ENC_CESU8, "\xED\xA0\xBD\xED\xB8\x80", u"\U0001F600"},
    };
    for (const Row& row : rows)
    {
        const EncodingType encoding = static_cast<EncodingType>(row.encoding);
        SCOPED_TRACE(ICUUtils::GetEncoding(encoding));
        const corvo_wstring decoded(row.bytes.data(), static_cast<corvo_int32>(row.bytes.size()), encoding);
        EXPECT_EQ(corvo_wstring(row.text), decoded);
        // Only one-byte encodings are re-encoded, because GetAsAnsiString refuses wider code
        // units.
        if (1 == EncodingInfo::GetNumBytesInCodeUnit(encoding))
        {
            EXPECT_EQ(row.bytes, decoded.GetAsAnsiString(encoding));
        }
    }
    // NUL-terminated buffers of the wide forms end at a whole zero code unit.
    EXPECT_EQ(corvo_wstring(u"ab"), corvo_wstring("\0a\0b\0\0", CORVO_NTS, ENC_UTF16_BE));
    EXPECT_EQ(corvo_wstring(u"a"), corvo_wstring(U"a", CORVO_NTS, ENC_UTF32_LE));
    // Bad bytes become U+FFFD on the way in, unmappable characters the substitute on the way out.
    EXPECT_EQ(corvo_wstring(u"\uFFFD("), corvo_wstring("\xC3(", 2, ENC_UTF8));
    EXPECT_EQ("\x1A", corvo_wstring(u"\u4E2D").GetAsAnsiString(ENC_US_ASCII));
}

TEST(corvo_wstringEncoding, EveryEncodingThroughICU)
{
    ExpectEveryEncodingConvertsBothWays(false);
    ExpectKnownBytes();
}

// Once the platform exists its pooled converters do the work: the same bytes must come out.
TEST(corvo_wstringEncoding, EveryEncodingThroughThePlatformConverters)
{
    // After initialization, GetPlatform is non-null and the same helpers run again through the
    // platform converters. Uninitializing returns GetPlatform to null.
    Platform::InitializePlatform(false, DRIVER);
    ASSERT_NE(nullptr, Platform::GetPlatform());
    ExpectEveryEncodingConvertsBothWays(true);
    ExpectKnownBytes();
    EXPECT_EQ(std::wstring(L"a\U0001F600"), corvo_wstring(u"a\U0001F600").GetAsPlatformWString());
    // A null string gives empty UTF-8, and null data gives a null string even with a nonzero
    // length.
    EXPECT_EQ("", corvo_wstring().GetAsUTF8());
    EXPECT_TRUE(corvo_wstring(static_cast<const void*>(nullptr), 3, ENC_UTF8).IsNull());
    Platform::UninitializePlatform();
    EXPECT_EQ(nullptr, Platform::GetPlatform());
}

TEST(corvo_wstringEncoding, Utf8AndPlatformForms)
{
    // The UTF-8 shortcut must replace bad input exactly as ICU's converter does.
    for (const std::string bad : {"\xC3(", "\xF0\x9F\x98",
                                  "a\xFF\xFE"
                                  "b",
                                  "\xED\xA0\x80", "\xC0\xAF", "\xF4\x90\x80\x80"})
    {
        corvo_wstring byConverter;
        // Each sample is decoded by SetFromUTF8 and by the general converter, and both results
        // must match.
        byConverter.SetFromUTF8(bad);
        EXPECT_EQ(byConverter, corvo_wstring(bad.data(), static_cast<corvo_int32>(bad.size()), ENC_UTF8));
    }
    // A lone lead surrogate cannot be encoded, so UTF-8 output carries U+FFFD as EF BF BD in its
    // place.
    const corvo_wstring loneSurrogate(std::u16string{u'a', static_cast<char16_t>(0xD800), u'b'});
    EXPECT_EQ("a\xEF\xBF\xBD"
              "b",
              loneSurrogate.GetAsUTF8());
    EXPECT_EQ("\xC3\xA9", corvo_wstring(u"\u00E9").GetAsUTF8());
    EXPECT_EQ(std::wstring(L"ab"), corvo_wstring(u"ab").GetAsPlatformWString());
    EXPECT_EQ(std::wstring(L"\U0001F600"), corvo_wstring(u"\U0001F600").GetAsPlatformWString());
    EXPECT_EQ(std::wstring(L"\uFFFD"), corvo_wstring(std::u16string(1, u'\xD800')).GetAsPlatformWString());

    corvo_wstring s;
    s.SetFromUTF8(std::string("\xC3\x28"));
    EXPECT_EQ(corvo_wstring(u"\uFFFD("), s);
    // The length 3 covers "h" plus the two bytes of e-acute; the "!" is not read.
    s.SetFromUTF8("h\xC3\xA9!", 3);
    EXPECT_EQ(corvo_wstring(u"h\u00E9"), s);
    EXPECT_EQ(corvo_wstring(u"\u00E9"), corvo_wstring::CreateFromUTF8(std::string("\xC3\xA9")));
}

TEST(corvo_wstringEncoding, CharacterDataValues)
{
    // The metadata marks the data as wide UTF-16BE, so the four bytes 00 6F 00 6B decode to "ok".
    SqlTypeMetadata wide(nullptr);
    wide.m_isWideCharacter = true;
    wide.m_encoding = ENC_UTF16_BE;
    SqlVarLengthOwnedType value(&wide);
    value.SetLength(4);
    std::memcpy(value.GetBuffer(), "\0o\0k", 4);
    EXPECT_EQ(corvo_wstring(u"ok"), corvo_wstring(&value));
    // A null-flagged value and a null SqlData pointer both give a null string.
    value.SetNull(true);
    EXPECT_TRUE(corvo_wstring(&value).IsNull());
    EXPECT_TRUE(corvo_wstring(static_cast<SqlData*>(nullptr)).IsNull());

    SqlTypeMetadata binary(nullptr);
    binary.m_isBinary = true;
    SqlVarLengthOwnedType bytes(&binary);
    bytes.SetNull(true);
    // Binary metadata is not a character type, and construction aborts on the assertion even for a
    // null value.
    EXPECT_DEATH(corvo_wstring{&bytes}, "typeMeta && typeMeta->IsAnyCharacterType\\(\\)");
}

TEST(corvo_wstringEncoding, DatabaseWideTextNeedsItsEncoding)
{
    const DatabaseWChar text[] = {DatabaseWChar{'o'}, DatabaseWChar{'k'}, DatabaseWChar{0}};
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        EXPECT_THROW(corvo_wstring(text, 4), std::runtime_error);
        try
        {
            corvo_wstring(static_cast<const DatabaseWChar*>(nullptr), 0);
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ("corvo_wstring::SetDatabaseWCharEncoding() not yet called!", e.what());
        }
        corvo_wstring::SetDatabaseWCharEncoding(ENC_UTF16_LE);
        EXPECT_EQ(corvo_wstring(u"ok"), corvo_wstring(text, 4));
        EXPECT_TRUE(corvo_wstring(static_cast<const DatabaseWChar*>(nullptr), 4).IsNull());
        EXPECT_EQ(corvo_wstring(u"ok"), corvo_wstring(text, CORVO_NTS));
    });
}

// The process encodings are set once per process: each case runs in a child of its own.
TEST(corvo_wstringEncoding, NarrowTextBeforeAndAfterInitialization)
{
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        EXPECT_EQ(ENC_UTF8, corvo_wstring::GetAppCharEncoding());
        EXPECT_EQ(corvo_wstring(u"cafe"), corvo_wstring("cafe"));
        try
        {
            corvo_wstring("caf\xE9");
            ADD_FAILURE() << "no exception";
        }
        catch (const std::runtime_error& e)
        {
            EXPECT_STREQ("corvo_wstring::InitializeAppCharEncoding() not yet called!", e.what());
        }
        EXPECT_THROW(corvo_wstring(std::string("\xC3\xA9")), std::runtime_error);
        EXPECT_THROW(corvo_wstring("\xC3\xA9", 2), std::runtime_error);
        EXPECT_THROW(std::string("\xC3\xA9") + corvo_wstring(u"x"), std::runtime_error);
        // A refused assignment leaves the target unchanged.
        corvo_wstring target(u"keep");
        EXPECT_THROW(target = "caf\xE9", std::runtime_error);
        EXPECT_THROW(target = std::string("caf\xE9"), std::runtime_error);
        EXPECT_EQ(corvo_wstring(u"keep"), target);
        // Only the given bytes are looked at.
        EXPECT_EQ(corvo_wstring(u"ca"), corvo_wstring("ca\xE9", 2));

        corvo_wstring::InitializeAppCharEncoding();
        EXPECT_EQ(ENC_UTF8, corvo_wstring::GetAppCharEncoding());
        EXPECT_EQ(corvo_wstring(u"caf\u00E9"), corvo_wstring("caf\xC3\xA9"));
        EXPECT_EQ("caf\xC3\xA9", corvo_wstring(u"caf\u00E9").GetAsPlatformString());
    });
}

TEST(corvo_wstringEncoding, ApplicationEncodingFromTheSettings)
{
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        setenv("CORVO_APP_ANSI_ENCODING", "windows-1252", 1);
        corvo_wstring::InitializeAppCharEncoding();
        EXPECT_EQ(96, corvo_wstring::GetAppCharEncoding());
        EXPECT_EQ(corvo_wstring(u"caf\u00E9\u20AC"), corvo_wstring("caf\xE9\x80"));
        EXPECT_EQ("caf\xE9\x80", corvo_wstring(u"caf\u00E9\u20AC").GetAsPlatformString());
    });
}

// UTF-16 or UTF-32 for the application's narrow text is refused at start-up, with narrow text
// staying limited to ASCII, instead of failing an assertion at the first conversion.
TEST(corvo_wstringEncoding, WideApplicationEncodingIsRefused)
{
    for (const char* setting : {"UTF-16", "UTF-32", "utf-16be", "UTF-32LE"})
    {
        // Each setting gets its own child because initialization happens once per process.
        const CorvoTest::FreshProcessChildren fresh;
        CORVO_IN_CHILD("", {
            setenv("CORVO_APP_ANSI_ENCODING", setting, 1);
            try
            {
                corvo_wstring::InitializeAppCharEncoding();
                ADD_FAILURE() << setting << " accepted";
            }
            catch (const StartupInitException& e)
            {
                // The refusal text must mention both the ANSIENCODING setting and the one-byte
                // rule; afterwards narrow text still accepts only ASCII.
                const std::string message = CorvoTest::KeyOf(e);
                EXPECT_NE(std::string::npos, message.find("ANSIENCODING")) << message;
                EXPECT_NE(std::string::npos, message.find("one-byte code units")) << message;
            }
            EXPECT_THROW(corvo_wstring("caf\xE9"), std::runtime_error);
            EXPECT_EQ(corvo_wstring(u"ok"), corvo_wstring("ok"));
        });
    }
}

TEST(corvo_wstringEncoding, ProcessEncodingSetters)
{
    const CorvoTest::FreshProcessChildren fresh;
    CORVO_IN_CHILD("", {
        EXPECT_EQ(ENC_UTF8, corvo_wstring::GetDriverManagerEncoding());
        EXPECT_EQ(ENC_UTF8, corvo_wstring::GetDatabaseCharEncoding());
        corvo_wstring::SetDriverManagerEncoding(ENC_UTF16_LE);
        corvo_wstring::SetDatabaseCharEncoding(static_cast<EncodingType>(6));
        corvo_wstring::SetDatabaseWCharEncoding(ENC_UTF32_LE);
        EXPECT_EQ(ENC_UTF16_LE, corvo_wstring::GetDriverManagerEncoding());
        EXPECT_EQ(6, corvo_wstring::GetDatabaseCharEncoding());
        EXPECT_EQ(ENC_UTF32_LE, corvo_wstring::GetDatabaseWCharEncoding());
    });
}

TEST(corvo_wstringEncodingDeathTest, WideEncodingForNarrowTextAborts)
{
    // Narrow output in a two-byte encoding fails an assertion rather than throwing.
    EXPECT_DEATH(corvo_wstring(u"x").GetAsAnsiString(ENC_UTF16_LE),
                 "EncodingInfo::GetNumBytesInCodeUnit\\(in_encoding\\) == 1");
}

// Text that no character can be read from, whatever its encoding: unpaired surrogates in UTF-16,
// surrogates and values beyond U+10FFFF in UTF-32 and UTF-8, overlong UTF-8, bytes a code page
// does not define, and a trailing part of a code unit.
TEST(ICUUtilsTest, IsValidTextRefusesIllFormedText)
{
    struct TextCase
    {
        EncodingType encoding;
        std::string bytes;
        bool valid;
    };
    using namespace std::string_literals;
    // Each row pairs bytes in one encoding with whether any character can be read from all of
    // them. For example, "a\0b" in UTF-16LE is three bytes, leaving half a code unit at the end.
    const TextCase cases[] = {
        {ENC_UTF8, "", true},
        {ENC_UTF8, "gr\xc3\xbcn \xf0\x9f\x98\x80", true},
        {ENC_UTF8, "A\xff\x10", false},
        {ENC_UTF8, "\xc0\xaf", false},         // overlong
        {ENC_UTF8, "\xed\xa0\x80", false},     // a surrogate
        {ENC_UTF8, "\xf4\x90\x80\x80", false}, // beyond U+10FFFF
        {ENC_UTF8, "\xf0\x9f\x98", false},     // cut short
        {ENC_UTF16_LE, "a\0\x3d\xd8\x00\xde"s, true},
        {ENC_UTF16_LE, "\x00\xd8\x61\x00"s, false}, // a lead without its trail
        {ENC_UTF16_LE, "a\0\x00\xdc"s, false},      // a trail alone
        {ENC_UTF16_LE, "a\0\xff\xdb"s, false},      // a lead last
        {ENC_UTF16_LE, "\x00\xdc\x00\xd8"s, false}, // a pair the wrong way round
        {ENC_UTF16_LE, "a\0b"s, false},             // half a code unit
        {ENC_UTF16_BE, "\xd8\x3d\xde\x00"s, true},
        {ENC_UTF16_BE, "\xdc\x00\xd8\x00"s, false},
        {ENC_UTF32_LE, "\x00\xf6\x01\x00"s, true},
        {ENC_UTF32_LE, "\x00\xd8\x00\x00"s, false},
        {ENC_UTF32_LE, "\x00\x00\x11\x00"s, false},
        {ENC_UTF32_BE, "\x00\x01\xf6\x00"s, true},
        {static_cast<EncodingType>(6), "caf\xe9", true},   // cp1252
        {static_cast<EncodingType>(18), "\x82\xa0", true}, // SJIS hiragana a
        {static_cast<EncodingType>(18), "\x82", false},    // a lead byte alone
        {ENC_US_ASCII, "abc", true},
        {ENC_US_ASCII, "ab\x80", false},
    };
    for (const TextCase& c : cases)
    {
        // The trace names the encoding and byte count, since the bytes themselves are often
        // unprintable.
        SCOPED_TRACE(std::string(ICUUtils::GetEncoding(c.encoding)) + " of " + std::to_string(c.bytes.size()) +
                     " bytes");
        EXPECT_EQ(c.valid,
                  ICUUtils::IsValidText(c.bytes.data(), static_cast<std::int64_t>(c.bytes.size()), c.encoding));
    }
}
