/*
 * Checks the table behind SupportError. Each error code from 0 to 78 maps to a diagnostic state,
 * to the SQL state that state prints as, and to a message key, with row and column unknown unless
 * they are given. Codes outside that range abort through assertions on the enum's bounds.
 */
#include "SupportError.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace Corvo::Support;

namespace {
TEST(SupportError, EveryCodeHasItsStateAndMessageKey)
{
    // The rows are in code order, so each code equals its index; many codes share one state, for
    // example all of 6 to 22 give 33, which prints as 22007.
    const struct
    {
        int code;
        int state;
        const char* sqlState;
        const char* key;
    } table[] = {{0, 4, "01004", "StrRightTrunc"},
                 {1, 12, "01S07", "FractionalTrunc"},
                 {2, 18, "07006", "RestrictedDataTypeAttrViolation"},
                 {3, 18, "07006", "InvalidMultiFieldIntervalConversion"},
                 {4, 30, "22001", "StrRightTruncErr"},
                 {5, 32, "22003", "NumericValOutOfRange"},
                 {6, 33, "22007", "InvalidDatetimeFormat"},
                 {7, 33, "22007", "InvalidDateFormat"},
                 {8, 33, "22007", "InvalidTimeFormat"},
                 {9, 33, "22007", "InvalidTimestampFormat"},
                 {10, 33, "22007", "InvalidDatetimeValue"},
                 {11, 33, "22007", "InvalidDateValue"},
                 {12, 33, "22007", "InvalidTimeValue"},
                 {13, 33, "22007", "InvalidTimestampValue"},
                 {14, 33, "22007", "InvalidYearMonthIntervalValue"},
                 {15, 33, "22007", "InvalidDayHourIntervalValue"},
                 {16, 33, "22007", "InvalidDayMinuteIntervalValue"},
                 {17, 33, "22007", "InvalidDaySecondIntervalValue"},
                 {18, 33, "22007", "InvalidHourMinuteIntervalValue"},
                 {19, 33, "22007", "InvalidHourSecondIntervalValue"},
                 {20, 33, "22007", "InvalidMinuteSecondIntervalValue"},
                 {21, 33, "22007", "InvalidSecondIntervalValue"},
                 {22, 33, "22007", "InvalidSingleFieldIntervalValue"},
                 {23, 34, "22008", "IntervalArithOverflow"},
                 {24, 34, "22008", "DatetimeFieldOverflow"},
                 {25, 36, "22015", "IntervalFieldOverflow"},
                 {26, 36, "22015", "LeadingPrecisionExceeded"},
                 {27, 36, "22015", "FractionalPrecisionExceeded"},
                 {28, 37, "22018", "InvalidCharValForCast"},
                 {29, 37, "22018", "InvalidGuidValue"},
                 {30, 63, "HY000", "ConvInvalidData"},
                 {31, 63, "HY000", "ConvLogicError"},
                 {32, 63, "HY000", "InvalidArgument"},
                 {33, 63, "HY000", "InvalidArgumentParam"},
                 {34, 63, "HY000", "InvalidOperation"},
                 {35, 63, "HY000", "DataConvAlgorithmError"},
                 {36, 63, "HY000", "DataConvNotSupported"},
                 {37, 63, "HY000", "DataConvAlgorithmNotSupported"},
                 {38, 63, "HY000", "ErrSemaphoreMaxValue"},
                 {39, 63, "HY000", "ErrSemaphoreInit"},
                 {40, 63, "HY000", "TDWTypeNotFoundForCType"},
                 {41, 63, "HY000", "TDWNumericArithmeticError"},
                 {42, 63, "HY000", "TDWNumericOperationOnInvalid"},
                 {43, 37, "22018", "TDWNumericStringError"},
                 {44, 63, "HY000", "TDWNumericValueError"},
                 {45, 63, "HY000", "TDWNumericOutOfRangeError"},
                 {46, 63, "HY000", "TDWTypeNotFoundForSqlType"},
                 {47, 63, "HY000", "UnexpectedBufferEnd"},
                 {48, 63, "HY000", "DetectedBufferDescriptorLoop"},
                 {49, 63, "HY000", "CannotGenerateHandle"},
                 {50, 63, "HY000", "WarningListenerNotValid"},
                 {51, 63, "HY000", "PrecLessThanZero"},
                 {52, 63, "HY000", "MaxPrecisionExceeded"},
                 {53, 63, "HY000", "ScaleLessThanZero"},
                 {54, 63, "HY000", "HandleInsertionFailed"},
                 {55, 63, "HY000", "SQLTDWTypeNotSupported"},
                 {56, 63, "HY000", "SQLTypeNotSupported"},
                 {57, 66, "HY004", "InvalidParamSqlDataType"},
                 {58, 73, "HY013", "OutOfMemoryError"},
                 {59, 73, "HY013", "OutOfMemToSerialize"},
                 {60, 63, "HY000", "IntegratedSecurityAuthFailed"},
                 {61, 63, "HY000", "FailedToAcquireCredentials"},
                 {62, 63, "HY000", "GSSAPILoadFailed"},
                 {63, 63, "HY000", "ThreadImpersonationFailed"},
                 {64, 63, "HY000", "FailedToGetUsername"},
                 {65, 63, "HY000", "SecurityContextInProgress"},
                 {66, 63, "HY000", "NoSecurityAPI"},
                 {67, 63, "HY000", "InvalidNumeric"},
                 {68, 63, "HY000", "LibLoadErr"},
                 {69, 63, "HY000", "LibsLoadErr"},
                 {70, 63, "HY000", "LibFunctLoadErr"},
                 {71, 63, "HY000", "SwapFileEncryptErr"},
                 {72, 63, "HY000", "SwapLimitErr"},
                 {73, 63, "HY000", "SwapWriteError"},
                 {74, 63, "HY000", "InvalidConnStr"},
                 {75, 63, "HY000", "CheckValidityFailed"},
                 {76, 63, "HY000", "ICUError"},
                 {77, 63, "HY000", "MainProcFunctLoadErr"},
                 {78, 63, "HY000", "ProcessHandleError"}};
    // Pins the table at 79 rows, codes 0 to 78; the death test below shows that 79 is already out
    // of range.
    ASSERT_EQ(79u, std::size(table));
    for (const auto& row : table)
    {
        // Each code is cast from its plain number, so the table also checks the enum's numbering.
        const SupportError error(static_cast<SupportErrorType>(row.code));
        EXPECT_EQ(row.state, error.GetDiagState()) << row.code;
        // SQLState turns the numeric state into its five-character text; for example, 63 becomes
        // HY000.
        EXPECT_STREQ(row.sqlState, SQLState(error.GetDiagState()).GetChars()) << row.code;
        EXPECT_EQ(row.key, error.GetMessageKey().GetAsUTF8()) << row.code;
        EXPECT_EQ(-1, error.GetRowNumber());
        EXPECT_EQ(-1, error.GetColumnNumber());
    }
}

TEST(SupportError, NamedCodesCarryRowAndColumn)
{
    // Built by implicit conversion from the enum, so it has no row or column.
    const SupportError operation = SI_ERR_INVALID_OPR;
    EXPECT_EQ(DIAG_GENERAL_ERROR, operation.GetDiagState());
    EXPECT_EQ("InvalidOperation", operation.GetMessageKey().GetAsUTF8());
    // Code 43 is the one TDW numeric error with state 37 (22018) instead of 63; row 5 and column 2
    // are kept as given.
    const SupportError numeric(SI_ERR_TDW_NUMERIC_STRING, 5, 2);
    EXPECT_EQ(37, numeric.GetDiagState());
    EXPECT_EQ("TDWNumericStringError", numeric.GetMessageKey().GetAsUTF8());
    EXPECT_EQ(5, numeric.GetRowNumber());
    EXPECT_EQ(2, numeric.GetColumnNumber());
}

TEST(SupportErrorDeathTest, CodeOutsideTheTableIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    // 79 is one past the last code and fails the upper-bound assertion, while -1 fails the
    // lower-bound one; each aborts with SIGABRT and prints the failed expression.
    EXPECT_EXIT(SupportError(static_cast<SupportErrorType>(79)), ::testing::KilledBySignal(SIGABRT),
                "Assertion Failed: in_errType <= SI_ERR_MAX");
    EXPECT_EXIT(SupportError(static_cast<SupportErrorType>(-1)), ::testing::KilledBySignal(SIGABRT),
                "Assertion Failed: in_errType >= SI_ERR_MIN");
}
} // namespace
