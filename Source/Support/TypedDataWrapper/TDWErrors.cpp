#include "TDWErrors.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace Corvo::Support::TDW
{
namespace
{
    struct Rec { int32_t code; int32_t state; const char* key; };
    // TEMPORARY: replaced by SupportError once the error layer is on main.
    constexpr Rec RECS[] = {
        {5, 32, "NumericValOutOfRange"}, {7, 33, "InvalidDateFormat"}, {8, 33, "InvalidTimeFormat"},
        {9, 33, "InvalidTimestampFormat"}, {10, 33, "InvalidDatetimeValue"}, {11, 33, "InvalidDateValue"},
        {12, 33, "InvalidTimeValue"}, {13, 33, "InvalidTimestampValue"}, {14, 33, "InvalidYearMonthIntervalValue"},
        {15, 33, "InvalidDayHourIntervalValue"}, {16, 33, "InvalidDayMinuteIntervalValue"},
        {17, 33, "InvalidDaySecondIntervalValue"}, {18, 33, "InvalidHourMinuteIntervalValue"},
        {19, 33, "InvalidHourSecondIntervalValue"}, {20, 33, "InvalidMinuteSecondIntervalValue"},
        {21, 33, "InvalidSecondIntervalValue"}, {22, 33, "InvalidSingleFieldIntervalValue"},
        {23, 34, "IntervalArithOverflow"}, {24, 34, "DatetimeFieldOverflow"}, {26, 36, "LeadingPrecisionExceeded"},
        {27, 36, "FractionalPrecisionExceeded"}, {29, 37, "InvalidGuidValue"}, {32, 63, "InvalidArgument"},
        {33, 63, "InvalidArgumentParam"}, {34, 63, "InvalidOperation"}, {35, 63, "DataConvAlgorithmError"},
        {41, 63, "TDWNumericArithmeticError"}, {43, 37, "TDWNumericStringError"}, {45, 63, "TDWNumericOutOfRangeError"},
        {51, 63, "PrecLessThanZero"}, {52, 63, "MaxPrecisionExceeded"}, {53, 63, "ScaleLessThanZero"},
        {55, 63, "SQLTDWTypeNotSupported"}, {56, 63, "SQLTypeNotSupported"}, {67, 63, "InvalidNumeric"},
    };
}

void ThrowSupportError(SupportErrorType in_code, std::initializer_list<std::string> in_params)
{
    for (const Rec& r : RECS)
    {
        if (r.code == in_code)
        {
            throw ErrorException(r.state, r.key, std::vector<std::string>(in_params));
        }
    }
    CORVO_ASSERT(!"known SupportError");
}

void ThrowInvalidArgParam(const char* in_what, const char* in_file, int in_line)
{
    ThrowSupportError(SI_ERR_INVALID_ARG_PARAM, {in_what, in_file, std::to_string(in_line)});
}

void ThrowInvalidArg(const char* in_file, int in_line)
{
    ThrowSupportError(SI_ERR_INVALID_ARG, {in_file, std::to_string(in_line)});
}

void ThrowInvalidOperation(const char* in_what, const char* in_file, int in_line)
{
    ThrowSupportError(SI_ERR_INVALID_OPR, {in_what, in_file, std::to_string(in_line)});
}

void ThrowDiagError(int32_t in_diagState, const char* in_key, std::initializer_list<std::string> in_params, int32_t)
{
    throw ErrorException(in_diagState, in_key, std::vector<std::string>(in_params));
}

}
