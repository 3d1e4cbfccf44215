/*
 * Checks LocalizableDiagnostic and its builders: the debug dump of keyed diagnostics, formatting
 * through a message source, preformatted and moved-from diagnostics, one-shot building, the forms
 * a text parameter can take, SharedPtr reference counting, conversion from LocalizableString, and
 * the abort on asking a keyed diagnostic for a native code. A FakeMessageSource supplies text of
 * the form "locale|component|key|params", so the expected strings show exactly which locale,
 * component and parameters reached the source.
 */
#include "LocalizableDiagnostic.h"

#include <gtest/gtest.h>

#include <csignal>

#include "FakeMessageSource.h"
#include "SupportException.h"

using namespace Corvo::Support;

namespace {
// Renders a null string as "<N>", so a null result is not mistaken for an empty one.
std::string Utf8(const corvo_wstring& in_text)
{
    return in_text.IsNull() ? "<N>" : in_text.GetAsUTF8();
}

TEST(LocalizableDiagnostic, KeyedDumpShowsKeyComponentAndParameters)
{
    const LocalizableDiagnostic nested(DSI_ERROR, corvo_wstring("Inner"), std::vector<corvo_wstring>{"x"});
    // The dumps show the component IDs 2 for DSI_ERROR, 3 for SUPPORT_ERROR and 1 for ODBC_ERROR.
    // Quotes inside a key are backslash-escaped, "Params" is omitted when there are none, and a
    // nested diagnostic is dumped inline in full.
    const struct
    {
        LocalizableDiagnostic diagnostic;
        const char* dump;
    } cases[] = {
        {LocalizableDiagnostic(DSI_ERROR, corvo_wstring("InvalidColumnNum"), std::vector<corvo_wstring>{"7"}),
         "LocalizableDiagnostic(MessageKey=\"InvalidColumnNum\" ComponentID=2 Params=[7])"},
        {LocalizableDiagnostic(SUPPORT_ERROR, corvo_wstring("Plain")),
         "LocalizableDiagnostic(MessageKey=\"Plain\" ComponentID=3)"},
        {LocalizableDiagnostic(ODBC_ERROR, corvo_wstring("Say\"Hi\"")),
         "LocalizableDiagnostic(MessageKey=\"Say\\\"Hi\\\"\" ComponentID=1)"},
        {LocalizableDiagnostic(SUPPORT_ERROR, corvo_wstring("Outer"), LocalizableStringVec{corvo_wstring("a"), nested}),
         "LocalizableDiagnostic(MessageKey=\"Outer\" ComponentID=3 Params=[a, "
         "LocalizableDiagnostic(MessageKey=\"Inner\" ComponentID=2 Params=[x])])"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.dump, Utf8(c.diagnostic.ToString()));
        EXPECT_FALSE(c.diagnostic.IsPreformatted());
    }
}

TEST(LocalizableDiagnostic, NestedDiagnosticsAreFormattedThroughTheSameSource)
{
    const CorvoTest::FakeMessageSource source;
    const LocalizableDiagnostic nested(DSI_ERROR, corvo_wstring("Inner"));
    const LocalizableDiagnostic outer(SUPPORT_ERROR, corvo_wstring("Outer"),
                                      LocalizableStringVec{corvo_wstring("a"), nested});
    corvo_wstring text;
    corvo_int32 code = 0;
    // The nested diagnostic is formatted with the same source and the same locale and then joined
    // into the outer parameters, giving "a,de-DE|2|Inner".
    outer.GetMessage(&source, "de-DE", text, code);
    EXPECT_EQ("de-DE|3|Outer|a,de-DE|2|Inner", Utf8(text));
    EXPECT_EQ(300, code);
    // The code from GetMessage and the one from GetNativeErrorCode(source) must agree.
    EXPECT_EQ(300, outer.GetNativeErrorCode(source));
}

TEST(LocalizableDiagnostic, PreformattedAndMovedFromAnswers)
{
    const CorvoTest::FakeMessageSource source;
    // A preformatted diagnostic has component 0 and stores its final text where a keyed one stores
    // its key. GetMessage returns that text and code 5 whatever the locale, without formatting
    // through the source.
    const LocalizableDiagnostic preformatted(corvo_wstring("final text"), 5);
    EXPECT_TRUE(preformatted.IsPreformatted());
    EXPECT_EQ(0, preformatted.GetComponentId());
    EXPECT_EQ("final text", Utf8(preformatted.GetMessageKey()));
    EXPECT_EQ(5, preformatted.GetNativeErrorCode());
    corvo_wstring text;
    corvo_int32 code = 0;
    preformatted.GetMessage(&source, "fr-FR", text, code);
    EXPECT_EQ("final text", Utf8(text));
    EXPECT_EQ(5, code);

    LocalizableDiagnostic moved(SUPPORT_ERROR, corvo_wstring("Key"));
    // The moved-from object must read as an empty preformatted diagnostic: component 0, null key
    // and dump, and no parameters.
    const LocalizableDiagnostic target(std::move(moved));
    EXPECT_EQ(0, moved.GetComponentId());
    EXPECT_TRUE(moved.GetMessageKey().IsNull());
    EXPECT_TRUE(moved.GetParameters().empty());
    EXPECT_TRUE(moved.IsPreformatted());
    EXPECT_TRUE(moved.ToString().IsNull());

    for (const LocalizableDiagnostic* diagnostic :
         std::vector<const LocalizableDiagnostic*>{&preformatted, &target, &moved})
    {
        // A null source yields the same fixed text and code -1 for preformatted, moved-to and
        // moved-from diagnostics alike.
        diagnostic->GetMessage(nullptr, "en-US", text, code);
        EXPECT_EQ("Cannot create a message with a NULL message source.", Utf8(text));
        EXPECT_EQ(-1, code);
    }
}

TEST(LocalizableDiagnosticBuilder, BuildsOnceUnlessAskedToKeep)
{
    LocalizableDiagnosticBuilder builder(DSI_ERROR, corvo_wstring("Key"), 4);
    builder.AddParameter(corvo_wstring("w"))
        .AddParameter(std::string("s"))
        .AddParameter(static_cast<corvo_int64>(-12))
        .AddParameter(static_cast<corvo_uint64>(18446744073709551615ULL));
    // Build(true) leaves the builder usable. The plain Build() that follows consumes it, so every
    // later AddParameter or Build throws. The unsigned 64-bit maximum must print unsigned, not as
    // -1.
    const LocalizableDiagnostic kept = builder.Build(true);
    const LocalizableDiagnostic built = builder.Build();
    EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"Key\" ComponentID=2 Params=[w, s, -12, 18446744073709551615])",
              Utf8(built.ToString()));
    EXPECT_EQ(Utf8(kept.ToString()), Utf8(built.ToString()));
    EXPECT_THROW(builder.AddParameter(corvo_wstring("late")), InvalidOperationException);
    EXPECT_THROW(builder.Build(), InvalidOperationException);
    // A builder cannot be created with a null key.
    EXPECT_THROW(LocalizableDiagnosticBuilder(DSI_ERROR, corvo_wstring()), InvalidOperationException);
    try
    {
        builder.Build();
    }
    catch (const InvalidOperationException& e)
    {
        EXPECT_EQ("InvalidOperation", Utf8(e.GetMessageKey()));
        // The thrown error names the failing method as its first of three parameters.
        ASSERT_EQ(3u, e.GetMessageParameters().size());
        EXPECT_EQ("LocalizableDiagnosticBuilder::Build", Utf8(e.GetMessageParameters()[0]));
    }
}

TEST(LocalizableDiagnosticBuilder, TextParameterForms)
{
    const char16_t units[] = {u'a', u'b', 0, u'c'};
    // CORVO_NTS stops at the first NUL ("ab"), an explicit length of 4 keeps the NUL and "c", and
    // a length of 2 cuts "xyz" to "xy". Only the first character of the formatted 0.5 is checked.
    const LocalizableStringVec parameters = LocalizableStringVecBuilder(4)
                                                .AddParameter(units, CORVO_NTS)
                                                .AddParameter(units, 4)
                                                .AddParameter("xyz", 2, ENC_UTF8)
                                                .AddParameter(0.5)
                                                .GetParameters();
    ASSERT_EQ(4u, parameters.size());
    EXPECT_EQ(corvo_wstring(u"ab"), parameters[0].ToString());
    EXPECT_EQ(corvo_wstring(units, 4), parameters[1].ToString());
    EXPECT_EQ(corvo_wstring(u"xy"), parameters[2].ToString());
    EXPECT_EQ('0', parameters[3].ToString().GetAsUTF8()[0]);
}

TEST(SharedPtr, CountsCopiesAndDestroysOnce)
{
    struct Counted : ThreadSafeSharedObject
    {
        explicit Counted(int& io_destroyed) : m_destroyed(io_destroyed) {}
        ~Counted() override { ++m_destroyed; }
        int& m_destroyed;
    };
    int destroyed = 0;
    {
        SharedPtr<Counted> first(new Counted(destroyed));
        {
            // A thousand copies, a copy, a copy-assignment and a self-assignment must all be
            // undone before the inner scope ends, or the count would stay raised and the object
            // would never be destroyed.
            std::vector<SharedPtr<Counted>> copies(1000, first);
            SharedPtr<Counted> other(first);
            other = first;
            other = other;
            EXPECT_TRUE(first->HasReferences());
        }
        EXPECT_EQ(0, destroyed);
        // Moving transfers ownership without a release, so the object is still destroyed exactly
        // once, when moved leaves scope.
        SharedPtr<Counted> moved(std::move(first));
        EXPECT_TRUE(first.IsNull());
    }
    EXPECT_EQ(1, destroyed);
}

TEST(LocalizableString, OnlyADiagnosticBecomesADiagnostic)
{
    const LocalizableString literal(corvo_wstring("text"));
    // A LocalizableString that holds plain text cannot become a diagnostic; one that holds a
    // diagnostic converts back with its component intact.
    EXPECT_THROW(LocalizableDiagnostic{literal}, ErrorException);
    const LocalizableString holder = LocalizableDiagnostic(SUPPORT_ERROR, corvo_wstring("Key"));
    EXPECT_EQ(SUPPORT_ERROR, LocalizableDiagnostic(holder).GetComponentId());
}

TEST(LocalizableDiagnosticDeathTest, NativeCodeOfAKeyedDiagnosticIsAProgrammingError)
{
    // The "fast" style forks without re-running the test binary.
    GTEST_FLAG_SET(death_test_style, "fast");
    const LocalizableDiagnostic keyed(SUPPORT_ERROR, corvo_wstring("Key"));
    // Without a source, only a preformatted diagnostic has a native code; on a keyed one, the call
    // aborts with the shown message.
    EXPECT_EXIT(keyed.GetNativeErrorCode(), ::testing::KilledBySignal(SIGABRT),
                "Should never be called, is not preformatted!");
}
} // namespace
