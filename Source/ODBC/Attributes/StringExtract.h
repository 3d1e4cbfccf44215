// Text between corvo_wstring and application SQLWCHAR buffers with the ODBC length rules, through
// the platform's ODBC string converter (the driver manager's SQLWCHAR encoding).
#pragma once

#include "ODBCStringConverter.h"
#include "corvo_wstring.h"

namespace Corvo::ODBC {
using Corvo::Support::corvo_wstring;

// The process's converter; the platform must have been initialized.
Corvo::Support::ODBCStringConverter& GetODBCStringConverter();

// Writes as much of the text as fits, always terminated, into a non-null buffer; out_length gets
// the full length (bytes or characters as in_lengthInBytes says) whatever was written. Returns
// true when the text was cut. A negative buffer length is refused with HY090.
bool ExtractWString(const corvo_wstring& in_value, void* out_buffer, corvo_int64 in_bufferLength, bool in_lengthInBytes,
                    corvo_int64& out_length);

// The application's text, a length in bytes or characters or SQL_NTS; a null pointer gives NULL.
corvo_wstring ReadWString(const void* in_text, corvo_int32 in_length, bool in_lengthInBytes);
} // namespace Corvo::ODBC
