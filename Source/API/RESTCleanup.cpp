#include "RESTCleanup.h"

#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRJson.h"
#include "ProcessExit.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <list>
#include <optional>
#include <thread>
#include <vector>

namespace Corvo::Presto {

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* CLASS_NAME = "RESTCleanup";
// How long the jobs may go on once the process's exit began: as long as the driver's unload
// waits for them.
constexpr std::chrono::seconds EXIT_GRACE{1};
// Steps of the running jobs come this often; a new job or a shutdown wakes the thread at once.
constexpr std::chrono::milliseconds STEP_INTERVAL{20};
constexpr long BUDGET_SECONDS = RESTCleanup::CLEANUP_BUDGET.count();
// The pauses between the attempts of a request, and between two looks at a cancelled query's state.
constexpr std::chrono::milliseconds RETRY_PAUSE{100};
constexpr std::chrono::milliseconds MAX_RETRY_PAUSE{1000};

// One request of a job. A request that got no answer or met an overloaded server goes out again
// after a pause that grows with each attempt, within the job's deadline.
struct Exchange
{
    std::unique_ptr<RESTTransfer> m_transfer;
    // Started and not ended.
    bool m_isActive = false;
    // The HTTP status once ended (0: no answer).
    long m_status = 0;
    std::optional<Clock::time_point> m_retryAt;
    std::chrono::milliseconds m_retryPause{RETRY_PAUSE};

    void Start()
    {
        m_retryAt.reset();
        m_retryPause = RETRY_PAUSE;
        m_status = 0;
        m_transfer->Start();
        m_isActive = true;
    }
};

struct Job
{
    enum Phase
    {
        // A stopped submission, until its answer names the query.
        SUBMISSION,
        // The DELETEs.
        REQUEST,
        // A cancelled query's state, until the server shows it ended.
        CONFIRM
    };

    std::unique_ptr<RESTTransfer> m_submission;
    Exchange m_request;
    Exchange m_deleteLink;
    Exchange m_getState;
    // The query a cancel is for (empty for a lone DELETE), and the URL prefix of an orphan's.
    std::string m_queryId;
    std::string m_queryUrlPrefix;
    std::string m_description;
    std::shared_ptr<RESTCleanup::Ticket> m_ticket;
    Phase m_phase = REQUEST;
    Clock::time_point m_deadline;
    // While confirming: the next look at the query's state, and the pause before the one after.
    std::optional<Clock::time_point> m_nextLookAt;
    std::chrono::milliseconds m_lookPause{RETRY_PAUSE};
};

// A DELETE that did not reach the server, or that an overloaded server or a gateway refused, is
// worth another attempt; an answer of the server itself (done, unknown query) is final.
bool IsWorthRetrying(long in_status)
{
    return (0 == in_status) || (429 == in_status) || ((in_status >= 502) && (in_status <= 504));
}

long StatusOf(RESTTransfer& in_transfer)
{
    long status = 0;
    if ((CURLE_OK != in_transfer.GetResult()) ||
        (CURLE_OK != curl_easy_getinfo(in_transfer.GetHandle(), CURLINFO_RESPONSE_CODE, &status)))
        return 0;
    return status;
}

// A string member of a JSON answer (a submission's "id", a query's "state"); empty when it has none.
std::string StringMember(const std::string& in_body, const char* in_name)
{
    rapidjson::Document document;
    if (ParseJson(document, in_body.data(), in_body.size()).IsError())
        return std::string();
    return JsonStringMember(document, in_name);
}

bool IsFinalState(const std::string& in_state)
{
    return ("FINISHED" == in_state) || ("FAILED" == in_state);
}

std::string Escape(const std::string& in_text)
{
    char* escaped = curl_easy_escape(nullptr, in_text.data(), static_cast<int>(in_text.size()));
    if (nullptr == escaped)
        return std::string();
    std::string result(escaped);
    curl_free(escaped);
    return result;
}

// A cancel's DELETEs begin.
void StartDeletes(Job& io_job, const std::string& in_queryId)
{
    io_job.m_queryId = in_queryId;
    io_job.m_description = "Cancel of query " + in_queryId;
    io_job.m_phase = Job::REQUEST;
    io_job.m_deadline = Clock::now() + RESTCleanup::CLEANUP_BUDGET;
    io_job.m_request.Start();
    if (io_job.m_deleteLink.m_transfer)
        io_job.m_deleteLink.Start();
}

class Worker
{
public:
    static Worker& Get()
    {
        // Never destroyed: a process that exits without unloading the driver ends the thread
        // with itself, and no static destructor may meet it running.
        static Worker* s_worker = new Worker();
        return *s_worker;
    }

    void Add(std::unique_ptr<Job> in_job)
    {
        // The submitting thread holds the process's exit until the thread has taken the job with
        // the exit's work open: a cancel submitted just before the process ends (SQLCancel, then
        // a return from main; a fetch cut by the exit) still goes out.
        const Support::ProcessExit::Work submitting;
        std::unique_lock<std::mutex> lock(m_lock);
        m_pending.push_back(std::move(in_job));
        ++m_jobCount;
        const std::uint64_t number = ++m_submitted;
        if (!m_isRunning)
        {
            m_isStopping = false;
            m_isRunning = true;
            m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
        if (!m_isWorking)
            m_taken.wait_for(lock, RESTCleanup::CALLER_WAIT, [&] { return m_takenCount >= number; });
    }

    void Shutdown(std::chrono::milliseconds in_wait)
    {
        std::thread thread;
        {
            std::unique_lock<std::mutex> lock(m_lock);
            m_stopAt = Clock::now() + in_wait;
            m_isStopping = true;
            m_wake.notify_all();
            thread = std::move(m_thread);
        }
        if (thread.joinable())
            thread.join();
        std::lock_guard<std::mutex> lock(m_lock);
        m_isRunning = false;
        m_isStopping = false;
    }

    bool WaitUntilIdle(std::chrono::milliseconds in_wait)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_idle.wait_for(lock, in_wait, [this] { return 0 == m_jobCount; });
    }

    void SetLog(Support::ILogger* in_log) { m_log.store(in_log); }

private:
    Support::ILogger* Log() const { return m_log.load(); }

    void Run()
    {
        std::list<std::unique_ptr<Job>> active;
        // Open while jobs are active: their steps touch the driver's static objects (the
        // transfers, the log), so the process's exit waits for them, within EXIT_GRACE.
        std::optional<Support::ProcessExit::Work> working;
        std::optional<Clock::time_point> exitStopAt;
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;)
        {
            if (!m_pending.empty() && !working)
            {
                // Open before the jobs are taken, which their submitters wait for. Once the exit
                // has stopped waiting, this never returns.
                lock.unlock();
                working.emplace();
                lock.lock();
                m_isWorking = true;
            }
            for (auto& job : m_pending)
                active.push_back(std::move(job));
            m_pending.clear();
            if (m_takenCount != m_submitted)
            {
                m_takenCount = m_submitted;
                m_taken.notify_all();
            }
            const bool stopping = m_isStopping;
            const Clock::time_point now = Clock::now();
            // At the process's exit the cancels of the queries it leaves still go out, as at the
            // driver's unload, but what does not end in time is given up.
            if (!exitStopAt && Support::ProcessExit::HasBegun())
                exitStopAt = now + EXIT_GRACE;
            const bool late = (stopping && (now >= m_stopAt)) || (exitStopAt && (now >= *exitStopAt));
            if (active.empty())
            {
                working.reset();
                m_isWorking = false;
                if (stopping)
                    break;
                // Idle until the next job or the driver's unload.
                m_wake.wait(lock, [this] { return !m_pending.empty() || m_isStopping; });
                continue;
            }
            lock.unlock();
            std::size_t ended = 0;
            for (auto it = active.begin(); it != active.end();)
            {
                if (late)
                {
                    Abandon(**it);
                }
                else if (!AdvanceSafely(**it))
                {
                    ++it;
                    continue;
                }
                it = active.erase(it);
                ++ended;
            }
            lock.lock();
            m_jobCount -= ended;
            if (0 == m_jobCount)
                m_idle.notify_all();
            if (!active.empty() && m_pending.empty() && !m_isStopping)
                m_wake.wait_for(lock, STEP_INTERVAL);
            else if (!active.empty())
            {
                // Stopping: the steps go on until the wait allowed for them has passed.
                lock.unlock();
                std::this_thread::sleep_for(STEP_INTERVAL);
                lock.lock();
            }
        }
        m_isRunning = false;
    }

    // A failure of one job (memory) ends that job, never the thread or the process.
    bool AdvanceSafely(Job& io_job) noexcept
    {
        try
        {
            return Advance(io_job);
        }
        catch (...)
        {
            Finish(io_job, 0);
            return true;
        }
    }

    // One step of a request; true once it has ended (its status then in m_status).
    bool StepRequest(Exchange& io_exchange, const Job& in_job)
    {
        if (!io_exchange.m_isActive)
            return true;
        const Clock::time_point now = Clock::now();
        if (io_exchange.m_retryAt)
        {
            if (now < *io_exchange.m_retryAt)
                return false;
            io_exchange.m_retryAt.reset();
            io_exchange.m_transfer->Start();
        }
        if (!io_exchange.m_transfer->Step(std::chrono::milliseconds(0)))
        {
            if (now < in_job.m_deadline)
                return false;
            CORVO_LOG_WARNING(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                              "%s: no answer within %ld seconds; given up.", in_job.m_description.c_str(),
                              BUDGET_SECONDS);
            io_exchange.m_status = 0;
            io_exchange.m_isActive = false;
            return true;
        }
        const long status = StatusOf(*io_exchange.m_transfer);
        // Under load a cancel may meet a refused connection or a busy gateway: it is tried again
        // until its budget is spent, so that the query does not run on for nobody.
        if (IsWorthRetrying(status) && (now + io_exchange.m_retryPause < in_job.m_deadline))
        {
            CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                            "%s: failed (HTTP status %ld, %s); trying again.", in_job.m_description.c_str(), status,
                            curl_easy_strerror(io_exchange.m_transfer->GetResult()));
            io_exchange.m_retryAt = now + io_exchange.m_retryPause;
            io_exchange.m_retryPause = std::min(io_exchange.m_retryPause * 2, MAX_RETRY_PAUSE);
            return false;
        }
        io_exchange.m_status = status;
        io_exchange.m_isActive = false;
        return true;
    }

    void LogDeleteResult(const Exchange& in_exchange, const std::string& in_what)
    {
        const long status = in_exchange.m_status;
        if ((status >= 200) && (status <= 299))
        {
            CORVO_LOG_INFO(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance", "%s: done (HTTP status %ld).",
                           in_what.c_str(), status);
        }
        else if (0 != status)
        {
            CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance", "%s: failed (HTTP status %ld, %s).",
                            in_what.c_str(), status, curl_easy_strerror(in_exchange.m_transfer->GetResult()));
        }
    }

    // One step; true when the job has ended.
    bool Advance(Job& io_job)
    {
        switch (io_job.m_phase)
        {
            case Job::SUBMISSION:
                return AdvanceSubmission(io_job);
            case Job::REQUEST:
                return AdvanceDeletes(io_job);
            case Job::CONFIRM:
                return AdvanceConfirm(io_job);
        }
        return true;
    }

    bool AdvanceSubmission(Job& io_job)
    {
        if (!io_job.m_submission->Step(std::chrono::milliseconds(0)))
        {
            if (Clock::now() < io_job.m_deadline)
                return false;
            CORVO_LOG_WARNING(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                              "A stopped submission got no answer within %ld seconds: the query it may have "
                              "started was not cancelled.",
                              BUDGET_SECONDS);
            Finish(io_job, 0);
            return true;
        }
        const std::string id = (200 == StatusOf(*io_job.m_submission))
                                   ? StringMember(io_job.m_submission->GetOwnBody(), "id")
                                   : std::string();
        io_job.m_submission.reset();
        if (id.empty())
        {
            CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                            "A stopped submission ended without starting a query.");
            Finish(io_job, 0);
            return true;
        }
        CORVO_LOG_INFO(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                       "A stopped submission started query %s; cancelling it.", id.c_str());
        const std::string url = io_job.m_queryUrlPrefix + Escape(id);
        curl_easy_setopt(io_job.m_request.m_transfer->GetHandle(), CURLOPT_URL, url.c_str());
        const std::string stateUrl = url + "?" + RESTCleanup::STATE_QUERY;
        curl_easy_setopt(io_job.m_getState.m_transfer->GetHandle(), CURLOPT_URL, stateUrl.c_str());
        StartDeletes(io_job, id);
        return false;
    }

    bool AdvanceDeletes(Job& io_job)
    {
        // Both go on together: neither waits for the other's retries.
        const bool requestEnded = StepRequest(io_job.m_request, io_job);
        if (!StepRequest(io_job.m_deleteLink, io_job) || !requestEnded)
            return false;
        LogDeleteResult(io_job.m_request, io_job.m_description);
        long status = io_job.m_request.m_status;
        if (io_job.m_deleteLink.m_transfer)
        {
            LogDeleteResult(io_job.m_deleteLink, io_job.m_description + " by its first link");
            const long linkStatus = io_job.m_deleteLink.m_status;
            if (((status < 200) || (status > 299)) && (linkStatus >= 200) && (linkStatus <= 299))
                status = linkStatus;
        }
        FinishTicket(io_job, status);
        if (!io_job.m_getState.m_transfer)
        {
            Finish(io_job, status);
            return true;
        }
        io_job.m_phase = Job::CONFIRM;
        io_job.m_description = "The end of query " + io_job.m_queryId;
        io_job.m_deadline = Clock::now() + RESTCleanup::CLEANUP_BUDGET;
        io_job.m_getState.Start();
        return false;
    }

    // The cancelled query's state, asked for until the server shows the query ended; a query that
    // runs on is cancelled again.
    bool AdvanceConfirm(Job& io_job)
    {
        if (io_job.m_nextLookAt)
        {
            if (Clock::now() < *io_job.m_nextLookAt)
                return false;
            if (Clock::now() >= io_job.m_deadline)
            {
                CORVO_LOG_WARNING(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                                  "%s was not confirmed within %ld seconds; given up.",
                                  io_job.m_description.c_str(), BUDGET_SECONDS);
                Finish(io_job, 0);
                return true;
            }
            io_job.m_nextLookAt.reset();
            io_job.m_getState.Start();
        }
        // A cancel made again runs to its end before the next look.
        if (io_job.m_request.m_isActive)
        {
            if (!StepRequest(io_job.m_request, io_job))
                return false;
            LogDeleteResult(io_job.m_request, "Cancel of query " + io_job.m_queryId);
            LookAgainLater(io_job);
            return false;
        }
        if (!StepRequest(io_job.m_getState, io_job))
            return false;
        const long status = io_job.m_getState.m_status;
        const char* id = io_job.m_queryId.c_str();
        if (200 == status)
        {
            const std::string state = StringMember(io_job.m_getState.m_transfer->GetOwnBody(), "state");
            if (IsFinalState(state) || state.empty())
            {
                CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance", "Query %s: %s.", id,
                                state.empty() ? "its state does not read" : state.c_str());
                Finish(io_job, 0);
                return true;
            }
            CORVO_LOG_INFO(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                           "Query %s is still %s after its cancel; cancelling it again.", id, state.c_str());
            io_job.m_request.Start();
            return false;
        }
        if ((404 == status) || (410 == status))
        {
            // Unknown to the server: ended long enough ago to be forgotten, never created, or
            // still being created. The DELETE of the submission's link, once answered, holds for
            // the creation; without it the query may yet appear.
            const long linkStatus = io_job.m_deleteLink.m_status;
            const bool linkAnswered = ((linkStatus >= 200) && (linkStatus <= 299)) || (404 == linkStatus) ||
                                      (410 == linkStatus);
            if (!io_job.m_deleteLink.m_transfer || linkAnswered)
            {
                CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                                "Query %s is not (or no longer) known to the server; its cancel holds.", id);
                Finish(io_job, 0);
                return true;
            }
            LookAgainLater(io_job);
            return false;
        }
        // Refused (credentials) or no answer in time: nothing more to learn.
        if (0 != status)
        {
            CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                            "%s cannot be confirmed (HTTP status %ld).", io_job.m_description.c_str(), status);
        }
        Finish(io_job, 0);
        return true;
    }

    static void LookAgainLater(Job& io_job)
    {
        io_job.m_nextLookAt = Clock::now() + io_job.m_lookPause;
        io_job.m_lookPause = std::min(io_job.m_lookPause * 2, MAX_RETRY_PAUSE);
    }

    void Abandon(Job& io_job)
    {
        CORVO_LOG_WARNING(Log(), PR_LOG_NAMESPACE, CLASS_NAME, __func__, "%s: given up at driver shutdown.",
                          (Job::SUBMISSION == io_job.m_phase) ? "A stopped submission" : io_job.m_description.c_str());
        Finish(io_job, 0);
    }

    static void FinishTicket(Job& io_job, long in_status)
    {
        if (io_job.m_ticket)
            io_job.m_ticket->Finish(in_status);
        io_job.m_ticket.reset();
    }

    static void Finish(Job& io_job, long in_status)
    {
        // The handles close here, on the thread that drove them.
        io_job.m_submission.reset();
        io_job.m_request.m_transfer.reset();
        io_job.m_deleteLink.m_transfer.reset();
        io_job.m_getState.m_transfer.reset();
        FinishTicket(io_job, in_status);
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    // Jobs submitted and taken so far; m_taken tells the submitters.
    std::condition_variable m_taken;
    std::uint64_t m_submitted = 0;
    std::uint64_t m_takenCount = 0;
    std::vector<std::unique_ptr<Job>> m_pending;
    std::size_t m_jobCount = 0;
    // The thread holds the exit's work: it takes every pending job before it lets the work go.
    bool m_isWorking = false;
    std::thread m_thread;
    bool m_isRunning = false;
    bool m_isStopping = false;
    Clock::time_point m_stopAt;
    std::atomic<Support::ILogger*> m_log{nullptr};
};
} // namespace

bool RESTCleanup::Ticket::Wait(std::chrono::milliseconds in_wait, long& out_status)
{
    std::unique_lock<std::mutex> lock(m_lock);
    if (!m_ended.wait_for(lock, in_wait, [this] { return m_isDone; }))
        return false;
    out_status = m_status;
    return true;
}

void RESTCleanup::Ticket::Finish(long in_status)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_status = in_status;
    m_isDone = true;
    m_ended.notify_all();
}

std::shared_ptr<RESTCleanup::Ticket> RESTCleanup::Submit(std::unique_ptr<RESTTransfer> in_request,
                                                         std::string in_description)
{
    auto job = std::make_unique<Job>();
    job->m_ticket = std::make_shared<Ticket>();
    auto ticket = job->m_ticket;
    job->m_description = std::move(in_description);
    job->m_request.m_transfer = std::move(in_request);
    job->m_request.m_transfer->ForgetCaller();
    job->m_phase = Job::REQUEST;
    job->m_deadline = Clock::now() + CLEANUP_BUDGET;
    job->m_request.Start();
    Worker::Get().Add(std::move(job));
    return ticket;
}

namespace {
std::unique_ptr<Job> CancelJob(RESTCleanup::QueryEnd in_end)
{
    auto job = std::make_unique<Job>();
    job->m_request.m_transfer = std::move(in_end.m_delete);
    job->m_getState.m_transfer = std::move(in_end.m_getState);
    job->m_deleteLink.m_transfer = std::move(in_end.m_deleteLink);
    for (Exchange* exchange : {&job->m_request, &job->m_getState, &job->m_deleteLink})
    {
        if (exchange->m_transfer)
            exchange->m_transfer->ForgetCaller();
    }
    return job;
}
} // namespace

std::shared_ptr<RESTCleanup::Ticket> RESTCleanup::SubmitCancel(std::string in_queryId, QueryEnd in_end)
{
    std::unique_ptr<Job> job = CancelJob(std::move(in_end));
    job->m_ticket = std::make_shared<Ticket>();
    auto ticket = job->m_ticket;
    StartDeletes(*job, in_queryId);
    Worker::Get().Add(std::move(job));
    return ticket;
}

void RESTCleanup::SubmitOrphan(std::unique_ptr<RESTTransfer> in_submission, QueryEnd in_end,
                               std::string in_queryUrlPrefix)
{
    // Nobody asked for the query's pages: the server never creates it, and the link is not needed.
    in_end.m_deleteLink.reset();
    std::unique_ptr<Job> job = CancelJob(std::move(in_end));
    job->m_submission = std::move(in_submission);
    job->m_submission->ForgetCaller();
    job->m_queryUrlPrefix = std::move(in_queryUrlPrefix);
    job->m_phase = Job::SUBMISSION;
    job->m_deadline = Clock::now() + CLEANUP_BUDGET;
    Worker::Get().Add(std::move(job));
}

void RESTCleanup::SetLog(Support::ILogger* in_log)
{
    Worker::Get().SetLog(in_log);
}

void RESTCleanup::Shutdown(std::chrono::milliseconds in_wait)
{
    Worker::Get().Shutdown(in_wait);
}

bool RESTCleanup::WaitUntilIdle(std::chrono::milliseconds in_wait)
{
    return Worker::Get().WaitUntilIdle(in_wait);
}

} // namespace Corvo::Presto
