#include <gtest/gtest.h>

#include "Statement/StatementStateTable.h"

using namespace Corvo::ODBC;

namespace {
using F = StatementFunction;
using S = StatementStateId;
using G = StateGate;
} // namespace

// Sample rows of the ODBC statement state-transition table, read as the application meets them.
TEST(StatementStateTableTest, RefusalsFollowTheOdbcTable)
{
    const struct
    {
        F m_function;
        S m_state;
        G m_gate;
    } cases[] = {
        // A new statement: nothing to fetch, describe or count; closing a cursor is a cursor-state error.
        {F::Fetch, S::S1, G::FUNC_SEQ_ERR},
        {F::NumResultCols, S::S1, G::FUNC_SEQ_ERR},
        {F::GetData, S::S1, G::FUNC_SEQ_ERR},
        {F::CloseCursor, S::S1, G::INVALID_CURSOR_STATE},
        {F::MoreResults, S::S1, G::NO_DATA},
        {F::EndTransaction, S::S1, G::SUCCESS},
        // Prepared: a statement without a result set cannot open a cursor.
        {F::DescribeCol, S::S2, G::NOT_CURSOR_SPEC},
        {F::DescribeCol, S::S3, G::RUN},
        {F::ColAttribute, S::S2, G::ONLY_COUNT},
        {F::Fetch, S::S3, G::FUNC_SEQ_ERR},
        // Executed without cursor.
        {F::Fetch, S::S4, G::INVALID_CURSOR_STATE},
        {F::RowCount, S::S4, G::RUN},
        {F::SetCursorName, S::S4, G::INVALID_CURSOR_STATE},
        // Cursor open: data needs a current row, new statements need the cursor closed.
        {F::GetData, S::S5, G::INVALID_CURSOR_STATE},
        {F::GetData, S::S6, G::RUN},
        {F::ExecDirect, S::S5, G::CURSOR_BUSY},
        {F::Fetch, S::S7, G::FUNC_SEQ_ERR},
        {F::ExtendedFetch, S::S6, G::FUNC_SEQ_ERR},
        {F::SetCursorName, S::S6, G::INVALID_CURSOR_STATE},
        // Need data: only the data-at-execution exchange and the cursor name.
        {F::ParamData, S::S8, G::RUN},
        {F::PutData, S::S8, G::FUNC_SEQ_ERR},
        {F::ParamData, S::S9, G::FUNC_SEQ_ERR},
        {F::PutData, S::S10, G::RUN},
        {F::GetStmtAttr, S::S10, G::FUNC_SEQ_ERR},
        {F::GetCursorName, S::S9, G::RUN},
        {F::SetStmtAttr, S::S8, G::NEED_DATA_CURSOR_ATTR},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(c.m_gate, GetStateGate(c.m_function, c.m_state))
            << static_cast<int>(c.m_function) << " in S" << (static_cast<int>(c.m_state) + 1);
    }
}

TEST(StatementStateTableTest, NeedDataStatesAdmitOnlyTheDataExchange)
{
    for (std::size_t f = 0; f < STATEMENT_FUNCTION_COUNT; ++f)
    {
        const auto function = static_cast<F>(f);
        const bool exchange = (F::ParamData == function) || (F::PutData == function) ||
                              (F::GetCursorName == function) || (F::SetStmtAttr == function);
        if (!exchange)
        {
            for (S state : {S::S8, S::S9, S::S10})
            {
                EXPECT_EQ(G::FUNC_SEQ_ERR, GetStateGate(function, state)) << f;
            }
        }
    }
}
