/*
 * Gives a statement one forward-only cursor over its current result. The cursor is created lazily
 * on the first fetch and destroyed on close or when moving to the next result.
 * ExecutorQueryManager takes its results from a QueryExecutor it owns, and CatalogQueryManager
 * from a single catalog result. Both destructors drop the cursor before the results it reads.
 */
#include "QueryManager/QueryManager.h"

#include <sqlext.h>

#include "Exceptions/ODBCInternalException.h"
#include "IResult.h"
#include "Statement/Statement.h"
#include "Statement/StatementAttributes.h"

namespace Corvo::ODBC {
QueryManager::~QueryManager() = default;

void QueryManager::InitializeCursor()
{
    // Any existing cursor must be closed before a new one is made.
    CORVO_ASSERT(!m_cursor);
    DSI::IResult* result = GetCurrentResult();
    if (nullptr == result)
    {
        throw ODBCInternalException(u"NoMoreDataToFetch");
    }
    // Only SQL_CURSOR_FORWARD_ONLY is accepted; any other cursor type throws.
    if (SQL_CURSOR_FORWARD_ONLY != m_statement->GetAttributes().GetUnsigned(SQL_ATTR_CURSOR_TYPE))
    {
        throw ODBCInternalException(u"InvalidCursorType");
    }
    m_cursor = std::make_unique<ForwardOnlyCursor>(m_statement->MakeCursorContext(), result);
}

SQLRETURN QueryManager::Fetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, std::optional<uint64_t> in_rowsetSize,
                              AppDescriptor* in_ard, SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched)
{
    if (!m_cursor)
    {
        InitializeCursor();
    }
    else
    {
        // An existing cursor picks up the statement's current data limits before each fetch, so
        // changes made between fetches take effect.
        m_cursor->SetDataLimits(m_statement->GetDataLimits());
    }
    return m_cursor->FetchRowset(in_orientation, in_offset, in_rowsetSize, in_ard, out_rowStatus, out_rowsFetched);
}

uint64_t QueryManager::GetCursorRow() const
{
    CORVO_ASSERT(m_cursor);
    return m_cursor->GetCursorRow();
}

bool QueryManager::IsCursorOnRowset() const
{
    // False when there is no cursor.
    return m_cursor && (ForwardOnlyCursor::IN_RESULT_SET == m_cursor->GetLocation());
}

void QueryManager::CloseCursor()
{
    // The result's columns go with the cursor; a prepared statement stays described.
    m_statement->DescribePreparedStatement();
    m_cursor.reset();
}

ExecutorQueryManager::ExecutorQueryManager(QueryExecutor::Mode in_mode, DSI::IDataEngine* in_dataEngine,
                                           const Support::corvo_wstring& in_text, Statement* in_statement)
    : QueryManager(in_statement), m_executor(in_mode, in_dataEngine, in_text, in_statement)
{}

ExecutorQueryManager::~ExecutorQueryManager()
{
    // The cursor reads the executor's result: it goes first.
    m_cursor.reset();
}

bool ExecutorQueryManager::MoveToNextResult()
{
    if (m_cursor)
    {
        // The cursor reads the result being left, so it is closed before advancing.
        CloseCursor();
    }
    return m_executor.MoveToNextResult();
}

CatalogQueryManager::CatalogQueryManager(std::unique_ptr<DSI::IResult> in_result, Statement* in_statement)
    : QueryManager(in_statement), m_result(std::move(in_result))
{}

CatalogQueryManager::~CatalogQueryManager()
{
    // This class's members are destroyed before the base's m_cursor, so without this reset the
    // cursor would outlive the m_result it reads.
    m_cursor.reset();
}

QueryExecutor* CatalogQueryManager::GetQueryExecutor()
{
    // A catalog result has no executor, so asking for one always throws.
    throw ODBCInternalException(u"NoQueryExecutor");
}

DSI::IColumns* CatalogQueryManager::GetPrepareMetadata()
{
    return (nullptr != m_result) ? m_result->GetSelectColumns() : nullptr;
}
} // namespace Corvo::ODBC
