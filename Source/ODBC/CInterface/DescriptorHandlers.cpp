// The handlers on descriptor handles.
#include "CInterface/AnsiConversion.h"
#include "CInterface/HandlerFrame.h"
#include "CInterface/Handlers.h"
#include "Descriptor/Descriptor.h"
#include "Descriptor/DescriptorHelper.h"

namespace Corvo::ODBC::CInterface {
namespace {
void ZeroIfGiven(SQLSMALLINT* io_value)
{
    if (nullptr != io_value)
    {
        *io_value = 0;
    }
}
} // namespace

// The source handle goes through RunHandler, but the target handle is looked up on its own with
// GetHandleObject, so the two handles are resolved separately.
SQLRETURN HandleCopyDesc(SQLHDESC SourceDescHandle, SQLHDESC TargetDescHandle)
{
    return RunHandler<Descriptor>("SQLCopyDesc", SQL_API_SQLCOPYDESC, SourceDescHandle, [&](Descriptor* in_source) {
        Descriptor* target = GetHandleObject<Descriptor>(TargetDescHandle, "SQLCopyDesc");
        // A target that does not resolve to a Descriptor ends the call with SQL_INVALID_HANDLE
        // before SQLCopyDesc is called, so nothing is read from the source.
        if (nullptr == target)
        {
            return static_cast<SQLRETURN>(SQL_INVALID_HANDLE);
        }
        return target->SQLCopyDesc(in_source);
    });
}

// The ANSI form of SQLGetDescField, built on the wide getter: numeric fields pass straight
// through, and only text fields are converted.
SQLRETURN HandleGetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier,
                             SQLPOINTER Value, SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return RunHandler<Descriptor>(
        "SQLGetDescField", SQL_API_SQLGETDESCFIELD, DescriptorHandle, [&](Descriptor* in_descriptor) {
            // Integer and pointer fields have the same bytes in either character form, so they go
            // to the wide getter with the caller's own buffer and lengths.
            if (!DescriptorHelper::IsStringField(FieldIdentifier))
            {
                return in_descriptor->SQLGetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength, StringLength);
            }
            // A text field is read into a wide buffer that AnsiOutput passes to the callback, then
            // converted into the application's encoding of this descriptor. The lengths are
            // SQLINTEGER here, as in SQLGetDescField.
            return AnsiOutput<SQLINTEGER>(
                &in_descriptor->GetDiagManager(), Value, BufferLength, StringLength, true, INT16_MAX,
                GetAppCharEncodingOf(in_descriptor), [&](void* in_wide, SQLINTEGER in_length, SQLINTEGER* io_length) {
                    return in_descriptor->SQLGetDescFieldW(RecNumber, FieldIdentifier, in_wide, in_length, io_length);
                });
        });
}

// The wide form needs no conversion, so the descriptor's own getter gets the caller's arguments
// unchanged.
SQLRETURN HandleGetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier,
                              SQLPOINTER Value, SQLINTEGER BufferLength, SQLINTEGER* StringLength)
{
    return RunHandler<Descriptor>(
        "SQLGetDescFieldW", SQL_API_SQLGETDESCFIELD, DescriptorHandle, [&](Descriptor* in_descriptor) {
            return in_descriptor->SQLGetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength, StringLength);
        });
}

SQLRETURN HandleGetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLCHAR* Name, SQLSMALLINT BufferLength,
                           SQLSMALLINT* StringLength, SQLSMALLINT* Type, SQLSMALLINT* SubType, SQLLEN* Length,
                           SQLSMALLINT* Precision, SQLSMALLINT* Scale, SQLSMALLINT* Nullable)
{
    return RunHandler<Descriptor>(
        "SQLGetDescRec", SQL_API_SQLGETDESCREC, DescriptorHandle, [&](Descriptor* in_descriptor) {
            // Name is the only text output of SQLGetDescRec, so it alone goes through the wide
            // buffer. Type, SubType, Length, Precision, Scale and Nullable are numeric and reach
            // the wide call as the caller's own pointers.
            return AnsiOutput<SQLSMALLINT>(
                &in_descriptor->GetDiagManager(), Name, BufferLength, StringLength, false, INT16_MAX,
                GetAppCharEncodingOf(in_descriptor), [&](void* in_wide, SQLSMALLINT in_length, SQLSMALLINT* io_length) {
                    return in_descriptor->SQLGetDescRecW(RecNumber, static_cast<SQLWCHAR*>(in_wide), in_length,
                                                         io_length, Type, SubType, Length, Precision, Scale, Nullable);
                });
        });
}

SQLRETURN HandleGetDescRecW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLWCHAR* Name, SQLSMALLINT BufferLength,
                            SQLSMALLINT* StringLength, SQLSMALLINT* Type, SQLSMALLINT* SubType, SQLLEN* Length,
                            SQLSMALLINT* Precision, SQLSMALLINT* Scale, SQLSMALLINT* Nullable)
{
    return RunHandler<Descriptor>(
        "SQLGetDescRecW", SQL_API_SQLGETDESCREC, DescriptorHandle,
        [&](Descriptor* in_descriptor) {
            return in_descriptor->SQLGetDescRecW(RecNumber, Name, BufferLength, StringLength, Type, SubType, Length,
                                                 Precision, Scale, Nullable);
        },
        [&]() {
            // The second callable zeroes each numeric output and the length that the caller
            // passed; Name is left as it is. A null pointer means the caller does not want that
            // value, so it is skipped.
            ZeroIfGiven(StringLength);
            ZeroIfGiven(Type);
            ZeroIfGiven(SubType);
            // Length is an SQLLEN, not an SQLSMALLINT, so ZeroIfGiven does not fit it and it is
            // cleared here instead.
            if (nullptr != Length)
            {
                *Length = 0;
            }
            ZeroIfGiven(Precision);
            ZeroIfGiven(Scale);
            ZeroIfGiven(Nullable);
        });
}

SQLRETURN HandleSetDescField(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier,
                             SQLPOINTER Value, SQLINTEGER BufferLength)
{
    return RunHandler<Descriptor>(
        "SQLSetDescField", SQL_API_SQLSETDESCFIELD, DescriptorHandle, [&](Descriptor* in_descriptor) {
            // As in HandleGetDescField, only text fields need conversion; every other field goes
            // to the wide setter with the caller's value and length.
            if (!DescriptorHelper::IsStringField(FieldIdentifier))
            {
                return in_descriptor->SQLSetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength);
            }
            // AnsiInput turns the application's text into a wide buffer and passes it, with its
            // new length, to the wide setter. The limit is INT32_MAX because BufferLength here is
            // an SQLINTEGER.
            return AnsiInput(Value, BufferLength, true, INT32_MAX, [&](void* in_wide, int32_t in_length) {
                return in_descriptor->SQLSetDescFieldW(RecNumber, FieldIdentifier, in_wide, in_length);
            });
        });
}

SQLRETURN HandleSetDescFieldW(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier,
                              SQLPOINTER Value, SQLINTEGER BufferLength)
{
    return RunHandler<Descriptor>(
        "SQLSetDescFieldW", SQL_API_SQLSETDESCFIELD, DescriptorHandle, [&](Descriptor* in_descriptor) {
            return in_descriptor->SQLSetDescFieldW(RecNumber, FieldIdentifier, Value, BufferLength);
        });
}

SQLRETURN HandleSetDescRec(SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT Type, SQLSMALLINT SubType,
                           SQLLEN Length, SQLSMALLINT Precision, SQLSMALLINT Scale, SQLPOINTER Data,
                           SQLLEN* StringLength, SQLLEN* Indicator)
{
    return RunHandler<Descriptor>("SQLSetDescRec", SQL_API_SQLSETDESCREC, DescriptorHandle,
                                  [&](Descriptor* in_descriptor) {
                                      // SQLSetDescRec takes no text, so one form serves both
                                      // callers; Data, StringLength and Indicator are passed on as
                                      // the caller's pointers.
                                      return in_descriptor->SQLSetDescRec(RecNumber, Type, SubType, Length, Precision,
                                                                          Scale, Data, StringLength, Indicator);
                                  });
}
} // namespace Corvo::ODBC::CInterface
