// The fault-injecting HTTP stub of Tests/Integration/trino_stub.py, run as a child process for
// the length of a test suite, and a logger that keeps every line it is given.
#pragma once

#include "ILogger.h"
#include "tools/strutil.h"

#include <curl/curl.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

// Passed to posix_spawn so the stub inherits this process's environment.
extern char** environ;

namespace CorvoTest {
class StubServer
{
public:
    // Starts python3 on the stub script, with a pipe on the child's stdin and one on its stdout.
    // It reads the port from the first stdout line. If a pipe, the spawn or the read fails, m_port
    // stays 0, which the fixtures assert against.
    StubServer()
    {
        int input[2];
        int output[2];
        if ((0 != pipe(input)) || (0 != pipe(output)))
        {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, input[0], 0);
        posix_spawn_file_actions_adddup2(&actions, output[1], 1);
        // The child closes its copies of the parent's ends; otherwise its own copy of input[1]
        // would keep its stdin from ever reaching end-of-file.
        posix_spawn_file_actions_addclose(&actions, input[1]);
        posix_spawn_file_actions_addclose(&actions, output[0]);
        const std::string script = std::string(CORVO_SOURCE_ROOT) + "/Tests/Integration/trino_stub.py";
        char* argv[] = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()), nullptr};
        if (0 == posix_spawn(&m_pid, "/usr/bin/python3", &actions, nullptr, argv, environ))
        {
            close(input[0]);
            close(output[1]);
            // The parent keeps only the write end of stdin, open for the stub's whole lifetime.
            m_input = input[1];
            FILE* out = fdopen(output[0], "r");
            char line[32] = {};
            // Only the first line is read, at most 31 characters; atoi gives 0 when the line is
            // not a number.
            if ((nullptr != out) && (nullptr != std::fgets(line, sizeof(line), out)))
            {
                m_port = std::atoi(line);
            }
            if (nullptr != out)
            {
                // Closing the stream also closes output[0]; nothing more is read from the child's
                // stdout.
                std::fclose(out);
            }
        }
        posix_spawn_file_actions_destroy(&actions);
    }

    // Closing stdin gives the child end-of-file; waitpid then blocks until the child exits and
    // reaps it.
    ~StubServer()
    {
        if (m_input >= 0)
        {
            close(m_input);
        }
        if (m_pid > 0)
        {
            int status = 0;
            waitpid(m_pid, &status, 0);
        }
    }

    int Port() const { return m_port; }
    // Always loopback; only the port comes from the stub.
    std::string HostAndPort() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::string Url(const std::string& in_path) const { return "http://" + HostAndPort() + in_path; }

    // Queues answers: a JSON array of answer objects (see trino_stub.py).
    void Script(const std::string& in_responsesJson) { Call("/__script", "{\"responses\": " + in_responsesJson + "}"); }
    void Reset() { Call("/__reset", "{}"); }
    // Lets the answers that the gate holds ("hold" in the script) go.
    void Release(const std::string& in_gate) { Call("/__release", "{\"gate\": \"" + in_gate + "\"}"); }

    // The requests the stub received since the last reset.
    rapidjson::Document Requests()
    {
        rapidjson::Document document;
        const std::string text = Call("/__requests", std::string());
        document.Parse(text.c_str());
        return document;
    }

    // The value of a header of a recorded request, or "<absent>".
    static std::string Header(const rapidjson::Value& in_request, const char* in_name)
    {
        // Names match without regard to case, and repeated headers are joined with "\n": values
        // "a" then "b" give "a\nb".
        std::string found = "<absent>";
        for (const auto& pair : in_request["headers"].GetArray())
        {
            if (Corvo::EqualsIgnoreCase(std::string_view(pair[0].GetString()), std::string_view(in_name)))
            {
                found = (found == "<absent>") ? pair[1].GetString() : found + "\n" + pair[1].GetString();
            }
        }
        return found;
    }

private:
    // libcurl write callback. It appends size*count bytes, and returning that same count tells
    // libcurl that all the data was consumed.
    static std::size_t Collect(char* in_data, std::size_t in_size, std::size_t in_count, void* in_text)
    {
        static_cast<std::string*>(in_text)->append(in_data, in_size * in_count);
        return in_size * in_count;
    }

    // Uses one easy handle per call. A non-empty body makes it a POST and an empty one a GET. A
    // transport error is only a non-fatal test failure, and the HTTP status is never checked, so
    // the caller gets whatever body arrived.
    std::string Call(const std::string& in_path, const std::string& in_body)
    {
        std::string answer;
        CURL* handle = curl_easy_init();
        const std::string url = Url(in_path);
        curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
        // An empty proxy keeps libcurl from using any proxy in the environment for loopback calls.
        curl_easy_setopt(handle, CURLOPT_PROXY, "");
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &answer);
        if (!in_body.empty())
        {
            curl_easy_setopt(handle, CURLOPT_POSTFIELDS, in_body.c_str());
        }
        EXPECT_EQ(CURLE_OK, curl_easy_perform(handle)) << url;
        curl_easy_cleanup(handle);
        return answer;
    }

    // Sentinels that the destructor uses to skip closing or waiting when the constructor did not
    // get that far.
    pid_t m_pid = -1;
    int m_input = -1;
    int m_port = 0;
};

// A suite whose tests share one stub, reset before each test.
class StubServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { s_stub = new StubServer(); }
    static void TearDownTestSuite()
    {
        delete s_stub;
        s_stub = nullptr;
    }

    void SetUp() override
    {
        ASSERT_NE(0, s_stub->Port());
        s_stub->Reset();
    }

    // An inline static needs no out-of-class definition, unlike the test suite's own copy.
    static inline StubServer* s_stub = nullptr;
};

// Keeps every formatted line; level chosen by the test.
class KeepingLogger : public Corvo::Support::ILogger
{
public:
    // Keeps every level by default; a test can pass a higher level to cut out lower ones.
    explicit KeepingLogger(Corvo::Support::LogLevel in_level = Corvo::Support::LOG_TRACE) : m_level(in_level) {}

    std::string& GetLocale() override { return m_locale; }
    Corvo::Support::LogLevel GetLogLevel() override { return m_level; }
// Each logging call ignores its first two strings, formats into a 64 KiB buffer, so longer text is
// truncated, and stores "Operation|function|text" under the mutex.
#define CORVO_KEEP(Operation)                                                                                          \
    void Operation(const char*, const char*, const char* in_function, const char* in_format, ...) override             \
    {                                                                                                                  \
        va_list args;                                                                                                  \
        va_start(args, in_format);                                                                                     \
        std::vector<char> text(65536);                                                                                 \
        std::vsnprintf(text.data(), text.size(), in_format, args);                                                     \
        va_end(args);                                                                                                  \
        std::lock_guard<std::mutex> lock(m_mutex);                                                                     \
        m_lines.push_back(std::string(#Operation) + "|" + in_function + "|" + text.data());                            \
    }
    CORVO_KEEP(LogDebug)
    CORVO_KEEP(LogError)
    CORVO_KEEP(LogFatal)
    CORVO_KEEP(LogInfo)
    CORVO_KEEP(LogTrace)
    CORVO_KEEP(LogWarning)
#undef CORVO_KEEP
    void LogError(const char*, const char*, const char*, Corvo::Support::ErrorException&) override
    {}
    // Function entrances are not kept.
    void LogFunctionEntrance(const char*, const char*, const char*) override
    {}
    void SetLocale(const std::string& in_locale) override
    {
        m_locale = in_locale;
    }
    void SetLogLevel(Corvo::Support::LogLevel in_level) override
    {
        m_level = in_level;
    }

    void Clear()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.clear();
    }

    // Returns every kept line, each ending in "\n", for substring checks with find.
    std::string All()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string all;
        for (const std::string& line : m_lines)
        {
            all += line + "\n";
        }
        return all;
    }

private:
    // Guards m_lines, which logging calls, Clear and All all touch.
    std::mutex m_mutex;
    std::string m_locale = "en-US";
    Corvo::Support::LogLevel m_level;
    std::vector<std::string> m_lines;
};
} // namespace CorvoTest
