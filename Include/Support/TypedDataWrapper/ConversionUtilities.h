// Shared helpers of the value layer: checking a conversion outcome into the warning listener,
// writing text into a character cell, the leading field of an interval, sign skipping; and the
// listeners through which converters report outcomes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <set>

#include "corvo_wstring.h"
#include "TypedDataWrapper/ConversionResult.h"
#include "TypedDataWrapper/IConversionResultListener.h"

namespace Corvo::Support {
class SqlData;

namespace ConversionUtilities {
// Errors are thrown, warnings posted; the caller keeps the result.
bool CheckConversionResultUnsafe(IDiagnosticSink* in_warningListener, const ConversionResult* in_conversionResult,
                                 int16_t in_column, int64_t in_row);
// As above, then deletes the result (also when the check throws).
void CheckConversionResult(IDiagnosticSink* in_warningListener, ConversionResult* in_conversionResult,
                           int16_t in_column, int64_t in_row);
// A null source makes the cell NULL; otherwise the text in the cell's encoding.
void ConvertWStringToSqlData(const corvo_wstring& in_source, SqlData& io_data);
// The leading field right-aligned at the end of the buffer (NUL last); returns its first character.
char* GetLeadingIntervalField(uint32_t in_value, bool in_isNegative, int32_t in_leadingPrecision, char* io_buffer,
                              size_t in_bufferLength, bool in_pad);
// Skips blanks, then one sign; false when the sign was '-'.
bool SkipSpacesAndSign(const char*& io_cursor, size_t& io_length);
} // namespace ConversionUtilities

class IBulkConversionResultListener : public IConversionResultListener
{
public:
    virtual uint64_t* GetRowCounter() = 0;
    virtual void SetCurrentRow(const uint64_t& in_row) = 0;
};

// Posts every result with its row and column and remembers which rows had errors and warnings.
class RowStatusConversionResultListener : public IBulkConversionResultListener
{
public:
    RowStatusConversionResultListener(uint16_t in_columnIndex, uint64_t* in_rowCounter, IDiagnosticSink* in_sink)
        : m_columnNumber(static_cast<uint16_t>(in_columnIndex + 1)), m_rowCounter(in_rowCounter), m_sink(in_sink)
    {}
    void PostResult(const ConversionResult& in_result) override;
    uint64_t* GetRowCounter() override { return m_rowCounter; }
    void SetCurrentRow(const uint64_t& in_row) override { *m_rowCounter = in_row; }
    virtual void Clear();
    // A row that failed outside PostResult (its conversion threw).
    void RecordErrorRow(uint64_t in_row) { m_errorRows.insert(in_row); }

    const std::set<uint64_t>& GetWarningRows() const { return m_warningRows; }
    const std::set<uint64_t>& GetErrorRows() const { return m_errorRows; }

protected:
    void RecordWarningRow() { m_warningRows.insert(*m_rowCounter); }
    void RecordWarningRow(uint64_t in_row) { m_warningRows.insert(in_row); }
    // Posts the result as row in_row's, whatever the counter holds.
    void PostResultForRow(const ConversionResult& in_result, uint64_t in_row);

private:
    uint16_t m_columnNumber;
    uint64_t* m_rowCounter;
    IDiagnosticSink* m_sink;
    std::set<uint64_t> m_warningRows;
    std::set<uint64_t> m_errorRows;
};
} // namespace Corvo::Support
