// The data engine's requests through the statement's REST client.
#pragma once

#include <mutex>

#include "PRQueryClient.h"

namespace Corvo::Presto {
class PrestoAPI;

class PRPrestoQueryClient : public IPRQueryClient
{
public:
    // The clients outlive this object. A client of its own for cancels lets a cancel go out while
    // the statement's client waits on the server (its handle serves one exchange at a time).
    explicit PRPrestoQueryClient(PrestoAPI* in_api, PrestoAPI* in_cancelApi = nullptr)
        : m_api(in_api), m_cancelApi(in_cancelApi ? in_cancelApi : in_api)
    {}

    void Execute(const std::string& in_statement, std::string& out_body, const RESTInterrupt* in_interrupt) override;
    void GetNext(const std::string& in_nextUri, std::string& out_body, const RESTInterrupt* in_interrupt) override;
    // The cancel of the last submission's query also DELETEs the link of that submission's answer:
    // until the server has created the query, only that DELETE ends it.
    void Cancel(const std::string& in_queryId) override;
    void StartCancel(const std::string& in_queryId) override;
    void ClearPendingQuery(const std::string& in_nextUri) override;

private:
    // The link of the last submission's answer, when that answer named in_queryId.
    std::string SubmissionLinkOf(const std::string& in_queryId);

    PrestoAPI* m_api;
    PrestoAPI* m_cancelApi;
    // The last submission's query and link, read by a cancel from another thread.
    std::mutex m_submissionLock;
    std::string m_submittedId;
    std::string m_submissionLink;
};

} // namespace Corvo::Presto
