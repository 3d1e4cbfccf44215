// The ODBC statement state machine as data: for each statement function and each of the states
// S1 to S10, whether the function may run or which sequence error it raises. What a function does
// once admitted (and the state it leaves the statement in) lives in the statement's workers; the
// refusals, which make up most of the ODBC state-transition table, live here.
#pragma once

#include <array>
#include <cstdint>

namespace Corvo::ODBC {
// The statement functions, one per entry frame; SQLCancel has its own frame and is not gated.
enum class StatementFunction : uint8_t
{
    BindCol,
    BindParameter,
    CloseCursor,
    ColAttribute,
    DescribeCol,
    DescribeParam,
    EndTransaction,
    ExecDirect,
    Execute,
    ExtendedFetch,
    Fetch,
    FetchScroll,
    FreeStmt,
    GetCursorName,
    GetData,
    GetStmtAttr,
    MoreResults,
    NumParams,
    NumResultCols,
    ParamData,
    Prepare,
    PutData,
    RowCount,
    SetCursorName,
    SetPos,
    SetStmtAttr,
    CatalogFunction,
    Count
};
inline constexpr std::size_t STATEMENT_FUNCTION_COUNT = static_cast<std::size_t>(StatementFunction::Count);
static_assert(STATEMENT_FUNCTION_COUNT == 27, "27 gated entry frames besides SQLCancel's");

// S1 allocated, S2 prepared without result set, S3 prepared with result set, S4 executed,
// S5 cursor open, S6 positioned by SQLFetch/SQLFetchScroll, S7 positioned by SQLExtendedFetch,
// S8 need data, S9 must put data, S10 can put data.
enum class StatementStateId : uint8_t
{
    S1,
    S2,
    S3,
    S4,
    S5,
    S6,
    S7,
    S8,
    S9,
    S10,
    Count
};
inline constexpr std::size_t STATEMENT_STATE_COUNT = static_cast<std::size_t>(StatementStateId::Count);

constexpr bool IsCursorState(StatementStateId in_state)
{
    return (StatementStateId::S5 == in_state) || (StatementStateId::S6 == in_state) ||
           (StatementStateId::S7 == in_state);
}

constexpr bool IsNeedDataState(StatementStateId in_state)
{
    return (StatementStateId::S8 == in_state) || (StatementStateId::S9 == in_state) ||
           (StatementStateId::S10 == in_state);
}

// What the table says of a function in a state. RUN hands the call to the worker, which may
// still refuse particular arguments (a cursor attribute after a prepare, SQL_ATTR_ROW_NUMBER
// without a current row, SQL_DESC_COUNT being the only field readable without a result set).
enum class StateGate : uint8_t
{
    RUN,
    FUNC_SEQ_ERR,          // HY010 "FuncSeqErr"
    INVALID_CURSOR_STATE,  // 24000 "InvalidCursorState"
    NOT_CURSOR_SPEC,       // 07005 "PreparedStmtNotCursorSpec"
    NO_DATA,               // SQL_NO_DATA without diagnostics (SQLMoreResults with nothing to move to)
    SUCCESS,               // SQL_SUCCESS without work (a transaction end on an idle statement)
    NEED_DATA_CURSOR_ATTR, // need-data states: HY011 for a cursor attribute of a prepared statement, else HY010
    CURSOR_BUSY,           // cursor states: 24000 unless the connection allows abandoning the cursor
    ONLY_COUNT             // 07005 for every field but SQL_DESC_COUNT
};

namespace StateTableDetail {
using G = StateGate;
inline constexpr G R = G::RUN;
inline constexpr G F = G::FUNC_SEQ_ERR;
inline constexpr G C = G::INVALID_CURSOR_STATE;
inline constexpr G P = G::NOT_CURSOR_SPEC;
inline constexpr G N = G::NO_DATA;
inline constexpr G S = G::SUCCESS;
inline constexpr G A = G::NEED_DATA_CURSOR_ATTR;
inline constexpr G B = G::CURSOR_BUSY;
inline constexpr G O = G::ONLY_COUNT;

using Row = std::array<StateGate, STATEMENT_STATE_COUNT>;

// Rows in the order of StatementFunction; columns S1 .. S10.
inline constexpr std::array<Row, STATEMENT_FUNCTION_COUNT> TABLE = {{
    //  S1 S2 S3 S4 S5 S6 S7 S8 S9 S10
    {R, R, R, R, R, R, R, F, F, F}, // BindCol
    {R, R, R, R, R, R, R, F, F, F}, // BindParameter
    {C, C, C, C, R, R, R, F, F, F}, // CloseCursor
    {F, O, R, O, R, R, R, F, F, F}, // ColAttribute
    {F, P, R, C, R, R, R, F, F, F}, // DescribeCol
    {F, R, R, F, F, F, F, F, F, F}, // DescribeParam
    {S, R, R, R, R, R, R, F, F, F}, // EndTransaction
    {R, R, R, R, B, B, B, F, F, F}, // ExecDirect
    {F, R, R, R, B, B, B, F, F, F}, // Execute
    {F, F, F, C, R, F, R, F, F, F}, // ExtendedFetch
    {F, F, F, C, R, R, F, F, F, F}, // Fetch
    {F, F, F, C, R, R, F, F, F, F}, // FetchScroll
    {R, R, R, R, R, R, R, F, F, F}, // FreeStmt
    {R, R, R, R, R, R, R, R, R, R}, // GetCursorName
    {F, F, F, C, C, R, R, F, F, F}, // GetData
    {R, R, R, R, R, R, R, F, F, F}, // GetStmtAttr
    {N, N, N, R, R, R, R, F, F, F}, // MoreResults
    {F, R, R, R, R, R, R, F, F, F}, // NumParams
    {F, R, R, R, R, R, R, F, F, F}, // NumResultCols
    {F, F, F, F, F, F, F, R, F, R}, // ParamData
    {R, R, R, R, B, B, B, F, F, F}, // Prepare
    {F, F, F, F, F, F, F, F, R, R}, // PutData
    {F, F, F, R, R, R, R, F, F, F}, // RowCount
    {R, R, R, C, C, C, C, F, F, F}, // SetCursorName
    {F, F, F, C, C, R, R, F, F, F}, // SetPos
    {R, R, R, R, R, R, R, A, A, A}, // SetStmtAttr
    {R, R, R, R, B, B, B, F, F, F}, // CatalogFunction
}};
} // namespace StateTableDetail

constexpr StateGate GetStateGate(StatementFunction in_function, StatementStateId in_state)
{
    return StateTableDetail::TABLE[static_cast<std::size_t>(in_function)][static_cast<std::size_t>(in_state)];
}

// Row lookups the checks below and the tests share.
static_assert(GetStateGate(StatementFunction::Fetch, StatementStateId::S1) == StateGate::FUNC_SEQ_ERR);
static_assert(GetStateGate(StatementFunction::GetData, StatementStateId::S5) == StateGate::INVALID_CURSOR_STATE);
static_assert(GetStateGate(StatementFunction::ParamData, StatementStateId::S8) == StateGate::RUN);
} // namespace Corvo::ODBC
