#include "PRResultPager.h"

#include <vector>

#include "DSIException.h"
#include "LogAndTrace.h"
#include "PRConstants.h"

namespace Corvo::Presto {

namespace {
using Support::corvo_wstring;
using Support::ErrorException;

constexpr const char* CLASS_NAME = "PRResultPager";
DSI::OperationCanceledException CanceledError()
{
    return DSI::OperationCanceledException(PR_ERROR, u"OperationCanceledError");
}

ErrorException FetchError(const std::string& in_detail)
{
    return ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRUnknownFetchError",
                          std::vector<corvo_wstring>{corvo_wstring::CreateFromUTF8(in_detail)});
}

bool HasMember(const PRPage& in_page, std::string_view in_name)
{
    const rapidjson::Value* value = in_page.Find(in_name);
    return (nullptr != value) && !value->IsNull();
}
} // namespace

PRResultPager::PRResultPager(IPRQueryClient* in_client, Support::ILogger* in_log, IPRPageHandler* in_handler,
                             bool in_partialResultEmulation, IPRTransactionKeeper* in_transactions)
    : m_client(in_client), m_log(in_log), m_handler(in_handler), m_partialResultEmulation(in_partialResultEmulation),
      m_transactions(in_transactions), m_page(std::make_unique<PRPage>())
{}

PRResultPager::~PRResultPager()
{
    try
    {
        StopPrefetch();
    }
    catch (...)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "~PRResultPager",
                        "Error occurred while stopping double buffered fetch. %s",
                        Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
    }
    EndPendingQuery();
}

void PRResultPager::ThrowCanceled() const
{
    throw CanceledError();
}

void PRResultPager::SetQueryId(std::string_view in_id)
{
    std::lock_guard<std::mutex> lock(m_idLock);
    m_queryId.assign(in_id);
}

std::string PRResultPager::GetQueryId() const
{
    std::lock_guard<std::mutex> lock(m_idLock);
    return m_queryId;
}

void PRResultPager::EndPendingQuery()
{
    try
    {
        if (!m_nextUri.empty())
        {
            // A cancel asked for the end of the query, whatever becomes of its transaction.
            const PRQueryEnding ending = (m_transactionId.empty() || m_isCanceled)
                                             ? PRQueryEnding::CANCEL
                                             : m_transactions->ChooseEnding(m_transactionId);
            if ((PRQueryEnding::READ_TO_END != ending) || !ReadToEnd())
            {
                // The DELETE of the pending link ends the query on the server; the client never throws.
                m_client->ClearPendingQuery(m_nextUri);
                if (PRQueryEnding::CANCEL_AND_RENEW == ending)
                    m_transactions->RenewTransaction(m_transactionId);
            }
            m_nextUri.clear();
        }
    }
    catch (...)
    {
        CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "EndPendingQuery", "Error while ending the query. %s",
                        Support::GetCurrentExceptionMessage().GetAsUTF8().c_str());
        m_nextUri.clear();
    }
    LeaveTransaction();
}

bool PRResultPager::ReadToEnd()
{
    CORVO_LOG_DEBUG(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ReadToEnd",
                    "Reading the rest of the query so that its transaction stays usable.");
    try
    {
        while (!m_nextUri.empty())
        {
            if (m_isCanceled)
                return false;
            const std::string link = m_nextUri;
            m_client->GetNext(link, m_page->Text(), &m_isCanceled);
            int32_t code = 0;
            if (!m_page->Parse(code))
                return false;
            m_nextUri.assign(m_page->GetString("nextUri"));
            // A failed query has aborted its transaction already.
            if (HasMember(*m_page, "error"))
                return false;
        }
        return true;
    }
    catch (...)
    {
        return false;
    }
}

void PRResultPager::LeaveTransaction()
{
    if (m_transactionId.empty())
        return;
    m_transactions->QueryEnded(m_transactionId);
    m_transactionId.clear();
}

void PRResultPager::Execute(const std::string& in_statement)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Execute");
    StopPrefetch();
    EndPendingQuery();
    {
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_fetchError.reset();
    }
    m_isFetchFinished = false;
    m_rows = nullptr;
    m_currentRow = nullptr;
    m_rowIndex = 0;
    m_rowCount = 0;
    m_isAtEnd = true;
    SetQueryId({});

    if (m_isCanceled)
        ThrowCanceled();
    if (nullptr != m_transactions)
        m_transactionId = m_transactions->QueryStarting();
    try
    {
        ExecuteAndReadFirstPage(in_statement);
    }
    catch (...)
    {
        // The query failed or was cancelled: its transaction is the server's to abort.
        LeaveTransaction();
        throw;
    }
    if (m_nextUri.empty())
        LeaveTransaction();
}

void PRResultPager::ExecuteAndReadFirstPage(const std::string& in_statement)
{
    // No lock is held across the request: a cancel cuts it at once instead of waiting out the
    // client's retries, and the query it may have started is ended below.
    try
    {
        m_client->Execute(in_statement, m_page->Text(), &m_isCanceled);
    }
    catch (const ErrorException&)
    {
        // A transfer cut by the cancel fails as the cancel.
        if (m_isCanceled)
            ThrowCanceled();
        throw;
    }
    if (m_isCanceled)
    {
        int32_t code = 0;
        if (m_page->Parse(code))
        {
            SetQueryId(m_page->GetString("id"));
            m_nextUri.assign(m_page->GetString("nextUri"));
        }
        const std::string id = GetQueryId();
        if (!id.empty())
            m_client->Cancel(id);
        EndPendingQuery();
        ThrowCanceled();
    }

    while (!ParseDataString() && !m_nextUri.empty())
    {
        if (m_isCanceled)
            ThrowCanceled();
        const std::string link = m_nextUri;
        try
        {
            m_client->GetNext(link, m_page->Text(), &m_isCanceled);
        }
        catch (const ErrorException&)
        {
            if (!m_isCanceled)
                throw;
            // The query goes with the cancel; the link is not read again.
            m_nextUri.clear();
            ThrowCanceled();
        }
    }
}

bool PRResultPager::ParseDataString()
{
    m_nextUri.clear();
    int32_t code = 0;
    if (!m_page->Parse(code))
    {
        throw ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
                             std::vector<corvo_wstring>{corvo_wstring(std::to_string(code))});
    }
    const std::string_view next = m_page->GetString("nextUri");
    if (!next.empty())
    {
        m_nextUri.assign(next);
        CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ParseDataString", "Next URI: %s", m_nextUri.c_str());
    }
    const bool hasRows = ExtractFields(false);
    m_isAtEnd = !hasRows;
    return hasRows;
}

bool PRResultPager::ExtractFields(bool in_morePagesFollow)
{
    m_rows = nullptr;
    m_rowIndex = 0;
    m_rowCount = 0;
    if (HasMember(*m_page, "error"))
        m_handler->OnServerError(*m_page);
    const std::string_view id = m_page->GetString("id");
    if (!id.empty())
        SetQueryId(id);
    m_handler->OnPage(*m_page);

    const rapidjson::Value* data = m_page->Find("data");
    if ((nullptr == data) || !data->IsArray() || (in_morePagesFollow && m_partialResultEmulation))
        return false;
    m_rows = data;
    m_rowCount = data->Size();
    CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "ExtractFieldsFromJsonDoc", "Number of rows fetched: %llu",
                   static_cast<unsigned long long>(m_rowCount));
    return true;
}

bool PRResultPager::MoveToNextRow()
{
    if (m_isCanceled)
        ThrowCanceled();
    if (m_isAtEnd)
    {
        LeaveTransaction();
        // A failed fetch ends the result with its error, at every call until the next execution.
        ThrowIfFetchError();
        return false;
    }

    while (m_rowIndex >= m_rowCount)
    {
        // The page is used up; nothing may point into it once it goes back to the worker.
        m_rows = nullptr;
        m_currentRow = nullptr;
        m_rowIndex = 0;
        m_rowCount = 0;
        if (!m_fetchThread)
            StartPrefetch();
        // Pages the worker fetched before a failure are whole: they are read before its error.
        auto* buffer = static_cast<FetchBuffer*>(m_fetchThread->TakePage());
        if (nullptr == buffer)
        {
            m_isAtEnd = true;
            LeaveTransaction();
            ThrowIfFetchError();
            return false;
        }
        m_page->Swap(buffer->m_page);
        m_fetchThread->ReturnPage(buffer);
        if (m_page->GetText().empty())
            continue;
        const bool morePagesFollow = !m_page->GetString("nextUri").empty();
        const bool hasRows = ExtractFields(morePagesFollow);
        if (hasRows && (m_rowCount > 0))
            break;
        if (!morePagesFollow)
        {
            m_isAtEnd = true;
            LeaveTransaction();
            return false;
        }
    }
    m_currentRow = &(*m_rows)[static_cast<rapidjson::SizeType>(m_rowIndex)];
    ++m_rowIndex;
    return true;
}

void PRResultPager::StartPrefetch()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "StartDoubleBufferedFetch");
    m_abortFetch = m_isCanceled.load();
    auto thread = DriverSupport::DSFetchThread::Create();
    // The same two buffers serve every worker of this pager.
    for (FetchBuffer& buffer : m_buffers)
    {
        buffer.m_page.Clear();
        thread->ReturnPage(&buffer);
    }
    thread->SetFetchCallback(&PRResultPager::FetchDataCallback);
    thread->SetFetchContext(this);
    m_fetchThread = std::move(thread);
    m_fetchThread->InitializeQueue();
}

void PRResultPager::StopPrefetch()
{
    if (!m_fetchThread)
        return;
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "StopDoubleBufferedFetch");
    m_abortFetch = true;
    if (m_fetchThread->IsRunning())
    {
        m_isFetchFinished = true;
        m_fetchThread->DrainQueue();
    }
    m_fetchThread->Join();
    DriverSupport::DSFetchThread::StopAndDelete(m_fetchThread);
}

void PRResultPager::Close()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "DoCloseCursor");
    StopPrefetch();
    EndPendingQuery();
    {
        // A request the stop cut short failed; nobody reads past the close.
        std::lock_guard<std::mutex> lock(m_errorLock);
        m_fetchError.reset();
    }
    m_rows = nullptr;
    m_currentRow = nullptr;
    m_rowIndex = 0;
    m_rowCount = 0;
    m_isAtEnd = true;
}

void PRResultPager::Cancel()
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, CLASS_NAME, "Cancel");
    m_isCanceled = true;
    m_abortFetch = true;
    const std::string id = GetQueryId();
    if (!id.empty())
        m_client->Cancel(id);
}

void PRResultPager::ClearCancel()
{
    m_isCanceled = false;
    if (!m_fetchThread)
        m_abortFetch = false;
}

void PRResultPager::StoreFetchError(const ErrorException& in_error)
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    if (!m_fetchError)
        m_fetchError = std::make_unique<ErrorException>(in_error);
}

void PRResultPager::ThrowIfFetchError()
{
    std::lock_guard<std::mutex> lock(m_errorLock);
    if (m_fetchError)
        throw ErrorException(*m_fetchError);
}

int PRResultPager::FetchDataCallback(DriverSupport::DSFetchThread*, void* in_context, void* io_page)
{
    return static_cast<PRResultPager*>(in_context)->Fetch(*static_cast<FetchBuffer*>(io_page));
}

int PRResultPager::Fetch(FetchBuffer& io_buffer)
{
    CORVO_LOG_FUNCTION_ENTRANCE(m_log, PR_LOG_NAMESPACE, "PRResultSet", "FetchDataCallback");
    std::string& text = io_buffer.m_page.Text();
    std::lock_guard<std::mutex> lock(m_pageLock);
    if (m_isCanceled)
    {
        m_isFetchFinished = true;
        StoreFetchError(CanceledError());
        return 0;
    }
    if (m_isFetchFinished || m_nextUri.empty())
        return 0;
    try
    {
        m_client->GetNext(m_nextUri, text, &m_abortFetch);
        if (m_isCanceled)
        {
            m_isFetchFinished = true;
            StoreFetchError(CanceledError());
            return 0;
        }
        m_nextUri.clear();
        int32_t code = 0;
        if (!io_buffer.m_page.Parse(code))
        {
            m_isFetchFinished = true;
            StoreFetchError(FetchError("JSON parse error " + std::to_string(code)));
            return 0;
        }
        m_nextUri.assign(io_buffer.m_page.GetString("nextUri"));
        if (!m_nextUri.empty())
        {
            CORVO_LOG_INFO(m_log, PR_LOG_NAMESPACE, "PRResultSet", "FetchDataCallback", "Next URI: %s",
                           m_nextUri.c_str());
        }
    }
    catch (const ErrorException& e)
    {
        m_isFetchFinished = true;
        StoreFetchError(m_isCanceled ? CanceledError() : e);
        return 0;
    }
    catch (const std::exception& e)
    {
        m_isFetchFinished = true;
        StoreFetchError(FetchError(e.what()));
        return 0;
    }
    ++m_fetchedPages;
    if (m_nextUri.empty())
        m_isFetchFinished = true;
    return 1;
}

} // namespace Corvo::Presto
