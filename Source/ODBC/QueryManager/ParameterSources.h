// The parameter sources of the ODBC layer: the description of a parameter read from its IPD record,
// and the value of one parameter set converted from the application's buffer.
#pragma once

#include <memory>

#include "IParameterSource.h"

namespace Corvo::ODBC {
class ImplParamDescriptorRecord;

// A read-only view of one parameter's description as its IPD record holds it. ExecuteParamSource
// below supplies the setters and the value accessors.
class ImplParamSource : public DSI::IParameterSource
{
public:
    explicit ImplParamSource(ImplParamDescriptorRecord& in_record);

    int32_t GetIntervalPrecision() override;
    uint64_t GetLength() override;
    const Support::corvo_wstring& GetName() override;
    int32_t GetNumPrecRadix() override;
    int64_t GetOctetLength() override;
    int16_t GetParameterType() override;
    int16_t GetPrecision() override;
    int16_t GetScale() override;
    int32_t GetEncoding() override;
    int16_t GetSQLType() override;
    int16_t GetDataSourceType() override;
    int32_t IsNullable() override;
    bool IsUnsigned() override;
    uint16_t GetParameterNumber() override;
    bool IsCaseSensitive() override;
    bool IsUnnamed() override;
    Support::SqlTypeMetadata* GetMetadata() override;
    Support::AttributeData* GetCustomField(int16_t in_field) override;
    // Returns the flag captured at construction, not the record's current state.
    bool HasMetadataChanged() override { return m_changed; }

protected:
    // Borrowed reference: the record must outlive this source.
    ImplParamDescriptorRecord& m_record;
    bool m_changed;
};

// One input value of an execution; the description cannot change.
class ExecuteParamSource : public ImplParamSource
{
public:
    ExecuteParamSource(ImplParamDescriptorRecord& in_record, std::unique_ptr<Support::SqlData> in_value);

    // Each setter throws through Refuse, because an executing parameter's description cannot
    // change.
    void SetCaseSensitive(bool) override { Refuse(); }
    void SetIntervalPrecision(int32_t) override { Refuse(); }
    void SetLength(uint64_t) override { Refuse(); }
    void SetName(const Support::corvo_wstring&) override { Refuse(); }
    void SetParameterType(int16_t) override { Refuse(); }
    void SetPrecision(int16_t) override { Refuse(); }
    void SetScale(int16_t) override { Refuse(); }
    void SetEncoding(int32_t) override { Refuse(); }
    void SetNullable(int32_t) override { Refuse(); }
    void SetSQLType(int16_t) override { Refuse(); }
    void SetUnnamed(bool) override { Refuse(); }
    void SetMetadata(std::unique_ptr<Support::SqlTypeMetadata>) override { Refuse(); }
    void SetUnsigned(bool) override { Refuse(); }
    void SetCustomField(int16_t, std::unique_ptr<Support::AttributeData>) override { Refuse(); }
    Support::SqlData* GetSqlDataForOutput() override;
    // Reports false for every value of this class.
    bool IsPushedValue() override { return false; }
    bool IsNull() override { return m_value->IsNull(); }
    // False until the creator calls SetDefault.
    bool IsInputDefaultValue() override { return m_isDefault; }
    const void* GetInputData(uint32_t& out_length) override;
    Support::SqlData* GetInputSqlData() override { return m_value.get(); }

    // Like IsNull and GetInputData, this dereferences m_value and needs it to hold a value.
    Support::SqlData& GetSqlData() { return *m_value; }
    void SetDefault(bool in_isDefault) { m_isDefault = in_isDefault; }

private:
    // Throws on every call and touches no member, hence static and noreturn.
    [[noreturn]] static void Refuse();

    // The converted value, owned here for the life of the source.
    std::unique_ptr<Support::SqlData> m_value;
    // Set after construction through SetDefault.
    bool m_isDefault = false;
};
} // namespace Corvo::ODBC
