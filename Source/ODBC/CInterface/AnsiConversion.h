// The ANSI forms of the handlers: their strings are converted at the C interface around the wide
// operation of the handle's object, which has only the wide form.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "CInterface/BoundaryErrors.h"
#include "CInterface/CInterfaceUtilities.h"
#include "Corvo.h"
#include "EncodingType.h"
#include "ErrorException.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "ODBCStringConverter.h"
#include "Platform.h"

namespace Corvo::ODBC::CInterface {
inline Support::ODBCStringConverter& Converter()
{
    return *Support::Platform::GetPlatform()->GetODBCStringConverter();
}

// A temporary SQLWCHAR buffer of n units (characters) or n bytes, with room for a terminator; sized
// by the driver manager's code unit, so a 4-byte SQLWCHAR fits too.
class WideBuffer
{
public:
    WideBuffer(int64_t in_count, bool in_countInBytes)
    {
        const int64_t unit = CInterfaceUtilities::GetSQLWCHARUnitSize();
        const int64_t bytes = in_countInBytes ? in_count : in_count * unit;
        m_bytes.assign(static_cast<size_t>(std::max<int64_t>(bytes, 0) + unit), 0);
    }
    void* Get() { return m_bytes.data(); }

private:
    std::vector<uint8_t> m_bytes;
};

// ANSI output: in_call(wideBuffer or null, wide length, length pointer) runs the wide operation;
// the result is converted into the application's buffer. A cut posts 01004 on in_diagnostics and
// turns SQL_SUCCESS into SQL_SUCCESS_WITH_INFO; the reported length is the full one.
// With in_convertNeedData the text of SQL_NEED_DATA (a browse connect's request) is converted too.
template <typename Length, typename Call>
SQLRETURN AnsiOutput(DiagManager* in_diagnostics, SQLPOINTER out_buffer, Length in_bufferLength, Length* io_length,
                     bool in_lengthInBytes, int64_t in_cap, Support::EncodingType in_encoding, Call&& in_call,
                     bool in_convertNeedData = false)
{
    if ((nullptr != out_buffer) && (in_bufferLength < 0))
    {
        CORVO_THROW(Support::ErrorException(Support::DIAG_INVALID_STR_OR_BUFFER_LENGTH, Support::ODBC_ERROR,
                                            u"InvalidStrOrBuffLen"));
    }
    int64_t wideLength = in_bufferLength;
    std::unique_ptr<WideBuffer> wide;
    if (nullptr != out_buffer)
    {
        wideLength = Converter().GetSQLCHARToSQLWCHARMaxBufferLength(out_buffer, static_cast<int32_t>(in_bufferLength),
                                                                     in_lengthInBytes, false);
        wideLength = std::min(wideLength, in_cap);
        wide = std::make_unique<WideBuffer>(wideLength, in_lengthInBytes);
    }
    SQLRETURN result = in_call(wide ? wide->Get() : nullptr, static_cast<Length>(wideLength), io_length);
    if (in_lengthInBytes && (nullptr != io_length))
    {
        *io_length = static_cast<Length>(*io_length / CInterfaceUtilities::GetSQLWCHARUnitSize());
    }
    if ((SQL_SUCCEEDED(result) || (in_convertNeedData && (SQL_NEED_DATA == result))) && wide)
    {
        int16_t fullLength = 0;
        bool truncated = false;
        // The conversion takes 16-bit lengths: a larger buffer is used up to 32767 bytes.
        const int16_t capacity = static_cast<int16_t>(std::min<int64_t>(in_bufferLength, INT16_MAX));
        CInterfaceUtilities::ConvertSQLWCHAROutputToAnsi(wide->Get(), SQL_NTS, static_cast<SQLCHAR*>(out_buffer),
                                                         capacity, &fullLength, in_lengthInBytes, in_encoding,
                                                         truncated);
        if ((nullptr != io_length) && (fullLength > *io_length))
        {
            *io_length = static_cast<Length>(fullLength);
        }
        if (truncated)
        {
            in_diagnostics->PostWarning(STATE_STRING_TRUNCATED, Support::ODBC_ERROR, u"StrRightTruncWarn", -1, -1);
            if (SQL_SUCCESS == result)
            {
                result = SQL_SUCCESS_WITH_INFO;
            }
        }
    }
    return result;
}

// ANSI input: in_call(wide text or null, its length in the same unit) runs the wide operation.
template <typename Call>
SQLRETURN AnsiInput(const void* in_text, int32_t in_length, bool in_lengthInBytes, int64_t in_cap, Call&& in_call)
{
    if (nullptr == in_text)
    {
        return in_call(nullptr, in_length);
    }
    int64_t count = Converter().GetSQLCHARToSQLWCHARMaxBufferLength(in_text, in_length, in_lengthInBytes, true);
    count = std::min(count, in_cap);
    WideBuffer wide(count, in_lengthInBytes);
    bool truncated = false;
    const int32_t converted =
        CInterfaceUtilities::ConvertAnsiInputToSQLWCHAR(static_cast<const SQLCHAR*>(in_text), in_length, wide.Get(),
                                                        static_cast<int32_t>(count), in_lengthInBytes, truncated);
    if (truncated)
    {
        CORVO_THROW(
            Support::ErrorException(Support::DIAG_GENERAL_ERROR, Support::ODBC_ERROR, u"InputStringToUnicodeConvErr"));
    }
    return in_call(wide.Get(), converted);
}
} // namespace Corvo::ODBC::CInterface
