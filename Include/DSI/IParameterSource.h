// What the data engine sees of one parameter: its description (the metadata half) and, at
// execution, its value. The ODBC layer's sources read and write the implementation parameter
// descriptor; the driver never sees descriptors.
#pragma once

#include <cstdint>
#include <memory>

#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IParameterMetadata
{
public:
    virtual ~IParameterMetadata() = default;
    virtual int32_t GetIntervalPrecision() = 0;
    virtual uint64_t GetLength() = 0;
    virtual const Support::corvo_wstring& GetName() = 0;
    virtual int32_t GetNumPrecRadix() = 0;
    virtual int64_t GetOctetLength() = 0;
    // SQL_PARAM_INPUT, SQL_PARAM_INPUT_OUTPUT or SQL_PARAM_OUTPUT.
    virtual int16_t GetParameterType() = 0;
    virtual int16_t GetPrecision() = 0;
    virtual int16_t GetScale() = 0;
    virtual int32_t GetEncoding() = 0;
    virtual int16_t GetSQLType() = 0;
    virtual int16_t GetDataSourceType() = 0;
    virtual int32_t IsNullable() = 0;
    virtual bool IsUnsigned() = 0;
    virtual uint16_t GetParameterNumber() = 0;
    virtual bool IsCaseSensitive() = 0;
    virtual bool IsUnnamed() = 0;
    virtual Support::SqlTypeMetadata* GetMetadata() = 0;
    virtual Support::AttributeData* GetCustomField(int16_t in_field) = 0;
};

class IParameterSource : public IParameterMetadata
{
public:
    virtual bool HasMetadataChanged() = 0;
    virtual void SetCaseSensitive(bool in_value) = 0;
    virtual void SetIntervalPrecision(int32_t in_value) = 0;
    virtual void SetLength(uint64_t in_value) = 0;
    virtual void SetName(const Support::corvo_wstring& in_name) = 0;
    virtual void SetParameterType(int16_t in_type) = 0;
    virtual void SetPrecision(int16_t in_value) = 0;
    virtual void SetScale(int16_t in_value) = 0;
    virtual void SetEncoding(int32_t in_value) = 0;
    virtual void SetNullable(int32_t in_value) = 0;
    virtual void SetSQLType(int16_t in_type) = 0;
    virtual void SetUnnamed(bool in_value) = 0;
    virtual void SetMetadata(std::unique_ptr<Support::SqlTypeMetadata> in_metadata) = 0;
    virtual void SetUnsigned(bool in_value) = 0;
    // Where the driver writes an output value.
    virtual Support::SqlData* GetSqlDataForOutput() = 0;
    virtual bool IsPushedValue() = 0;
    virtual bool IsNull() = 0;
    virtual bool IsInputDefaultValue() = 0;
    // The input value's bytes (null for NULL) and their length.
    virtual const void* GetInputData(uint32_t& out_length) = 0;
    virtual Support::SqlData* GetInputSqlData() = 0;
    virtual void SetCustomField(int16_t in_field, std::unique_ptr<Support::AttributeData> in_value) = 0;
};
} // namespace Corvo::DSI

namespace Corvo::DSI {
// How the data engine describes a parameter marker it learnt from the server.
struct ParameterDescription
{
    int16_t m_sqlType = 0;
    uint64_t m_length = 0;
    int16_t m_precision = 0;
    int16_t m_scale = 0;
};

// Receives the descriptions of a statement's parameters, by parameter number from 1.
class IParameterRegistrar
{
public:
    virtual ~IParameterRegistrar() = default;
    virtual void RegisterParameter(uint16_t in_number, const ParameterDescription& in_description) = 0;
};
} // namespace Corvo::DSI
