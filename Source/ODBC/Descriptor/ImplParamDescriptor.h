// The implementation parameter descriptor: the SQL-side description of each parameter (type,
// length, precision, scale, direction, name), set by SQLBindParameter, the descriptor functions or
// the data engine.
#pragma once

#include <memory>
#include <vector>

#include "Descriptor/AppDescriptor.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::ODBC {
// One parameter's SQL-side fields. Each record is owned through a unique_ptr, either by its
// descriptor's record list or as the default record.
class ImplParamDescriptorRecord : public DescriptorRecord
{
public:
    ImplParamDescriptorRecord(IDescriptorContext* in_context, int16_t in_parameterNumber);
    ~ImplParamDescriptorRecord() override;

    bool IsSupportedType(int16_t in_type) override;
    bool SetConciseType(int16_t in_conciseType) override;

    void GetField(DSI::IDiagnosticSink* in_listener, int16_t in_field, void* out_value, int32_t in_bufferLength,
                  int32_t* out_length, bool in_lengthsInChars) const;
    void SetField(int16_t in_field, const void* in_value, int32_t in_bufferLength);

    int16_t GetParameterType() const { return m_parameterType; }
    int16_t GetParameterNumber() const { return m_parameterNumber; }
    const Support::corvo_wstring& GetName() const { return m_name; }
    // The reference is replaced whenever SetConciseType rebuilds the metadata, so it must not be
    // kept across a type change.
    Support::SqlTypeMetadata& GetMetadata() { return *m_metadata; }
    bool IsChanged() const { return m_isChanged; }
    void SetChanged(bool in_changed) { m_isChanged = in_changed; }

private:
    // Built by the context's metadata factory; holds type, length, precision, scale and encoding
    // facts.
    std::unique_ptr<Support::SqlTypeMetadata> m_metadata;
    int16_t m_parameterType = SQL_PARAM_INPUT;
    int16_t m_nullable = SQL_NULLABLE;
    int32_t m_caseSensitive = SQL_TRUE;
    // Starts as empty text and never becomes a null string, since SetField stores empty text in
    // place of a null result.
    Support::corvo_wstring m_name{u""};
    int16_t m_unnamed = SQL_UNNAMED;
    // Fixed at construction: 0 for the default record, the slot index for all others.
    int16_t m_parameterNumber;
    // Starts true, is set again by each stored field, and is cleared only through SetChanged.
    bool m_isChanged = true;
};

class ImplParamDescriptor : public Descriptor
{
public:
    ImplParamDescriptor(Support::SharedPtr<Support::IMessageSource> in_messageSource, Support::ILogger* in_log,
                        Support::CriticalSection* in_lock, IDescriptorContext* in_context);
    ~ImplParamDescriptor() override;

    void GetField(DSI::IDiagnosticSink* in_listener, int16_t in_record, int16_t in_field, void* out_value,
                  int32_t in_bufferLength, int32_t* out_length, bool in_lengthsInChars) override;
    void SetField(int16_t in_record, int16_t in_field, const void* in_value, int32_t in_bufferLength) override;
    bool HasRecord(int16_t in_record) override;
    void DropRecord(int16_t in_record) override;
    void CopyDesc(Descriptor* in_source) override;
    void GetRecord(DSI::IDiagnosticSink* in_listener, int16_t in_record, SQLWCHAR* out_name, int16_t in_bufferLength,
                   int16_t* out_nameLength, int16_t* out_type, int16_t* out_subType, SQLLEN* out_length,
                   int16_t* out_precision, int16_t* out_scale, int16_t* out_nullable) override;
    void SetRecord(int16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length, int16_t in_precision,
                   int16_t in_scale, void* in_data, SQLLEN* in_octetLength, SQLLEN* in_indicator) override;
    void RejectReadOnlyField(int16_t in_field) override;
    bool IsHeaderField(int16_t in_field) override;

    // Callers hold the lock.
    ImplParamDescriptorRecord& GetOrCreateRecord(int16_t in_record);
    // The record, which must exist.
    ImplParamDescriptorRecord& GetRecord(int16_t in_record);
    ImplParamDescriptorRecord* FindRecord(int16_t in_record);
    void Reset();
    uint16_t GetNumContiguousRecords();

private:
    // Index n holds parameter n, index 0 is always empty, and the size stays at count plus 1.
    std::vector<std::unique_ptr<ImplParamDescriptorRecord>> m_records;
    // Answers reads for empty slots inside the count, and is never written through the descriptor.
    std::unique_ptr<ImplParamDescriptorRecord> m_defaultRecord;
};
} // namespace Corvo::ODBC
