#include "PRPrestoQueryClient.h"

#include "PRJson.h"
#include "PrestoAPI.h"

namespace Corvo::Presto {

void PRPrestoQueryClient::Execute(const std::string& in_statement, std::string& out_body,
                                  const RESTInterrupt* in_interrupt)
{
    {
        std::lock_guard<std::mutex> lock(m_submissionLock);
        m_submittedId.clear();
        m_submissionLink.clear();
    }
    m_api->Execute(in_statement, out_body, in_interrupt);
    // The answer is read here once more (it is short), for the cancel alone; one that does not
    // read leaves the cancel to the query's id.
    rapidjson::Document document;
    if (ParseJson(document, out_body.data(), out_body.size()).IsError())
        return;
    std::lock_guard<std::mutex> lock(m_submissionLock);
    m_submittedId = JsonStringMember(document, "id");
    m_submissionLink = JsonStringMember(document, "nextUri");
}

void PRPrestoQueryClient::GetNext(const std::string& in_nextUri, std::string& out_body,
                                  const RESTInterrupt* in_interrupt)
{
    m_api->GetNext(in_nextUri, out_body, in_interrupt);
}

std::string PRPrestoQueryClient::SubmissionLinkOf(const std::string& in_queryId)
{
    std::lock_guard<std::mutex> lock(m_submissionLock);
    return (in_queryId == m_submittedId) ? m_submissionLink : std::string();
}

void PRPrestoQueryClient::Cancel(const std::string& in_queryId)
{
    // A cancel without a query to name has nothing to delete.
    if (!in_queryId.empty())
        m_cancelApi->Cancel(in_queryId, SubmissionLinkOf(in_queryId));
}

void PRPrestoQueryClient::StartCancel(const std::string& in_queryId)
{
    if (!in_queryId.empty())
        m_cancelApi->Cancel(in_queryId, SubmissionLinkOf(in_queryId), std::chrono::milliseconds(0));
}

void PRPrestoQueryClient::ClearPendingQuery(const std::string& in_nextUri)
{
    m_api->ClearPendingQuery(in_nextUri);
}

} // namespace Corvo::Presto
