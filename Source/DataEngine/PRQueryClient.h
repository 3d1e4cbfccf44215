// The requests the data engine makes of the server, as the statement's REST client offers them.
// Behind an interface so that the paging can be driven by a scripted server in tests.
#pragma once

#include <atomic>
#include <string>

namespace Corvo::Presto {

class IPRQueryClient
{
public:
    virtual ~IPRQueryClient() = default;

    // POST of the statement (UTF-8 SQL); the first answer's body into out_body (emptied first).
    // A set abort flag cuts the transfer and its retries.
    virtual void Execute(const std::string& in_statement, std::string& out_body,
                         const std::atomic<bool>* in_abortFlag) = 0;
    // GET of a "nextUri" link.
    virtual void GetNext(const std::string& in_nextUri, std::string& out_body,
                         const std::atomic<bool>* in_abortFlag) = 0;
    // DELETE of the query by its id; never throws.
    virtual void Cancel(const std::string& in_queryId) = 0;
    // DELETE of a pending link: the remaining pages are not wanted; never throws.
    virtual void ClearPendingQuery(const std::string& in_nextUri) = 0;
};

} // namespace Corvo::Presto
