/*
 * Keeps the SQL-side facts of each statement parameter as records indexed by parameter number,
 * with index 0 left empty because record 0 is refused. ImplParamDescriptor takes the descriptor
 * lock and routes each call. The four header fields go to m_header. Record fields are written to a
 * record created on demand. A read of an empty slot inside the count answers from a shared default
 * record. Each ImplParamDescriptorRecord keeps its type facts in an SqlTypeMetadata object, which
 * is rebuilt whenever the concise type changes, beside its direction, nullability and name.
 * SetRecord and GetRecord are built only from the per-field calls.
 */
#include "Descriptor/ImplParamDescriptor.h"
#include "Descriptor/DescriptorHelper.h"

#include <cstring>

#include "ODBCDiagStates.h"
#include "ODBCStringConverter.h"
#include "Platform.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// The record-level identifiers this descriptor answers. Any other non-header identifier is refused
// with an invalid-field-identifier error. In SetField the one exception is SQL_DESC_DATA_PTR,
// which is accepted there although it is not listed.
bool IsRecordField(int16_t in_field)
{
    switch (in_field)
    {
        case SQL_DESC_CONCISE_TYPE:
        case SQL_DESC_UNSIGNED:
        case SQL_DESC_FIXED_PREC_SCALE:
        case SQL_DESC_CASE_SENSITIVE:
        case SQL_DESC_TYPE_NAME:
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        case SQL_DESC_LOCAL_TYPE_NAME:
        case SQL_DESC_NUM_PREC_RADIX:
        case SQL_DESC_PARAMETER_TYPE:
        case SQL_DESC_TYPE:
        case SQL_DESC_LENGTH:
        case SQL_DESC_PRECISION:
        case SQL_DESC_SCALE:
        case SQL_DESC_DATETIME_INTERVAL_CODE:
        case SQL_DESC_NULLABLE:
        case SQL_DESC_NAME:
        case SQL_DESC_UNNAMED:
        case SQL_DESC_OCTET_LENGTH:
        case SQL_DESC_CHAR_ENCODING:
        case SQL_DESC_AUX_TYPE_INFO:
        case SQL_DESC_DATA_SOURCE_TYPE:
            return true;
        default:
            return false;
    }
}

// Fields the application may not set on an IPD record.
bool IsReadOnlyRecordField(int16_t in_field)
{
    switch (in_field)
    {
        case SQL_DESC_FIXED_PREC_SCALE:
        case SQL_DESC_TYPE_NAME:
        case SQL_DESC_LOCAL_TYPE_NAME:
        case SQL_DESC_NUM_PREC_RADIX:
        case SQL_DESC_CHAR_ENCODING:
        case SQL_DESC_AUX_TYPE_INFO:
        case SQL_DESC_DATA_SOURCE_TYPE:
        // The header's allocation type is refused through this list too, though it is not a record
        // field.
        case SQL_DESC_ALLOC_TYPE:
            return true;
        default:
            return false;
    }
}
} // namespace

// After construction m_metadata is never null, because GetField and SetField dereference it
// without a check. The metadata is first built for SQL_VARCHAR so that its other facts start from
// that type's defaults.
ImplParamDescriptorRecord::ImplParamDescriptorRecord(IDescriptorContext* in_context, int16_t in_parameterNumber)
    : DescriptorRecord(in_context, SQL_C_DEFAULT, 0),
      m_metadata(in_context->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_VARCHAR)),
      m_parameterNumber(in_parameterNumber)
{
    // A record starts without a type until SQLBindParameter or the data engine gives it one.
    m_metadata->SetSqlType(0);
}

ImplParamDescriptorRecord::~ImplParamDescriptorRecord() = default;

// The answer comes from the descriptor context, so the set of accepted SQL types follows the
// connection rather than this record.
bool ImplParamDescriptorRecord::IsSupportedType(int16_t in_type)
{
    return m_context->IsSupportedSqlType(in_type);
}

// An unacceptable code throws before anything changes. An accepted code replaces the whole
// metadata object with a fresh one from the factory. Length, precision, scale, the unsigned flag
// and the interval precision set earlier are therefore lost. The result is true only when the type
// differs; setting SQL_INTEGER twice returns false the second time, yet the metadata is still
// rebuilt.
bool ImplParamDescriptorRecord::SetConciseType(int16_t in_conciseType)
{
    if (!IsValidConciseType(in_conciseType))
    {
        throw InvalidSQLTypeException(u"IllegalDescConciseType");
    }
    // This must be read before the reset below, which destroys the old metadata.
    const int16_t previous = m_metadata->GetSqlType();
    m_metadata.reset(m_context->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(in_conciseType));
    SetTypeFromConcise(in_conciseType);
    return previous != in_conciseType;
}

// Numbers are written at a fixed width per field through WriteValue, so out_length receives that
// width (2, 4 or 8). Text goes through ExtractStringField. SQL_DESC_DATA_PTR is not readable and
// reaches the default case.
void ImplParamDescriptorRecord::GetField(DSI::IDiagnosticSink* in_listener, int16_t in_field, void* out_value,
                                         int32_t in_bufferLength, int32_t* out_length, bool in_lengthsInChars) const
{
    const SqlTypeMetadata& metadata = *m_metadata;
    // When the metadata says its length is unknown, SQL_DESC_LENGTH reports 0 and
    // SQL_DESC_OCTET_LENGTH reports SQL_NO_TOTAL.
    const bool sizesKnown = metadata.m_isLengthKnown;
    switch (in_field)
    {
        case SQL_DESC_CONCISE_TYPE:
            return WriteValue<int16_t>(metadata.GetSqlType(), out_value, out_length);
        case SQL_DESC_TYPE:
            return WriteValue<int16_t>(m_verboseType, out_value, out_length);
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            return WriteValue<int16_t>(m_code, out_value, out_length);
        case SQL_DESC_UNSIGNED:
            return WriteValue<int16_t>(metadata.IsUnsigned() ? 1 : 0, out_value, out_length);
        case SQL_DESC_FIXED_PREC_SCALE:
            return WriteValue<int16_t>(metadata.IsFixedPrecScale() ? 1 : 0, out_value, out_length);
        case SQL_DESC_CASE_SENSITIVE:
            // Case sensitivity is kept and written as a 32-bit integer, unlike the 16-bit flags
            // around it.
            return WriteValue<int32_t>(m_caseSensitive, out_value, out_length);
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            return WriteValue<int32_t>(metadata.GetIntervalPrecision(), out_value, out_length);
        case SQL_DESC_NUM_PREC_RADIX:
            return WriteValue<int32_t>(metadata.GetNumPrecRadix(), out_value, out_length);
        case SQL_DESC_PARAMETER_TYPE:
            return WriteValue<int16_t>(m_parameterType, out_value, out_length);
        // Character and binary types report their length, and every other type reports its column
        // size. A varchar record with length 50 reports 50, while a numeric type reports
        // GetColumnSize.
        case SQL_DESC_LENGTH:
        {
            uint64_t length = 0;
            if (sizesKnown)
            {
                length = static_cast<uint64_t>((metadata.IsAnyCharacterType() || metadata.IsBinaryType())
                                                   ? metadata.GetLength()
                                                   : metadata.GetColumnSize());
            }
            return WriteValue<uint64_t>(length, out_value, out_length);
        }
        case SQL_DESC_OCTET_LENGTH:
            return WriteValue<int64_t>(sizesKnown ? metadata.GetOctetLength() : SQL_NO_TOTAL, out_value, out_length);
        case SQL_DESC_PRECISION:
            return WriteValue<int16_t>(metadata.GetPrecision(), out_value, out_length);
        case SQL_DESC_SCALE:
            return WriteValue<int16_t>(metadata.GetScale(), out_value, out_length);
        case SQL_DESC_NULLABLE:
            return WriteValue<int16_t>(m_nullable, out_value, out_length);
        case SQL_DESC_UNNAMED:
            return WriteValue<int16_t>(m_unnamed, out_value, out_length);
        case SQL_DESC_TYPE_NAME:
            return DescriptorHelper::ExtractStringField(in_listener, metadata.GetTypeName(), in_bufferLength, out_value,
                                                        out_length, in_lengthsInChars);
        case SQL_DESC_LOCAL_TYPE_NAME:
            return DescriptorHelper::ExtractStringField(in_listener, metadata.GetLocalTypeName(), in_bufferLength,
                                                        out_value, out_length, in_lengthsInChars);
        case SQL_DESC_NAME:
            return DescriptorHelper::ExtractStringField(in_listener, m_name, in_bufferLength, out_value, out_length,
                                                        in_lengthsInChars);
        case SQL_DESC_DATA_SOURCE_TYPE:
            return WriteValue<int16_t>(metadata.m_dataSourceType, out_value, out_length);
        case SQL_DESC_CHAR_ENCODING:
            return WriteValue<int32_t>(metadata.GetEncoding(), out_value, out_length);
        case SQL_DESC_AUX_TYPE_INFO:
            return WriteValue<int16_t>(metadata.m_isNonStandard, out_value, out_length);
        default:
            throw ODBCInternalException(u"InvalidDescFieldIdent");
    }
}

// Each case reads in_value at its field's own width through ReadValue, so the caller's buffer must
// hold at least that many bytes. SetRecord widens the octet length to 64 bits for this reason. A
// throw leaves m_isChanged and the consistency state untouched.
void ImplParamDescriptorRecord::SetField(int16_t in_field, const void* in_value, int32_t in_bufferLength)
{
    SqlTypeMetadata& metadata = *m_metadata;
    switch (in_field)
    {
        case SQL_DESC_CONCISE_TYPE:
            SetConciseType(ReadValue<int16_t>(in_value));
            break;
        // The verbose codes SQL_DATETIME and SQL_INTERVAL name no concise type, so they go to
        // SetType, together with any code that IsValidConciseType rejects. Every other code is
        // handled as a concise type, which rebuilds the metadata.
        case SQL_DESC_TYPE:
        {
            const int16_t type = ReadValue<int16_t>(in_value);
            if ((SQL_DATETIME != type) && (SQL_INTERVAL != type) && IsValidConciseType(type))
            {
                SetConciseType(type);
            }
            else
            {
                SetType(type);
            }
            break;
        }
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            // The subcode is stored as given, with no range check here.
            m_code = ReadValue<int16_t>(in_value);
            break;
        case SQL_DESC_UNSIGNED:
            // Only exactly 1 counts as unsigned; a value of 2 clears the flag.
            metadata.SetUnsigned(1 == ReadValue<int16_t>(in_value));
            break;
        case SQL_DESC_CASE_SENSITIVE:
            m_caseSensitive = ReadValue<int32_t>(in_value);
            break;
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            // Written straight to the metadata member, not through a setter.
            metadata.m_intervalPrecision = ReadValue<int32_t>(in_value);
            break;
        case SQL_DESC_PARAMETER_TYPE:
        {
            const int16_t type = ReadValue<int16_t>(in_value);
            // Only the three directions are accepted; any other value throws and the current
            // direction is kept.
            if ((SQL_PARAM_INPUT != type) && (SQL_PARAM_INPUT_OUTPUT != type) && (SQL_PARAM_OUTPUT != type))
            {
                throw ErrorException(static_cast<DiagState>(95), ODBC_ERROR, u"InvalidParameterType");
            }
            m_parameterType = type;
            break;
        }
        case SQL_DESC_LENGTH:
            // The value goes to both the length and the column size, the two values that a
            // SQL_DESC_LENGTH read chooses between.
            metadata.m_length = static_cast<int64_t>(ReadValue<uint64_t>(in_value));
            metadata.SetColumnSize(metadata.m_length);
            break;
        case SQL_DESC_PRECISION:
            // For SQL_REAL the given precision is neither read nor stored, yet the record is still
            // marked changed below.
            if (SQL_REAL != metadata.GetSqlType())
            {
                try
                {
                    // Rejections from SetPrecision are rethrown under
                    // DIAG_INVALID_PRECISION_SCALE, keeping their diagnostic.
                    metadata.SetPrecision(ReadValue<int16_t>(in_value));
                }
                catch (const ErrorException& e)
                {
                    // A digit count the type cannot hold (a fraction beyond its digits, a negative one).
                    throw ErrorException(DIAG_INVALID_PRECISION_SCALE, e.GetDiagnostic());
                }
            }
            break;
        case SQL_DESC_SCALE:
            metadata.SetScale(ReadValue<int16_t>(in_value));
            break;
        case SQL_DESC_OCTET_LENGTH:
            // Stored as given; a read reports it only while the metadata says its length is known.
            metadata.m_octetLength = ReadValue<int64_t>(in_value);
            break;
        case SQL_DESC_NULLABLE:
            m_nullable = ReadValue<int16_t>(in_value);
            break;
        case SQL_DESC_NAME:
        {
            // Negative lengths are refused unless they equal SQL_NTS; a zero length passes on to
            // the converter.
            if ((in_bufferLength < 0) && (SQL_NTS != in_bufferLength))
            {
                throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen");
            }
            corvo_wstring name;
            Platform::GetPlatform()->GetODBCStringConverter()->ConvertSQLWCHARCharsToWString(in_value, in_bufferLength,
                                                                                             true, name);
            // A null conversion result is stored as empty text. Setting any name also marks the
            // record named.
            m_name = name.IsNull() ? corvo_wstring(u"") : name;
            m_unnamed = SQL_NAMED;
            break;
        }
        case SQL_DESC_UNNAMED:
            // Stored as given; the name is kept.
            m_unnamed = ReadValue<int16_t>(in_value);
            break;
        case SQL_DESC_DATA_PTR:
            // The pointer itself is not stored here. Setting it checks the current type against
            // the metadata, then returns before the changed flag and reset below. For this reason
            // SetRecord sets it last, after type, length, precision and scale.
            CheckConsistency(metadata.GetSqlType(), metadata);
            return;
        default:
            throw ODBCInternalException(u"InvalidDescFieldIdent");
    }
    // Every stored change flags the record and resets its consistency state.
    m_isChanged = true;
    ResetConsistency();
}

// Parameter n lives at index n of m_records. The default record carries parameter number 0 and is
// never placed in m_records.
ImplParamDescriptor::ImplParamDescriptor(SharedPtr<IMessageSource> in_messageSource, ILogger* in_log,
                                         CriticalSection* in_lock, IDescriptorContext* in_context)
    : Descriptor(std::move(in_messageSource), in_log, in_lock, in_context),
      m_defaultRecord(std::make_unique<ImplParamDescriptorRecord>(in_context, 0))
{
    // Index 0 would be the bookmark record, which every entry point refuses, so it stays empty.
    // The methods below keep m_records.size() equal to the header count plus 1.
    m_records.resize(1);
}

ImplParamDescriptor::~ImplParamDescriptor() = default;

// Only these four identifiers are handled by m_header. All others are treated as record fields or
// refused.
bool ImplParamDescriptor::IsHeaderField(int16_t in_field)
{
    return (SQL_DESC_ALLOC_TYPE == in_field) || (SQL_DESC_ARRAY_STATUS_PTR == in_field) ||
           (SQL_DESC_COUNT == in_field) || (SQL_DESC_ROWS_PROCESSED_PTR == in_field);
}

// Any field listed in IsReadOnlyRecordField is refused with the invalid-field-identifier state;
// all others pass.
void ImplParamDescriptor::RejectReadOnlyField(int16_t in_field)
{
    if (IsReadOnlyRecordField(in_field))
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"ReadOnlyDescField");
    }
}

// Returns null for 0, for negative numbers, for numbers past the end and for empty slots.
ImplParamDescriptorRecord* ImplParamDescriptor::FindRecord(int16_t in_record)
{
    const auto index = static_cast<std::size_t>(in_record);
    return ((in_record > 0) && (index < m_records.size())) ? m_records[index].get() : nullptr;
}

// Only asserts, so callers must first make sure the record exists, for example through HasRecord.
ImplParamDescriptorRecord& ImplParamDescriptor::GetRecord(int16_t in_record)
{
    ImplParamDescriptorRecord* record = FindRecord(in_record);
    CORVO_ASSERT(nullptr != record);
    return *record;
}

// Callers pass a positive number. A number past the end grows the vector and raises the count to
// it. With count 2 (size 3), creating record 5 gives size 6 and count 5, with slots 3 and 4 left
// empty. Creating a record inside the count leaves the count alone.
ImplParamDescriptorRecord& ImplParamDescriptor::GetOrCreateRecord(int16_t in_record)
{
    const auto index = static_cast<std::size_t>(in_record);
    if (index >= m_records.size())
    {
        m_records.resize(index + 1);
        m_header.m_count = static_cast<uint16_t>(in_record);
    }
    if (!m_records[index])
    {
        m_records[index] = std::make_unique<ImplParamDescriptorRecord>(m_context, in_record);
    }
    return *m_records[index];
}

bool ImplParamDescriptor::HasRecord(int16_t in_record)
{
    return nullptr != FindRecord(in_record);
}

// A number that FindRecord does not find is ignored. Dropping the highest record shrinks the
// vector to the next highest present one and lowers the count to match. With records 1 and 4 and
// count 4, dropping 4 leaves size 2 and count 1. Dropping 1 instead leaves count 4 with slot 1
// empty.
void ImplParamDescriptor::DropRecord(int16_t in_record)
{
    if (nullptr == FindRecord(in_record))
    {
        return;
    }
    m_records[static_cast<std::size_t>(in_record)].reset();
    if (in_record == static_cast<int16_t>(m_header.m_count))
    {
        uint16_t highest = 0;
        // Walks from the last index down to 1 and stops at the first filled slot. If none is
        // filled, the count becomes 0.
        for (std::size_t i = m_records.size(); i-- > 1;)
        {
            if (m_records[i])
            {
                highest = static_cast<uint16_t>(i);
                break;
            }
        }
        m_records.resize(static_cast<std::size_t>(highest) + 1);
        m_header.m_count = highest;
    }
}

// All records are destroyed, but the default record stays.
void ImplParamDescriptor::Reset()
{
    m_records.clear();
    m_records.resize(1);
    m_header.m_count = 0;
}

// Counts the filled slots from 1 up to the first gap. With records 1, 2 and 4 present, the result
// is 2.
uint16_t ImplParamDescriptor::GetNumContiguousRecords()
{
    uint16_t count = 0;
    while ((static_cast<std::size_t>(count) + 1 < m_records.size()) && m_records[count + 1])
    {
        ++count;
    }
    return count;
}

// Header fields are answered before any record check. For record fields, record 0 is an error, and
// a number at or beyond the vector size is no-data; -1 also lands there once cast to size_t. An
// empty slot inside the count reads the default record's values.
void ImplParamDescriptor::GetField(DSI::IDiagnosticSink* in_listener, int16_t in_record, int16_t in_field,
                                   void* out_value, int32_t in_bufferLength, int32_t* out_length,
                                   bool in_lengthsInChars)
{
    CriticalSectionLock lock(m_lock);
    if (IsHeaderField(in_field))
    {
        m_header.GetField(in_field, out_value, out_length);
        return;
    }
    if (!IsRecordField(in_field))
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
    }
    if (0 == in_record)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    if (static_cast<std::size_t>(in_record) >= m_records.size())
    {
        throw NoDataException(u"InvalidDescIndex");
    }
    const ImplParamDescriptorRecord* record = FindRecord(in_record);
    if (nullptr == record)
    {
        record = m_defaultRecord.get();
    }
    // The stored concise type is read into a local first, then written adapted to the
    // application's ODBC version. With no context, ODBC 3.80 is assumed.
    if (SQL_DESC_CONCISE_TYPE == in_field)
    {
        int16_t type = 0;
        record->GetField(in_listener, in_field, &type, 0, nullptr, false);
        const int32_t version = (nullptr != m_context) ? m_context->GetOdbcVersion() : SQL_OV_ODBC3_80;
        WriteValue<int16_t>(DescriptorHelper::AdaptConciseTypeWithOdbcVersion(type, version), out_value, out_length);
        return;
    }
    record->GetField(in_listener, in_field, out_value, in_bufferLength, out_length, in_lengthsInChars);
}

// Only a change of SQL_DESC_COUNT resizes the vector. Shrinking destroys the records beyond the
// new count, and growing adds empty slots. Record fields create their record on first use, so
// setting any field of record 7 raises the count to at least 7.
void ImplParamDescriptor::SetField(int16_t in_record, int16_t in_field, const void* in_value, int32_t in_bufferLength)
{
    CriticalSectionLock lock(m_lock);
    if (IsHeaderField(in_field))
    {
        const uint16_t previousCount = m_header.m_count;
        m_header.SetField(in_field, in_value);
        if ((SQL_DESC_COUNT == in_field) && (previousCount != m_header.m_count))
        {
            m_records.resize(static_cast<std::size_t>(m_header.m_count) + 1);
        }
        return;
    }
    if (!IsRecordField(in_field) && (SQL_DESC_DATA_PTR != in_field))
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
    }
    if (0 == in_record)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    GetOrCreateRecord(in_record).SetField(in_field, in_value, in_bufferLength);
}

// The header, and with it the count, is copied first. All existing records are then dropped and
// rebuilt as empty slots. Only the record numbers the source has are copied, through
// CopyRecordTypeFields, so gaps in the source stay empty here.
void ImplParamDescriptor::CopyDesc(Descriptor* in_source)
{
    CriticalSectionLock lock(m_lock);
    CopyHeaderFields(in_source);
    const uint16_t count = m_header.m_count;
    m_records.clear();
    m_records.resize(static_cast<std::size_t>(count) + 1);
    for (int16_t number = 1; number <= static_cast<int16_t>(count); ++number)
    {
        if (in_source->HasRecord(number))
        {
            CopyRecordTypeFields(in_source, number, number);
        }
    }
}

void ImplParamDescriptor::GetRecord(DSI::IDiagnosticSink* in_listener, int16_t in_record, SQLWCHAR* out_name,
                                    int16_t in_bufferLength, int16_t* out_nameLength, int16_t* out_type,
                                    int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision,
                                    int16_t* out_scale, int16_t* out_nullable)
{
    CriticalSectionLock lock(m_lock);
    // The name is read with lengths in characters, and the length is narrowed to 16 bits for
    // out_nameLength.
    if ((nullptr != out_name) || (nullptr != out_nameLength))
    {
        int32_t length = 0;
        GetField(in_listener, in_record, SQL_DESC_NAME, out_name, in_bufferLength, &length, true);
        if (nullptr != out_nameLength)
        {
            *out_nameLength = static_cast<int16_t>(length);
        }
    }
    // Each requested output goes through GetField, so it gets the same record checks and widths as
    // a single-field read. SQL_DESC_TYPE yields the verbose type.
    const struct
    {
        int16_t m_field;
        void* m_out;
    } outputs[] = {{SQL_DESC_TYPE, out_type},           {SQL_DESC_DATETIME_INTERVAL_CODE, out_subType},
                   {SQL_DESC_OCTET_LENGTH, out_length}, {SQL_DESC_PRECISION, out_precision},
                   {SQL_DESC_SCALE, out_scale},         {SQL_DESC_NULLABLE, out_nullable}};
    for (const auto& output : outputs)
    {
        if (nullptr != output.m_out)
        {
            GetField(in_listener, in_record, output.m_field, output.m_out, 0, nullptr, false);
        }
    }
}

// The order matters. The subcode comes before the type, so a datetime or interval type is set with
// its code already present. The type comes before precision and scale, because a concise type
// rebuilds the metadata and would drop them. The data pointer comes last, because setting it runs
// the consistency check. The octet-length and indicator pointers are ignored.
void ImplParamDescriptor::SetRecord(int16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                                    int16_t in_precision, int16_t in_scale, void* in_data, SQLLEN*, SQLLEN*)
{
    CriticalSectionLock lock(m_lock);
    if (0 == in_record)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    ImplParamDescriptorRecord& record = GetOrCreateRecord(in_record);
    if ((SQL_DATETIME == in_type) || (SQL_INTERVAL == in_type))
    {
        record.SetField(SQL_DESC_DATETIME_INTERVAL_CODE, &in_subType, 0);
    }
    record.SetField(SQL_DESC_TYPE, &in_type, 0);
    const int64_t length = in_length;
    record.SetField(SQL_DESC_OCTET_LENGTH, &length, 0);
    record.SetField(SQL_DESC_PRECISION, &in_precision, 0);
    record.SetField(SQL_DESC_SCALE, &in_scale, 0);
    record.SetField(SQL_DESC_DATA_PTR, in_data, 0);
}
} // namespace Corvo::ODBC
