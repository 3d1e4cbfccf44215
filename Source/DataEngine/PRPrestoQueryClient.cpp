#include "PRPrestoQueryClient.h"

#include "PrestoAPI.h"

namespace Corvo::Presto {

void PRPrestoQueryClient::Execute(const std::string& in_statement, std::string& out_body,
                                  const RESTInterrupt* in_interrupt)
{
    m_api->Execute(in_statement, out_body, in_interrupt);
}

void PRPrestoQueryClient::GetNext(const std::string& in_nextUri, std::string& out_body,
                                  const RESTInterrupt* in_interrupt)
{
    m_api->GetNext(in_nextUri, out_body, in_interrupt);
}

void PRPrestoQueryClient::Cancel(const std::string& in_queryId)
{
    // A cancel without a query to name has nothing to delete.
    if (!in_queryId.empty())
        m_cancelApi->Cancel(in_queryId);
}

void PRPrestoQueryClient::StartCancel(const std::string& in_queryId)
{
    if (!in_queryId.empty())
        m_cancelApi->Cancel(in_queryId, std::chrono::milliseconds(0));
}

void PRPrestoQueryClient::ClearPendingQuery(const std::string& in_nextUri)
{
    m_api->ClearPendingQuery(in_nextUri);
}

} // namespace Corvo::Presto
