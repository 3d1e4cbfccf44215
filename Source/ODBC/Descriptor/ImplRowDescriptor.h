// The implementation row descriptor: a read-only view of the current result's columns, answered
// from the columns and their type metadata at the moment of each call.
#pragma once

#include "Descriptor/Descriptor.h"

namespace Corvo::DSI {
class IColumn;
class IColumns;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class ImplRowDescriptor : public Descriptor
{
public:
    ImplRowDescriptor(Support::SharedPtr<Support::IMessageSource> in_messageSource, Support::ILogger* in_log,
                      Support::CriticalSection* in_lock, IDescriptorContext* in_context);
    ~ImplRowDescriptor() override;

    void GetField(DSI::IDiagnosticSink* in_listener, int16_t in_record, int16_t in_field, void* out_value,
                  int32_t in_bufferLength, int32_t* out_length, bool in_lengthsInChars) override;
    void SetField(int16_t in_record, int16_t in_field, const void* in_value, int32_t in_bufferLength) override;
    bool HasRecord(int16_t in_record) override;
    void CopyDesc(Descriptor* in_source) override;
    void GetRecord(DSI::IDiagnosticSink* in_listener, int16_t in_record, SQLWCHAR* out_name, int16_t in_bufferLength,
                   int16_t* out_nameLength, int16_t* out_type, int16_t* out_subType, SQLLEN* out_length,
                   int16_t* out_precision, int16_t* out_scale, int16_t* out_nullable) override;
    void SetRecord(int16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length, int16_t in_precision,
                   int16_t in_scale, void* in_data, SQLLEN* in_octetLength, SQLLEN* in_indicator) override;
    void RejectReadOnlyField(int16_t in_field) override;
    bool IsHeaderField(int16_t in_field) override;

    // Attaches the columns of the statement's prepared statement or current result (null: one
    // without columns) and marks the IRD described; Clear leaves it undescribed. The statement calls
    // them under its lock, before the columns go.
    void SetColumns(DSI::IColumns* in_columns);
    void Clear();
    bool IsPrepared() const { return m_isPrepared; }
    // The columns the attached object holds now; its header's count stays unused.
    uint16_t GetCount();
    DSI::IColumn* GetColumn(uint16_t in_record);

private:
    DSI::IColumns* m_columns = nullptr;
    bool m_isPrepared = false;
};
} // namespace Corvo::ODBC
