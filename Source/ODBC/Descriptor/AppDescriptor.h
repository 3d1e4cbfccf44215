// The application descriptors (ARD and APD): the application's buffers, one record per bound
// column or parameter, with change counters that let the cursor skip re-checking unchanged bindings.
#pragma once

#include <array>
#include <memory>
#include <set>
#include <vector>

#include "Descriptor/Descriptor.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"

namespace Corvo::ODBC {
// Declares the record and descriptor types for application-side bindings. DescriptorRecord holds
// the verbose type and datetime/interval code shared by every record and leaves type support and
// concise-type setting to subclasses. AppDescriptorRecord adds an owned C-data object that carries
// the data buffer pointer, plus indicator and octet-length pointers with strides and offsets for
// array rows. AppDescriptor owns its records in a vector, keeps a separate default record, a
// descriptor-wide change count and per-record change counts, and the bind offset captured before
// an execution.
class AppDescriptor;

// The type rules every record shares: SQL_DESC_TYPE against the datetime/interval code, and the
// consistency check ODBC makes when a data pointer is set.
class DescriptorRecord
{
public:
    // The context is held as a raw pointer that the record neither owns nor frees, since the
    // destructor is defaulted.
    DescriptorRecord(IDescriptorContext* in_context, int16_t in_verboseType, int16_t in_code)
        : m_verboseType(in_verboseType), m_code(in_code), m_context(in_context)
    {}
    virtual ~DescriptorRecord() = default;

    // Pure virtual, so only subclasses decide which types a record accepts.
    virtual bool IsSupportedType(int16_t in_type) = 0;
    // Returns whether the concise type changed.
    virtual bool SetConciseType(int16_t in_conciseType) = 0;

    void SetType(int16_t in_type);
    void SetTypeFromConcise(int16_t in_conciseType);
    bool IsValidConciseType(int16_t in_conciseType);
    bool IsValidType(int16_t in_verboseType, int16_t in_conciseType);
    void CheckConsistency(int16_t in_conciseType, const Support::TypeMetadata& in_metadata);
    // Only clears the flag; nothing in this call re-examines the record's types.
    void ResetConsistency() { m_isConsistent = false; }

    int16_t GetVerboseType() const { return m_verboseType; }
    int16_t GetDatetimeIntervalCode() const { return m_code; }

protected:
    int16_t m_verboseType;
    int16_t m_code;
    IDescriptorContext* m_context;
    // Starts false, the same value ResetConsistency restores.
    bool m_isConsistent = false;
};

class AppDescriptorRecord : public DescriptorRecord
{
public:
    AppDescriptorRecord(IDescriptorContext* in_context, AppDescriptor* in_parent, int16_t in_recordNumber);
    ~AppDescriptorRecord() override;

    bool IsSupportedType(int16_t in_type) override;
    bool SetConciseType(int16_t in_conciseType) override;

    void GetField(int16_t in_field, void* out_value, int32_t* out_length) const;
    void SetField(int16_t in_field, const void* in_value);

    // Positions the record on row in_row (from 1) of an array binding.
    void SetOffset(uint64_t in_bindType, SQLLEN in_bindOffset, uint64_t in_row);
    SQLLEN* GetIndicatorAddress(uint64_t in_row) const;
    SQLLEN* GetOctetLengthAddress(uint64_t in_row) const;
    static bool IsDataAtExec(const SQLLEN* in_octetLength);
    static bool IsDataAtExecWithIndicator(const SQLLEN* in_octetLength, const SQLLEN* in_indicator);

    // Dereferences m_cData directly, so the record must hold a C-data object for any of these
    // accessors to be used.
    Support::SqlCData& GetCData() { return *m_cData; }
    const Support::SqlCTypeMetadata& GetCMetadata() const { return *m_cData->GetMetadata(); }
    int16_t GetConciseType() const { return m_cData->GetMetadata()->GetCType(); }
    // The data pointer lives in the C-data object's m_buffer rather than in this record, so after
    // Unbind this returns nullptr.
    void* GetDataPtr() const { return m_cData->m_buffer; }
    SQLLEN* GetIndicatorPtr() const { return m_indicatorPtr; }
    SQLLEN* GetOctetLengthPtr() const { return m_octetLengthPtr; }
    SQLLEN GetDataStride() const { return m_dataStride; }
    SQLLEN GetLengthStride() const { return m_lengthStride; }
    SQLLEN GetLengthOffset() const { return m_lengthOffset; }
    // The address of row in_row's value after SetOffset.
    uint8_t* GetDataAddress() const;

private:
    void Changed();
    // Clears only the data buffer; the indicator and octet-length pointers keep whatever they
    // held.
    void Unbind() { m_cData->m_buffer = nullptr; }

    // Owned solely by the record through unique_ptr, so it is destroyed with the record.
    std::unique_ptr<Support::SqlCData> m_cData;
    SQLLEN* m_indicatorPtr = nullptr;
    SQLLEN* m_octetLengthPtr = nullptr;
    SQLLEN m_baseOffset = 0;
    SQLLEN m_lengthOffset = 0;
    SQLLEN m_lengthStride = 0;
    SQLLEN m_dataStride = 0;
    SQLLEN m_dataOffset = 0;
    // Non-owning back pointer to the descriptor the record belongs to.
    AppDescriptor* m_parent;
    int16_t m_recordNumber;
};

class AppDescriptor : public Descriptor
{
public:
    AppDescriptor(Support::SharedPtr<Support::IMessageSource> in_messageSource, Support::ILogger* in_log,
                  bool in_hasBookmarkRecord, Support::CriticalSection* in_lock, IDescriptorContext* in_context);
    ~AppDescriptor() override;

    void GetField(DSI::IDiagnosticSink* in_listener, int16_t in_record, int16_t in_field, void* out_value,
                  int32_t in_bufferLength, int32_t* out_length, bool in_lengthsInChars) override;
    void SetField(int16_t in_record, int16_t in_field, const void* in_value, int32_t in_bufferLength) override;
    bool HasRecord(int16_t in_record) override;
    void DropRecord(int16_t in_record) override;
    void SetDescField(int16_t in_record, int16_t in_field, SQLPOINTER in_value, int32_t in_bufferLength) override;
    void CopyDesc(Descriptor* in_source) override;
    void GetRecord(DSI::IDiagnosticSink* in_listener, int16_t in_record, SQLWCHAR* out_name, int16_t in_bufferLength,
                   int16_t* out_nameLength, int16_t* out_type, int16_t* out_subType, SQLLEN* out_length,
                   int16_t* out_precision, int16_t* out_scale, int16_t* out_nullable) override;
    void SetRecord(int16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length, int16_t in_precision,
                   int16_t in_scale, void* in_data, SQLLEN* in_octetLength, SQLLEN* in_indicator) override;
    void RejectReadOnlyField(int16_t in_field) override;
    bool IsHeaderField(int16_t in_field) override;

    // Callers hold the lock.
    AppDescriptorRecord& GetRecordOrDefault(int16_t in_record);
    AppDescriptorRecord& GetOrCreateRecord(int16_t in_record);
    // The record, which must exist.
    AppDescriptorRecord& GetRecord(int16_t in_record);
    AppDescriptorRecord* FindRecord(int16_t in_record);
    void CheckRecordsSequential(uint16_t in_count);
    uint16_t GetNumContiguousRecords();

    void BindColumn(int16_t in_record, int16_t in_cType, SQLLEN in_bufferLength, void* in_data, SQLLEN* in_octetLength,
                    SQLLEN* in_indicator);
    // The value behind SQL_DESC_BIND_OFFSET_PTR for the coming execution (0 when none).
    void CaptureBindOffset()
    {
        // Dereferences the application's offset variable at capture time, so later writes to that
        // variable take effect only at the next capture. SetCurrentBindOffset replaces the
        // captured value directly.
        m_currentBindOffset = (nullptr != m_header.m_bindOffsetPtr) ? *m_header.m_bindOffsetPtr : 0;
    }
    SQLLEN GetCurrentBindOffset() const { return m_currentBindOffset; }
    void SetCurrentBindOffset(SQLLEN in_offset) { m_currentBindOffset = in_offset; }

    const std::array<uint8_t, 16>& GetIdentity() const { return m_identity; }
    uint64_t GetChangeCount() const { return m_changeCount; }
    uint64_t GetRecordChangeCount(int16_t in_record) const;
    void RecordChanged(int16_t in_record);
    bool HasBookmarkRecord() const { return m_hasBookmarkRecord; }

private:
    void ResizeRecords(uint16_t in_count);

    // Records are held through unique_ptr, so a reference returned by a lookup keeps pointing at
    // the same record when the vector reallocates, as long as that record is not removed.
    std::vector<std::unique_ptr<AppDescriptorRecord>> m_records;
    std::unique_ptr<AppDescriptorRecord> m_defaultRecord;
    std::vector<uint64_t> m_recordChangeCounts;
    uint64_t m_changeCount = 0;
    SQLLEN m_currentBindOffset = 0;
    std::array<uint8_t, 16> m_identity{};
    // There is no setter, so the value given to the constructor stays fixed for the descriptor's
    // lifetime.
    bool m_hasBookmarkRecord;
};
} // namespace Corvo::ODBC
