/*
 * Keeps an application descriptor's records and the fields of each. A record's C type metadata and
 * data buffer live in its SqlCData. Its own fields hold the type, the datetime or interval code,
 * the length and indicator pointers, and the offsets and strides that SetOffset works out for a
 * given row. AppDescriptor stores records by number, with slot 0 for the bookmark record. An unset
 * slot reads as a default record. Each change to a record raises that record's counter and the
 * descriptor's total counter. All public field calls take m_lock, and SetRecord, BindColumn and
 * CopyDesc are built from single SetField calls in an order that keeps the consistency check last.
 */
#include "Descriptor/AppDescriptor.h"
#include "Descriptor/DescriptorHelper.h"

#include <atomic>
#include <cstring>
#include <random>

#include "ODBCDiagStates.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Every inconsistency found in a record's type fields ends here, with the given message key.
[[noreturn]] void ThrowHY021(const char16_t* in_key)
{
    throw ErrorException(DIAG_INCONSISTENT_DSCPTR_INFO, ODBC_ERROR, corvo_wstring(in_key));
}

// Only these fields are read or written per record; any other identifier is rejected by the
// callers.
bool IsRecordField(int16_t in_field)
{
    switch (in_field)
    {
        case SQL_DESC_CONCISE_TYPE:
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        case SQL_DESC_NUM_PREC_RADIX:
        case SQL_DESC_TYPE:
        case SQL_DESC_LENGTH:
        case SQL_DESC_OCTET_LENGTH_PTR:
        case SQL_DESC_PRECISION:
        case SQL_DESC_SCALE:
        case SQL_DESC_DATETIME_INTERVAL_CODE:
        case SQL_DESC_INDICATOR_PTR:
        case SQL_DESC_DATA_PTR:
        case SQL_DESC_OCTET_LENGTH:
        case SQL_DESC_CHAR_ENCODING:
            return true;
        default:
            return false;
    }
}

// A random (v4) identity: a cursor compares it to tell whether its ARD is still the same object.
std::array<uint8_t, 16> MakeIdentity()
{
    // A process-wide counter is mixed into the low half, so identities differ even if two threads'
    // generators give the same numbers.
    static std::atomic<uint64_t> s_counter{0};
    thread_local std::mt19937_64 generator(std::random_device{}());
    std::array<uint8_t, 16> identity{};
    const uint64_t high = generator();
    const uint64_t low = generator() ^ s_counter.fetch_add(1);
    std::memcpy(identity.data(), &high, 8);
    std::memcpy(identity.data() + 8, &low, 8);
    // Sets the version and variant bits of a version-4 UUID: the high nibble of byte 6 becomes 4,
    // and the top two bits of byte 8 become 10.
    identity[6] = static_cast<uint8_t>((identity[6] & 0x0F) | 0x40);
    identity[8] = static_cast<uint8_t>((identity[8] & 0x3F) | 0x80);
    return identity;
}
} // namespace

// ---- DescriptorRecord ----

void DescriptorRecord::SetType(int16_t in_type)
{
    // A datetime or interval type takes its concise type from the code already stored, so the code
    // must be set before the type.
    if (SQL_DATETIME == in_type)
    {
        if (!DescriptorHelper::IsValidDatetimeSubcode(m_code))
        {
            ThrowHY021(u"InvalidDatetimeCodeIdent");
        }
        SetConciseType(DescriptorHelper::GetDatetimeConciseType(m_code));
        return;
    }
    if (SQL_INTERVAL == in_type)
    {
        if (!DescriptorHelper::IsValidIntervalSubcode(m_code))
        {
            ThrowHY021(u"InvalidIntervalCode");
        }
        SetConciseType(DescriptorHelper::GetIntervalConciseType(m_code));
        return;
    }
    // Any other verbose type must be a C type the context supports, and it also becomes the
    // concise type.
    if (!IsSupportedType(in_type))
    {
        ThrowHY021(u"IllegalDescType");
    }
    m_verboseType = in_type;
    SetConciseType(in_type);
}

void DescriptorRecord::SetTypeFromConcise(int16_t in_conciseType)
{
    // The verbose type and the code are derived from the concise one, so the three fields stay in
    // step.
    m_verboseType = DescriptorHelper::GetVerboseType(in_conciseType);
    m_code = DescriptorHelper::GetDatetimeIntervalCode(in_conciseType);
}

bool DescriptorRecord::IsValidConciseType(int16_t in_conciseType)
{
    // Without type utilities, only directly supported types are valid.
    const SqlDataTypeUtilities* types = m_context->GetSqlTypeUtilities();
    return IsSupportedType(in_conciseType) ||
           ((nullptr != types) && (types->IsDatetimeType(in_conciseType) || types->IsIntervalType(in_conciseType)));
}

bool DescriptorRecord::IsValidType(int16_t in_verboseType, int16_t in_conciseType)
{
    const SqlDataTypeUtilities* types = m_context->GetSqlTypeUtilities();
    if (IsSupportedType(in_verboseType))
    {
        return true;
    }
    if (nullptr == types)
    {
        return false;
    }
    return ((SQL_DATETIME == in_verboseType) && types->IsDatetimeType(in_conciseType)) ||
           ((SQL_INTERVAL == in_verboseType) && types->IsIntervalType(in_conciseType));
}

void DescriptorRecord::CheckConsistency(int16_t in_conciseType, const TypeMetadata& in_metadata)
{
    // The check runs once until a change resets it, so repeated data-pointer sets cost nothing.
    if (m_isConsistent)
    {
        return;
    }
    if (!IsValidType(m_verboseType, in_conciseType))
    {
        ThrowHY021(u"IllegalDescType");
    }
    if (!IsValidConciseType(in_conciseType))
    {
        ThrowHY021(u"IllegalDescConciseType");
    }
    if ((SQL_DATETIME == m_verboseType) && !DescriptorHelper::IsValidDatetimeSubcode(m_code))
    {
        ThrowHY021(u"InvalidDatetimeCodeIdent");
    }
    if ((SQL_INTERVAL == m_verboseType) && !DescriptorHelper::IsValidIntervalSubcode(m_code))
    {
        ThrowHY021(u"InvalidIntervalCode");
    }
    try
    {
        in_metadata.CheckValidity();
    }
    catch (const ErrorException& e)
    {
        // Precision and scale faults are HY104, any other metadata fault HY021.
        const std::string key = e.GetMessageKey().GetAsUTF8();
        // The metadata fault is sorted by its message key. For example, a key containing "Scale"
        // gives HY104, and any other key gives HY021.
        const bool isPrecisionOrScale =
            (std::string::npos != key.find("Prec")) || (std::string::npos != key.find("Scale"));
        throw ErrorException(isPrecisionOrScale ? DIAG_INVALID_PRECISION_SCALE : DIAG_INCONSISTENT_DSCPTR_INFO,
                             e.GetDiagnostic());
    }
    // Reached only when every check passed. Changed resets it.
    m_isConsistent = true;
}

// ---- AppDescriptorRecord ----

AppDescriptorRecord::AppDescriptorRecord(IDescriptorContext* in_context, AppDescriptor* in_parent,
                                         int16_t in_recordNumber)
    : DescriptorRecord(in_context, SQL_C_DEFAULT, 0),
      m_cData(std::make_unique<SqlCData>(in_context->GetCTypeMetadataFactory(), static_cast<int16_t>(SQL_C_DEFAULT))),
      m_parent(in_parent), m_recordNumber(in_recordNumber)
{}

AppDescriptorRecord::~AppDescriptorRecord() = default;

bool AppDescriptorRecord::IsSupportedType(int16_t in_type)
{
    return m_context->IsSupportedCType(in_type);
}

bool AppDescriptorRecord::SetConciseType(int16_t in_conciseType)
{
    if (!IsValidConciseType(in_conciseType))
    {
        throw InvalidCTypeException(u"IllegalDescConciseType");
    }
    // The caller learns whether the concise type changed, which decides whether the change
    // counters move.
    const int16_t previous = GetConciseType();
    m_cData->SetCType(in_conciseType);
    SetTypeFromConcise(in_conciseType);
    return previous != in_conciseType;
}

void AppDescriptorRecord::GetField(int16_t in_field, void* out_value, int32_t* out_length) const
{
    const SqlCTypeMetadata& metadata = *m_cData->GetMetadata();
    switch (in_field)
    {
        case SQL_DESC_CONCISE_TYPE:
            // Type fields come from the C metadata, and the pointer fields come from what was
            // stored.
            return WriteValue<int16_t>(metadata.GetCType(), out_value, out_length);
        case SQL_DESC_TYPE:
            return WriteValue<int16_t>(m_verboseType, out_value, out_length);
        case SQL_DESC_DATETIME_INTERVAL_CODE:
            return WriteValue<int16_t>(m_code, out_value, out_length);
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
            return WriteValue<int32_t>(metadata.GetIntervalPrecision(), out_value, out_length);
        case SQL_DESC_NUM_PREC_RADIX:
            return WriteValue<int32_t>(metadata.GetNumPrecRadix(), out_value, out_length);
        case SQL_DESC_CHAR_ENCODING:
            return WriteValue<int32_t>(metadata.GetEncoding(), out_value, out_length);
        case SQL_DESC_PRECISION:
            return WriteValue<int16_t>(metadata.GetPrecision(), out_value, out_length);
        case SQL_DESC_SCALE:
            return WriteValue<int16_t>(metadata.GetScale(), out_value, out_length);
        case SQL_DESC_LENGTH:
            // The length is written as unsigned, the form in which SetField also reads it.
            return WriteValue<uint64_t>(static_cast<uint64_t>(metadata.GetLength()), out_value, out_length);
        case SQL_DESC_OCTET_LENGTH:
            return WriteValue<int64_t>(metadata.GetOctetLength(), out_value, out_length);
        case SQL_DESC_DATA_PTR:
            return WriteValue<void*>(m_cData->m_buffer, out_value, out_length);
        case SQL_DESC_OCTET_LENGTH_PTR:
            return WriteValue<void*>(m_octetLengthPtr, out_value, out_length);
        case SQL_DESC_INDICATOR_PTR:
            return WriteValue<void*>(m_indicatorPtr, out_value, out_length);
        default:
            throw ODBCInternalException(u"InvalidDescFieldIdent");
    }
}

void AppDescriptorRecord::Changed()
{
    // After any change, the next data-pointer set must check consistency again. The default record
    // has no parent, so its changes are counted nowhere.
    ResetConsistency();
    if (nullptr != m_parent)
    {
        m_parent->RecordChanged(m_recordNumber);
    }
}

void AppDescriptorRecord::SetField(int16_t in_field, const void* in_value)
{
    // Only records owned by a descriptor are written; the default record is read-only.
    CORVO_ASSERT(nullptr != m_parent);
    SqlCTypeMetadata& metadata = *m_cData->GetMetadata();
    bool changed = false;
    switch (in_field)
    {
        // Setting a pointer field neither unbinds the record nor counts as a change.
        case SQL_DESC_INDICATOR_PTR:
            m_indicatorPtr = static_cast<SQLLEN*>(const_cast<void*>(in_value));
            return;
        case SQL_DESC_OCTET_LENGTH_PTR:
            m_octetLengthPtr = static_cast<SQLLEN*>(const_cast<void*>(in_value));
            return;
        case SQL_DESC_DATA_PTR:
            // Checked also for a null pointer: ODBC runs the check whenever the field is set.
            CheckConsistency(GetConciseType(), metadata);
            // The buffer is stored only after the check passed, so an inconsistent record keeps
            // its old buffer.
            m_cData->m_buffer = static_cast<uint8_t*>(const_cast<void*>(in_value));
            return;
        case SQL_DESC_CONCISE_TYPE:
            changed = SetConciseType(ReadValue<int16_t>(in_value));
            break;
        case SQL_DESC_TYPE:
        {
            const int16_t previous = GetConciseType();
            const int16_t type = ReadValue<int16_t>(in_value);
            SetType(type);
            // The new verbose type is compared with the previous concise type.
            changed = (type != previous);
            break;
        }
        case SQL_DESC_DATETIME_INTERVAL_CODE:
        {
            const int16_t code = ReadValue<int16_t>(in_value);
            changed = (code != m_code);
            m_code = code;
            break;
        }
        case SQL_DESC_DATETIME_INTERVAL_PRECISION:
        {
            const int32_t value = ReadValue<int32_t>(in_value);
            changed = (value != metadata.m_intervalPrecision);
            metadata.m_intervalPrecision = value;
            break;
        }
        case SQL_DESC_PRECISION:
        {
            const int16_t value = ReadValue<int16_t>(in_value);
            changed = (value != metadata.GetPrecision());
            metadata.SetPrecision(value);
            break;
        }
        case SQL_DESC_SCALE:
        {
            const int16_t value = ReadValue<int16_t>(in_value);
            changed = (value != metadata.GetScale());
            metadata.SetScale(value);
            break;
        }
        case SQL_DESC_LENGTH:
        {
            // The application passes the length as unsigned, and the metadata keeps it as a signed
            // 64-bit value.
            const int64_t value = static_cast<int64_t>(ReadValue<uint64_t>(in_value));
            changed = (value != metadata.m_length);
            metadata.m_length = value;
            break;
        }
        case SQL_DESC_OCTET_LENGTH:
        {
            const int64_t value = ReadValue<int64_t>(in_value);
            changed = (value != metadata.m_bufferLength);
            metadata.m_bufferLength = value;
            break;
        }
        case SQL_DESC_CHAR_ENCODING:
        {
            const int32_t value = ReadValue<int32_t>(in_value);
            // The unsigned cast turns a negative value into a huge one, so a single comparison
            // limits the encoding to 0 through 140.
            if (static_cast<uint32_t>(value) > 140u)
            {
                throw ErrorException(DIAG_INVALID_ATTR_VAL, ODBC_ERROR, u"InvalidEncodingType");
            }
            changed = (value != metadata.m_encoding);
            metadata.m_encoding = value;
            break;
        }
        default:
            throw ODBCInternalException(u"InvalidDescFieldIdent");
    }
    // Any type field unbinds the record until a data pointer is set again.
    Unbind();
    // Only a real change resets consistency and moves the counters. Setting a field to its current
    // value only unbinds.
    if (changed)
    {
        Changed();
    }
}

void AppDescriptorRecord::SetOffset(uint64_t in_bindType, SQLLEN in_bindOffset, uint64_t in_row)
{
    // Rows count from 1, so row 1 sits at the bind offset itself.
    CORVO_ASSERT(in_row > 0);
    const SQLLEN index = static_cast<SQLLEN>(in_row - 1);
    m_baseOffset = in_bindOffset;
    // With row-wise binding, the bind type is the size of one row's structure, and data, lengths
    // and indicators all step by it.
    if (SQL_BIND_BY_COLUMN != in_bindType)
    {
        m_lengthStride = static_cast<SQLLEN>(in_bindType);
        m_dataStride = static_cast<SQLLEN>(in_bindType);
    }
    else
    {
        // One SQLLEN per row for lengths and indicators, whatever the data's width.
        m_lengthStride = static_cast<SQLLEN>(sizeof(SQLLEN));
        const SqlCTypeMetadata& metadata = *m_cData->GetMetadata();
        // Column-wise data steps by the type's fixed octet length, or by the bound buffer length
        // for variable types. For example, a 4-byte type at row 3 sits at the bind offset plus 8.
        m_dataStride = metadata.IsFixedLength() ? metadata.GetTypeOctetLength() : metadata.m_bufferLength;
    }
    m_lengthOffset = in_bindOffset + m_lengthStride * index;
    m_dataOffset = in_bindOffset + m_dataStride * index;
    // The SqlCData receives the same data offset, so conversions write into this row's element.
    m_cData->m_offset = m_dataOffset;
}

uint8_t* AppDescriptorRecord::GetDataAddress() const
{
    // Without a buffer there is no address, whatever the offset.
    return (nullptr == m_cData->m_buffer) ? nullptr : m_cData->m_buffer + m_dataOffset;
}

SQLLEN* AppDescriptorRecord::GetIndicatorAddress(uint64_t in_row) const
{
    if (nullptr == m_indicatorPtr)
    {
        return nullptr;
    }
    // The row is given here, not taken from SetOffset, but the base offset and stride are those
    // SetOffset stored. For example, with a stride of 8, row 3's indicator is 16 bytes past the
    // base offset.
    return reinterpret_cast<SQLLEN*>(reinterpret_cast<uint8_t*>(m_indicatorPtr) + m_baseOffset +
                                     static_cast<SQLLEN>(in_row - 1) * m_lengthStride);
}

SQLLEN* AppDescriptorRecord::GetOctetLengthAddress(uint64_t in_row) const
{
    if (nullptr == m_octetLengthPtr)
    {
        return nullptr;
    }
    return reinterpret_cast<SQLLEN*>(reinterpret_cast<uint8_t*>(m_octetLengthPtr) + m_baseOffset +
                                     static_cast<SQLLEN>(in_row - 1) * m_lengthStride);
}

bool AppDescriptorRecord::IsDataAtExec(const SQLLEN* in_octetLength)
{
    // Data at execution is flagged by SQL_DATA_AT_EXEC, or by any value at or below
    // SQL_LEN_DATA_AT_EXEC_OFFSET, which the SQL_LEN_DATA_AT_EXEC form produces.
    return (nullptr != in_octetLength) &&
           ((SQL_DATA_AT_EXEC == *in_octetLength) || (*in_octetLength <= SQL_LEN_DATA_AT_EXEC_OFFSET));
}

bool AppDescriptorRecord::IsDataAtExecWithIndicator(const SQLLEN* in_octetLength, const SQLLEN* in_indicator)
{
    // An indicator of SQL_NULL_DATA overrides data at execution, because a NULL needs no data.
    return IsDataAtExec(in_octetLength) && ((nullptr == in_indicator) || (SQL_NULL_DATA != *in_indicator));
}

// ---- AppDescriptor ----

AppDescriptor::AppDescriptor(SharedPtr<IMessageSource> in_messageSource, ILogger* in_log, bool in_hasBookmarkRecord,
                             CriticalSection* in_lock, IDescriptorContext* in_context)
    : Descriptor(std::move(in_messageSource), in_log, in_lock, in_context),
      m_defaultRecord(std::make_unique<AppDescriptorRecord>(in_context, nullptr, 0)), m_identity(MakeIdentity()),
      m_hasBookmarkRecord(in_hasBookmarkRecord)
{
    // Slot 0 always exists. It holds a record only when the descriptor has a bookmark record, and
    // its change counter starts at 1.
    m_records.resize(1);
    m_recordChangeCounts.assign(1, 1);
    if (m_hasBookmarkRecord)
    {
        m_records[0] = std::make_unique<AppDescriptorRecord>(in_context, this, 0);
    }
}

AppDescriptor::~AppDescriptor() = default;

// Header fields go to m_header, and record fields go to the records.
bool AppDescriptor::IsHeaderField(int16_t in_field)
{
    switch (in_field)
    {
        case SQL_DESC_ARRAY_SIZE:
        case SQL_DESC_ARRAY_STATUS_PTR:
        case SQL_DESC_BIND_OFFSET_PTR:
        case SQL_DESC_BIND_TYPE:
        case SQL_DESC_COUNT:
        case SQL_DESC_ALLOC_TYPE:
            return true;
        default:
            return false;
    }
}

void AppDescriptor::RejectReadOnlyField(int16_t in_field)
{
    // These two fields may be read but never set by the application.
    if ((SQL_DESC_ALLOC_TYPE == in_field) || (SQL_DESC_NUM_PREC_RADIX == in_field))
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"ReadOnlyDescField");
    }
}

uint64_t AppDescriptor::GetRecordChangeCount(int16_t in_record) const
{
    const auto index = static_cast<std::size_t>(in_record);
    // A record number with no counter reads as 0.
    return (index < m_recordChangeCounts.size()) ? m_recordChangeCounts[index] : 0;
}

void AppDescriptor::RecordChanged(int16_t in_record)
{
    const auto index = static_cast<std::size_t>(in_record);
    if (index >= m_recordChangeCounts.size())
    {
        // New counters start at 0 before this record's change is counted.
        m_recordChangeCounts.resize(index + 1, 0);
    }
    ++m_recordChangeCounts[index];
    // The total counter moves with every record change, so one comparison tells whether anything
    // changed.
    ++m_changeCount;
}

AppDescriptorRecord& AppDescriptor::GetRecordOrDefault(int16_t in_record)
{
    const auto index = static_cast<std::size_t>(in_record);
    if (index >= m_records.size())
    {
        // A number above the count is an error. An existing but empty slot reads as the default
        // record.
        throw NoDataException(u"InvalidDescIndex");
    }
    return m_records[index] ? *m_records[index] : *m_defaultRecord;
}

AppDescriptorRecord* AppDescriptor::FindRecord(int16_t in_record)
{
    const auto index = static_cast<std::size_t>(in_record);
    // A negative number or a number past the end finds nothing.
    return ((in_record >= 0) && (index < m_records.size())) ? m_records[index].get() : nullptr;
}

AppDescriptorRecord& AppDescriptor::GetRecord(int16_t in_record)
{
    AppDescriptorRecord* record = FindRecord(in_record);
    // Callers must already know the record exists.
    CORVO_ASSERT(nullptr != record);
    return *record;
}

AppDescriptorRecord& AppDescriptor::GetOrCreateRecord(int16_t in_record)
{
    const auto index = static_cast<std::size_t>(in_record);
    if (index >= m_records.size())
    {
        // Writing to a record beyond the count raises the count to that record's number.
        m_records.resize(index + 1);
        m_recordChangeCounts.resize(index + 1, 0);
        m_header.m_count = static_cast<uint16_t>(in_record);
    }
    if (!m_records[index])
    {
        m_records[index] = std::make_unique<AppDescriptorRecord>(m_context, this, in_record);
        // Creating a record counts as a change, both for the record and for the descriptor.
        RecordChanged(in_record);
    }
    return *m_records[index];
}

bool AppDescriptor::HasRecord(int16_t in_record)
{
    return nullptr != FindRecord(in_record);
}

void AppDescriptor::ResizeRecords(uint16_t in_count)
{
    const std::size_t size = static_cast<std::size_t>(in_count) + 1;
    // Records removed by a smaller count have their counters raised, so anyone holding a cached
    // counter sees them as changed.
    for (std::size_t i = size; i < m_recordChangeCounts.size(); ++i)
    {
        ++m_recordChangeCounts[i];
    }
    m_records.resize(size);
    if (m_recordChangeCounts.size() < size)
    {
        // Counters are only ever added, so a record that is later recreated keeps counting up from
        // its old value.
        m_recordChangeCounts.resize(size, 0);
    }
    ++m_changeCount;
}

void AppDescriptor::DropRecord(int16_t in_record)
{
    if (nullptr == FindRecord(in_record))
    {
        return;
    }
    m_records[static_cast<std::size_t>(in_record)].reset();
    RecordChanged(in_record);
    // Dropping the highest record lowers the count to the next record still set. For example, with
    // records 1, 2 and 5, dropping 5 leaves a count of 2. Slot 0 is not looked at, so a descriptor
    // with no other record gets a count of 0.
    if (in_record == static_cast<int16_t>(m_header.m_count))
    {
        uint16_t highest = 0;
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

void AppDescriptor::CheckRecordsSequential(uint16_t in_count)
{
    if (0 == in_count)
    {
        return;
    }
    // The count must reach in_count, and each record from 1 to in_count must exist.
    bool sequential = (m_header.m_count >= in_count);
    for (uint16_t i = 1; sequential && (i <= in_count); ++i)
    {
        sequential = (nullptr != FindRecord(static_cast<int16_t>(i)));
    }
    if (!sequential)
    {
        throw ErrorException(DIAG_DESC_REC_NOT_SEQ, ODBC_ERROR, u"DescRecNotSeq");
    }
}

uint16_t AppDescriptor::GetNumContiguousRecords()
{
    uint16_t count = 0;
    // Counts records from 1 up to the first gap. For example, records 1, 2 and 4 give 2.
    while ((static_cast<std::size_t>(count) + 1 < m_records.size()) && m_records[count + 1])
    {
        ++count;
    }
    return count;
}

void AppDescriptor::GetField(DSI::IDiagnosticSink*, int16_t in_record, int16_t in_field, void* out_value, int32_t,
                             int32_t* out_length, bool)
{
    CriticalSectionLock lock(m_lock);
    if (IsHeaderField(in_field))
    {
        m_header.GetField(in_field, out_value, out_length);
        return;
    }
    if (IsRecordField(in_field))
    {
        // Record 0 exists only with a bookmark record; without one, reading it is an error.
        if ((0 == in_record) && !m_hasBookmarkRecord)
        {
            throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
        }
        GetRecordOrDefault(in_record).GetField(in_field, out_value, out_length);
        return;
    }
    throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
}

void AppDescriptor::SetField(int16_t in_record, int16_t in_field, const void* in_value, int32_t)
{
    CriticalSectionLock lock(m_lock);
    if (IsHeaderField(in_field))
    {
        const uint16_t previousCount = m_header.m_count;
        m_header.SetField(in_field, in_value);
        // Records are resized only when the count actually changed, so setting the same count
        // keeps the records and the counters.
        if ((SQL_DESC_COUNT == in_field) && (previousCount != m_header.m_count))
        {
            ResizeRecords(m_header.m_count);
        }
        return;
    }
    if (IsRecordField(in_field))
    {
        if ((0 == in_record) && !m_hasBookmarkRecord)
        {
            // Writes to record 0 without a bookmark record are ignored without an error.
            return;
        }
        GetOrCreateRecord(in_record).SetField(in_field, in_value);
        return;
    }
    throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
}

void AppDescriptor::SetDescField(int16_t in_record, int16_t in_field, SQLPOINTER in_value, int32_t in_bufferLength)
{
    // Read-only fields are rejected before the base class handles the call.
    RejectReadOnlyField(in_field);
    if (IsHeaderField(in_field) || IsRecordField(in_field))
    {
        Descriptor::SetDescField(in_record, in_field, in_value, in_bufferLength);
        return;
    }
    // No driver-defined C types here: every other identifier is unknown to an application descriptor.
    throw ErrorException(DIAG_INVALID_DSCPTR_FIELD_IDENT, ODBC_ERROR, u"InvalidDescFieldIdent");
}

void AppDescriptor::GetRecord(DSI::IDiagnosticSink*, int16_t in_record, SQLWCHAR*, int16_t, int16_t*, int16_t* out_type,
                              int16_t* out_subType, SQLLEN* out_length, int16_t* out_precision, int16_t* out_scale,
                              int16_t*)
{
    CriticalSectionLock lock(m_lock);
    if ((0 == in_record) && !m_hasBookmarkRecord)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    AppDescriptorRecord& record = GetRecordOrDefault(in_record);
    // Each field is written without a length, because the caller's arguments have fixed types.
    record.GetField(SQL_DESC_TYPE, out_type, nullptr);
    record.GetField(SQL_DESC_DATETIME_INTERVAL_CODE, out_subType, nullptr);
    record.GetField(SQL_DESC_OCTET_LENGTH, out_length, nullptr);
    record.GetField(SQL_DESC_PRECISION, out_precision, nullptr);
    record.GetField(SQL_DESC_SCALE, out_scale, nullptr);
}

void AppDescriptor::SetRecord(int16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                              int16_t in_precision, int16_t in_scale, void* in_data, SQLLEN* in_octetLength,
                              SQLLEN* in_indicator)
{
    CriticalSectionLock lock(m_lock);
    if ((0 == in_record) && !m_hasBookmarkRecord)
    {
        throw ErrorException(DIAG_INVALID_DSCPTR_INDEX, ODBC_ERROR, u"BookmarkColumnNotSupported");
    }
    AppDescriptorRecord& record = GetOrCreateRecord(in_record);
    if (SQL_DATETIME == in_type)
    {
        // Datetime and interval types are set through their concise type, derived from the
        // subtype, because SetType would need the code to be stored first.
        const int16_t concise = DescriptorHelper::GetDatetimeConciseType(in_subType);
        record.SetField(SQL_DESC_CONCISE_TYPE, &concise);
    }
    else if (SQL_INTERVAL == in_type)
    {
        const int16_t concise = DescriptorHelper::GetIntervalConciseType(in_subType);
        record.SetField(SQL_DESC_CONCISE_TYPE, &concise);
    }
    else
    {
        record.SetField(SQL_DESC_TYPE, &in_type);
    }
    const int64_t length = in_length;
    // SetField reads the octet length as int64_t, so the SQLLEN is widened into a local first.
    record.SetField(SQL_DESC_OCTET_LENGTH, &length);
    record.SetField(SQL_DESC_PRECISION, &in_precision);
    record.SetField(SQL_DESC_SCALE, &in_scale);
    record.SetField(SQL_DESC_OCTET_LENGTH_PTR, in_octetLength);
    record.SetField(SQL_DESC_INDICATOR_PTR, in_indicator);
    // The data pointer comes last because setting it checks consistency against the type fields
    // just written, and those writes unbind the record.
    SetField(in_record, SQL_DESC_DATA_PTR, in_data, SQL_IS_POINTER);
}

void AppDescriptor::BindColumn(int16_t in_record, int16_t in_cType, SQLLEN in_bufferLength, void* in_data,
                               SQLLEN* in_octetLength, SQLLEN* in_indicator)
{
    CriticalSectionLock lock(m_lock);
    AppDescriptorRecord& record = GetOrCreateRecord(in_record);
    // The type and length come before the data pointer, whose set runs the consistency check on
    // them.
    record.SetField(SQL_DESC_CONCISE_TYPE, &in_cType);
    const int64_t length = in_bufferLength;
    record.SetField(SQL_DESC_OCTET_LENGTH, &length);
    record.SetField(SQL_DESC_DATA_PTR, in_data);
    record.SetField(SQL_DESC_OCTET_LENGTH_PTR, in_octetLength);
    record.SetField(SQL_DESC_INDICATOR_PTR, in_indicator);
}

void AppDescriptor::CopyDesc(Descriptor* in_source)
{
    CriticalSectionLock lock(m_lock);
    CopyHeaderFields(in_source);
    // A header field the source does not know, or does not support, is skipped rather than failing
    // the copy.
    auto copyHeader = [&](int16_t in_field, void* out_value) {
        try
        {
            in_source->GetNonStringField(0, in_field, out_value);
        }
        catch (const ErrorException& e)
        {
            if (DIAG_INVALID_DSCPTR_FIELD_IDENT != e.GetDiagState() &&
                (corvo_wstring(u"InvalidDescFieldIdent") != e.GetMessageKey()) &&
                (corvo_wstring(u"DescFieldNotSupported") != e.GetMessageKey()))
            {
                throw;
            }
        }
    };
    // Array size, bind offset and bind type are copied only from a source that has the array
    // header fields.
    if (in_source->IsHeaderField(SQL_DESC_ARRAY_SIZE))
    {
        copyHeader(SQL_DESC_ARRAY_SIZE, &m_header.m_arraySize);
        copyHeader(SQL_DESC_BIND_OFFSET_PTR, &m_header.m_bindOffsetPtr);
        copyHeader(SQL_DESC_BIND_TYPE, &m_header.m_bindType);
    }
    // ResizeRecords(0) drops every record but slot 0, and the count is restored afterwards so the
    // loop covers the same numbers.
    const uint16_t count = m_header.m_count;
    ResizeRecords(0);
    m_header.m_count = count;
    for (int16_t number = m_hasBookmarkRecord ? 0 : 1; number <= static_cast<int16_t>(count); ++number)
    {
        if (!in_source->HasRecord(number))
        {
            continue;
        }
        // The type fields are copied first, so setting the data pointer below checks consistency
        // against them.
        CopyRecordTypeFields(in_source, number, number);
        AppDescriptorRecord& record = GetOrCreateRecord(number);
        try
        {
            void* pointer = nullptr;
            in_source->GetNonStringField(number, SQL_DESC_INDICATOR_PTR, &pointer);
            record.SetField(SQL_DESC_INDICATOR_PTR, pointer);
            in_source->GetNonStringField(number, SQL_DESC_OCTET_LENGTH_PTR, &pointer);
            record.SetField(SQL_DESC_OCTET_LENGTH_PTR, pointer);
            in_source->GetNonStringField(number, SQL_DESC_DATA_PTR, &pointer);
            record.SetField(SQL_DESC_DATA_PTR, pointer);
        }
        catch (const ErrorException& e)
        {
            // A source that does not know the pointer fields leaves this record's pointers unset;
            // any other error ends the copy.
            if ((DIAG_INVALID_DSCPTR_FIELD_IDENT != e.GetDiagState()) &&
                (corvo_wstring(u"InvalidDescFieldIdent") != e.GetMessageKey()))
            {
                throw;
            }
        }
    }
}
} // namespace Corvo::ODBC
