// The base of the four descriptor kinds: the header fields, the lock, and the frame of the
// descriptor functions (SQLGetDescField, SQLSetDescField, SQLGetDescRec, SQLSetDescRec,
// SQLCopyDesc) that turns failures into return codes on the descriptor's own diagnostics.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <memory>

#include "CriticalSection.h"
#include "Descriptor/DescriptorContext.h"
#include "Descriptor/DescriptorHelper.h"
#include "Driver/ObjectWithHandle.h"
#include "ErrorException.h"
#include "Exceptions/NoDataException.h"
#include "Exceptions/ODBCInternalException.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "ODBCDiagnostics/DiagManager.h"
#include "SharedPtr.h"

namespace Corvo::ODBC {
class IAppDescriptorListener;

// An invalid C or SQL type met while setting a record's type; the descriptor functions report it as
// HY021, the binding functions of the statement as they need.
class InvalidTypeException : public ODBCInternalException
{
public:
    explicit InvalidTypeException(const Support::corvo_wstring& in_key) : ODBCInternalException(in_key) {}
};

class InvalidCTypeException : public InvalidTypeException
{
public:
    using InvalidTypeException::InvalidTypeException;
};

class InvalidSQLTypeException : public InvalidTypeException
{
public:
    using InvalidTypeException::InvalidTypeException;
};

struct DescriptorHeader
{
    int16_t m_allocType = SQL_DESC_ALLOC_AUTO;
    SQLUSMALLINT* m_arrayStatusPtr = nullptr;
    uint16_t m_count = 0;
    uint64_t m_arraySize = 1;
    SQLLEN* m_bindOffsetPtr = nullptr;
    uint64_t m_bindType = SQL_BIND_BY_COLUMN;
    SQLULEN* m_rowsProcessedPtr = nullptr;

    void GetField(int16_t in_field, void* out_value, int32_t* out_length) const;
    // Integers arrive through a pointer to the value, pointer fields as the pointer itself.
    void SetField(int16_t in_field, const void* in_value);
};

class Descriptor : public ObjectWithHandle
{
public:
    Descriptor(Support::SharedPtr<Support::IMessageSource> in_messageSource, Support::ILogger* in_log,
               Support::CriticalSection* in_lock, IDescriptorContext* in_context);
    ~Descriptor() override;
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    // The descriptor functions; each returns the ODBC code and posts failures on the descriptor's
    // own diagnostics, which it clears first.
    SQLRETURN SQLGetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER out_value,
                               SQLINTEGER in_bufferLength, SQLINTEGER* out_length);
    SQLRETURN SQLSetDescFieldW(SQLSMALLINT in_record, SQLSMALLINT in_field, SQLPOINTER in_value,
                               SQLINTEGER in_bufferLength);
    SQLRETURN SQLGetDescRecW(SQLSMALLINT in_record, SQLWCHAR* out_name, SQLSMALLINT in_bufferLength,
                             SQLSMALLINT* out_nameLength, SQLSMALLINT* out_type, SQLSMALLINT* out_subType,
                             SQLLEN* out_length, SQLSMALLINT* out_precision, SQLSMALLINT* out_scale,
                             SQLSMALLINT* out_nullable);
    SQLRETURN SQLSetDescRec(SQLSMALLINT in_record, SQLSMALLINT in_type, SQLSMALLINT in_subType, SQLLEN in_length,
                            SQLSMALLINT in_precision, SQLSMALLINT in_scale, SQLPOINTER in_data, SQLLEN* in_octetLength,
                            SQLLEN* in_indicator);
    // Called on the target with the source.
    SQLRETURN SQLCopyDesc(Descriptor* in_source);

    DiagManager& GetDiagManager() { return m_diagManager; }
    Support::ILogger* GetLog() const { return m_log; }

    virtual bool IsExplicit() const { return false; }
    // Only descriptors from SQLAllocHandle(SQL_HANDLE_DESC) are used under their own lock.
    bool RequiresLock() const { return IsExplicit(); }
    virtual void RegisterListener(IAppDescriptorListener* in_listener);
    virtual void UnregisterListener(IAppDescriptorListener* in_listener);

    virtual void GetField(DSI::IDiagnosticSink* in_listener, int16_t in_record, int16_t in_field, void* out_value,
                          int32_t in_bufferLength, int32_t* out_length, bool in_lengthsInChars) = 0;
    virtual void SetField(int16_t in_record, int16_t in_field, const void* in_value, int32_t in_bufferLength) = 0;
    virtual bool HasRecord(int16_t in_record) = 0;
    virtual void DropRecord(int16_t in_record);
    virtual void SetDescField(int16_t in_record, int16_t in_field, SQLPOINTER in_value, int32_t in_bufferLength);
    virtual void CopyDesc(Descriptor* in_source) = 0;
    virtual void GetRecord(DSI::IDiagnosticSink* in_listener, int16_t in_record, SQLWCHAR* out_name,
                           int16_t in_bufferLength, int16_t* out_nameLength, int16_t* out_type, int16_t* out_subType,
                           SQLLEN* out_length, int16_t* out_precision, int16_t* out_scale, int16_t* out_nullable) = 0;
    virtual void SetRecord(int16_t in_record, int16_t in_type, int16_t in_subType, SQLLEN in_length,
                           int16_t in_precision, int16_t in_scale, void* in_data, SQLLEN* in_octetLength,
                           SQLLEN* in_indicator) = 0;
    virtual void RejectReadOnlyField(int16_t in_field) = 0;
    virtual bool IsHeaderField(int16_t in_field) = 0;

    void GetHeaderField(int16_t in_field, void* out_value, int32_t* out_length);
    void SetHeaderField(int16_t in_field, const void* in_value);
    void GetNonStringField(int16_t in_record, int16_t in_field, void* out_value);
    void CopyHeaderFields(Descriptor* in_source);
    void CopyRecordTypeFields(Descriptor* in_source, int16_t in_sourceRecord, int16_t in_targetRecord);

    // Header shortcuts for the fetch and execution paths (callers hold the lock).
    const DescriptorHeader& GetHeader() const { return m_header; }
    DescriptorHeader& GetHeader() { return m_header; }
    Support::CriticalSection& GetLock() { return *m_lock; }
    IDescriptorContext* GetContext() const { return m_context; }

protected:
    DescriptorHeader m_header;
    DiagManager m_diagManager;
    Support::ILogger* m_log;
    Support::CriticalSection* m_lock;
    IDescriptorContext* m_context;

private:
    template <typename Body>
    SQLRETURN RunEntry(const char* in_method, bool in_isRead, Body&& in_body);
};

// Told when an explicitly allocated application descriptor it uses is freed.
class IAppDescriptorListener
{
public:
    virtual ~IAppDescriptorListener() = default;
    virtual void DropDescriptor(Descriptor* in_descriptor) = 0;
};
} // namespace Corvo::ODBC
