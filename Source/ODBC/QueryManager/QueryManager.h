// The statement's query managers: one over a prepared or directly executed statement (owning its
// QueryExecutor), one over the result of a catalog function. Each owns the cursor over its current result.
#pragma once

#include <sql.h>

#include <memory>

#include "QueryManager/QueryExecutor.h"
#include "Statement/Cursor.h"

namespace Corvo::DSI {
class IColumns;
class IResult;
} // namespace Corvo::DSI

namespace Corvo::ODBC {
class AppDescriptor;
class Statement;

class QueryManager
{
public:
    explicit QueryManager(Statement* in_statement) : m_statement(in_statement) {}
    virtual ~QueryManager();
    QueryManager(const QueryManager&) = delete;
    QueryManager& operator=(const QueryManager&) = delete;

    virtual QueryExecutor* GetQueryExecutor() = 0;
    virtual DSI::IResult* GetCurrentResult() = 0;
    virtual bool MoveToNextResult() { return false; }
    virtual uint16_t GetNumParams() { return 0; }
    virtual DSI::IColumns* GetPrepareMetadata() = 0;
    virtual void CancelExecution(bool in_isExecuting) {}

    // Makes the cursor when there is none, then fetches one rowset.
    SQLRETURN Fetch(SQLUSMALLINT in_orientation, SQLLEN in_offset, std::optional<uint64_t> in_rowsetSize,
                    AppDescriptor* in_ard, SQLUSMALLINT* out_rowStatus, SQLULEN* out_rowsFetched);
    void InitializeCursor();
    ForwardOnlyCursor* GetCursor() const { return m_cursor.get(); }
    uint64_t GetCursorRow() const;
    bool IsCursorOnRowset() const;
    // Takes the IRD back to the prepared statement's description and destroys the cursor.
    void CloseCursor();

protected:
    Statement* m_statement;
    std::unique_ptr<ForwardOnlyCursor> m_cursor;
};

class ExecutorQueryManager : public QueryManager
{
public:
    ExecutorQueryManager(QueryExecutor::Mode in_mode, DSI::IDataEngine* in_dataEngine,
                         const Support::corvo_wstring& in_text, Statement* in_statement);
    ~ExecutorQueryManager() override;

    QueryExecutor* GetQueryExecutor() override { return &m_executor; }
    DSI::IResult* GetCurrentResult() override { return m_executor.GetCurrentResult(); }
    bool MoveToNextResult() override;
    uint16_t GetNumParams() override { return m_executor.GetNumParams(); }
    DSI::IColumns* GetPrepareMetadata() override { return m_executor.GetPrepareMetadata(); }
    void CancelExecution(bool in_isExecuting) override { m_executor.CancelExecution(in_isExecuting); }

private:
    QueryExecutor m_executor;
};

class CatalogQueryManager : public QueryManager
{
public:
    CatalogQueryManager(std::unique_ptr<DSI::IResult> in_result, Statement* in_statement);
    ~CatalogQueryManager() override;

    QueryExecutor* GetQueryExecutor() override;
    DSI::IResult* GetCurrentResult() override { return m_result.get(); }
    DSI::IColumns* GetPrepareMetadata() override;

private:
    std::unique_ptr<DSI::IResult> m_result;
};
} // namespace Corvo::ODBC
