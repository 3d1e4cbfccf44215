// How diagnostics are presented: the ODBC 2.x SQLSTATE an ODBC 2 application receives for an
// ODBC 3.x one, which diagnostic states have an ODBC-defined subclass, and the origin texts of
// SQL_DIAG_CLASS_ORIGIN and SQL_DIAG_SUBCLASS_ORIGIN.
#pragma once

#include "SQLState.h"

namespace Corvo::ODBC {
using Corvo::Support::DiagState;
using Corvo::Support::SQLState;

inline constexpr const char* ORIGIN_ISO_9075 = "ISO 9075";
inline constexpr const char* ORIGIN_ODBC_3_0 = "ODBC 3.0";

// The 2.x state of a 3.x state; a state without a row in the mapping comes back unchanged.
SQLState MapToODBC2SQLState(const SQLState& in_state);

// Whether the diagnostic state's SQLSTATE subclass is ODBC-defined; false outside 0 to 106.
bool IsODBCDefinedSubclass(DiagState in_state);

// "ODBC 3.0" for the class IM, else "ISO 9075".
const char* GetClassOrigin(const SQLState& in_state);

// "ODBC 3.0" for an ODBC-defined subclass, else "ISO 9075".
const char* GetSubclassOrigin(DiagState in_state);
} // namespace Corvo::ODBC
