/*
 * Exercises ErrorException and the conversions around it: its diagnostic state, component, message
 * key, parameters, row and column. It checks the unformatted text what() gives until a message
 * source formats it, after which that first text is kept. It also covers the catch-all conversions
 * that turn any thrown value into an ErrorException or LocalizableDiagnostic, and the support
 * exception classes built on it. FakeMessageSource makes each formatted text show the locale,
 * component, key and parameters it was asked for, and counts its loads.
 */
#include "ErrorException.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <new>
#include <stdexcept>

#include "Corvo.h"
#include "FakeMessageSource.h"
#include "SupportException.h"

using namespace Corvo::Support;

namespace {
std::string Utf8(const corvo_wstring& in_text)
{
    // A null string prints as <N>, which keeps a null key apart from an empty one in the
    // comparisons.
    return in_text.IsNull() ? "<N>" : in_text.GetAsUTF8();
}

ErrorException Keyed()
{
    // Row 12 and column -1; the printed form below shows the -1 as UNKNOWN.
    return ErrorException(DIAG_INVALID_CURSOR_STATE, DSI_ERROR, corvo_wstring("InvalidColumnNum"),
                          std::vector<corvo_wstring>{"7"}, 12, -1);
}

TEST(ErrorException, CarriesDiagnosticStateRowAndColumn)
{
    ErrorException e = Keyed();
    EXPECT_EQ(DIAG_INVALID_CURSOR_STATE, e.GetDiagState());
    EXPECT_FALSE(e.HasCustomState());
    EXPECT_EQ(DSI_ERROR, e.GetComponentId());
    EXPECT_EQ("InvalidColumnNum", Utf8(e.GetMessageKey()));
    EXPECT_TRUE(e.HasParameters());
    EXPECT_EQ(12, e.GetRowNumber());
    EXPECT_EQ(-1, e.GetColumnNumber());
    EXPECT_FALSE(e.IsPreformatted());

    // With false the row already set (12) is kept; with true it is replaced by 5.
    e.SetRowNumber(5, false);
    EXPECT_EQ(12, e.GetRowNumber());
    e.SetRowNumber(5, true);
    EXPECT_EQ(5, e.GetRowNumber());
    // Here the flag is false, yet the column, -1 before, becomes 3.
    e.SetColumnNumber(3, false);
    EXPECT_EQ(3, e.GetColumnNumber());

    // A custom SQL state leaves the diagnostic state at DIAG_GENERAL_ERROR and is kept separately
    // as the custom state.
    const ErrorException custom(SQLState(std::string("42S02")), DSI_ERROR, corvo_wstring("NoTable"));
    EXPECT_EQ(DIAG_GENERAL_ERROR, custom.GetDiagState());
    EXPECT_TRUE(custom.HasCustomState());
    EXPECT_STREQ("42S02", custom.GetCustomState().GetChars());

    // The preformatted form takes a native error code (9) and a finished text, has component 0,
    // and what() gives that text directly.
    const ErrorException preformatted(PreformattedTag(), DIAG_GENERAL_ERROR, 9, corvo_wstring("done"));
    EXPECT_TRUE(preformatted.IsPreformatted());
    EXPECT_EQ(0, preformatted.GetComponentId());
    EXPECT_EQ(9, preformatted.GetNativeErrorCode(nullptr, "en-US"));
    EXPECT_STREQ("done", preformatted.what());
}

TEST(ErrorException, UnformattedTextUntilAMessageIsProduced)
{
    const CorvoTest::FakeMessageSource source;
    const ErrorException e = Keyed();
    // Before any message is loaded, what() describes the fields: key, component 2 (DSI_ERROR),
    // parameter 7, row 12, column UNKNOWN for -1, and the state as its number.
    const std::string unformatted =
        "Unformatted ErrorException: {Message=\"LocalizableDiagnostic(MessageKey=\\\"InvalidColumnNum\\\" "
        "ComponentID=2 Params=[7])\" ComponentID=2' RowNumber=12 ColumnNumber=UNKNOWN DiagState=42}";
    EXPECT_EQ(unformatted, e.what());

    const ErrorException copy(e);
    corvo_wstring message;
    // Formatting a copy fills in its text: the fake answers en-US|2|InvalidColumnNum|7, and from
    // then on the copy counts as preformatted.
    copy.GetMessage(message, &source, "en-US");
    EXPECT_EQ("en-US|2|InvalidColumnNum|7", Utf8(message));
    EXPECT_STREQ("en-US|2|InvalidColumnNum|7", copy.what());
    EXPECT_TRUE(copy.IsPreformatted());
    // The native code comes from the source: component 2 times 100 gives 200, whatever locale is
    // passed.
    EXPECT_EQ(200, copy.GetNativeErrorCode(&source, "fr-FR"));
    // The first text holds for this object whatever is asked later.
    copy.GetMessage(message, &source, "fr-FR");
    EXPECT_EQ("en-US|2|InvalidColumnNum|7", Utf8(message));
    // One load in all: the second GetMessage reused the stored text and did not ask the source
    // again.
    EXPECT_EQ(1, source.m_loads);
    // The original object is untouched.
    EXPECT_EQ(unformatted, e.what());
    EXPECT_FALSE(e.IsPreformatted());

    const ErrorException withState(DIAG_GENERAL_ERROR, SQLState(DIAG_GENERAL_ERROR),
                                   LocalizableDiagnostic(SUPPORT_ERROR, corvo_wstring("K")));
    // A custom state is printed after the column as CustomState, even when it equals the
    // general-error state HY000.
    EXPECT_NE(std::string::npos, std::string(withState.what()).find("UNKNOWN CustomState=\"HY000\" DiagState=63}"));

    const ErrorException noSource = Keyed();
    noSource.GetMessage(message, nullptr, "en-US");
    // Without a source the message becomes a fixed explanatory text, and afterwards the native
    // code is -1 even when a source is passed.
    EXPECT_EQ("Cannot create a message with a NULL message source.", Utf8(message));
    EXPECT_EQ(-1, noSource.GetNativeErrorCode(&source, "en-US"));
}

// What the catch-all conversions make of each kind of thrown value.
TEST(ErrorException, CatchAllConversionsTurnAnythingThrownIntoADiagnostic)
{
    // Each case throws one kind of value. The expected text is the message key for the library's
    // own diagnostic types and the finished text for everything else; a wide string comes back in
    // UTF-8, and an unknown type such as int gets a fixed text.
    const struct
    {
        const char* name;
        std::function<void()> thrower;
        const char* text; // the diagnostic's key or preformatted text
        bool preformatted;
        corvo_int32 component;
    } cases[] = {
        {"ErrorException", [] { throw Keyed(); }, "InvalidColumnNum", false, DSI_ERROR},
        {"SupportException", [] { throw SupportException(SI_ERR_INVALID_ARG); }, "InvalidArgument", false,
         SUPPORT_ERROR},
        {"LocalizableDiagnostic", [] { throw LocalizableDiagnostic(SUPPORT_ERROR, corvo_wstring("Thrown")); }, "Thrown",
         false, SUPPORT_ERROR},
        {"LocalizableString", [] { throw LocalizableString(corvo_wstring("inner")); }, "WrapperMessage", false,
         SUPPORT_ERROR},
        {"runtime_error", [] { throw std::runtime_error("T"); }, "T", true, 0},
        {"bad_alloc", [] { throw std::bad_alloc(); }, "std::bad_alloc", true, 0},
        {"non-ASCII what", [] { throw std::runtime_error("caf\xC3\xA9"); }, "caf\xC3\xA9", true, 0},
        {"u16string", [] { throw std::u16string(u"wide"); }, "wide", true, 0},
        {"wstring", [] { throw std::wstring(L"w\u00e9"); }, "w\xC3\xA9", true, 0},
        {"string", [] { throw std::string("narrow"); }, "narrow", true, 0},
        {"corvo_wstring", [] { throw corvo_wstring(u"thrown string"); }, "thrown string", true, 0},
        {"const char*", [] { throw "literal"; }, "literal", true, 0},
        {"const char16_t*", [] { throw u"u16 literal"; }, "u16 literal", true, 0},
        {"const wchar_t*", [] { throw L"wide literal"; }, "wide literal", true, 0},
        {"int", [] { throw 42; }, "Unknown exception type.", true, 0},
    };
    for (const auto& c : cases)
    {
        try
        {
            c.thrower();
        }
        catch (...)
        {
            // Both conversions run inside the catch block, where the current exception is the
            // thrown value; the 7 shows up as the native code of every preformatted result.
            const ErrorException e = ErrorException::GetCurrentExceptionAsErrorException(7);
            const LocalizableDiagnostic d = ErrorException::GetCurrentExceptionAsLocalizableDiagnostic(7);
            EXPECT_EQ(c.text, Utf8(d.GetMessageKey())) << c.name;
            EXPECT_EQ(c.preformatted, d.IsPreformatted()) << c.name;
            EXPECT_EQ(c.component, d.GetComponentId()) << c.name;
            EXPECT_EQ(c.text, Utf8(e.GetDiagnostic().GetMessageKey())) << c.name;
            // Only the preformatted results are checked for general-error state, unknown row and
            // column, and a current-exception message equal to their text.
            if (c.preformatted)
            {
                EXPECT_EQ(7, d.GetNativeErrorCode()) << c.name;
                EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetDiagState()) << c.name;
                EXPECT_EQ(-1, e.GetRowNumber());
                EXPECT_EQ(-1, e.GetColumnNumber());
                EXPECT_EQ(c.text, Utf8(GetCurrentExceptionMessage())) << c.name;
            }
        }
    }
}

TEST(ErrorException, CurrentExceptionMessageWithAndWithoutASource)
{
    const CorvoTest::FakeMessageSource source;
    // The parameters F, file and 1 appear in this order in the formatted text, joined by commas
    // after the key.
    const InvalidOperationException thrown(SI_ERR_INVALID_OPR, std::vector<corvo_wstring>{"F", "file", "1"});
    try
    {
        throw thrown;
    }
    catch (...)
    {
        // Without a source the message is the unformatted description; with one it is formatted
        // for the given locale.
        EXPECT_EQ(Utf8(thrown.ToUnformattedString()), Utf8(GetCurrentExceptionMessage()));
        EXPECT_EQ("en-US|3|InvalidOperation|F,file,1", Utf8(GetCurrentExceptionMessage(&source, "en-US")));
    }
    try
    {
        throw LocalizableDiagnostic(SUPPORT_ERROR, corvo_wstring("Thrown"));
    }
    catch (...)
    {
        // SUPPORT_ERROR prints as component 3, both in the description and in the fake's formatted
        // text.
        EXPECT_EQ("LocalizableDiagnostic(MessageKey=\"Thrown\" ComponentID=3)", Utf8(GetCurrentExceptionMessage()));
        EXPECT_EQ("de|3|Thrown", Utf8(GetCurrentExceptionMessage(&source, "de")));
    }
    try
    {
        throw ProductException(corvo_wstring("Key"));
    }
    catch (...)
    {
        bool failed = true;
        // The no-fail form reports a failure through its flag and returns heap text for the caller
        // to free; a ProductException's text embeds its escaped diagnostic description.
        const char* text = corvo_getCurrentExceptionMessageNoFail(&failed);
        EXPECT_FALSE(failed);
        EXPECT_NE(std::string::npos, std::string(text).find("MessageKey=\\\"Key\\\" ComponentID=3"));
        std::free(const_cast<char*>(text));
    }
}

TEST(ErrorException, SupportExceptionsCarryTheirErrorCode)
{
    // The SupportError's row 4 and column 2 carry over into the exception together with its key.
    const BadPrecisionException e(SupportError(SI_ERR_PREC_EXCEEDED, 4, 2), std::vector<corvo_wstring>{"39"});
    EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetDiagState());
    EXPECT_EQ("MaxPrecisionExceeded", Utf8(e.GetMessageKey()));
    EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
    EXPECT_EQ(4, e.GetRowNumber());
    EXPECT_EQ(2, e.GetColumnNumber());
    ASSERT_EQ(1u, e.GetMessageParameters().size());
    EXPECT_EQ("39", Utf8(e.GetMessageParameters()[0]));

    const StartupInitException startup(corvo_wstring("Bad"), std::vector<corvo_wstring>{"a", "b"});
    EXPECT_EQ(DIAG_GENERAL_ERROR, startup.GetDiagState());
    EXPECT_EQ(2u, startup.GetMessageParameters().size());
    EXPECT_EQ(-1, startup.GetRowNumber());

    // Rewrapping keeps the first exception's state and row but takes the new diagnostic, whose
    // text what() then returns.
    const ErrorException rewrapped(Keyed(), LocalizableDiagnostic(corvo_wstring("other"), 1));
    EXPECT_EQ(DIAG_INVALID_CURSOR_STATE, rewrapped.GetDiagState());
    EXPECT_EQ(12, rewrapped.GetRowNumber());
    EXPECT_STREQ("other", rewrapped.what());
}
} // namespace
