// What a fetch or an SQLGetData conversion raises for one cell: an ODBC-layer diagnostic and
// whether it is posted as an error or as a warning.
#pragma once

#include "ErrorException.h"
#include "LocalizableDiagnostic.h"

namespace Corvo::ODBC {
using Corvo::Support::corvo_wstring;
using Corvo::Support::DiagState;

// The result codes of the value converters (1 is success and never reported).
enum TDWConversionResult : corvo_int32
{
    TDW_CONV_ERROR = 0,
    TDW_CONV_SUCCESS = 1,
    TDW_CONV_INVALID_DATETIME_FORMAT = 2,
    TDW_CONV_DATETIME_FIELD_OVERFLOW = 3,
    TDW_CONV_INVALID_CHAR_VALUE = 4,
    TDW_CONV_NUMERIC_OUT_OF_RANGE = 5,
    TDW_CONV_STRING_TRUNCATION = 6,
    TDW_CONV_OPTION_VALUE_CHANGED = 7,
    TDW_CONV_OUT_OF_MEMORY = 8,
};

class DataWarningOrError : public Corvo::Support::ErrorException
{
public:
    DataWarningOrError(bool in_isError, DiagState in_state, const corvo_wstring& in_key, corvo_int64 in_row,
                       corvo_int32 in_column)
        : ErrorException(in_state, Corvo::Support::ODBC_ERROR, in_key, in_row, in_column), m_isError(in_isError)
    {}

    DataWarningOrError(corvo_int32 in_conversionResult, const corvo_wstring& in_key, corvo_int64 in_row,
                       corvo_int32 in_column)
        : ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR, in_key, in_row, in_column)
    {
        SetDiagStateForConversionResult(in_conversionResult);
    }

    bool IsError() const { return m_isError; }

    // The diagnostic state and kind of a converter result; success or an unknown code is a
    // programming error.
    void SetDiagStateForConversionResult(corvo_int32 in_conversionResult);

private:
    bool m_isError = true;
};
} // namespace Corvo::ODBC
