// SQLGetDiagRec and SQLGetDiagField in both forms. They read the handle's records and never post
// one: a failure is logged instead, and a cut ANSI text is only logged as a warning.
#include <cstring>
#include <new>

#include <sqlext.h>

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceUtilities.h"
#include "CInterface/EntryFrame.h"
#include "CInterface/EventHandlerHelper.h"
#include "CInterface/Handlers.h"
#include "Driver/Driver.h"
#include "LogAndTrace.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "Task/HandleAccess.h"

namespace Corvo::ODBC {
namespace CInterfaceUtilities {
// Looks up the handle's DiagManager through the Driver and reads one field from it. The type check
// comes before the lookup, so a row or column field asked of a handle that is not a statement gets
// SQL_ERROR even when the handle itself is invalid.
SQLRETURN DoGetDiagFieldW(SQLSMALLINT in_handleType, SQLHANDLE in_handle, SQLSMALLINT in_record,
                          SQLSMALLINT in_identifier, SQLPOINTER out_value, SQLSMALLINT in_bufferLength,
                          SQLSMALLINT* out_length)
{
    // Row and column numbers place a record within a statement's rows and columns, so only
    // statement handles have them; any other handle type is traced and refused.
    if ((SQL_HANDLE_STMT != in_handleType) &&
        ((SQL_DIAG_ROW_NUMBER == in_identifier) || (SQL_DIAG_COLUMN_NUMBER == in_identifier)))
    {
        corvo_trace(2, __PRETTY_FUNCTION__, __FILE__, __LINE__, "HandleType: %d, DiagIdentifier: %d",
                    static_cast<int>(in_handleType), static_cast<int>(in_identifier));
        return SQL_ERROR;
    }
    DiagManager* diagnostics = Driver::GetInstanceUnlocked()->GetDiagManager(in_handleType, in_handle);
    if (nullptr == diagnostics)
    {
        // No DiagManager for this type and handle pair means the handle is not one the driver
        // knows.
        return SQL_INVALID_HANDLE;
    }
    return diagnostics->SQLGetDiagFieldW(in_record, in_identifier, out_value, in_bufferLength, out_length);
}

// Same lookup as DoGetDiagFieldW but with no identifier check, since a whole record is valid on
// every handle type.
SQLRETURN DoGetDiagRecW(SQLSMALLINT in_handleType, SQLHANDLE in_handle, SQLSMALLINT in_record, SQLWCHAR* out_state,
                        SQLINTEGER* out_nativeError, SQLWCHAR* out_message, SQLSMALLINT in_bufferLength,
                        SQLSMALLINT* out_length)
{
    DiagManager* diagnostics = Driver::GetInstanceUnlocked()->GetDiagManager(in_handleType, in_handle);
    if (nullptr == diagnostics)
    {
        return SQL_INVALID_HANDLE;
    }
    return diagnostics->SQLGetDiagRecW(in_record, out_state, out_nativeError, out_message, in_bufferLength, out_length);
}
} // namespace CInterfaceUtilities

namespace CInterface {
namespace {
// The catch clauses of the diagnostics functions: log, never post.
template <typename Body>
SQLRETURN RunDiagnostics(const char* in_logName, Body&& in_body) noexcept
{
    // The log is fetched before the try so both catch clauses can use it. It may be null, and the
    // bad_alloc path checks for that before logging.
    Support::ILogger* log = Driver::GetInstanceUnlocked()->GetDriverLog();
    try
    {
        return in_body();
    }
    catch (const std::bad_alloc&)
    {
        // Building the ErrorException can itself allocate and throw. The inner catch swallows
        // that, because anything leaving this noexcept function would end the process.
        try
        {
            Support::ErrorException memory(STATE_MEMORY_ALLOCATION, Support::ODBC_ERROR, u"MemAllocErr");
            if ((nullptr != log) && (log->GetLogLevel() >= Support::LOG_ERROR))
            {
                log->LogError("", "CInterface", in_logName, memory);
            }
        }
        catch (...)
        {}
    }
    catch (...)
    {
        CORVO_LOG_CURRENT_EXCEPTION(log, "", "CInterface", in_logName);
    }
    // Every caught exception ends here as SQL_ERROR, with nothing posted to the handle's records.
    return SQL_ERROR;
}

// The cut of an ANSI diagnostic text goes to the log, not to the records being read.
void LogTruncation(const char* in_function)
{
    // Only the log gets the warning; the diagnostic records being read are left as they are.
    CORVO_LOG_WARNING(Driver::GetInstanceUnlocked()->GetDriverLog(), "", "CInterface", in_function, "%s",
                      "String data, right truncated.");
}

Support::EncodingType EncodingOf(SQLSMALLINT in_handleType, SQLHANDLE in_handle)
{
    // The function name passed on is "SQLGetDiagRec" for both callers, SQLGetDiagField among them.
    return GetHandleAppCharEncoding(in_handleType, in_handle, "SQLGetDiagRec");
}

bool IsStringDiagField(SQLSMALLINT in_identifier)
{
    // These seven identifiers are the only ones whose value is text, so only they need an ANSI
    // conversion in HandleGetDiagField.
    switch (in_identifier)
    {
        case SQL_DIAG_SQLSTATE:
        case SQL_DIAG_MESSAGE_TEXT:
        case SQL_DIAG_DYNAMIC_FUNCTION:
        case SQL_DIAG_CLASS_ORIGIN:
        case SQL_DIAG_SUBCLASS_ORIGIN:
        case SQL_DIAG_CONNECTION_NAME:
        case SQL_DIAG_SERVER_NAME:
            return true;
        default:
            return false;
    }
}
} // namespace

SQLRETURN HandleGetDiagRecW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLWCHAR* Sqlstate,
                            SQLINTEGER* NativeError, SQLWCHAR* MessageText, SQLSMALLINT BufferLength,
                            SQLSMALLINT* TextLength)
{
    // A call refused here returns SQL_INVALID_HANDLE before any trace line is written.
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    ProfileLogger profile("SQLGetDiagRecW");
    EventHandlerHelper events(SQL_API_SQLGETDIAGREC);
    return RunDiagnostics("SQLGetDiagRecW", [&]() -> SQLRETURN {
        // The handle is checked here too, so that an invalid handle leaves an error in the driver
        // log. DoGetDiagRecW would return the same result, but it writes no log line.
        if (nullptr == Driver::GetInstanceUnlocked()->GetDiagManager(HandleType, Handle))
        {
            CORVO_LOG_ERROR(Driver::GetInstanceUnlocked()->GetDriverLog(), "", "CInterface", "SQLGetDiagRecW", "%s",
                            "Invalid handle.");
            return SQL_INVALID_HANDLE;
        }
        return CInterfaceUtilities::DoGetDiagRecW(HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText,
                                                  BufferLength, TextLength);
    });
}

SQLRETURN HandleGetDiagFieldW(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                              SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                              SQLSMALLINT* StringLength)
{
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    ProfileLogger profile("SQLGetDiagFieldW");
    EventHandlerHelper events(SQL_API_SQLGETDIAGFIELD);
    return RunDiagnostics("SQLGetDiagFieldW", [&]() -> SQLRETURN {
        // Same early check as in HandleGetDiagRecW, for the log line.
        if (nullptr == Driver::GetInstanceUnlocked()->GetDiagManager(HandleType, Handle))
        {
            CORVO_LOG_ERROR(Driver::GetInstanceUnlocked()->GetDriverLog(), "", "CInterface", "SQLGetDiagFieldW", "%s",
                            "Invalid handle.");
            return SQL_INVALID_HANDLE;
        }
        return CInterfaceUtilities::DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo,
                                                    BufferLength, StringLength);
    });
}

SQLRETURN HandleGetDiagRec(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLCHAR* Sqlstate,
                           SQLINTEGER* NativeError, SQLCHAR* MessageText, SQLSMALLINT BufferLength,
                           SQLSMALLINT* TextLength)
{
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    ProfileLogger profile("SQLGetDiagRec");
    EventHandlerHelper events(SQL_API_SQLGETDIAGREC);
    return RunDiagnostics("SQLGetDiagRec", [&]() -> SQLRETURN {
        std::unique_ptr<WideBuffer> state;
        if (nullptr != Sqlstate)
        {
            // The wide buffer holds the five SQLSTATE characters and a terminator; only five are
            // converted later.
            state = std::make_unique<WideBuffer>(6, false);
        }
        std::unique_ptr<WideBuffer> message;
        // With a null MessageText or a negative BufferLength, the caller's length is passed on
        // unchanged and the wide call decides what to do.
        int64_t messageLength = BufferLength;
        if ((nullptr != MessageText) && (BufferLength >= 0))
        {
            // The wide buffer is sized from the worst-case wide length of the caller's ANSI
            // buffer. It is capped at INT16_MAX because the length is then cast to SQLSMALLINT for
            // the wide call.
            messageLength = std::min<int64_t>(
                Converter().GetSQLCHARToSQLWCHARMaxBufferLength(MessageText, BufferLength, false, false), INT16_MAX);
            message = std::make_unique<WideBuffer>(messageLength, false);
        }
        SQLSMALLINT wideLength = 0;
        SQLRETURN result = CInterfaceUtilities::DoGetDiagRecW(
            HandleType, Handle, RecNumber, state ? static_cast<SQLWCHAR*>(state->Get()) : nullptr, NativeError,
            message ? static_cast<SQLWCHAR*>(message->Get()) : nullptr, static_cast<SQLSMALLINT>(messageLength),
            &wideLength);
        // TextLength gets the wide call's length before the result is checked, so the caller sees
        // it even on failure.
        if (nullptr != TextLength)
        {
            *TextLength = wideLength;
        }
        // On failure nothing is converted, and the caller's ANSI buffers are not written.
        if (!SQL_SUCCEEDED(result))
        {
            return result;
        }
        if (state)
        {
            Support::corvo_wstring text;
            Converter().ConvertSQLWCHARCharsToWString(state->Get(), 5, false, text);
            const std::string ansi = text.GetAsAnsiString(Support::corvo_wstring::GetAppCharEncoding());
            // Any SQLSTATE whose conversion is not exactly five bytes fails the call instead of
            // writing a cut or longer state.
            if (5 != ansi.size())
            {
                return SQL_ERROR;
            }
            std::memcpy(Sqlstate, ansi.data(), 5);
            Sqlstate[5] = 0;
        }
        if (message)
        {
            int16_t fullLength = 0;
            bool truncated = false;
            // SQL_NTS applies because the wide message in the buffer ends with a terminator.
            CInterfaceUtilities::ConvertSQLWCHAROutputToAnsi(message->Get(), SQL_NTS, MessageText, BufferLength,
                                                             &fullLength, false, EncodingOf(HandleType, Handle),
                                                             truncated);
            // TextLength keeps the larger of the wide length and the full ANSI length. For
            // example, a 10-character message that needs 14 bytes in the application's encoding
            // first gives 10, which is then raised to 14, so a caller can size its buffer from it.
            if ((nullptr != TextLength) && (fullLength > *TextLength))
            {
                *TextLength = fullLength;
            }
            // A cut text turns the result into SQL_SUCCESS_WITH_INFO, but it only reaches the log,
            // not the records.
            if (truncated)
            {
                LogTruncation("SQLGetDiagRec");
                result = SQL_SUCCESS_WITH_INFO;
            }
        }
        return result;
    });
}

SQLRETURN HandleGetDiagField(SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber,
                             SQLSMALLINT DiagIdentifier, SQLPOINTER DiagInfo, SQLSMALLINT BufferLength,
                             SQLSMALLINT* StringLength)
{
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    ProfileLogger profile("SQLGetDiagField");
    EventHandlerHelper events(SQL_API_SQLGETDIAGFIELD);
    return RunDiagnostics("SQLGetDiagField", [&]() -> SQLRETURN {
        if (!IsStringDiagField(DiagIdentifier))
        {
            // A field that is not text goes straight to the wide path with the caller's buffer, so
            // no conversion is needed.
            return CInterfaceUtilities::DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo,
                                                        BufferLength, StringLength);
        }
        if (BufferLength < 0)
        {
            // A negative buffer length for a text field fails before any record is read.
            return SQL_ERROR;
        }
        std::unique_ptr<WideBuffer> wide;
        int64_t wideLength = BufferLength;
        if (nullptr != DiagInfo)
        {
            wideLength = std::min<int64_t>(
                Converter().GetSQLCHARToSQLWCHARMaxBufferLength(DiagInfo, BufferLength, true, false), INT16_MAX);
            wide = std::make_unique<WideBuffer>(wideLength, true);
        }
        // -1 is a sentinel: if the wide call leaves it unchanged, there is nothing to convert and
        // the result goes back as it is.
        SQLSMALLINT length = -1;
        SQLRETURN result = CInterfaceUtilities::DoGetDiagFieldW(HandleType, Handle, RecNumber, DiagIdentifier,
                                                                wide ? wide->Get() : nullptr,
                                                                static_cast<SQLSMALLINT>(wideLength), &length);
        if (!SQL_SUCCEEDED(result) || (-1 == length))
        {
            return result;
        }
        // The wide call reports the length in bytes; dividing by the unit size gives characters.
        // For example, 24 bytes with a 2-byte unit gives 12.
        length = static_cast<SQLSMALLINT>(length / CInterfaceUtilities::GetSQLWCHARUnitSize());
        if (nullptr != StringLength)
        {
            *StringLength = length;
        }
        if (wide)
        {
            int16_t fullLength = 0;
            bool truncated = false;
            CInterfaceUtilities::ConvertSQLWCHAROutputToAnsi(wide->Get(), SQL_NTS, static_cast<SQLCHAR*>(DiagInfo),
                                                             BufferLength, &fullLength, true,
                                                             EncodingOf(HandleType, Handle), truncated);
            // Raised to the full ANSI length when that is longer, as in HandleGetDiagRec.
            if ((nullptr != StringLength) && (fullLength > *StringLength))
            {
                *StringLength = fullLength;
            }
            if (truncated)
            {
                LogTruncation("SQLGetDiagField");
                // As in HandleGetDiagRec, a cut text gives SQL_SUCCESS_WITH_INFO and goes only to
                // the log.
                result = SQL_SUCCESS_WITH_INFO;
            }
        }
        return result;
    });
}
} // namespace CInterface
} // namespace Corvo::ODBC
