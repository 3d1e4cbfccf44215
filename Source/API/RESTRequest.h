// One HTTP request as PrestoAPI fills it and RESTAction sends it, and the response headers that
// the client acts on.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Corvo::Presto {
class RESTInterrupt;

// The response headers of one answer that matter to the client ("X-Trino-*" and
// "WWW-Authenticate"), every occurrence in arrival order, values without their line end.
class RESTResponseHeaders
{
public:
    void Clear() { m_headers.clear(); }
    bool IsEmpty() const { return m_headers.empty(); }
    void Add(std::string in_name, std::string in_value)
    {
        m_headers.emplace_back(std::move(in_name), std::move(in_value));
    }

    // Names compare without regard to ASCII case.
    std::vector<std::string> GetAll(std::string_view in_name) const;

    const std::vector<std::pair<std::string, std::string>>& GetHeaders() const { return m_headers; }

private:
    std::vector<std::pair<std::string, std::string>> m_headers;
};

// Methods of RESTAction::DoAction.
enum RESTMethod : std::int32_t
{
    REST_DELETE = 0,
    REST_GET = 1,
    REST_POST = 2,
    REST_PUT = 3
};

struct RESTRequest
{
    // Complete header lines "Name: value", sent in this order.
    std::vector<std::string> m_headerLines;
    std::string m_url;
    std::string m_contentType;
    std::string m_acceptType;
    // Receives the captured headers of an accepted answer (when set).
    RESTResponseHeaders* m_responseHeaders = nullptr;
    // The POST body, the PUT upload, or the query string of a GET.
    std::string m_body;
    // The answer body of a GET or POST is appended here (when set).
    std::string* m_responseBody = nullptr;
    std::uint32_t m_status = 200;
    // Ends the exchange early: a cancel or the caller's deadline (null: neither).
    const RESTInterrupt* m_interrupt = nullptr;
    // Out: libcurl's code when the transfer itself failed (0 otherwise), for retries.
    int m_transportError = 0;
    // A submission: the DELETE that cancels the query its answer names, should the caller stop
    // waiting for that answer after the statement went out. Its URL ends where the query id goes.
    std::function<std::unique_ptr<RESTRequest>()> m_makeCancelRequest;
};
} // namespace Corvo::Presto
