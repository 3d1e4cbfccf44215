// A scripted Trino server for the data engine's tests: pages by number, failures on demand, and
// a record of every request.
#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ErrorException.h"
#include "PRQueryClient.h"
#include "PRResultPager.h"

namespace CorvoTest {
using namespace Corvo::Presto;
using Corvo::Support::ErrorException;
// A scripted server: the statement answers with page 0, each page links to the next by its number.
class ScriptedClient : public IPRQueryClient
{
public:
    std::vector<std::string> m_pages;
    // Pages whose GET fails, by number.
    std::map<size_t, std::string> m_failures;
    // The POST waits until the interrupt stops it, then fails as a cut transfer does.
    std::atomic<bool> m_blockExecuteUntilAbort{false};
    // GETs of pages from this number on wait until the interrupt stops them, then fail as a cut
    // transfer does.
    std::atomic<size_t> m_blockGetsFrom{SIZE_MAX};

    std::mutex m_lock;
    std::vector<std::string> m_requests;
    std::vector<std::string> m_cancels;
    std::vector<std::string> m_cleared;

    static std::string Link(size_t in_page) { return "http://server/v1/statement/q/" + std::to_string(in_page); }

    void Execute(const std::string& in_statement, std::string& out_body, const RESTInterrupt* in_interrupt) override
    {
        Record("POST " + in_statement);
        if (m_blockExecuteUntilAbort)
            WaitForStop(in_interrupt);
        out_body = m_pages.at(0);
    }

    void GetNext(const std::string& in_uri, std::string& out_body, const RESTInterrupt* in_interrupt) override
    {
        Record("GET " + in_uri);
        const size_t page = std::stoul(in_uri.substr(in_uri.rfind('/') + 1));
        if (page >= m_blockGetsFrom)
            WaitForStop(in_interrupt);
        if (m_failures.count(page))
            throw ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, 101, u"PRHttpErr",
                                 std::vector<Corvo::Support::corvo_wstring>{m_failures[page]});
        out_body = m_pages.at(page);
    }

    void Cancel(const std::string& in_queryId) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cancels.push_back(in_queryId);
    }

    void StartCancel(const std::string& in_queryId) override { Cancel(in_queryId); }

    void ClearPendingQuery(const std::string& in_uri) override
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cleared.push_back(in_uri);
    }

    std::vector<std::string> Requests()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_requests;
    }

    // Waits, without a bound of its own (a caller's watchdog ends a hang), until the request
    // ("GET " and the page's link) has come after the first in_after requests.
    void WaitForRequest(const std::string& in_request, std::size_t in_after = 0)
    {
        for (;;)
        {
            {
                std::lock_guard<std::mutex> lock(m_lock);
                if ((m_requests.size() > in_after) &&
                    (m_requests.end() != std::find(m_requests.begin() + in_after, m_requests.end(), in_request)))
                    return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

private:
    // As the HTTP handle does: a stopped wait fails with the interrupt's error.
    static void WaitForStop(const RESTInterrupt* in_interrupt)
    {
        for (;;)
        {
            if (const RESTInterrupt::Reason reason = in_interrupt->Check(); RESTInterrupt::NONE != reason)
                in_interrupt->Throw(reason);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    void Record(const std::string& in_request)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_requests.push_back(in_request);
    }
};

// A page of the script: its rows (each a number), or no "data" when rows is negative.
inline std::string Page(size_t in_number, size_t in_count, int in_rows, int in_firstValue = 0,
                        const char* in_extra = "")
{
    std::string page = R"({"id":"q1")";
    if (in_number + 1 < in_count)
        page += R"(,"nextUri":")" + ScriptedClient::Link(in_number + 1) + "\"";
    page += in_extra;
    if (in_rows >= 0)
    {
        page += R"(,"columns":[{"name":"n","type":"bigint"}],"data":[)";
        for (int i = 0; i < in_rows; ++i)
            page += (i ? ",[" : "[") + std::to_string(in_firstValue + i) + "]";
        page += "]";
    }
    return page + "}";
}

class ThrowingHandler : public IPRPageHandler
{
public:
    [[noreturn]] void OnServerError(const PRPage& in_page) override
    {
        const auto& error = *in_page.Find("error");
        throw ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, 101, u"PRQueryError",
                             std::vector<Corvo::Support::corvo_wstring>{error["message"].GetString()});
    }
    void OnPage(const PRPage&) override { ++m_pages; }
    int m_pages = 0;
};

} // namespace CorvoTest
