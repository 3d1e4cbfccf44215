// The requests the data engine makes of the server, as the statement's REST client offers them.
// Behind an interface so that the paging can be driven by a scripted server in tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "RESTInterrupt.h"

namespace Corvo::Presto {

// How the requests a statement makes on its application's thread end early: the statement's
// interrupt, which SQLCancel sets from another thread, and the query timeout in seconds
// (SQL_ATTR_QUERY_TIMEOUT, read when an operation begins; 0: none).
struct PRStopControl
{
    std::shared_ptr<RESTInterrupt> m_interrupt;
    std::function<std::uint64_t()> m_queryTimeout;

    std::uint64_t GetQueryTimeout() const { return m_queryTimeout ? m_queryTimeout() : 0; }
};

class IPRQueryClient
{
public:
    virtual ~IPRQueryClient() = default;

    // POST of the statement (UTF-8 SQL); the first answer's body into out_body (emptied first).
    // The interrupt (a cancel, a deadline) cuts the transfer and its retries with its error.
    virtual void Execute(const std::string& in_statement, std::string& out_body, const RESTInterrupt* in_interrupt) = 0;
    // GET of a "nextUri" link.
    virtual void GetNext(const std::string& in_nextUri, std::string& out_body, const RESTInterrupt* in_interrupt) = 0;
    // DELETE of the query by its id; never throws, never waits long on the server.
    virtual void Cancel(const std::string& in_queryId) = 0;
    // The same, left to the background at once: never waits at all.
    virtual void StartCancel(const std::string& in_queryId) = 0;
    // DELETE of a pending link: the remaining pages are not wanted; as Cancel.
    virtual void ClearPendingQuery(const std::string& in_nextUri) = 0;
};

} // namespace Corvo::Presto
