// Requests whose answers nobody waits for: the DELETE that cancels a query or ends its pending
// pages, and a submission whose caller stopped waiting (a cancel, a timeout) while its answer may
// still name a query that must not go on running. One background thread drives them, each within
// CLEANUP_BUDGET; whatever does not end in time is given up, and the log says so. So a cancel or
// a close never makes the application wait on a server that does not answer.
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

    // A configured request (a DELETE) to run in the background; in_description names it in the log.
    static std::shared_ptr<Ticket> Submit(std::unique_ptr<RESTTransfer> in_request, std::string in_description);

    // A submission already on its way whose caller stopped waiting: its answer is read to the end
    // and the query it names is cancelled with in_cancel, a configured DELETE whose URL is
    // in_cancelUrlPrefix followed by the query id.
    static void SubmitOrphan(std::unique_ptr<RESTTransfer> in_submission, std::unique_ptr<RESTTransfer> in_cancel,
                             std::string in_cancelUrlPrefix);

    // Where the jobs log (the driver's log); null: nowhere.
    static void SetLog(Support::ILogger* in_log);

    // Waits up to in_wait for the jobs still running, gives up the others (logging each) and stops
    // the thread. Later submissions start it again.
    static void Shutdown(std::chrono::milliseconds in_wait);

    // For tests: waits until no job is left, at most in_wait; true when none is.
    static bool WaitUntilIdle(std::chrono::milliseconds in_wait);
};

} // namespace Corvo::Presto
