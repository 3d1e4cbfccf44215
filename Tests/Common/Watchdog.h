// Ends the test process with a failure when the guarded code has not returned within its limit:
// a hang becomes a failed test, never a stuck suite.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

namespace CorvoTest {
class Watchdog
{
public:
    Watchdog(std::chrono::milliseconds in_limit, std::string in_what) : m_what(std::move(in_what))
    {
        m_thread = std::thread([this, in_limit] {
            std::unique_lock<std::mutex> lock(m_lock);
            if (!m_done.wait_for(lock, in_limit, [this] { return m_isDone; }))
            {
                std::fprintf(stderr, "WATCHDOG: %s did not end within %lld ms\n", m_what.c_str(),
                             static_cast<long long>(in_limit.count()));
                std::fflush(nullptr);
                std::_Exit(3);
            }
        });
    }

    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(m_lock);
            m_isDone = true;
        }
        m_done.notify_all();
        m_thread.join();
    }

    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

private:
    std::string m_what;
    std::mutex m_lock;
    std::condition_variable m_done;
    bool m_isDone = false;
    std::thread m_thread;
};
} // namespace CorvoTest
