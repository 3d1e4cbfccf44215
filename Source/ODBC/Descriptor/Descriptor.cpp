/*
 * Implements the descriptor entry points shared by every descriptor, together with header field
 * storage. Each public SQL* method runs its body through RunEntry, which clears diagnostics, turns
 * exceptions into diagnostic records and an SQLRETURN, and treats no-data and type errors
 * differently for reads and writes. A field write goes from SQLSetDescFieldW to SetDescField. That
 * step rejects read-only fields and narrows the pointer-sized argument to the field's width before
 * calling the virtual SetField. Copies take both descriptors' locks in a fixed order and then
 * delegate to the virtual CopyDesc, with helpers that copy header and type fields in a set order.
 */
#include "Descriptor/Descriptor.h"
#include "Descriptor/DescriptorHelper.h"

#include <cstring>
#include <new>

#include "LogAndTrace.h"
#include "ODBCDiagStates.h"
#include "Statement/ErrorFunnel.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
// Each field is written at the width it is stored with. A field outside these seven throws an
// internal exception rather than an application diagnostic.
void DescriptorHeader::GetField(int16_t in_field, void* out_value, int32_t* out_length) const
{
    switch (in_field)
    {
        case SQL_DESC_ARRAY_SIZE:
            WriteValue<uint64_t>(m_arraySize, out_value, out_length);
            return;
        case SQL_DESC_ARRAY_STATUS_PTR:
            WriteValue<void*>(m_arrayStatusPtr, out_value, out_length);
            return;
        case SQL_DESC_BIND_OFFSET_PTR:
            WriteValue<void*>(m_bindOffsetPtr, out_value, out_length);
            return;
        case SQL_DESC_BIND_TYPE:
            WriteValue<uint64_t>(m_bindType, out_value, out_length);
            return;
        case SQL_DESC_ROWS_PROCESSED_PTR:
            WriteValue<void*>(m_rowsProcessedPtr, out_value, out_length);
            return;
        case SQL_DESC_COUNT:
            WriteValue<uint16_t>(m_count, out_value, out_length);
            return;
        case SQL_DESC_ALLOC_TYPE:
            WriteValue<int16_t>(m_allocType, out_value, out_length);
            return;
        default:
            throw ODBCInternalException(u"InvalidDescFieldIdent");
    }
}

// For integer fields, in_value points at a value already at the field's width, as SetDescField
// prepares it. For pointer fields, in_value itself becomes the stored pointer.
void DescriptorHeader::SetField(int16_t in_field, const void* in_value)
{
    switch (in_field)
    {
        case SQL_DESC_ARRAY_SIZE:
            // Reads 64 bits, so the caller must pass a uint64_t here, not a narrower integer.
            m_arraySize = *static_cast<const uint64_t*>(in_value);
            return;
        case SQL_DESC_BIND_TYPE:
            m_bindType = *static_cast<const uint64_t*>(in_value);
            return;
        case SQL_DESC_ARRAY_STATUS_PTR:
            // The header stores the application's pointer without owning the memory behind it.
            m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(const_cast<void*>(in_value));
            return;
        case SQL_DESC_BIND_OFFSET_PTR:
            m_bindOffsetPtr = static_cast<SQLLEN*>(const_cast<void*>(in_value));
            return;
        case SQL_DESC_ROWS_PROCESSED_PTR:
            m_rowsProcessedPtr = static_cast<SQLULEN*>(const_cast<void*>(in_value));
            return;
        case SQL_DESC_COUNT:
        {
            // Read as signed so that large values are caught. For example, the 16-bit pattern
            // 0xFFFF reads as -1 and is rejected instead of becoming a count of 65535.
            const int16_t count = *static_cast<const int16_t*>(in_value);
            if (count < 0)
            {
                throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
            }
            m_count = static_cast<uint16_t>(count);
            return;
        }
        case SQL_DESC_ALLOC_TYPE:
            // The allocation type cannot be changed, so this case always throws.
            throw ODBCInternalException(LocalizableDiagnostic(ODBC_ERROR, u"CannotSetDescAllocType"));
        default:
            throw ODBCInternalException(u"InvalidDescFieldIdent");
    }
}

// The lock and context are borrowed raw pointers. The context may be null, which SetDescField
// allows for.
Descriptor::Descriptor(SharedPtr<IMessageSource> in_messageSource, ILogger* in_log, CriticalSection* in_lock,
                       IDescriptorContext* in_context)
    : m_diagManager(in_messageSource), m_log(in_log), m_lock(in_lock), m_context(in_context)
{}

Descriptor::~Descriptor() = default;

void Descriptor::RegisterListener(IAppDescriptorListener*)
{
    // The base class refuses listener registration; only an override can accept it.
    throw ODBCInternalException(u"CannotAssocNonExpDescWithDeleteListener");
}

void Descriptor::UnregisterListener(IAppDescriptorListener*)
{
    throw ODBCInternalException(u"CannotAssocNonExpDescWithDeleteListener");
}

void Descriptor::DropRecord(int16_t)
{
    // The base class refuses to drop records; AppDescriptor overrides DropRecord.
    throw ODBCInternalException(u"CannotDropRecOfImplRowDesc");
}

template <typename Body>
SQLRETURN Descriptor::RunEntry(const char* in_method, bool in_isRead, Body&& in_body)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, "Corvo::ODBC", "Descriptor", in_method);
    // The call's own records: an explicit descriptor may be used by several threads.
    DiagManager::CallScope call(m_diagManager);
    // Runs inside the call scope, so each call begins with no diagnostic records left over from an
    // earlier call.
    m_diagManager.Clear();
    try
    {
        try
        {
            in_body();
        }
        catch (const NoDataException&)
        {
            // A read reports SQL_NO_DATA without posting a diagnostic. A write rethrows, and the
            // outer handler turns the exception into SQL_ERROR.
            if (in_isRead)
            {
                return SQL_NO_DATA;
            }
            throw;
        }
        catch (const InvalidTypeException& e)
        {
            // A read rethrows the type exception unchanged. A write turns it into an
            // inconsistent-descriptor error that keeps the original component and message key.
            if (in_isRead)
            {
                throw;
            }
            throw ErrorException(DIAG_INCONSISTENT_DSCPTR_INFO, e.GetComponentId(), e.GetMessageKey());
        }
    }
    catch (...)
    {
        PostCurrentException(m_diagManager, m_log, "Descriptor", in_method);
        return SQL_ERROR;
    }
    // Any warning posted while the body ran turns success into SQL_SUCCESS_WITH_INFO.
    return m_diagManager.HasWarning() ? SQL_SUCCESS_WITH_INFO : SQL_SUCCESS;
}

SQLRETURN Descriptor::SQLGetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER out_value,
                                       SQLINTEGER in_bufferLength, SQLINTEGER* out_length)
{
    return RunEntry("SQLGetDescFieldW", true, [&] {
        CORVO_LOG_INFO(m_log, "Corvo::ODBC", "Descriptor", "SQLGetDescFieldW", "FieldIdentifier: %s (%d)",
                       DescriptorHelper::GetFieldIdentifierName(in_field), static_cast<int>(in_field));
        // The lock lives inside the body, so stack unwinding releases it before RunEntry's handler
        // posts a diagnostic.
        CriticalSectionLock lock(m_lock);
        // Negative record numbers are rejected here, so GetField only ever sees a record of 0 or
        // more.
        if (in_record < 0)
        {
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
        }
        if (SQL_DESC_BIND_TYPE == in_field)
        {
            // A 32-bit value to the application although the header keeps 64 bits.
            uint64_t bindType = 0;
            // Reads the full 64-bit header value into a local first, so the application's buffer
            // only receives 32 bits. In_bufferLength plays no part in this path.
            GetField(&m_diagManager, in_record, in_field, &bindType, 0, nullptr, false);
            // For example, a stored bind type of 0x100000010 is returned as 0x10.
            const uint32_t low = static_cast<uint32_t>(bindType);
            WriteValue<uint32_t>(low, out_value, out_length);
            return;
        }
        GetField(&m_diagManager, in_record, in_field, out_value, in_bufferLength, out_length, false);
    });
}

SQLRETURN Descriptor::SQLSetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER in_value,
                                       SQLINTEGER in_bufferLength)
{
    return RunEntry("SQLSetDescFieldW", false, [&] {
        CORVO_LOG_INFO(m_log, "Corvo::ODBC", "Descriptor", "SQLSetDescFieldW", "FieldIdentifier: %s (%d)",
                       DescriptorHelper::GetFieldIdentifierName(in_field), static_cast<int>(in_field));
        CriticalSectionLock lock(m_lock);
        if (in_record < 0)
        {
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
        }
        SQLPOINTER value = in_value;
        if (SQL_DESC_BIND_TYPE == in_field)
        {
            // Only the low 32 bits of the pointer-sized argument are kept. On a 64-bit build, a
            // value of 0x100000008 becomes 8, and SetDescField later widens it back to 64 bits for
            // the header.
            value = reinterpret_cast<SQLPOINTER>(
                static_cast<uintptr_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(in_value))));
        }
        SetDescField(in_record, in_field, value, in_bufferLength);
    });
}

SQLRETURN Descriptor::SQLGetDescRecW(SQLSMALLINT in_record, SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                                     SQLSMALLINT* out_nameLength, SQLSMALLINT* out_type, SQLSMALLINT* out_subType,
                                     SQLLEN* out_length, SQLSMALLINT* out_precision, SQLSMALLINT* out_scale,
                                     SQLSMALLINT* out_nullable)
{
    return RunEntry("SQLGetDescRecW", true, [&] {
        CriticalSectionLock lock(m_lock);
        if (in_record < 0)
        {
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
        }
        GetRecord(&m_diagManager, in_record, out_name, in_bufferLength, out_nameLength, out_type, out_subType,
                  out_length, out_precision, out_scale, out_nullable);
    });
}

SQLRETURN Descriptor::SQLSetDescRec(SQLSMALLINT in_record, SQLSMALLINT in_type, SQLSMALLINT in_subType,
                                    SQLLEN in_length, SQLSMALLINT in_precision, SQLSMALLINT in_scale,
                                    SQLPOINTER in_data, SQLLEN* in_octetLength, SQLLEN* in_indicator)
{
    return RunEntry("SQLSetDescRec", false, [&] {
        CriticalSectionLock lock(m_lock);
        if (in_record < 0)
        {
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"InvalidDescIndex");
        }
        SetRecord(in_record, in_type, in_subType, in_length, in_precision, in_scale, in_data, in_octetLength,
                  in_indicator);
    });
}

SQLRETURN Descriptor::SQLCopyDesc(Descriptor* in_source)
{
    return RunEntry("SQLCopyDesc", false, [&] {
        // Copying a descriptor onto itself succeeds without taking any lock or changing anything.
        if (this == in_source)
        {
            return;
        }
        // The driver's order: an implicit descriptor's lock (its statement's) before an explicit
        // one's, which a fetch takes under its statement's lock; between two of a kind, a fixed
        // order, so that two copies in opposite directions cannot block each other.
        const bool sourceFirst =
            (RequiresLock() != in_source->RequiresLock()) ? RequiresLock() : (in_source->m_lock < m_lock);
        CriticalSection* first = sourceFirst ? in_source->m_lock : m_lock;
        CriticalSection* second = sourceFirst ? m_lock : in_source->m_lock;
        CriticalSectionLock firstLock(first);
        CriticalSectionLock secondLock(second);
        CopyDesc(in_source);
    });
}

void Descriptor::SetDescField(int16_t in_record, int16_t in_field, SQLPOINTER in_value, int32_t in_bufferLength)
{
    // Runs before any type mapping, so a read-only field fails no matter what value is passed.
    RejectReadOnlyField(in_field);
    const DescFieldType type = DescriptorHelper::MapToDescFieldType(
        in_field, (nullptr != m_context) ? m_context->GetSqlTypeUtilities() : nullptr);
    const uintptr_t raw = reinterpret_cast<uintptr_t>(in_value);
    // Integers arrive in the pointer-sized argument; narrowing drops the high bits, as ODBC does.
    switch (type)
    {
        case DESC_FIELD_POINTER:
        case DESC_FIELD_WSTRING:
            SetField(in_record, in_field, in_value, in_bufferLength);
            return;
        case DESC_FIELD_INT16:
        case DESC_FIELD_UINT16:
        {
            // For example, a raw value of 0x10005 becomes 5. Signed 16-bit fields pass through
            // uint16_t with the same bit pattern, so 0xFFFF read back as int16_t is -1, which the
            // SQL_DESC_COUNT case then rejects.
            const uint16_t value = static_cast<uint16_t>(raw);
            SetField(in_record, in_field, &value, in_bufferLength);
            return;
        }
        case DESC_FIELD_INT32:
        case DESC_FIELD_UINT32:
        {
            const uint32_t value = static_cast<uint32_t>(raw);
            SetField(in_record, in_field, &value, in_bufferLength);
            return;
        }
        case DESC_FIELD_INT_NATIVE:
        case DESC_FIELD_UINT_NATIVE:
        {
            // The whole pointer-sized value is kept, matching the 64-bit reads in
            // DescriptorHeader::SetField.
            const uint64_t value = static_cast<uint64_t>(raw);
            SetField(in_record, in_field, &value, in_bufferLength);
            return;
        }
    }
    // Reached only when the mapped type matches none of the cases above.
    throw ODBCInternalException(u"InvalidDescFieldType");
}

void Descriptor::GetHeaderField(int16_t in_field, void* out_value, int32_t* out_length)
{
    if (!IsHeaderField(in_field))
    {
        throw ODBCInternalException(u"DescFieldNotSupported");
    }
    // Uses record 0, no diagnostic sink and a zero buffer length, which only works for header
    // fields that are not strings.
    GetField(nullptr, 0, in_field, out_value, 0, out_length, false);
}

void Descriptor::SetHeaderField(int16_t in_field, const void* in_value)
{
    if (!IsHeaderField(in_field))
    {
        // Unlike GetHeaderField, an unknown field here becomes an application-visible
        // descriptor-field error rather than an internal exception.
        throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
    }
    SetField(0, in_field, in_value, 0);
}

void Descriptor::GetNonStringField(int16_t in_record, int16_t in_field, void* out_value)
{
    // Takes this descriptor's own lock for the read.
    CriticalSectionLock lock(m_lock);
    if (nullptr == out_value)
    {
        throw ODBCInternalException(u"InvalidOutputBuff");
    }
    // String fields are refused because this path passes no buffer length.
    if (DescriptorHelper::IsStringField(in_field))
    {
        throw ODBCInternalException(u"CannotGetStrDescFieldInNonStrMethod");
    }
    // No length pointer and a zero buffer length are passed, so out_value must be large enough for
    // the field's stored width.
    GetField(nullptr, in_record, in_field, out_value, 0, nullptr, false);
}

void Descriptor::CopyHeaderFields(Descriptor* in_source)
{
    // Only the count and the array status pointer are copied; the target's other header fields
    // stay as they were.
    uint16_t count = 0;
    in_source->GetHeaderField(SQL_DESC_COUNT, &count, nullptr);
    void* statusPtr = nullptr;
    in_source->GetHeaderField(SQL_DESC_ARRAY_STATUS_PTR, &statusPtr, nullptr);
    // Writes m_header directly and skips SetField's negative-count check. The source count is
    // already an unsigned 16-bit value.
    m_header.m_count = count;
    m_header.m_arrayStatusPtr = static_cast<SQLUSMALLINT*>(statusPtr);
}

void Descriptor::CopyRecordTypeFields(Descriptor* in_source, int16_t in_sourceRecord, int16_t in_targetRecord)
{
    // The concise type first: it resets the target record's type to that type's defaults.
    int16_t value16 = 0;
    in_source->GetNonStringField(in_sourceRecord, SQL_DESC_CONCISE_TYPE, &value16);
    SetField(in_targetRecord, SQL_DESC_CONCISE_TYPE, &value16, SQL_IS_SMALLINT);
    // The fields that follow are set only after the concise type, so the defaults it applies do
    // not overwrite the copied values.
    in_source->GetNonStringField(in_sourceRecord, SQL_DESC_DATETIME_INTERVAL_CODE, &value16);
    SetField(in_targetRecord, SQL_DESC_DATETIME_INTERVAL_CODE, &value16, SQL_IS_SMALLINT);
    int32_t value32 = 0;
    // The interval precision moves through a 32-bit value, unlike the 16-bit precision and scale
    // below it.
    in_source->GetNonStringField(in_sourceRecord, SQL_DESC_DATETIME_INTERVAL_PRECISION, &value32);
    SetField(in_targetRecord, SQL_DESC_DATETIME_INTERVAL_PRECISION, &value32, SQL_IS_INTEGER);
    in_source->GetNonStringField(in_sourceRecord, SQL_DESC_PRECISION, &value16);
    SetField(in_targetRecord, SQL_DESC_PRECISION, &value16, SQL_IS_SMALLINT);
    in_source->GetNonStringField(in_sourceRecord, SQL_DESC_SCALE, &value16);
    SetField(in_targetRecord, SQL_DESC_SCALE, &value16, SQL_IS_SMALLINT);
    uint64_t value64 = 0;
    // Length and octet length move through a 64-bit value, and SQL_IS_UINTEGER is passed as the
    // buffer length argument.
    in_source->GetNonStringField(in_sourceRecord, SQL_DESC_LENGTH, &value64);
    SetField(in_targetRecord, SQL_DESC_LENGTH, &value64, SQL_IS_UINTEGER);
    in_source->GetNonStringField(in_sourceRecord, SQL_DESC_OCTET_LENGTH, &value64);
    SetField(in_targetRecord, SQL_DESC_OCTET_LENGTH, &value64, SQL_IS_UINTEGER);
}
} // namespace Corvo::ODBC
