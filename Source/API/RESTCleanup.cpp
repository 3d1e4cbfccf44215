#include "RESTCleanup.h"

#include "LogAndTrace.h"
#include "PRConstants.h"
#include "PRJson.h"

#include <algorithm>
#include <atomic>
#include <list>
#include <optional>
#include <thread>
#include <vector>

namespace Corvo::Presto {

namespace {
using Clock = std::chrono::steady_clock;
constexpr const char* CLASS_NAME = "RESTCleanup";
// Steps of the running jobs come this often; a new job or a shutdown wakes the thread at once.
constexpr std::chrono::milliseconds STEP_INTERVAL{20};
constexpr long BUDGET_SECONDS = RESTCleanup::CLEANUP_BUDGET.count();
// The pauses between the attempts of a DELETE.
constexpr std::chrono::milliseconds RETRY_PAUSE{100};
constexpr std::chrono::milliseconds MAX_RETRY_PAUSE{1000};

struct Job
{
    enum Phase
    {
        // A stopped submission, until its answer names the query.
        SUBMISSION,
        // The DELETE.
        REQUEST
    };

    std::unique_ptr<RESTTransfer> m_submission;
    std::unique_ptr<RESTTransfer> m_request;
    std::string m_cancelUrlPrefix;
    std::string m_description;
    std::shared_ptr<RESTCleanup::Ticket> m_ticket;
    Phase m_phase = REQUEST;
    Clock::time_point m_deadline;
    // A DELETE that failed goes out again at this time (none while it runs), after a pause that
    // grows with each attempt.
    std::optional<Clock::time_point> m_retryAt;
    std::chrono::milliseconds m_retryPause{RETRY_PAUSE};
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

// The query id of a submission's answer; empty when it names none.
std::string QueryIdOf(const std::string& in_body)
{
    rapidjson::Document document;
    if (ParseJson(document, in_body.data(), in_body.size()).IsError() || !document.IsObject())
        return std::string();
    const auto id = document.FindMember("id");
    if ((document.MemberEnd() == id) || !id->value.IsString())
        return std::string();
    return std::string(id->value.GetString(), id->value.GetStringLength());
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
        std::lock_guard<std::mutex> lock(m_lock);
        m_pending.push_back(std::move(in_job));
        ++m_jobCount;
        if (!m_isRunning)
        {
            m_isStopping = false;
            m_isRunning = true;
            m_thread = std::thread([this] { Run(); });
        }
        m_wake.notify_all();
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
        std::unique_lock<std::mutex> lock(m_lock);
        for (;;)
        {
            for (auto& job : m_pending)
                active.push_back(std::move(job));
            m_pending.clear();
            const bool stopping = m_isStopping;
            const bool late = stopping && (Clock::now() >= m_stopAt);
            if (active.empty())
            {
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

    // One step; true when the job has ended.
    bool Advance(Job& io_job)
    {
        const bool expired = Clock::now() >= io_job.m_deadline;
        if (Job::SUBMISSION == io_job.m_phase)
        {
            if (!io_job.m_submission->Step(std::chrono::milliseconds(0)))
            {
                if (!expired)
                    return false;
                CORVO_LOG_WARNING(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                                  "A stopped submission got no answer within %ld seconds: the query it may have "
                                  "started was not cancelled.",
                                  BUDGET_SECONDS);
                Finish(io_job, 0);
                return true;
            }
            const std::string id =
                (200 == StatusOf(*io_job.m_submission)) ? QueryIdOf(io_job.m_submission->GetOwnBody()) : std::string();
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
            io_job.m_description = "Cancel of query " + id;
            curl_easy_setopt(io_job.m_request->GetHandle(), CURLOPT_URL,
                             (io_job.m_cancelUrlPrefix + Escape(id)).c_str());
            io_job.m_request->Start();
            io_job.m_phase = Job::REQUEST;
            io_job.m_deadline = Clock::now() + RESTCleanup::CLEANUP_BUDGET;
            return false;
        }
        if (io_job.m_retryAt)
        {
            if (Clock::now() < *io_job.m_retryAt)
                return false;
            io_job.m_retryAt.reset();
            io_job.m_request->Start();
        }
        if (!io_job.m_request->Step(std::chrono::milliseconds(0)))
        {
            if (!expired)
                return false;
            CORVO_LOG_WARNING(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                              "%s: no answer within %ld seconds; given up.", io_job.m_description.c_str(),
                              BUDGET_SECONDS);
            Finish(io_job, 0);
            return true;
        }
        const long status = StatusOf(*io_job.m_request);
        // Under load a cancel may meet a refused connection or a busy gateway: it is tried again
        // until its budget is spent, so that the query does not run on for nobody.
        if (IsWorthRetrying(status) && (Clock::now() + io_job.m_retryPause < io_job.m_deadline))
        {
            CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance",
                            "%s: failed (HTTP status %ld, %s); trying again.", io_job.m_description.c_str(), status,
                            curl_easy_strerror(io_job.m_request->GetResult()));
            io_job.m_retryAt = Clock::now() + io_job.m_retryPause;
            io_job.m_retryPause = std::min(io_job.m_retryPause * 2, MAX_RETRY_PAUSE);
            return false;
        }
        if ((status >= 200) && (status <= 299))
        {
            CORVO_LOG_INFO(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance", "%s: done (HTTP status %ld).",
                           io_job.m_description.c_str(), status);
        }
        else
        {
            CORVO_LOG_DEBUG(Log(), PR_LOG_NAMESPACE, CLASS_NAME, "Advance", "%s: failed (HTTP status %ld, %s).",
                            io_job.m_description.c_str(), status, curl_easy_strerror(io_job.m_request->GetResult()));
        }
        Finish(io_job, status);
        return true;
    }

    void Abandon(Job& io_job)
    {
        CORVO_LOG_WARNING(Log(), PR_LOG_NAMESPACE, CLASS_NAME, __func__, "%s: given up at driver shutdown.",
                          (Job::SUBMISSION == io_job.m_phase) ? "A stopped submission" : io_job.m_description.c_str());
        Finish(io_job, 0);
    }

    static void Finish(Job& io_job, long in_status)
    {
        // The handles close here, on the thread that drove them.
        io_job.m_submission.reset();
        io_job.m_request.reset();
        if (io_job.m_ticket)
            io_job.m_ticket->Finish(in_status);
    }

    std::mutex m_lock;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::vector<std::unique_ptr<Job>> m_pending;
    std::size_t m_jobCount = 0;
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
    job->m_request = std::move(in_request);
    job->m_request->ForgetCaller();
    job->m_request->Start();
    job->m_phase = Job::REQUEST;
    job->m_deadline = Clock::now() + CLEANUP_BUDGET;
    Worker::Get().Add(std::move(job));
    return ticket;
}

void RESTCleanup::SubmitOrphan(std::unique_ptr<RESTTransfer> in_submission, std::unique_ptr<RESTTransfer> in_cancel,
                               std::string in_cancelUrlPrefix)
{
    auto job = std::make_unique<Job>();
    job->m_submission = std::move(in_submission);
    job->m_submission->ForgetCaller();
    job->m_request = std::move(in_cancel);
    job->m_request->ForgetCaller();
    job->m_cancelUrlPrefix = std::move(in_cancelUrlPrefix);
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
