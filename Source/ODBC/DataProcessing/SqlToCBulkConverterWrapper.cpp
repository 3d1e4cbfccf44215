/*
 * Runs one column's bulk converter over the chunks of a rowset and writes into the application's
 * bound arrays. Convert aims at each chunk's rows by skipping m_rowsDone rows of every array. It
 * picks a per-row cell for the converter to write into and converts row after row. For strided or
 * array chunks, it catches a throw as a failure of that row alone. Finish then spreads the cells
 * into lengths and indicators. The listener reads m_currentRow through a pointer to learn which
 * row an outcome belongs to. Rebind resets the row numbering and the outcomes for each new rowset.
 */
#include "DataProcessing/SqlToCBulkConverterWrapper.h"

#include <algorithm>

#include "DSISqlToCBulkConverterFactory.h"
#include "ODBCDiagStates.h"
#include "ODBCDiagnostics/DataWarningOrError.h"
#include "SupportException.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
// Moves a pointer by stride times rows bytes, and a null pointer stays null. For example, a stride
// of 8 and 3 rows move it by 24 bytes.
template <typename T>
T* Step(T* in_base, int64_t in_stride, uint64_t in_rows)
{
    if (nullptr == in_base)
    {
        return nullptr;
    }
    return reinterpret_cast<T*>(reinterpret_cast<uint8_t*>(in_base) + in_stride * static_cast<int64_t>(in_rows));
}

// A cell the converter did not reach (its row threw).
constexpr int64_t UNTOUCHED = BULK_NULL_LENGTH + 1;
} // namespace

SqlToCBulkConverterWrapper::SqlToCBulkConverterWrapper(uint16_t in_column, const SqlTypeMetadata& in_sqlMeta,
                                                       const SqlCTypeMetadata& in_cMeta,
                                                       const BulkColumnBinding& in_binding, DiagManager* in_diagManager,
                                                       DSI::IDSISqlToCBulkConverterFactory& in_factory)
    : m_converter(in_factory.Create(in_sqlMeta, in_cMeta, in_diagManager)), m_column(in_column), m_binding(in_binding),
      m_diagManager(in_diagManager), m_listener(in_column, &m_currentRow, in_diagManager)
{
    // The factory gives no converter for an unsupported pair, and the error names both types
    // through the default conversion info.
    if (!m_converter)
    {
        const TypeConversionInfo& info = TypeConversionInfo::GetDefault();
        CORVO_THROW(
            InvalidTypeConversionException(SupportError(SI_ERR_DATA_CONV_ALG_NOT_SUPPORTED),
                                           std::vector<corvo_wstring>{info.GetNameStringForTypeMetadata(&in_sqlMeta),
                                                                      info.GetNameStringForTypeMetadata(&in_cMeta)}));
    }
}

void SqlToCBulkConverterWrapper::Rebind(const BulkColumnBinding& in_binding)
{
    m_binding = in_binding;
    // Row numbers of a rowset start at 1, and the first chunk writes at the arrays' first element
    // again.
    m_currentRow = 1;
    m_rowsDone = 0;
    m_listener.Clear();
}

uint64_t SqlToCBulkConverterWrapper::Convert(const BulkColumnChunk& in_chunk)
{
    const uint64_t rows = in_chunk.m_rowCount;
    // An empty chunk touches no array and posts nothing.
    if (0 == rows)
    {
        return 0;
    }
    // Only a converter of its own knows another layout: what it throws ends the fetch.
    const bool rowsRecover = (BULK_CHUNK_STRIDED == in_chunk.m_layout) || (BULK_CHUNK_ARRAY == in_chunk.m_layout);
    // Kept so that, after a row throws, the number of rows done in this chunk can be worked out
    // from the failing row's number.
    const uint64_t startRow = m_currentRow;
    // Arrays are advanced past the rows that earlier chunks of this rowset already filled.
    SQLLEN* lengths = Step(m_binding.m_lengths, m_binding.m_lengthStride, m_rowsDone);
    SQLLEN* indicators = Step(m_binding.m_indicators, m_binding.m_lengthStride, m_rowsDone);
    // The converter writes one cell per row: into the application's array where that gives the
    // row-by-row road's values at once, else into scratch cells sorted out afterwards.
    LengthTarget mode = NO_LENGTHS;
    int64_t* cells = nullptr;
    int64_t cellStride = m_binding.m_lengthStride;
    // One shared array for lengths and indicators takes the converter's output as is, so Finish
    // has nothing to do.
    if ((nullptr != lengths) && (lengths == indicators))
    {
        mode = LENGTHS_ARE_INDICATORS;
        cells = lengths;
    }
    else if (nullptr != indicators)
    {
        // The indicator array receives the cell, so a NULL already lands as SQL_NULL_DATA. Finish
        // later moves other values to the lengths array and sets the indicator to 0.
        mode = (nullptr != lengths) ? SEPARATE_LENGTHS_AND_INDICATORS : INDICATORS_ONLY;
        cells = indicators;
    }
    else
    {
        mode = (nullptr != lengths) ? LENGTHS_ONLY : NO_LENGTHS;
        // With no indicator array, the cells go to scratch storage, one int64_t per row and
        // tightly packed. Every cell starts as UNTOUCHED.
        m_scratch.assign(rows, UNTOUCHED);
        cells = m_scratch.data();
        cellStride = static_cast<int64_t>(sizeof(int64_t));
    }
    uint8_t* data = Step(m_binding.m_data, m_binding.m_dataStride, m_rowsDone);
    m_thrownRows.clear();
    uint64_t done = 0;
    while (done < rows)
    {
        try
        {
            // The converter may stop before the chunk's end, so the loop calls it again from the
            // first row it has not reached.
            done += m_converter->Convert(in_chunk.From(done), Step(data, m_binding.m_dataStride, done),
                                         m_binding.m_elementSize, m_binding.m_dataStride, Step(cells, cellStride, done),
                                         cellStride, m_listener);
        }
        catch (...)
        {
            if (!rowsRecover)
            {
                // Outcomes already held are posted before the exception leaves, so they are not
                // lost with the fetch.
                m_listener.Flush();
                throw;
            }
            // The counter stands on the row that threw: it fails alone, as on the row-by-row road,
            // and the chunk goes on after it.
            const uint64_t failed = m_currentRow;
            m_listener.DiscardPending(failed);
            m_listener.Flush();
            PostThrown(failed);
            m_thrownRows.push_back(failed);
            m_currentRow = failed + 1;
            // Continues from the row after the failed one. For example, with startRow 5 and a
            // failure at row 7, done becomes 3, because rows 5, 6 and 7 are settled.
            done = failed + 1 - startRow;
        }
    }
    // Posts the last row's held outcome before Finish, so any NULL-without-indicator diagnostics
    // that Finish adds come after it.
    m_listener.Flush();
    Finish(mode, cells, cellStride, rows, startRow);
    // m_rowsDone is advanced only after Finish, because Finish uses it to find this chunk's place
    // in the arrays.
    m_rowsDone += rows;
    return rows;
}

void SqlToCBulkConverterWrapper::FailRow(const std::exception_ptr& in_error)
{
    // The whole row failed outside the converter. Its error is posted against the current row, and
    // the row counts as done without writing any cell.
    const uint64_t row = m_currentRow;
    try
    {
        // Rethrowing makes the error the current exception, which PostThrown reads.
        std::rethrow_exception(in_error);
    }
    catch (...)
    {
        PostThrown(row);
    }
    ++m_currentRow;
    ++m_rowsDone;
}

void SqlToCBulkConverterWrapper::PostThrown(uint64_t in_row)
{
    // This only works inside a catch block, because it reads the exception being handled.
    ErrorException error = ErrorException::GetCurrentExceptionAsErrorException();
    error.SetRowNumber(static_cast<int64_t>(in_row), false);
    // Rows and columns in diagnostics are counted from 1, while m_column counts from 0.
    error.SetColumnNumber(static_cast<int32_t>(m_column + 1), false);
    m_diagManager->PostError(error);
    // The row is also marked as an error row for the row-status array.
    m_listener.RecordErrorRow(in_row);
}

void SqlToCBulkConverterWrapper::Finish(LengthTarget in_mode, int64_t* in_cells, int64_t in_cellStride,
                                        uint64_t in_rows, uint64_t in_startRow)
{
    if (LENGTHS_ARE_INDICATORS == in_mode)
    {
        return;
    }
    SQLLEN* lengths = Step(m_binding.m_lengths, m_binding.m_lengthStride, m_rowsDone);
    SQLLEN* indicators = Step(m_binding.m_indicators, m_binding.m_lengthStride, m_rowsDone);
    // m_thrownRows was filled in rising row order, so one forward iterator matches it against the
    // chunk's rows.
    auto thrown = m_thrownRows.begin();
    for (uint64_t i = 0; i < in_rows; ++i)
    {
        const uint64_t row = in_startRow + i;
        if ((m_thrownRows.end() != thrown) && (*thrown == row))
        {
            ++thrown;
            continue;
        }
        const int64_t cell = *Step(in_cells, in_cellStride, i);
        switch (in_mode)
        {
            case SEPARATE_LENGTHS_AND_INDICATORS:
                // A NULL already has SQL_NULL_DATA in its indicator, and its length element is
                // left as the application set it.
                if (SQL_NULL_DATA != cell)
                {
                    *Step(lengths, m_binding.m_lengthStride, i) = cell;
                    *Step(indicators, m_binding.m_lengthStride, i) = 0;
                }
                break;
            case INDICATORS_ONLY:
                if (SQL_NULL_DATA != cell)
                {
                    *Step(indicators, m_binding.m_lengthStride, i) = 0;
                }
                break;
            default:
                // Without an indicator array, a NULL cannot be reported in place. It becomes a
                // diagnostic for that row and column, and the row is marked as an error.
                if (SQL_NULL_DATA == cell)
                {
                    // A NULL needs an indicator to land in.
                    m_diagManager->PostDataWarningOrError(
                        DataWarningOrError(true, DIAG_NULL_IND_PTR_NOT_SUPPLIED, u"NullIndPtrNotSupplied",
                                           static_cast<int64_t>(row), static_cast<int32_t>(m_column + 1)));
                    m_listener.RecordErrorRow(row);
                }
                else if (nullptr != lengths)
                {
                    *Step(lengths, m_binding.m_lengthStride, i) = cell;
                }
                break;
        }
    }
}
} // namespace Corvo::ODBC
