// The data engine of one statement: prepares statement texts into query executors and makes the
// metadata sources of the catalog functions.
#pragma once

#include "DSIDataEngine.h"
#include "PRStatementContext.h"

namespace Corvo::Presto {

class PRDataEngine : public DSI::DSIDataEngine
{
public:
    explicit PRDataEngine(const PRStatementContext& in_context);
    ~PRDataEngine() override = default;

    std::unique_ptr<DSI::IQueryExecutor> Prepare(const Support::corvo_wstring& in_sqlText, bool in_isAutoIpd) override;

    std::unique_ptr<DSI::DSIMetadataSource> MakeNewMetadataTable(int32_t in_tableId,
                                                                 DSI::DSIMetadataRestrictions& in_restrictions,
                                                                 DSI::DSIMetadataFilterList& in_filters,
                                                                 const Support::corvo_wstring& in_escapeChar,
                                                                 const Support::corvo_wstring& in_identifierQuoteChar,
                                                                 bool in_filterAsIdentifier) override;

private:
    PRStatementContext m_context;
};

// "SHOW SCHEMAS FROM my-cat": a catalog name with a hyphen is quoted as an identifier (quotes in
// it doubled); every other text is returned as it is.
Support::corvo_wstring QuoteShowSchemasCatalog(const Support::corvo_wstring& in_statement);

} // namespace Corvo::Presto
