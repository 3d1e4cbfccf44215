// The values an application sends at execution time (SQL_DATA_AT_EXEC, SQL_LEN_DATA_AT_EXEC(n)):
// which rows and parameters wait for data, in the order SQLParamData asks for them (the rows in
// order, each row's parameters in order), and the pieces SQLPutData sends, kept whole until the
// execution converts them like a bound value.
#pragma once

#include <sql.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace Corvo::ODBC {
class AppDescriptor;

struct DataAtExecValue
{
    std::vector<uint8_t> m_bytes;
    bool m_isNull = false;
    bool m_isDefault = false;
    // At least one SQLPutData arrived.
    bool m_hasData = false;
    // A NULL or default piece, or the one piece of a value that cannot come in pieces, arrived.
    bool m_isClosed = false;
};

class DataAtExecValues
{
public:
    // Whether the value of a parameter at one row comes at execution time.
    static bool IsDataAtExec(const SQLLEN* in_octetLength, const SQLLEN* in_indicator);

    // Finds the values that wait for data among the given application rows (from 1).
    void Collect(AppDescriptor& io_apd, uint16_t in_parameterCount, const std::vector<uint64_t>& in_rows);
    bool IsEmpty() const { return m_values.empty(); }
    void Clear();

    // The next value to ask for: the current one again while it has received nothing. False when
    // every value is there. The token is the address of the value's own element in the
    // parameter's array (bound pointer, bind offset and row).
    bool Next(AppDescriptor& io_apd, SQLPOINTER& out_token, uint64_t& out_row);

    // One SQLPutData piece for the current value; the ODBC rules on pieces are enforced here.
    void PutData(AppDescriptor& io_apd, const void* in_data, SQLLEN in_length);

    // The value for a row and parameter, or null when it was bound.
    const DataAtExecValue* Find(uint64_t in_row, uint16_t in_parameter) const;

private:
    struct Entry
    {
        uint64_t m_row;
        uint16_t m_parameter;
        DataAtExecValue m_value;
    };
    std::vector<Entry> m_values;
    std::size_t m_current = SIZE_MAX;
};
} // namespace Corvo::ODBC
