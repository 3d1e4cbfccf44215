// What the executor needs to know of a statement before it is sent: whether it returns rows,
// and whether it must run as written (it manages prepared statements itself).
#pragma once

#include <cstdint>
#include <string_view>

#include "PRPage.h"

namespace Corvo::Presto {

struct PRStatementKind
{
    // DDL, DML, session and prepare statements: their answer is at most a row count.
    bool m_isNoResultStatement = false;
    // PREPARE, DEALLOCATE and EXECUTE are sent as written, never prepared again.
    bool m_isDirect = false;
};

// Classified by the leading keyword (ASCII case ignored, leading blanks skipped). A comment or a
// parenthesis first makes a statement one that returns rows.
PRStatementKind ClassifyStatement(std::string_view in_statement);

// The row count in the final answer of a statement without rows: the first cell of the first row
// of "data", read by the type of the first column. A page without "data" leaves io_rowCount as it
// is; a null cell is 0. A page whose count cannot be read (no "columns", no first row or cell, a
// cell of another kind) throws "RowsEffectedParseError".
void ReadUpdateCount(const PRPage& in_page, int64_t& io_rowCount);

} // namespace Corvo::Presto
