// The driver-side statement behind an ODBC statement handle: its properties, its warning
// listener, its connection and the factory of its data engine. ExecuteBatch runs a list of SQL
// texts through the statement's own data engine and reports a row count or errors for each.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "ErrorException.h"
#include "IDiagnosticSink.h"
#include "ILogger.h"
#include "IMessageSource.h"
#include "SharedPtr.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IConnection;
class IDataEngine;
class InterceptingWarningListener;

// The outcome of ExecuteBatch: one entry per text that ran, a row count or a list of errors.
class IBatchResult
{
public:
    enum MoveResult : int32_t
    {
        ROW_COUNT = 0,
        ERRORS = 1,
        NO_MORE_ENTRIES = 2,
    };

    virtual ~IBatchResult() = default;
    // The first call stands on the first entry.
    virtual MoveResult MoveNext() = 0;
    // False for an entry whose count is unknown.
    virtual bool GetCurrentRowCount(uint64_t& out_rowCount) = 0;
    // Empty on a row-count entry.
    virtual const std::vector<Support::ErrorException>& GetCurrentErrors() = 0;
};

class IStatement
{
public:
    using PropertyMap = std::map<int32_t, std::unique_ptr<Support::AttributeData>>;

    IStatement();
    IStatement(const IStatement&) = delete;
    IStatement& operator=(const IStatement&) = delete;
    virtual ~IStatement();

    virtual Support::SharedPtr<Support::IMessageSource> GetMessageSource() = 0;
    virtual IDiagnosticSink* GetWarningListener() = 0;
    // Not owned; the ODBC layer sets its diagnostics manager right after creation.
    virtual void SetWarningListener(IDiagnosticSink* in_listener) = 0;
    // Empties io_properties (deleting its values) and fills it with clones of every property.
    virtual void CopyProperties(PropertyMap& io_properties) = 0;
    // Owned by the caller.
    virtual std::unique_ptr<IDataEngine> CreateDataEngine() = 0;
    // Never hands a result set to the caller: a text that yields one is an error entry.
    virtual std::unique_ptr<IBatchResult> ExecuteBatch(const std::vector<Support::corvo_wstring>& in_sqlTexts);
    virtual Support::AttributeData* GetCustomProperty(int32_t in_key) = 0;
    virtual int32_t GetCustomPropertyType(int32_t in_key) = 0;
    virtual Support::ILogger* GetStatementLog() = 0;
    // The limit to use instead of an unsupported value, owned by the caller; null for none.
    virtual Support::AttributeData* GetClosestSupportedValue(int32_t in_key,
                                                             const Support::AttributeData* in_value) = 0;
    virtual IConnection* GetParentConnection() = 0;
    // The value stays the statement's; a key without a value throws DSIException
    // "DSIStmtPropNotFound".
    virtual Support::AttributeData* GetProperty(int32_t in_key) = 0;
    virtual bool IsCustomProperty(int32_t in_key) = 0;
    virtual bool IsValueSupported(int32_t in_key, const Support::AttributeData* in_value) = 0;
    // SQLFreeStmt with its option.
    virtual void OnFreeStatement(uint16_t in_option) = 0;
    // Takes ownership of in_value.
    virtual void SetCustomProperty(int32_t in_key, Support::AttributeData* in_value) = 0;
    // Takes ownership of in_value; check with IsValueSupported first.
    virtual void SetProperty(int32_t in_key, Support::AttributeData* in_value) = 0;
    // SQLGetStmtAttr with its arguments.
    virtual void OnGetStatementAttribute(int32_t in_attribute, void* in_value, int32_t in_bufferLength,
                                         int32_t* in_stringLength) = 0;
    // At the start of a statement function after an SQLCancel left its mark.
    virtual void ClearCancel() = 0;

    // SQLCancel reached the statement while it executes; nothing in the base.
    virtual void OnCancelRequested() {}
    // With each new cursor name; nothing in the base.
    virtual void OnCursorNameChanged(const Support::corvo_wstring& in_cursorName) {}

private:
    std::unique_ptr<InterceptingWarningListener> m_interceptingListener;
};
} // namespace Corvo::DSI
