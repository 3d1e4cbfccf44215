// Requests whose answers nobody waits for: the DELETEs that cancel a query or end its pending
// pages, the server's view of a cancelled query until it shows the query ended, and a submission
// whose caller stopped waiting (a cancel, a timeout) while its answer may still name a query that
// must not go on running. One background thread drives them, each step within CLEANUP_BUDGET;
// whatever does not end in time is given up, and the log says so. So a cancel or a close never
// makes the application wait on a server that does not answer.
#pragma once

#include "ILogger.h"
#include "RESTTransfer.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace Corvo::Presto {

class RESTCleanup
{
public:
    // How long each step of a job (the stopped submission's answer, the DELETE) may take.
    static constexpr std::chrono::seconds CLEANUP_BUDGET{10};
    // How long a caller waits for its own DELETE before leaving it to the background.
    static constexpr std::chrono::milliseconds CALLER_WAIT{500};
    // The query string of a GET of a query's state (/v1/query/<id>): without the stages' details.
    static constexpr const char* STATE_QUERY = "pruned=true";

    // The state of one job, for the caller that submitted it.
    class Ticket
    {
    public:
        // True once the job ended within in_wait; out_status is then the HTTP status (0 when the
        // request failed or was given up).
        bool Wait(std::chrono::milliseconds in_wait, long& out_status);
        // The cleanup's: the job ended.
        void Finish(long in_status);

    private:
        std::mutex m_lock;
        std::condition_variable m_ended;
        bool m_isDone = false;
        long m_status = 0;
    };

    // The requests that end one query, each configured on a handle of its own: the DELETE of the
    // query by its id (/v1/query/<id>), the GET of the query's state there, whose answer the
    // transfer keeps, and the DELETE of the link of the submission's answer (null: none).
    struct QueryEnd
    {
        std::unique_ptr<RESTTransfer> m_delete;
        std::unique_ptr<RESTTransfer> m_getState;
        std::unique_ptr<RESTTransfer> m_deleteLink;
    };

    // A configured request (a DELETE) to run in the background; in_description names it in the log.
    static std::shared_ptr<Ticket> Submit(std::unique_ptr<RESTTransfer> in_request, std::string in_description);

    // Cancels the query in_queryId: both DELETEs at once, then the query's state until the server
    // shows the query ended (cancelling it again while it runs on), within CLEANUP_BUDGET. The
    // server ignores a DELETE by id while it is still creating the query, but holds the DELETE of
    // the submission's link (a queued query's own) for the query's creation: a query the server
    // does not know (yet) counts as ended once that DELETE was answered. The ticket ends with the
    // DELETEs: their best HTTP status.
    static std::shared_ptr<Ticket> SubmitCancel(std::string in_queryId, QueryEnd in_end);

    // A submission already on its way whose caller stopped waiting: its answer is read to the end
    // and the query it names is cancelled as SubmitCancel does, with in_end's requests whose URL is
    // in_queryUrlPrefix followed by the query id (without a link: nobody asked for the query's
    // pages, so the server creates no query for it).
    static void SubmitOrphan(std::unique_ptr<RESTTransfer> in_submission, QueryEnd in_end,
                             std::string in_queryUrlPrefix);

    // Where the jobs log (the driver's log); null: nowhere.
    static void SetLog(Support::ILogger* in_log);

    // Waits up to in_wait for the jobs still running, gives up the others (logging each) and stops
    // the thread. Later submissions start it again.
    static void Shutdown(std::chrono::milliseconds in_wait);

    // For tests: waits until no job is left, at most in_wait; true when none is.
    static bool WaitUntilIdle(std::chrono::milliseconds in_wait);
};

} // namespace Corvo::Presto
