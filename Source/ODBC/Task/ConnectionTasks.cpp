// The synchronous bodies of the connection tasks: the wide forms call the connection's entry with
// their arguments, the ANSI forms convert their strings around the same entry.
#include "CInterface/AnsiConversion.h"
#include "Connection/Connection.h"
#include "Connection/ConnectionAttributes.h"
#include "NumberConverter.h"
#include "Task/HandleAccess.h"
#include "Task/Tasks.h"
#include "Variant.h"

namespace Corvo::ODBC {
using CInterface::AnsiInput;
using CInterface::AnsiOutput;

namespace {
// The conversions hand lengths back as int32_t, and this turns them into the SQLSMALLINT that the
// wide connection entries take, through CORVO_NUMERIC_CAST.
SQLSMALLINT NarrowLength(int32_t in_length)
{
    return CORVO_NUMERIC_CAST(SQLSMALLINT, in_length);
}
} // namespace

// In the wide form, the application's arguments go unchanged to the connection's wide entry.
template <>
SQLRETURN SQLBrowseConnectTask<1>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    return in_connection->SQLBrowseConnectW(in_params.m_inConnectionString, in_params.m_stringLength1,
                                            in_params.m_outConnectionString, in_params.m_bufferLength,
                                            in_params.m_stringLength2Ptr);
}

// In the ANSI form, the input connection string is converted first, and the call runs inside the
// conversion's callback, so the wide string is used only there.
template <>
SQLRETURN SQLBrowseConnectTask<0>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    return AnsiInput(in_params.m_inConnectionString, in_params.m_stringLength1, false, INT16_MAX,
                     [&](void* in_wide, int32_t in_length) {
                         // AnsiOutput gets the connection's diagnostics, the application's output
                         // buffer, its length, its length pointer and the connection's ANSI
                         // encoding. It hands the callback a wide output buffer, that buffer's
                         // length and a length pointer for the wide call to fill.
                         return AnsiOutput<SQLSMALLINT>(
                             &in_connection->GetDiagManager(), in_params.m_outConnectionString,
                             in_params.m_bufferLength, in_params.m_stringLength2Ptr, false, INT16_MAX,
                             GetAppCharEncodingOf(in_connection),
                             [&](void* in_wideOut, SQLSMALLINT in_outLength, SQLSMALLINT* io_length) {
                                 // The converted input length is narrowed back to SQLSMALLINT,
                                 // while the output length already arrives as SQLSMALLINT from
                                 // AnsiOutput.
                                 return in_connection->SQLBrowseConnectW(
                                     static_cast<SQLWCHAR*>(in_wide), NarrowLength(in_length),
                                     static_cast<SQLWCHAR*>(in_wideOut), in_outLength, io_length);
                             },
                             true);
                     });
}

// In the wide form, the three strings and their lengths pass straight through.
template <>
SQLRETURN SQLConnectTask<1>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    return in_connection->SQLConnectW(in_params.m_serverName, in_params.m_nameLength1, in_params.m_userName,
                                      in_params.m_nameLength2, in_params.m_authentication, in_params.m_nameLength3);
}

template <>
SQLRETURN SQLConnectTask<0>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    // The three strings are converted in turn by nesting the callbacks, so SQLConnectW runs in the
    // innermost one, where all three wide strings exist together. Its return code is what every
    // AnsiInput level returns.
    return AnsiInput(in_params.m_serverName, in_params.m_nameLength1, false, INT16_MAX,
                     [&](void* in_server, int32_t in_serverLength) {
                         return AnsiInput(in_params.m_userName, in_params.m_nameLength2, false, INT16_MAX,
                                          [&](void* in_user, int32_t in_userLength) {
                                              return AnsiInput(
                                                  in_params.m_authentication, in_params.m_nameLength3, false, INT16_MAX,
                                                  [&](void* in_authentication, int32_t in_authenticationLength) {
                                                      return in_connection->SQLConnectW(
                                                          static_cast<SQLWCHAR*>(in_server),
                                                          NarrowLength(in_serverLength),
                                                          static_cast<SQLWCHAR*>(in_user), NarrowLength(in_userLength),
                                                          static_cast<SQLWCHAR*>(in_authentication),
                                                          NarrowLength(in_authenticationLength));
                                                  });
                                          });
                     });
}

template <>
SQLRETURN SQLDriverConnectTask<1>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    return in_connection->SQLDriverConnectW(in_params.m_windowHandle, in_params.m_inConnectionString,
                                            in_params.m_stringLength1, in_params.m_outConnectionString,
                                            in_params.m_bufferLength, in_params.m_stringLength2Ptr,
                                            in_params.m_driverCompletion);
}

// This has the same shape as the ANSI SQLBrowseConnect, except that the window handle and the
// completion mode pass through unconverted and only the connection strings change encoding.
template <>
SQLRETURN SQLDriverConnectTask<0>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    return AnsiInput(
        in_params.m_inConnectionString, in_params.m_stringLength1, false, INT16_MAX,
        [&](void* in_wide, int32_t in_length) {
            return AnsiOutput<SQLSMALLINT>(
                &in_connection->GetDiagManager(), in_params.m_outConnectionString, in_params.m_bufferLength,
                in_params.m_stringLength2Ptr, false, INT16_MAX, GetAppCharEncodingOf(in_connection),
                [&](void* in_wideOut, SQLSMALLINT in_outLength, SQLSMALLINT* io_length) {
                    return in_connection->SQLDriverConnectW(in_params.m_windowHandle, static_cast<SQLWCHAR*>(in_wide),
                                                            NarrowLength(in_length), static_cast<SQLWCHAR*>(in_wideOut),
                                                            in_outLength, io_length, in_params.m_driverCompletion);
                });
        });
}

// The connection has a single SQLSetConnectAttr entry, with no W-suffixed one, so both forms end
// in the same call.
template <>
SQLRETURN SQLSetConnectAttrTask<1>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    return in_connection->SQLSetConnectAttr(in_params.m_attribute, in_params.m_valuePtr, in_params.m_stringLength);
}

template <>
SQLRETURN SQLSetConnectAttrTask<0>::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    ConnectionAttributes* attributes = in_connection->GetAttributes();
    // Without an attribute table, or for any value kind other than ATTR_WSTRING, the value pointer
    // and length go through untouched, since integer and pointer values have no encoding to
    // convert.
    if ((nullptr == attributes) || (Support::ATTR_WSTRING != attributes->GetValueKind(in_params.m_attribute)))
    {
        return in_connection->SQLSetConnectAttr(in_params.m_attribute, in_params.m_valuePtr, in_params.m_stringLength);
    }
    // The length stays an int32_t here and reaches SQLSetConnectAttr without narrowing, which is
    // why the bound is INT32_MAX rather than the INT16_MAX of the string-length calls.
    return AnsiInput(in_params.m_valuePtr, in_params.m_stringLength, true, INT32_MAX,
                     [&](void* in_wide, int32_t in_length) {
                         return in_connection->SQLSetConnectAttr(in_params.m_attribute, in_wide, in_length);
                     });
}

// Disconnect needs nothing but the connection, so the parameter block is ignored.
SQLRETURN SQLDisconnectTask::DoSynchronously(Connection* in_connection, const TaskParameters&)
{
    return in_connection->SQLDisconnect();
}

// SQL_HANDLE_DBC marks the end of the transaction as requested through the connection handle, and
// the application's completion type is passed with it.
SQLRETURN SQLEndTranTask::DoSynchronously(Connection* in_connection, const TaskParameters& in_params)
{
    return in_connection->SQLEndTran(SQL_HANDLE_DBC, in_params.m_completionType);
}
} // namespace Corvo::ODBC
