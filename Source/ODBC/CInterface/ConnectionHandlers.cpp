// The handlers on connection handles that run on the calling thread.
#include "CInterface/AnsiConversion.h"
#include "CInterface/HandlerFrame.h"
#include "CInterface/Handlers.h"
#include "Connection/Connection.h"
#include "Connection/ConnectionAttributes.h"
#include "NumberConverter.h"
#include "Variant.h"

namespace Corvo::ODBC::CInterface {
namespace {
// The value kind of a connection attribute; an attribute nobody knows is refused with HY092.
int32_t ConnectionAttributeKind(Connection* in_connection, SQLINTEGER in_attribute)
{
    // Without an attribute set, every attribute is refused with HY092 and its number; otherwise
    // the set alone decides the kind.
    ConnectionAttributes* attributes = in_connection->GetAttributes();
    if (nullptr == attributes)
    {
        CORVO_THROW(Support::ErrorException(Support::DIAG_INVALID_ATTR_OPT_IDENT, Support::ODBC_ERROR,
                                            u"OdbcErrInvalidAttrIdent",
                                            {Support::NumberConverter::ConvertInt32ToWString(in_attribute)}));
    }
    return attributes->GetValueKind(in_attribute);
}

Support::EncodingType EncodingOf(Connection* in_connection)
{
    return GetAppCharEncodingOf(in_connection);
}
} // namespace

// Non-text information types, unknown ones included, need no conversion and go straight to the
// wide call. Text types are fetched as SQLWCHAR through AnsiOutput, then converted to the
// connection's application encoding within a 16-bit length.
SQLRETURN HandleGetInfo(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue, SQLSMALLINT BufferLength,
                        SQLSMALLINT* StringLength)
{
    return RunHandler<Connection>("SQLGetInfo", SQL_API_SQLGETINFO, ConnectionHandle, [&](Connection* in_connection) {
        if (!CInterfaceUtilities::IsStringInfoType(InfoType))
        {
            return in_connection->SQLGetInfoW(InfoType, InfoValue, BufferLength, StringLength);
        }
        return AnsiOutput<SQLSMALLINT>(&in_connection->GetDiagManager(), InfoValue, BufferLength, StringLength, true,
                                       INT16_MAX, EncodingOf(in_connection),
                                       [&](void* in_wide, SQLSMALLINT in_length, SQLSMALLINT* io_length) {
                                           return in_connection->SQLGetInfoW(InfoType, in_wide, in_length, io_length);
                                       });
    });
}

// The second callable given to RunHandler sets *StringLength to 0 when a pointer is given; it runs
// only on RunHandler's own terms.
SQLRETURN HandleGetInfoW(SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue,
                         SQLSMALLINT BufferLength, SQLSMALLINT* StringLength)
{
    return RunHandler<Connection>(
        "SQLGetInfoW", SQL_API_SQLGETINFO, ConnectionHandle,
        [&](Connection* in_connection) {
            return in_connection->SQLGetInfoW(InfoType, InfoValue, BufferLength, StringLength);
        },
        [&]() {
            if (nullptr != StringLength)
            {
                *StringLength = 0;
            }
        });
}

// As in SQLGetInfoW, the extra callable clears *Supported when the pointer is given.
SQLRETURN HandleGetFunctions(SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId, SQLUSMALLINT* Supported)
{
    return RunHandler<Connection>(
        "SQLGetFunctions", SQL_API_SQLGETFUNCTIONS, ConnectionHandle,
        [&](Connection* in_connection) { return in_connection->SQLGetFunctions(FunctionId, Supported); },
        [&]() {
            if (nullptr != Supported)
            {
                *Supported = 0;
            }
        });
}

// The value kind is checked first, so an HY092 refusal happens before any buffer is touched. Only
// wide-string attributes pass through AnsiOutput, within a 32-bit length.
SQLRETURN HandleGetConnectAttr(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                               SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return RunHandler<Connection>(
        "SQLGetConnectAttr", SQL_API_SQLGETCONNECTATTR, ConnectionHandle, [&](Connection* in_connection) {
            if (Support::ATTR_WSTRING != ConnectionAttributeKind(in_connection, Attribute))
            {
                return in_connection->SQLGetConnectAttr(Attribute, Value, BufferLength, StringLength);
            }
            return AnsiOutput<SQLINTEGER>(
                &in_connection->GetDiagManager(), Value, BufferLength, StringLength, true, INT32_MAX,
                EncodingOf(in_connection), [&](void* in_wide, SQLINTEGER in_length, SQLINTEGER* io_length) {
                    return in_connection->SQLGetConnectAttr(Attribute, in_wide, in_length, io_length);
                });
        });
}

SQLRETURN HandleGetConnectAttrW(SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value,
                                SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return RunHandler<Connection>(
        "SQLGetConnectAttrW", SQL_API_SQLGETCONNECTATTR, ConnectionHandle, [&](Connection* in_connection) {
            return in_connection->SQLGetConnectAttr(Attribute, Value, BufferLength, StringLength);
        });
}

// The input text is converted to SQLWCHAR first. The output buffer is prepared inside that
// conversion, so one wide call sees both the converted input and the wide output, and its result
// is then converted back to ANSI.
SQLRETURN HandleNativeSql(SQLHDBC ConnectionHandle, SQLCHAR* InStatementText, SQLINTEGER TextLength1,
                          SQLCHAR* OutStatementText, SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr)
{
    return RunHandler<Connection>(
        "SQLNativeSql", SQL_API_SQLNATIVESQL, ConnectionHandle, [&](Connection* in_connection) {
            return AnsiInput(
                InStatementText, TextLength1, false, INT32_MAX, [&](void* in_wideText, int32_t in_wideLength) {
                    return AnsiOutput<SQLINTEGER>(
                        &in_connection->GetDiagManager(), OutStatementText, BufferLength, TextLength2Ptr, false,
                        INT32_MAX, EncodingOf(in_connection),
                        [&](void* in_wideOut, SQLINTEGER in_outLength, SQLINTEGER* io_length) {
                            return in_connection->SQLNativeSqlW(static_cast<SQLWCHAR*>(in_wideText), in_wideLength,
                                                                static_cast<SQLWCHAR*>(in_wideOut), in_outLength,
                                                                io_length);
                        });
                });
        });
}

SQLRETURN HandleNativeSqlW(SQLHDBC ConnectionHandle, SQLWCHAR* InStatementText, SQLINTEGER TextLength1,
                           SQLWCHAR* OutStatementText, SQLINTEGER BufferLength, SQLINTEGER* TextLength2Ptr)
{
    return RunHandler<Connection>("SQLNativeSqlW", SQL_API_SQLNATIVESQL, ConnectionHandle,
                                  [&](Connection* in_connection) {
                                      return in_connection->SQLNativeSqlW(
                                          InStatementText, TextLength1, OutStatementText, BufferLength, TextLength2Ptr);
                                  });
}

SQLRETURN HandleCancelHandle(SQLSMALLINT HandleType, SQLHANDLE InputHandle)
{
    // The refusal check comes before any frame is entered or any handle is read.
    if (HeldHandles::IsRefusedHere())
    {
        return SQL_INVALID_HANDLE;
    }
    if (SQL_HANDLE_STMT == HandleType)
    {
        ProfileLogger profile("SQLCancelHandle");
        // The exported SQLCancel, with its own frame.
        return ::SQLCancel(InputHandle);
    }
    if (SQL_HANDLE_DBC == HandleType)
    {
        return RunHandler<Connection>("SQLCancelHandle", SQL_API_SQLCANCELHANDLE, InputHandle,
                                      [&](Connection* in_connection) { return in_connection->SQLCancelHandle(); });
    }
    // Any other handle type is answered with SQL_ERROR directly, without a handler.
    ProfileLogger profile("SQLCancelHandle");
    return SQL_ERROR;
}
} // namespace Corvo::ODBC::CInterface
