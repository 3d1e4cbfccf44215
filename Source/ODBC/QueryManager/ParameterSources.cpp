/*
 * Adapts an IPD record to the data engine's parameter-source interface. ImplParamSource answers
 * each description query from the record, mostly through its type metadata. ExecuteParamSource
 * adds one converted input value for a single execution. The record is held by reference, so a
 * source must not outlive it. The changed flag is captured once, at construction.
 */
#include "QueryManager/ParameterSources.h"

#include <sqlext.h>

#include "Descriptor/ImplParamDescriptor.h"
#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Reads one descriptor field into a value-initialised T, so a field the getter leaves unwritten
// reads as zero. Each caller picks T to match the field it asks for.
template <typename T>
T Read(ImplParamDescriptorRecord& in_record, int16_t in_field)
{
    T value{};
    in_record.GetField(nullptr, in_field, &value, 0, nullptr, false);
    return value;
}
} // namespace

// Snapshots IsChanged here, so HasMetadataChanged reports the record's state when the source was
// made, not later edits to it.
ImplParamSource::ImplParamSource(ImplParamDescriptorRecord& in_record)
    : m_record(in_record), m_changed(in_record.IsChanged())
{}

int32_t ImplParamSource::GetIntervalPrecision()
{
    return m_record.GetMetadata().GetIntervalPrecision();
}

uint64_t ImplParamSource::GetLength()
{
    return static_cast<uint64_t>(m_record.GetMetadata().GetLength());
}

const corvo_wstring& ImplParamSource::GetName()
{
    return m_record.GetName();
}

int32_t ImplParamSource::GetNumPrecRadix()
{
    return m_record.GetMetadata().GetNumPrecRadix();
}

int64_t ImplParamSource::GetOctetLength()
{
    return m_record.GetMetadata().GetOctetLength();
}

int16_t ImplParamSource::GetParameterType()
{
    return m_record.GetParameterType();
}

int16_t ImplParamSource::GetPrecision()
{
    return m_record.GetMetadata().GetPrecision();
}

int16_t ImplParamSource::GetScale()
{
    return m_record.GetMetadata().GetScale();
}

int32_t ImplParamSource::GetEncoding()
{
    return m_record.GetMetadata().GetEncoding();
}

int16_t ImplParamSource::GetSQLType()
{
    return m_record.GetMetadata().GetSqlType();
}

int16_t ImplParamSource::GetDataSourceType()
{
    return m_record.GetMetadata().m_dataSourceType;
}

int32_t ImplParamSource::IsNullable()
{
    const int16_t value = Read<int16_t>(m_record, SQL_DESC_NULLABLE);
    // Only the two definite answers pass through; any other stored value, such as 7, is reported
    // as SQL_NULLABLE_UNKNOWN.
    return ((SQL_NO_NULLS == value) || (SQL_NULLABLE == value)) ? value : SQL_NULLABLE_UNKNOWN;
}

bool ImplParamSource::IsUnsigned()
{
    return m_record.GetMetadata().IsUnsigned();
}

uint16_t ImplParamSource::GetParameterNumber()
{
    return static_cast<uint16_t>(m_record.GetParameterNumber());
}

bool ImplParamSource::IsCaseSensitive()
{
    // Any nonzero stored value counts as case sensitive, not only SQL_TRUE.
    return SQL_FALSE != Read<int32_t>(m_record, SQL_DESC_CASE_SENSITIVE);
}

bool ImplParamSource::IsUnnamed()
{
    // Only SQL_NAMED counts as named; SQL_UNNAMED and any other value report the parameter as
    // unnamed.
    return SQL_NAMED != Read<int16_t>(m_record, SQL_DESC_UNNAMED);
}

SqlTypeMetadata* ImplParamSource::GetMetadata()
{
    return &m_record.GetMetadata();
}

AttributeData* ImplParamSource::GetCustomField(int16_t in_field)
{
    return m_record.GetMetadata().GetField(in_field);
}

ExecuteParamSource::ExecuteParamSource(ImplParamDescriptorRecord& in_record, std::unique_ptr<SqlData> in_value)
    : ImplParamSource(in_record), m_value(std::move(in_value))
{}

void ExecuteParamSource::Refuse()
{
    // Every setter of ExecuteParamSource lands here: the description is fixed while the value is
    // being executed, so any attempt to change it throws.
    throw ODBCInternalException(u"CannotSetParmSrcAttrDuringPushData");
}

SqlData* ExecuteParamSource::GetSqlDataForOutput()
{
    // Output parameters are not offered to the data engine yet.
    throw ODBCInternalException(u"CannotReadFromOutputParam");
}

const void* ExecuteParamSource::GetInputData(uint32_t& out_length)
{
    // A null value returns nullptr and leaves out_length as it was, so callers must test the
    // pointer before using the length.
    if (m_value->IsNull())
    {
        return nullptr;
    }
    out_length = m_value->GetLength();
    // The buffer stays owned by m_value, so the pointer is valid only while this source lives.
    return m_value->GetBuffer();
}
} // namespace Corvo::ODBC
