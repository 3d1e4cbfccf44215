/*
 * Turns a value converter's result code into the diagnostic state and the error-or-warning kind of
 * a DataWarningOrError, by indexing a fixed table with the code.
 */
#include "ODBCDiagnostics/DataWarningOrError.h"

#include "Corvo.h"

namespace Corvo::ODBC {
namespace {
struct ConversionDiagnostic
{
    bool m_isError;
    DiagState m_state;
};

// Indexed by result code; the entry of TDW_CONV_SUCCESS is never read.
constexpr ConversionDiagnostic CONVERSION_DIAGNOSTICS[] = {
    {true, Corvo::Support::DIAG_GENERAL_ERROR}, // 0: HY000
    {true, Corvo::Support::DIAG_GENERAL_ERROR}, // 1: success
    {true, static_cast<DiagState>(33)},         // 2: 22007
    {true, static_cast<DiagState>(33)},         // 3: 22007
    {true, static_cast<DiagState>(37)},         // 4: 22018
    {true, static_cast<DiagState>(32)},         // 5: 22003
    {false, static_cast<DiagState>(4)},         // 6: 01004
    {false, static_cast<DiagState>(12)},        // 7: 01S07
    {true, static_cast<DiagState>(64)},         // 8: HY001
};
} // namespace

void DataWarningOrError::SetDiagStateForConversionResult(corvo_int32 in_conversionResult)
{
    if (TDW_CONV_SUCCESS == in_conversionResult)
    {
        CORVO_ABORT("%s", "TDW_CONV_SUCCESS was passed in");
    }
    // Codes 0 through TDW_CONV_OUT_OF_MEMORY (8) index the nine-entry table; a code outside that
    // range aborts rather than reading past the table.
    if ((in_conversionResult < 0) || (in_conversionResult > TDW_CONV_OUT_OF_MEMORY))
    {
        CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_conversionResult));
    }
    const ConversionDiagnostic& diagnostic = CONVERSION_DIAGNOSTICS[in_conversionResult];
    SetDiagState(diagnostic.m_state);
    // This overrides the default of true: only truncation (6, SQLSTATE 01004) and option value
    // changed (7, 01S07) become warnings.
    m_isError = diagnostic.m_isError;
}
} // namespace Corvo::ODBC
