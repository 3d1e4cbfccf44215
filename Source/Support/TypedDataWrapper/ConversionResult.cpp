/*
 * Builds conversion results and turns them into diagnostics. Each ConversionResult carries a
 * message key, a component id and a plain conversion state, plus an overflow direction, a
 * fractional-truncation direction or a custom SQL state, depending on how it was made. Check
 * routes by state. CONV_CUSTOM_CHECK goes to CheckCustom. Numeric out-of-range posts or throws
 * with column and row parameters. Other custom states go to ProcessError. Plain states are mapped
 * to a DiagState and become either a posted warning or an error. Results for fixed states are
 * shared, built once on first use. Copying a CONV_CUSTOM_CHECK result with the plain copy
 * constructor or assignment aborts, so such results must be copied through the AllowCustomCheck
 * overload.
 */
#include "TypedDataWrapper/ConversionResult.h"

#include <string>
#include <vector>

#include "Corvo.h"
#include "IDiagnosticSink.h"
#include "ErrorException.h"
#include "LocalizableDiagnostic.h"
#include "Exceptions/SupportErrors.h"

namespace Corvo::Support {
namespace {
// The diagnostic state of each plain state; true for errors, false for the two warnings.
bool MapConversionStateToDiagState(ConversionState in_state, DiagState& out_state)
{
    // One table row: a plain state, the DiagState value it maps to, and whether Check treats it as
    // an error (true) or a warning (false).
    struct Row
    {
        ConversionState state;
        int32_t diag;
        bool error;
    };
    constexpr Row ROWS[] = {
        {CONV_LOGIC_ERROR, 63, true},
        {CONV_INVALID_DATETIME_FORMAT, 33, true},
        {CONV_INVALID_DATETIME_VALUE, 33, true},
        {CONV_DATETIME_FIELD_OVERFLOW, 34, true},
        {CONV_INVALID_DATA, 63, true},
        {CONV_INVALID_MULTI_FIELD_INTERVAL, 18, true},
        {CONV_STRING_RIGHT_TRUNCATION, 4, false},
        {CONV_STRING_RIGHT_TRUNCATION_ERROR, 30, true},
        {CONV_FRACTIONAL_TRUNCATION, 12, false},
        {CONV_INTERVAL_FIELD_OVERFLOW, 36, true},
        {CONV_INVALID_CHAR_VAL_FOR_CAST, 37, true},
        {CONV_OUT_OF_MEMORY, 73, true},
        {CONV_NULL_IND_PTR_NOT_SUPPLIED, 31, true},
    };
    // States outside the enum span abort. States inside the span but with no row fall through the
    // scan to the support-error throw below. Check handles CONV_NUMERIC_OUT_OF_RANGE and
    // CONV_CUSTOM_STATE before calling here.
    if (in_state < CONV_LOGIC_ERROR || in_state > CONV_CUSTOM_CHECK)
    {
        CORVO_ABORT("Should never get here.");
    }
    for (const Row& row : ROWS)
    {
        if (row.state == in_state)
        {
            // out_state is written only on a match, so the caller's initial value survives only if
            // the scan finds no row, and then this function throws.
            out_state = static_cast<DiagState>(row.diag);
            return row.error;
        }
    }
    Errors::ThrowSupport(SI_ERR_DATA_CONV_ALG_ERROR);
}

// Zero stands for an unknown column or row. For example, column 3 gives "3", while column 0 gives
// the shared "Unknown" text.
corvo_wstring NumberOrUnknown(int64_t in_number)
{
    return 0 == in_number ? GetUnknownText() : corvo_wstring(std::to_string(in_number));
}
} // namespace

// A function-local static, built on first call and returned by reference. Check compares message
// keys against it by content.
const corvo_wstring& GetNumericOutOfRangeKey()
{
    static const corvo_wstring s_key("NumericValOutOfRange");
    return s_key;
}

const corvo_wstring& GetUnknownText()
{
    static const corvo_wstring s_text("Unknown");
    return s_text;
}

// Plain-state constructor. The overflow and fractional-truncation infos and the custom state keep
// their default values.
ConversionResult::ConversionResult(const corvo_wstring& in_key, bool in_isPreformatted, int32_t in_componentId,
                                   ConversionState in_state)
    : messageKey(in_key), isPreformatted(in_isPreformatted), componentId(in_componentId), conversionState(in_state)
{}

ConversionResult::ConversionResult(corvo_wstring&& io_key, bool in_isPreformatted, int32_t in_componentId,
                                   ConversionState in_state)
    : messageKey(std::move(io_key)), isPreformatted(in_isPreformatted), componentId(in_componentId),
      conversionState(in_state)
{}

// Giving a custom SQL state always sets the state to CONV_CUSTOM_STATE. Check then reports
// customState rather than a mapped DiagState.
ConversionResult::ConversionResult(const corvo_wstring& in_key, bool in_isPreformatted, int32_t in_componentId,
                                   const SQLState& in_customState)
    : messageKey(in_key), isPreformatted(in_isPreformatted), componentId(in_componentId),
      conversionState(CONV_CUSTOM_STATE), customState(in_customState)
{}

ConversionResult::ConversionResult(corvo_wstring&& io_key, bool in_isPreformatted, int32_t in_componentId,
                                   const SQLState& in_customState)
    : messageKey(std::move(io_key)), isPreformatted(in_isPreformatted), componentId(in_componentId),
      conversionState(CONV_CUSTOM_STATE), customState(in_customState)
{}

// in_interval selects both the key and the state. The direction is kept in overflowInfo.
ConversionResult::ConversionResult(ConversionOverflowInfo in_overflow, bool in_interval)
    : messageKey(in_interval ? "IntervalFieldOverflow" : "NumericValOutOfRange"), isPreformatted(false),
      componentId(SUPPORT_ERROR),
      conversionState(in_interval ? CONV_INTERVAL_FIELD_OVERFLOW : CONV_NUMERIC_OUT_OF_RANGE), overflowInfo(in_overflow)
{}

// The key is always "FractionalTrunc" under SUPPORT_ERROR. Only the direction differs between
// instances.
ConversionResult::ConversionResult(FractionalTruncationInfo in_fraction)
    : messageKey("FractionalTrunc"), isPreformatted(false), componentId(SUPPORT_ERROR),
      conversionState(CONV_FRACTIONAL_TRUNCATION), fractionalTruncationInfo(in_fraction)
{}

// Delegates to the full copy first, then aborts for CONV_CUSTOM_CHECK. A plain copy would land in
// the base CheckCustom, which aborts. Callers that knowingly copy such a result pass
// AllowCustomCheck.
ConversionResult::ConversionResult(const ConversionResult& in_other) : ConversionResult(in_other, AllowCustomCheck())
{
    if (CONV_CUSTOM_CHECK == in_other.conversionState)
    {
        CORVO_ABORT("Slicing a ConversionResult using CONV_CUSTOM_CHECK. Use ConversionResult(const ConversionResult&, "
                    "AllowCustomCheck) instead");
    }
}

ConversionResult::ConversionResult(const ConversionResult& in_other, AllowCustomCheck)
    : messageKey(in_other.messageKey), isPreformatted(in_other.isPreformatted), componentId(in_other.componentId),
      conversionState(in_other.conversionState), overflowInfo(in_other.overflowInfo),
      fractionalTruncationInfo(in_other.fractionalTruncationInfo), customState(in_other.customState)
{}

// Moves only the key string. Every other member is copied, and the source keeps its state.
ConversionResult::ConversionResult(ConversionResult&& io_other) noexcept
    : messageKey(std::move(io_other.messageKey)), isPreformatted(io_other.isPreformatted),
      componentId(io_other.componentId), conversionState(io_other.conversionState), overflowInfo(io_other.overflowInfo),
      fractionalTruncationInfo(io_other.fractionalTruncationInfo), customState(io_other.customState)
{}

// Same guard as the copy constructor, tested before any member is assigned.
ConversionResult& ConversionResult::operator=(const ConversionResult& in_other)
{
    if (CONV_CUSTOM_CHECK == in_other.conversionState)
    {
        CORVO_ABORT("Slicing a ConversionResult using CONV_CUSTOM_CHECK. Use ConversionResult(const ConversionResult&, "
                    "AllowCustomCheck) instead");
    }
    messageKey = in_other.messageKey;
    isPreformatted = in_other.isPreformatted;
    componentId = in_other.componentId;
    conversionState = in_other.conversionState;
    overflowInfo = in_other.overflowInfo;
    fractionalTruncationInfo = in_other.fractionalTruncationInfo;
    customState = in_other.customState;
    return *this;
}

ConversionResult& ConversionResult::operator=(ConversionResult&& io_other) noexcept
{
    messageKey = std::move(io_other.messageKey);
    isPreformatted = io_other.isPreformatted;
    componentId = io_other.componentId;
    conversionState = io_other.conversionState;
    overflowInfo = io_other.overflowInfo;
    fractionalTruncationInfo = io_other.fractionalTruncationInfo;
    customState = io_other.customState;
    return *this;
}

// Base version, reached only when the state is CONV_CUSTOM_CHECK. A type that sets that state must
// override this.
bool ConversionResult::CheckCustom(IDiagnosticSink*, int32_t, int64_t, bool) const
{
    CORVO_ABORT("CONV_CUSTOM_CHECK set on a ConversionResult instance which did not override this method.");
}

// Returns true when an error was posted and false when a warning was posted. With in_throwOnError,
// errors throw instead of returning. Warnings are posted even then.
bool ConversionResult::Check(IDiagnosticSink* in_sink, int32_t in_column, int64_t in_row, bool in_throwOnError) const
{
    if (CONV_CUSTOM_CHECK == conversionState)
    {
        return CheckCustom(in_sink, in_column, in_row, in_throwOnError);
    }
    // A custom-state result counts as out of range only when its key text equals
    // "NumericValOutOfRange". Any other custom key goes through ProcessError.
    const bool customOutOfRange = CONV_CUSTOM_STATE == conversionState && messageKey == GetNumericOutOfRangeKey();
    if (CONV_NUMERIC_OUT_OF_RANGE == conversionState || customOutOfRange)
    {
        CORVO_ASSERT(!this->isPreformatted);
        // Out-of-range messages always take two parameters, column then row, each of which may
        // become "Unknown".
        const std::vector<corvo_wstring> parameters = {NumberOrUnknown(in_column), NumberOrUnknown(in_row)};
        // The custom variant reports its own customState. The plain variant reports the fixed
        // DiagState below.
        if (customOutOfRange)
        {
            if (in_throwOnError)
            {
                CORVO_THROW(ErrorException(customState, componentId, messageKey, parameters, in_row, in_column));
            }
            in_sink->PostError(customState, componentId, messageKey, parameters, in_row, in_column);
            return true;
        }
        const DiagState outOfRange = static_cast<DiagState>(32);
        if (in_throwOnError)
        {
            CORVO_THROW(ErrorException(outOfRange, componentId, messageKey, parameters, in_row, in_column));
        }
        in_sink->PostError(outOfRange, componentId, messageKey, parameters, in_row, in_column);
        return true;
    }
    // Reached only for custom states whose key is not the out-of-range key.
    if (CONV_CUSTOM_STATE == conversionState)
    {
        return ProcessError(in_sink, in_column, in_row, in_throwOnError);
    }
    // A placeholder: the mapping either overwrites it, throws or aborts.
    DiagState state = DIAG_GENERAL_ERROR;
    if (!MapConversionStateToDiagState(conversionState, state))
    {
        // Preformatted messages are posted with PreformattedTag and component -1 instead of
        // componentId, and the same applies in both ProcessError overloads.
        if (isPreformatted)
        {
            in_sink->PostWarning(PreformattedTag(), state, -1, messageKey, in_row, in_column);
        }
        else
        {
            in_sink->PostWarning(state, componentId, messageKey, in_row, in_column);
        }
        return false;
    }
    return ProcessError(in_sink, state, in_column, in_row, in_throwOnError);
}

// Used only for CONV_CUSTOM_STATE. It reports customState, without the column and row parameters
// that out-of-range messages get.
bool ConversionResult::ProcessError(IDiagnosticSink* in_sink, int32_t in_column, int64_t in_row,
                                    bool in_throwOnError) const
{
    CORVO_ASSERT(CONV_CUSTOM_STATE == this->conversionState);
    if (in_throwOnError)
    {
        if (isPreformatted)
        {
            CORVO_THROW(ErrorException(PreformattedTag(), customState, -1, messageKey, in_row, in_column));
        }
        CORVO_THROW(ErrorException(customState, componentId, messageKey, in_row, in_column));
    }
    if (isPreformatted)
    {
        in_sink->PostError(PreformattedTag(), customState, -1, messageKey, in_row, in_column);
    }
    else
    {
        in_sink->PostError(customState, componentId, messageKey, in_row, in_column);
    }
    return true;
}

// Used for mapped plain states. in_state comes from MapConversionStateToDiagState.
bool ConversionResult::ProcessError(IDiagnosticSink* in_sink, DiagState in_state, int32_t in_column, int64_t in_row,
                                    bool in_throwOnError) const
{
    if (in_throwOnError)
    {
        if (isPreformatted)
        {
            CORVO_THROW(ErrorException(PreformattedTag(), in_state, -1, messageKey, in_row, in_column));
        }
        CORVO_THROW(ErrorException(in_state, componentId, messageKey, in_row, in_column));
    }
    if (isPreformatted)
    {
        in_sink->PostError(PreformattedTag(), in_state, -1, messageKey, in_row, in_column);
    }
    else
    {
        in_sink->PostError(in_state, componentId, messageKey, in_row, in_column);
    }
    return true;
}

// Defines one static accessor per name. Its result is built on the first call, shared afterwards,
// and handed out as a const reference, so callers must not expect a fresh object.
#define CORVO_SHARED_RESULT(Name, Key, State, Component, Preformatted)                                                 \
    const ConversionResult& ConversionResult::Name()                                                                   \
    {                                                                                                                  \
        static const ConversionResult s_result(corvo_wstring(Key), Preformatted, Component, State);                    \
        return s_result;                                                                                               \
    }
// Most entries use SUPPORT_ERROR and are not preformatted. NULL_IND_PTR uses ODBC_ERROR with a
// preformatted key, and the DSI interval entry uses DSI_ERROR with its own state. The two
// precision entries share CONV_INTERVAL_FIELD_OVERFLOW and differ only in key.
CORVO_SHARED_RESULT(MAKE_CONV_LOGIC_ERROR, "ConvLogicError", CONV_LOGIC_ERROR, SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_INVALID_DATETIME_FORMAT, "InvalidDatetimeFormat", CONV_INVALID_DATETIME_FORMAT, SUPPORT_ERROR,
                    false)
CORVO_SHARED_RESULT(MAKE_INVALID_DATETIME_VALUE, "InvalidDatetimeValue", CONV_INVALID_DATETIME_VALUE, SUPPORT_ERROR,
                    false)
CORVO_SHARED_RESULT(MAKE_DATETIME_FIELD_OVERFLOW, "DatetimeFieldOverflow", CONV_DATETIME_FIELD_OVERFLOW, SUPPORT_ERROR,
                    false)
CORVO_SHARED_RESULT(MAKE_CONV_INVALID_DATA, "ConvInvalidData", CONV_INVALID_DATA, SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_INVALID_MULTI_FIELD_INTERVAL_CONVERSION, "InvalidMultiFieldIntervalConversion",
                    CONV_INVALID_MULTI_FIELD_INTERVAL, SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_STRING_RIGHT_TRUNCATION, "StrRightTrunc", CONV_STRING_RIGHT_TRUNCATION, SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_STRING_RIGHT_TRUNCATION_ERROR, "StrRightTruncErr", CONV_STRING_RIGHT_TRUNCATION_ERROR,
                    SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_INVALID_FRACTIONAL_PRECISION, "InvalidFractionalPrecision", CONV_INTERVAL_FIELD_OVERFLOW,
                    SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_INVALID_LEADING_PRECISION, "InvalidLeadingPrecision", CONV_INTERVAL_FIELD_OVERFLOW,
                    SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_INVALID_CHAR_VAL_FOR_CAST, "InvalidCharValForCast", CONV_INVALID_CHAR_VAL_FOR_CAST,
                    SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_OUT_OF_MEMORY, "OutOfMemoryError", CONV_OUT_OF_MEMORY, SUPPORT_ERROR, false)
CORVO_SHARED_RESULT(MAKE_NULL_IND_PTR_NOT_SUPPLIED, "NullIndPtrNotSupplied", CONV_NULL_IND_PTR_NOT_SUPPLIED, ODBC_ERROR,
                    true)
CORVO_SHARED_RESULT(MAKE_DSI_INVALID_MULTI_FIELD_INTERVAL_CONVERSION, "InvalidMultiFieldIntervalConversion",
                    CONV_DSI_INVALID_MULTI_FIELD_INTERVAL, DSI_ERROR, false)
#undef CORVO_SHARED_RESULT

namespace {
// Accepts 0 to 2 only, the raw value used as an index into the three-entry tables below. For
// example, -1 or 3 throws an invalid-argument error naming in_name, before any indexing.
template <typename Info>
Info CheckedDirection(int32_t in_value, const char* in_name)
{
    if (in_value < 0 || in_value > 2)
    {
        Errors::ThrowInvalidArgParam(in_name, __FILE__, __LINE__);
    }
    return static_cast<Info>(in_value);
}
} // namespace

// The table is indexed by the raw value, so its entries must stay in the order of the enum values
// they hold. The same holds for the two tables below.
const ConversionResult& ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(int32_t in_overflowInfo)
{
    static const ConversionResult s_results[] = {ConversionResult(CONV_OVERFLOW_TOO_LARGE, false),
                                                 ConversionResult(CONV_OVERFLOW_TOO_SMALL, false),
                                                 ConversionResult(CONV_OVERFLOW_UNKNOWN, false)};
    return s_results[CheckedDirection<ConversionOverflowInfo>(in_overflowInfo, "in_overflowInfo")];
}

// Same three directions as MAKE_NUMERIC_OUT_OF_RANGE, but built with in_interval true, so they
// carry the interval key and state.
const ConversionResult& ConversionResult::MAKE_INTERVAL_FIELD_OVERFLOW(int32_t in_overflowInfo)
{
    static const ConversionResult s_results[] = {ConversionResult(CONV_OVERFLOW_TOO_LARGE, true),
                                                 ConversionResult(CONV_OVERFLOW_TOO_SMALL, true),
                                                 ConversionResult(CONV_OVERFLOW_UNKNOWN, true)};
    return s_results[CheckedDirection<ConversionOverflowInfo>(in_overflowInfo, "in_overflowInfo")];
}

// Each entry holds only a truncation direction. All three share the "FractionalTrunc" key, which
// Check reports as a warning.
const ConversionResult& ConversionResult::MAKE_FRACTIONAL_TRUNCATION(int32_t in_fractionalTruncationInfo)
{
    static const ConversionResult s_results[] = {ConversionResult(CONV_FRAC_TRUNC_ROUNDED_UP),
                                                 ConversionResult(CONV_FRAC_TRUNC_ROUNDED_DOWN),
                                                 ConversionResult(CONV_FRAC_TRUNC_UNKNOWN)};
    return s_results[CheckedDirection<FractionalTruncationInfo>(in_fractionalTruncationInfo,
                                                                "in_fractionalTruncationInfo")];
}
} // namespace Corvo::Support
