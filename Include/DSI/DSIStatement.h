// The base of a driver's statement: the statement properties with their defaults and limits;
// the driver adds its destructor and CreateDataEngine.
#pragma once

#include "DSIStmtProperties.h"
#include "IStatement.h"

namespace Corvo::DSI {
class DSIStatement : public IStatement
{
public:
    // With in_setDefaults every property starts as its default.
    DSIStatement(IConnection* in_parentConnection, bool in_setDefaults = true);
    ~DSIStatement() override;

    Support::SharedPtr<Support::IMessageSource> GetMessageSource() override;
    IDiagnosticSink* GetWarningListener() override { return m_warningListener; }
    void SetWarningListener(IDiagnosticSink* in_listener) override { m_warningListener = in_listener; }
    void CopyProperties(PropertyMap& io_properties) override;
    std::unique_ptr<IDataEngine> CreateDataEngine() override = 0;
    // Throws DSIException "CustomPropNotFound".
    Support::AttributeData* GetCustomProperty(int32_t in_key) override;
    int32_t GetCustomPropertyType(int32_t in_key) override;
    Support::ILogger* GetStatementLog() override;
    Support::AttributeData* GetClosestSupportedValue(int32_t in_key, const Support::AttributeData* in_value) override;
    IConnection* GetParentConnection() override { return m_parentConnection; }
    Support::AttributeData* GetProperty(int32_t in_key) override;
    bool IsCustomProperty(int32_t in_key) override { return false; }
    // DSI_STMT_RETRIEVE_DATA and DSI_STMT_NOSCAN take 0 or 1; a key with limits takes what lies
    // within them; any other key throws "DSIStmtPropLimitNotFound".
    bool IsValueSupported(int32_t in_key, const Support::AttributeData* in_value) override;
    void OnFreeStatement(uint16_t in_option) override {}
    // Deletes in_value and throws DSIException "CustomPropNotFound".
    void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) override;
    void SetProperty(int32_t in_key, Support::AttributeData* in_value) override;
    void OnGetStatementAttribute(int32_t in_attribute, void* in_value, int32_t in_bufferLength,
                                 int32_t* in_stringLength) override
    {}
    void ClearCancel() override {}

private:
    // The stored limit values of in_key; null where no limit is stored or a maximum is 0.
    void GetLimits(int32_t in_key, const Support::AttributeData*& out_maximum,
                   const Support::AttributeData*& out_minimum);

    PropertyMap m_properties;
    IDiagnosticSink* m_warningListener = nullptr;
    IConnection* m_parentConnection;
};
} // namespace Corvo::DSI
