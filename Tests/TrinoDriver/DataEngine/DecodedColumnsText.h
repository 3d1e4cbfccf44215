// Decoded page columns as text that shows any difference between two decodings: each cell's NULL,
// its error as thrown (state and message key with parameters), or its length and value bytes.
#pragma once

#include <exception>
#include <string>

#include "ErrorException.h"
#include "PRPageColumns.h"

namespace CorvoTest {
inline std::string DecodedErrorText(const std::exception_ptr& in_error)
{
    try
    {
        std::rethrow_exception(in_error);
    }
    catch (...)
    {
        const Corvo::Support::ErrorException error =
            Corvo::Support::ErrorException::GetCurrentExceptionAsErrorException();
        return std::to_string(error.GetDiagState()) + " " + error.ToUnformattedString().GetAsUTF8();
    }
}

// One row of a column, as "column/row: ...".
inline std::string DecodedCellText(const Corvo::Presto::PRDecodedColumn& in_column, uint16_t in_columnNumber,
                                   uint64_t in_row)
{
    std::string text = std::to_string(in_columnNumber) + "/" + std::to_string(in_row) + ": ";
    if (in_column.IsNull(in_row))
        return text + "NULL";
    if (in_column.IsError(in_row))
        return text + "error " + DecodedErrorText(in_column.GetError(in_row));
    const int64_t length = in_column.GetLength(in_row);
    const size_t bytes = (0 == in_column.GetWidth()) ? static_cast<size_t>(length) : in_column.GetWidth();
    text += std::to_string(length) + " ";
    const auto* value = static_cast<const unsigned char*>(in_column.GetValue(in_row));
    for (size_t i = 0; i < bytes; ++i)
        text += "0123456789abcdef"[value[i] >> 4], text += "0123456789abcdef"[value[i] & 15];
    return text;
}

// Every row of every column, a line each.
inline std::string DecodedColumnsText(const Corvo::Presto::PRPageColumns& in_columns)
{
    std::string text = in_columns.HasData() ? "data\n" : "no data\n";
    for (uint16_t c = 0; c < in_columns.GetColumnCount(); ++c)
    {
        const Corvo::Presto::PRDecodedColumn& column = in_columns.GetColumn(c);
        for (uint64_t r = 0; r < column.GetRowCount(); ++r)
            text += DecodedCellText(column, c, r) + "\n";
    }
    return text;
}
} // namespace CorvoTest
