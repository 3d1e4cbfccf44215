// Strings and buffers between the application's ANSI text, the driver manager's SQLWCHAR text and
// corvo_wstring, with the ODBC length rules; the value kinds of the information types.
#pragma once

#include <cstdint>
#include <vector>

#include <sql.h>

#include "EncodingType.h"
#include "IDiagnosticSink.h"
#include "Variant.h"
#include "corvo_wstring.h"


namespace Corvo::ODBC {
class Statement;
}

namespace Corvo::ODBC::CInterfaceUtilities {
// Appends a catalog function's catalog argument. A NULL name stands for the connection's current
// catalog when the data source has catalogs and SQL_ATTR_METADATA_ID is off (escaped as a search
// pattern when in_isPattern says the argument is one); otherwise it stays NULL.
void PushCatalogNameArgument(int32_t in_functionId, Statement* in_statement, const Support::corvo_wstring& in_catalog,
                             bool in_isPattern, std::vector<Support::Variant>& io_arguments);

// The ANSI text (a byte count or SQL_NTS) written as SQLWCHAR text with a terminator within the
// capacity (bytes or code units as in_lengthInBytes says); returns the length written without the
// terminator in that unit. A null text gives 0 and writes nothing.
int32_t ConvertAnsiInputToSQLWCHAR(const SQLCHAR* in_ansi, int32_t in_length, void* out_buffer, int32_t in_capacity,
                                   bool in_lengthInBytes, bool& out_truncated);

// The SQLWCHAR text (its length in the unit of in_lengthInBytes, or SQL_NTS) into the application's
// ANSI buffer of in_bufferLength bytes: at most in_bufferLength - 1 bytes, ending on a whole
// character, and a terminator. out_convertedLength (may be null) gets the full ANSI length. A null
// buffer writes nothing at all.
void ConvertSQLWCHAROutputToAnsi(const void* in_wide, int16_t in_length, SQLCHAR* out_buffer, int16_t in_bufferLength,
                                 int16_t* out_convertedLength, bool in_lengthInBytes, Support::EncodingType in_encoding,
                                 bool& out_truncated);

// A byte copy of the driver manager's wide text (its length in code units or SQL_NTS), without the
// terminator; returns the length in code units.
int32_t CopySQLWCHARBufferFromDriverManager(const void* in_wide, int32_t in_length, std::vector<uint8_t>& io_buffer);

// Copies in_source (in_sourceLength bytes or code units as in_lengthInBytes says, followed by a
// terminator in the source) into the application's buffer, within its length; never writes beyond it.
void CopySQLWCHARBufferToDriverManager(const std::vector<uint8_t>& in_source, int32_t in_sourceLength, void* out_buffer,
                                       int32_t in_bufferLength, bool in_lengthInBytes, bool& out_truncated,
                                       bool in_addTerminator);

// The AttributeData type code of an information type's value; throws "GetInfoPropNotFound" (HY096)
// for a number outside the known ranges.
int32_t GetInfoSqlType(uint16_t in_infoType);
// True when the information type's value is text, which the ANSI entry converts; every other type,
// an unknown one included, the ANSI entry answers as the wide entry does.
bool IsStringInfoType(uint16_t in_infoType);

// The diagnostics of a handle of any kind, read through its DiagManager; SQL_INVALID_HANDLE when the
// handle has none.
SQLRETURN DoGetDiagFieldW(SQLSMALLINT in_handleType, SQLHANDLE in_handle, SQLSMALLINT in_record,
                          SQLSMALLINT in_identifier, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                          SQLSMALLINT* out_length);
SQLRETURN DoGetDiagRecW(SQLSMALLINT in_handleType, SQLHANDLE in_handle, SQLSMALLINT in_record, SQLWCHAR* out_state,
                        SQLINTEGER* out_nativeError, SQLWCHAR* out_message, SQLSMALLINT in_bufferLength,
                        SQLSMALLINT* out_length);

// The code-unit size of the driver manager's SQLWCHAR encoding: 2 under unixODBC, 4 under iODBC.
int32_t GetSQLWCHARUnitSize();
} // namespace Corvo::ODBC::CInterfaceUtilities

namespace Corvo::ODBC {
// The one way a corvo_wstring is written into an application's wide buffer: the full length goes to
// the length pointer whatever fits, and a cut posts 01004 "StrRightTruncWarn" on the sink.
class CorvoWStringHelper
{
public:
    static void DoExtract(const Support::corvo_wstring& in_value, bool in_lengthInChars, void* out_buffer,
                          SQLSMALLINT in_bufferLength, SQLSMALLINT* out_length, Support::IDiagnosticSink* in_sink,
                          bool* out_truncated);
    static void DoExtract(const Support::corvo_wstring& in_value, bool in_lengthInChars, void* out_buffer,
                          SQLINTEGER in_bufferLength, SQLINTEGER* out_length, Support::IDiagnosticSink* in_sink,
                          bool* out_truncated);
};
} // namespace Corvo::ODBC
