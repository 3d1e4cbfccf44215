// The outcome record of one conversion that did not simply succeed; checking it posts a warning or
// an error (or throws one) with the cell's row and column.
#pragma once

#include <cstdint>
#include <memory>

#include "IDiagnosticSink.h"
#include "SQLState.h"
#include "corvo_wstring.h"

namespace Corvo::Support {
enum ConversionState : int32_t
{
    CONV_LOGIC_ERROR = 0,
    CONV_INVALID_DATETIME_FORMAT = 1,
    CONV_INVALID_DATETIME_VALUE = 2,
    CONV_DATETIME_FIELD_OVERFLOW = 3,
    CONV_INVALID_DATA = 4,
    CONV_NUMERIC_OUT_OF_RANGE = 5,
    CONV_INVALID_MULTI_FIELD_INTERVAL = 6,
    CONV_STRING_RIGHT_TRUNCATION = 7,
    CONV_STRING_RIGHT_TRUNCATION_ERROR = 8,
    CONV_FRACTIONAL_TRUNCATION = 9,
    CONV_INTERVAL_FIELD_OVERFLOW = 10,
    CONV_INVALID_CHAR_VAL_FOR_CAST = 11,
    CONV_OUT_OF_MEMORY = 12,
    CONV_NULL_IND_PTR_NOT_SUPPLIED = 13,
    CONV_DSI_INVALID_MULTI_FIELD_INTERVAL = 14,
    CONV_CUSTOM_STATE = 15,
    CONV_CUSTOM_CHECK = 16,
};

enum ConversionOverflowInfo : int32_t
{
    CONV_OVERFLOW_TOO_LARGE = 0,
    CONV_OVERFLOW_TOO_SMALL = 1,
    CONV_OVERFLOW_UNKNOWN = 2,
};

enum FractionalTruncationInfo : int32_t
{
    CONV_FRAC_TRUNC_ROUNDED_UP = 0,
    CONV_FRAC_TRUNC_ROUNDED_DOWN = 1,
    CONV_FRAC_TRUNC_UNKNOWN = 2,
};

class ConversionResult
{
public:
    struct AllowCustomCheck
    {};

    ConversionResult(const corvo_wstring& in_key, bool in_isPreformatted, int32_t in_componentId,
                     ConversionState in_state);
    ConversionResult(corvo_wstring&& io_key, bool in_isPreformatted, int32_t in_componentId, ConversionState in_state);
    ConversionResult(const corvo_wstring& in_key, bool in_isPreformatted, int32_t in_componentId,
                     const SQLState& in_customState);
    ConversionResult(corvo_wstring&& io_key, bool in_isPreformatted, int32_t in_componentId,
                     const SQLState& in_customState);
    explicit ConversionResult(ConversionOverflowInfo in_overflow, bool in_interval);
    explicit ConversionResult(FractionalTruncationInfo in_fraction);
    // Copying drops a subclass, so a custom-check record refuses it.
    ConversionResult(const ConversionResult& in_other);
    ConversionResult(const ConversionResult& in_other, AllowCustomCheck);
    ConversionResult(ConversionResult&& io_other) noexcept;
    ConversionResult& operator=(const ConversionResult& in_other);
    ConversionResult& operator=(ConversionResult&& io_other) noexcept;
    virtual ~ConversionResult() = default;

    virtual ConversionResult* Clone() const { return new ConversionResult(*this); }
    virtual bool CheckCustom(IDiagnosticSink* in_sink, int32_t in_column, int64_t in_row, bool in_throwOnError) const;

    // True when an error was posted; warnings are always posted and give false.
    bool Check(IDiagnosticSink* in_sink, int32_t in_column, int64_t in_row, bool in_throwOnError) const;
    bool ProcessError(IDiagnosticSink* in_sink, int32_t in_column, int64_t in_row, bool in_throwOnError) const;
    bool ProcessError(IDiagnosticSink* in_sink, DiagState in_state, int32_t in_column, int64_t in_row,
                      bool in_throwOnError) const;

    ConversionState GetConversionState() const { return conversionState; }

    // The shared results, by reference; the owning forms return a heap copy.
    static const ConversionResult& MAKE_CONV_LOGIC_ERROR();
    static const ConversionResult& MAKE_INVALID_DATETIME_FORMAT();
    static const ConversionResult& MAKE_INVALID_DATETIME_VALUE();
    static const ConversionResult& MAKE_DATETIME_FIELD_OVERFLOW();
    static const ConversionResult& MAKE_CONV_INVALID_DATA();
    static const ConversionResult& MAKE_NUMERIC_OUT_OF_RANGE(int32_t in_overflowInfo);
    static const ConversionResult& MAKE_INVALID_MULTI_FIELD_INTERVAL_CONVERSION();
    static const ConversionResult& MAKE_STRING_RIGHT_TRUNCATION();
    static const ConversionResult& MAKE_STRING_RIGHT_TRUNCATION_ERROR();
    static const ConversionResult& MAKE_FRACTIONAL_TRUNCATION(int32_t in_fractionalTruncationInfo);
    static const ConversionResult& MAKE_INTERVAL_FIELD_OVERFLOW(int32_t in_overflowInfo);
    static const ConversionResult& MAKE_INVALID_FRACTIONAL_PRECISION();
    static const ConversionResult& MAKE_INVALID_LEADING_PRECISION();
    static const ConversionResult& MAKE_INVALID_CHAR_VAL_FOR_CAST();
    static const ConversionResult& MAKE_OUT_OF_MEMORY();
    static const ConversionResult& MAKE_NULL_IND_PTR_NOT_SUPPLIED();
    static const ConversionResult& MAKE_DSI_INVALID_MULTI_FIELD_INTERVAL_CONVERSION();
    // Owning forms.
    static std::unique_ptr<ConversionResult> NewCopy(const ConversionResult& in_shared)
    {
        return std::unique_ptr<ConversionResult>(in_shared.Clone());
    }

    corvo_wstring messageKey;
    bool isPreformatted;
    int32_t componentId;
    ConversionState conversionState;
    ConversionOverflowInfo overflowInfo = CONV_OVERFLOW_UNKNOWN;
    FractionalTruncationInfo fractionalTruncationInfo = CONV_FRAC_TRUNC_UNKNOWN;
    SQLState customState;
};

// The key a custom-state result carries to be checked as numeric out of range, and the text put
// in place of an unknown row or column number.
const corvo_wstring& GetNumericOutOfRangeKey();
const corvo_wstring& GetUnknownText();
} // namespace Corvo::Support
