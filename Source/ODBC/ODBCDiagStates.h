// Diagnostic states of the ODBC layer that the Support library's enumeration leaves unnamed; the
// numbers index the fixed SQLSTATE table.
#pragma once

#include "SQLState.h"

namespace Corvo::ODBC {
// Each number is a position in the Support library's SQLSTATE table, and the trailing code is the
// SQLSTATE at that position, so a value changes only together with that table.
inline constexpr Support::DiagState DIAG_GENERAL_WARNING = static_cast<Support::DiagState>(0);            // 01000
inline constexpr Support::DiagState DIAG_STR_RIGHT_TRUNC_WARNING = static_cast<Support::DiagState>(4);    // 01004
inline constexpr Support::DiagState DIAG_OPTION_VALUE_CHANGED = static_cast<Support::DiagState>(9);       // 01S02
inline constexpr Support::DiagState DIAG_ROW_ERROR = static_cast<Support::DiagState>(14);                 // 01S09
inline constexpr Support::DiagState DIAG_DESC_REC_NOT_SEQ = static_cast<Support::DiagState>(16);          // 07002
inline constexpr Support::DiagState DIAG_NULL_IND_PTR_NOT_SUPPLIED = static_cast<Support::DiagState>(31); // 22002
// DiagManager.cpp and DataWarningOrError.cpp cast some of the same positions, such as 4 and 64, in
// their own constants, so a change here does not reach them.
inline constexpr Support::DiagState DIAG_MEM_ALLOC_ERR = static_cast<Support::DiagState>(64);             // HY001
inline constexpr Support::DiagState DIAG_STMT_NOT_PREPARED_STATE = static_cast<Support::DiagState>(67);   // HY007
inline constexpr Support::DiagState DIAG_OPERATION_CANCELED = static_cast<Support::DiagState>(68);        // HY008
inline constexpr Support::DiagState DIAG_ATTR_CANT_BE_SET_NOW = static_cast<Support::DiagState>(71);      // HY011
inline constexpr Support::DiagState DIAG_INVALID_INFO_TYPE = static_cast<Support::DiagState>(87);         // HY096
inline constexpr Support::DiagState DIAG_INVALID_FETCH_ORIENTATION = static_cast<Support::DiagState>(96); // HY106
inline constexpr Support::DiagState DIAG_INVALID_PRECISION_SCALE = static_cast<Support::DiagState>(94);   // HY104
inline constexpr Support::DiagState DIAG_TIMEOUT_EXPIRED = static_cast<Support::DiagState>(102);          // HYT00
} // namespace Corvo::ODBC
