/*
 * Moves text between corvo_wstring and application SQLWCHAR buffers through the platform's ODBC
 * string converter, fetched anew on each call. Extraction validates the buffer length, measures
 * the full text before writing, and then converts as much as fits, so callers can report the
 * complete length even after a cut or a length-only query.
 */
#include "Attributes/StringExtract.h"

#include <algorithm>
#include <climits>

#include "Corvo.h"
#include "ErrorException.h"
#include "LocalizableDiagnostic.h"
#include "Platform.h"

namespace Corvo::ODBC {
using namespace Corvo::Support;

ODBCStringConverter& GetODBCStringConverter()
{
    Platform* platform = Platform::GetPlatform();
    CORVO_ASSERT(nullptr != platform);
    return *platform->GetODBCStringConverter();
}

bool ExtractWString(const corvo_wstring& in_value, void* out_buffer, corvo_int64 in_bufferLength, bool in_lengthInBytes,
                    corvo_int64& out_length)
{
    // Checked first, so a negative length throws HY090 even when the buffer is null.
    if (in_bufferLength < 0)
    {
        CORVO_THROW(ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, "InvalidStrOrBuffLen"));
    }
    ODBCStringConverter& converter = GetODBCStringConverter();
    out_length = converter.GetLengthAsSQLWCHARString(in_value, in_lengthInBytes);
    // A null buffer is a length-only query and does not count as truncation.
    if (nullptr == out_buffer)
    {
        return false;
    }
    bool truncated = false;
    // The converter takes a 32-bit capacity, so a buffer larger than INT32_MAX bytes is used only
    // up to that size.
    const corvo_int32 capacity = static_cast<corvo_int32>(std::min<corvo_int64>(in_bufferLength, INT32_MAX));
    if (0 == capacity)
    {
        // Not even the terminator fits.
        return true;
    }
    converter.ConvertWStringToSQLWCHARString(in_value, out_buffer, capacity, in_lengthInBytes, truncated);
    return truncated;
}

corvo_wstring ReadWString(const void* in_text, corvo_int32 in_length, bool in_lengthInBytes)
{
    corvo_wstring result;
    GetODBCStringConverter().ConvertSQLWCHARCharsToWString(in_text, in_length, in_lengthInBytes, result, false);
    return result;
}
} // namespace Corvo::ODBC
