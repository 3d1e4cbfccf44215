// The data engine of one statement: prepares SQL texts into query executors and answers catalog
// functions with results.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "IQueryExecutor.h"
#include "IResult.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IDataEngine
{
public:
    virtual ~IDataEngine() = default;
    // Owned by the caller.
    virtual std::unique_ptr<IResult> MakeNewMetadataResult(int32_t in_tableId,
                                                           std::vector<Support::Variant>& in_restrictions,
                                                           const Support::corvo_wstring& in_escapeChar,
                                                           const Support::corvo_wstring& in_identifierQuoteChar,
                                                           bool in_filterAsIdentifier) = 0;
    // Owned by the caller.
    virtual std::unique_ptr<IQueryExecutor> Prepare(const Support::corvo_wstring& in_sqlText, bool in_isAutoIpd) = 0;
    // The Prepare that follows belongs to an immediate execution (SQLExecDirect).
    virtual void SetDirectExecute() = 0;
};
} // namespace Corvo::DSI
