/*
 * Checks where the support exception classes sit in the hierarchy and what they carry. An
 * InvalidOperationException is caught as an ErrorException but not as a SupportException, an
 * InvalidTypeConversionException is a SupportException, and a StartupInitException is a
 * ProductException whose given text becomes its message key. InvalidOperationException can also
 * take its state, component and key straight from the caller.
 */
#include <gtest/gtest.h>

#include <vector>

#include "SupportException.h"

using namespace Corvo::Support;

TEST(SupportExceptionClasses, ClassesAreCaughtByTheirBases)
{
    const std::vector<corvo_wstring> params = {corvo_wstring("ToString"), corvo_wstring("file.cpp"),
                                               corvo_wstring("12")};
    try
    {
        // The SupportException handler comes first, so reaching it would mean the class derives
        // from SupportException; the test expects the ErrorException handler to catch it instead.
        throw InvalidOperationException(SupportError(SI_ERR_INVALID_OPR), params);
    }
    catch (const SupportException&)
    {
        FAIL() << "not a SupportException";
    }
    catch (const ErrorException& e)
    {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetDiagState());
        EXPECT_EQ(SUPPORT_ERROR, e.GetComponentId());
        EXPECT_EQ(corvo_wstring("InvalidOperation"), e.GetMessageKey());
        EXPECT_EQ(3u, e.GetMessageParameters().size());
        EXPECT_EQ(-1, e.GetRowNumber());
        EXPECT_EQ(-1, e.GetColumnNumber());
    }
    try
    {
        throw InvalidTypeConversionException(SupportError(SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED),
                                             std::vector<corvo_wstring>{corvo_wstring("A"), corvo_wstring("B")});
    }
    catch (const SupportException& e)
    {
        EXPECT_NE(nullptr, dynamic_cast<const InvalidTypeConversionException*>(&e));
    }
    try
    {
        throw StartupInitException(corvo_wstring("a finished text"));
    }
    catch (const ProductException& e)
    {
        EXPECT_EQ(DIAG_GENERAL_ERROR, e.GetDiagState());
        EXPECT_EQ(corvo_wstring("a finished text"), e.GetMessageKey());
    }
    // A plain SupportException takes its state (33) and key from its code's row in the error
    // table.
    const SupportException yearMonth{SupportError(SI_ERR_INVALID_YEARMONTH_INTERVAL_VALUE)};
    EXPECT_EQ(33, yearMonth.GetDiagState());
    EXPECT_EQ(corvo_wstring("InvalidYearMonthIntervalValue"), yearMonth.GetMessageKey());
}

TEST(SupportExceptionClasses, InvalidOperationWithStateAndComponent)
{
    const std::vector<corvo_wstring> params = {corvo_wstring("x")};
    // The given state and component are used in place of those of the error; only the key comes
    // from SI_ERR_INVALID_ARG.
    const InvalidOperationException fromError(static_cast<DiagState>(33), ODBC_ERROR, SupportError(SI_ERR_INVALID_ARG),
                                              params);
    EXPECT_EQ(33, fromError.GetDiagState());
    EXPECT_EQ(ODBC_ERROR, fromError.GetComponentId());
    EXPECT_EQ(corvo_wstring("InvalidArgument"), fromError.GetMessageKey());
    const InvalidOperationException fromKey(DIAG_GENERAL_ERROR, DSI_ERROR, corvo_wstring("SomeKey"), params);
    EXPECT_EQ(DSI_ERROR, fromKey.GetComponentId());
    EXPECT_EQ(corvo_wstring("SomeKey"), fromKey.GetMessageKey());
    // The row stays unknown (-1) when the key is given directly.
    EXPECT_EQ(-1, fromKey.GetRowNumber());
    const InvalidOperationException fromDiagnostic(DIAG_GENERAL_ERROR,
                                                   LocalizableDiagnostic(SUPPORT_ERROR, corvo_wstring("K")));
    EXPECT_EQ(corvo_wstring("K"), fromDiagnostic.GetMessageKey());
}
