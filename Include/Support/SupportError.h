// The Support library's error codes: one table turns a code into its diagnostic state (and so
// its SQLSTATE) and the message key of the Support message files.
#pragma once

#include "CorvoTypes.h"
#include "SQLState.h"
#include "corvo_wstring.h"

// Every code, in order: X(code, name, diagnostic state, message key). Codes the code base does not
// name carry the placeholder name SI_ERR_CODE_<code>.
#define CORVO_SUPPORT_ERROR_TABLE(X)                                                                                   \
    X(0, SI_ERR_CODE_0, 4, "StrRightTrunc")                                                                            \
    X(1, SI_ERR_CODE_1, 12, "FractionalTrunc")                                                                         \
    X(2, SI_ERR_CODE_2, 18, "RestrictedDataTypeAttrViolation")                                                         \
    X(3, SI_ERR_CODE_3, 18, "InvalidMultiFieldIntervalConversion")                                                     \
    X(4, SI_ERR_CODE_4, 30, "StrRightTruncErr")                                                                        \
    X(5, SI_ERR_CODE_5, 32, "NumericValOutOfRange")                                                                    \
    X(6, SI_ERR_CODE_6, 33, "InvalidDatetimeFormat")                                                                   \
    X(7, SI_ERR_INVALID_DATE_FORMAT, 33, "InvalidDateFormat")                                                          \
    X(8, SI_ERR_INVALID_TIME_FORMAT, 33, "InvalidTimeFormat")                                                          \
    X(9, SI_ERR_INVALID_TIMESTAMP_FORMAT, 33, "InvalidTimestampFormat")                                                \
    X(10, SI_ERR_INVALID_DATETIME_VALUE, 33, "InvalidDatetimeValue")                                                   \
    X(11, SI_ERR_INVALID_DATE_VALUE, 33, "InvalidDateValue")                                                           \
    X(12, SI_ERR_INVALID_TIME_VALUE, 33, "InvalidTimeValue")                                                           \
    X(13, SI_ERR_INVALID_TIMESTAMP_VALUE, 33, "InvalidTimestampValue")                                                 \
    X(14, SI_ERR_INVALID_YEARMONTH_INTERVAL_VALUE, 33, "InvalidYearMonthIntervalValue")                                \
    X(15, SI_ERR_INVALID_DAYHOUR_INTERVAL_VALUE, 33, "InvalidDayHourIntervalValue")                                    \
    X(16, SI_ERR_INVALID_DAYMINUTE_INTERVAL_VALUE, 33, "InvalidDayMinuteIntervalValue")                                \
    X(17, SI_ERR_INVALID_DAYSECOND_INTERVAL_VALUE, 33, "InvalidDaySecondIntervalValue")                                \
    X(18, SI_ERR_INVALID_HOURMINUTE_INTERVAL_VALUE, 33, "InvalidHourMinuteIntervalValue")                              \
    X(19, SI_ERR_INVALID_HOURSECOND_INTERVAL_VALUE, 33, "InvalidHourSecondIntervalValue")                              \
    X(20, SI_ERR_INVALID_MINUTESECOND_INTERVAL_VALUE, 33, "InvalidMinuteSecondIntervalValue")                          \
    X(21, SI_ERR_INVALID_SECOND_INTERVAL_VALUE, 33, "InvalidSecondIntervalValue")                                      \
    X(22, SI_ERR_INVALID_SINGLE_FIELD_INTERVAL_VALUE, 33, "InvalidSingleFieldIntervalValue")                           \
    X(23, SI_ERR_INTERVAL_ARITH_OVERFLOW, 34, "IntervalArithOverflow")                                                 \
    X(24, SI_ERR_DATETIME_FIELD_OVERFLOW, 34, "DatetimeFieldOverflow")                                                 \
    X(25, SI_ERR_CODE_25, 36, "IntervalFieldOverflow")                                                                 \
    X(26, SI_ERR_LEADING_PRECISION_EXCEEDED, 36, "LeadingPrecisionExceeded")                                           \
    X(27, SI_ERR_FRACTIONAL_PRECISION_EXCEEDED, 36, "FractionalPrecisionExceeded")                                     \
    X(28, SI_ERR_CODE_28, 37, "InvalidCharValForCast")                                                                 \
    X(29, SI_ERR_INVALID_GUID_VALUE, 37, "InvalidGuidValue")                                                           \
    X(30, SI_ERR_CODE_30, 63, "ConvInvalidData")                                                                       \
    X(31, SI_ERR_CODE_31, 63, "ConvLogicError")                                                                        \
    X(32, SI_ERR_INVALID_ARG, 63, "InvalidArgument")                                                                   \
    X(33, SI_ERR_INVALID_ARG_PARAM, 63, "InvalidArgumentParam")                                                        \
    X(34, SI_ERR_INVALID_OPR, 63, "InvalidOperation")                                                                  \
    X(35, SI_ERR_DATA_CONV_ALG_ERROR, 63, "DataConvAlgorithmError")                                                    \
    X(36, SI_ERR_CODE_36, 63, "DataConvNotSupported")                                                                  \
    X(37, SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED, 63, "DataConvAlgorithmNotSupported")                                     \
    X(38, SI_ERR_SEM_MAX_VALUE, 63, "ErrSemaphoreMaxValue")                                                            \
    X(39, SI_ERR_SEM_INIT, 63, "ErrSemaphoreInit")                                                                     \
    X(40, SI_ERR_TDW_C_TYPE_NOT_FOUND, 63, "TDWTypeNotFoundForCType")                                                  \
    X(41, SI_ERR_TDW_NUMERIC_ARITHMETIC, 63, "TDWNumericArithmeticError")                                              \
    X(42, SI_ERR_CODE_42, 63, "TDWNumericOperationOnInvalid")                                                          \
    X(43, SI_ERR_TDW_NUMERIC_STRING, 37, "TDWNumericStringError")                                                      \
    X(44, SI_ERR_CODE_44, 63, "TDWNumericValueError")                                                                  \
    X(45, SI_ERR_TDW_NUMERIC_RANGE, 63, "TDWNumericOutOfRangeError")                                                   \
    X(46, SI_ERR_TDW_SQL_TYPE_NOT_FOUND, 63, "TDWTypeNotFoundForSqlType")                                              \
    X(47, SI_ERR_CODE_47, 63, "UnexpectedBufferEnd")                                                                   \
    X(48, SI_ERR_CODE_48, 63, "DetectedBufferDescriptorLoop")                                                          \
    X(49, SI_ERR_CODE_49, 63, "CannotGenerateHandle")                                                                  \
    X(50, SI_ERR_CODE_50, 63, "WarningListenerNotValid")                                                               \
    X(51, SI_ERR_PREC_LESS_THAN_ZERO, 63, "PrecLessThanZero")                                                          \
    X(52, SI_ERR_PREC_EXCEEDED, 63, "MaxPrecisionExceeded")                                                            \
    X(53, SI_ERR_SCALE_LESS_THAN_ZERO, 63, "ScaleLessThanZero")                                                        \
    X(54, SI_ERR_CODE_54, 63, "HandleInsertionFailed")                                                                 \
    X(55, SI_ERR_INVALID_SQL_TDW_TYPE, 63, "SQLTDWTypeNotSupported")                                                   \
    X(56, SI_ERR_INVALID_SQL_TYPE, 63, "SQLTypeNotSupported")                                                          \
    X(57, SI_ERR_INVALID_PARAM_SQL_TYPE, 66, "InvalidParamSqlDataType")                                                \
    X(58, SI_ERR_CODE_58, 73, "OutOfMemoryError")                                                                      \
    X(59, SI_ERR_CODE_59, 73, "OutOfMemToSerialize")                                                                   \
    X(60, SI_ERR_IS_AUTH_FAILED, 63, "IntegratedSecurityAuthFailed")                                                   \
    X(61, SI_ERR_IS_ACQUIRE_CRED_FAILED, 63, "FailedToAcquireCredentials")                                             \
    X(62, SI_ERR_GSSAPI_DELAY_LOAD_FAILED, 63, "GSSAPILoadFailed")                                                     \
    X(63, SI_ERR_IS_IMPERSONATION_FAILED, 63, "ThreadImpersonationFailed")                                             \
    X(64, SI_ERR_FAILED_GET_USERNAME, 63, "FailedToGetUsername")                                                       \
    X(65, SI_ERR_SEC_CONTEXT_IN_PROGRESS, 63, "SecurityContextInProgress")                                             \
    X(66, SI_ERR_CODE_66, 63, "NoSecurityAPI")                                                                         \
    X(67, SI_ERR_INVALID_NUMERIC, 63, "InvalidNumeric")                                                                \
    X(68, SI_ERR_CODE_68, 63, "LibLoadErr")                                                                            \
    X(69, SI_ERR_LIBS_LOAD, 63, "LibsLoadErr")                                                                         \
    X(70, SI_ERR_LIB_FCT_LOAD, 63, "LibFunctLoadErr")                                                                  \
    X(71, SI_ERR_SWAP_ENCRYPT, 63, "SwapFileEncryptErr")                                                               \
    X(72, SI_ERR_CODE_72, 63, "SwapLimitErr")                                                                          \
    X(73, SI_ERR_CODE_73, 63, "SwapWriteError")                                                                        \
    X(74, SI_ERR_PARSE_CONN_STR, 63, "InvalidConnStr")                                                                 \
    X(75, SI_ERR_CODE_75, 63, "CheckValidityFailed")                                                                   \
    X(76, SI_ERR_ICU, 63, "ICUError")                                                                                  \
    X(77, SI_ERR_LOAD_FCT_MAIN_PROC, 63, "MainProcFunctLoadErr")                                                       \
    X(78, SI_ERR_CODE_78, 63, "ProcessHandleError")

namespace Corvo {
namespace Support {
enum SupportErrorType : corvo_int32
{
#define CORVO_SUPPORT_ERROR_ENUM(code, name, state, key) name = code,
    CORVO_SUPPORT_ERROR_TABLE(CORVO_SUPPORT_ERROR_ENUM)
#undef CORVO_SUPPORT_ERROR_ENUM
    SI_ERR_MIN = 0,
    SI_ERR_MAX = 78
};

class SupportError
{
public:
    // Implicit: a bare code stands for its error wherever a SupportError is taken.
    SupportError(SupportErrorType in_errType);
    SupportError(SupportErrorType in_errType, corvo_int64 in_rowNumber, corvo_int32 in_columnNumber);

    DiagState GetDiagState() const { return m_diagState; }
    const corvo_wstring& GetMessageKey() const { return m_messageKey; }
    corvo_int64 GetRowNumber() const { return m_rowNumber; }
    corvo_int32 GetColumnNumber() const { return m_columnNumber; }

private:
    void Init(SupportErrorType in_errType);

    DiagState m_diagState;
    corvo_int64 m_rowNumber;
    corvo_int32 m_columnNumber;
    corvo_wstring m_messageKey;
};
} // namespace Support
} // namespace Corvo
