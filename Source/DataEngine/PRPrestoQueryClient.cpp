#include "PRPrestoQueryClient.h"

#include "PrestoAPI.h"

namespace Corvo::Presto {

void PRPrestoQueryClient::Execute(const std::string& in_statement, std::string& out_body,
                                  const std::atomic<bool>* in_abortFlag)
{
    m_api->Execute(in_statement, out_body, in_abortFlag);
}

void PRPrestoQueryClient::GetNext(const std::string& in_nextUri, std::string& out_body,
                                  const std::atomic<bool>* in_abortFlag)
{
    m_api->GetNext(in_nextUri, out_body, in_abortFlag);
}

void PRPrestoQueryClient::Cancel(const std::string& in_queryId)
{
    // A cancel without a query to name has nothing to delete.
    if (!in_queryId.empty())
        m_cancelApi->Cancel(in_queryId);
}

void PRPrestoQueryClient::ClearPendingQuery(const std::string& in_nextUri)
{
    m_api->ClearPendingQuery(in_nextUri);
}

} // namespace Corvo::Presto
