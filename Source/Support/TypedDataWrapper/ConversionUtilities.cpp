/*
 * Helpers shared by the typed-data conversions. They report a ConversionResult to a diagnostic
 * sink, fill an owned SqlData buffer from a wide string in the column's encoding, format the
 * leading field of an interval inside a caller's buffer, and step past leading spaces and a sign
 * in text. RowStatusConversionResultListener checks each posted result against its column and a
 * row number, then files the row as an error or a warning by what Check returns. PostResult reads
 * that row from a counter held by pointer, so the row is whatever the counter holds at the time of
 * the call.
 */
#include "TypedDataWrapper/ConversionUtilities.h"

#include <cstring>
#include <memory>

#include "Corvo.h"
#include "NumberConverter.h"
#include "TypedDataWrapper/SqlData.h"

namespace Corvo::Support {
namespace ConversionUtilities {
// Returns Check's verdict unchanged, passing true as its last argument where the row listener
// passes false. Both pointers must be non-null.
bool CheckConversionResultUnsafe(IDiagnosticSink* in_warningListener, const ConversionResult* in_conversionResult,
                                 int16_t in_column, int64_t in_row)
{
    CORVO_ASSERT(in_warningListener);
    CORVO_ASSERT(in_conversionResult);
    return in_conversionResult->Check(in_warningListener, in_column, in_row, true);
}

// Takes ownership of in_conversionResult and deletes it on return, so callers pass a heap object
// and must not use their pointer afterwards. The verdict from Check is discarded.
void CheckConversionResult(IDiagnosticSink* in_warningListener, ConversionResult* in_conversionResult,
                           int16_t in_column, int64_t in_row)
{
    CORVO_ASSERT(in_conversionResult);
    const std::unique_ptr<ConversionResult> owned(in_conversionResult);
    CheckConversionResultUnsafe(in_warningListener, owned.get(), in_column, in_row);
}

void ConvertWStringToSqlData(const corvo_wstring& in_source, SqlData& io_data)
{
    // A null source only marks the data null. Buffer and length keep their old values, and the
    // asserts below are not reached.
    if (in_source.IsNull())
    {
        io_data.SetNull(true);
        return;
    }
    CORVO_ASSERT(io_data.GetMetadata()->GetBufferOwnership() == TDW_BUFFER_OWNED);
    CORVO_ASSERT(io_data.GetMetadata()->IsCharacterType() || io_data.GetMetadata()->IsWideCharacterType());
    io_data.SetNull(false);
    const EncodingType encoding = static_cast<EncodingType>(io_data.GetMetadata()->GetEncoding());
    // UTF-16LE targets take the string's code units unchanged at two bytes each: a string of 5
    // units gives length 10 and a 10-byte copy.
    if (ENC_UTF16_LE == encoding)
    {
        const uint32_t bytes = static_cast<uint32_t>(in_source.GetLength()) * 2u;
        io_data.SetLength(bytes);
        // An empty string still leaves a non-null value of length 0; only the copy is skipped.
        if (bytes)
        {
            std::memcpy(io_data.GetBuffer(), in_source.GetConstBuffer(), bytes);
        }
        return;
    }
    // Through the encoder of the string layer; the upper bound always fits.
    const std::string encoded = in_source.GetAsAnsiString(encoding);
    // The length is the encoded byte count, which can differ from the string's unit count.
    io_data.SetLength(static_cast<uint32_t>(encoded.size()));
    if (!encoded.empty())
    {
        std::memcpy(io_data.GetBuffer(), encoded.data(), encoded.size());
    }
}

char* GetLeadingIntervalField(uint32_t in_value, bool in_isNegative, int32_t in_leadingPrecision, char* io_buffer,
                              size_t in_bufferLength, bool in_pad)
{
    // The precision may not exceed the buffer length minus two, which leaves room for a sign and
    // the buffer's last byte.
    CORVO_ASSERT(in_leadingPrecision <= static_cast<int32_t>(in_bufferLength) - 2);
    CORVO_ASSERT(io_buffer);
    char* strValuePtr = const_cast<char*>(NumberConverter::ConvertUInt32ToString(in_value, in_bufferLength, io_buffer));
    if (in_pad)
    {
        const char* end = io_buffer + in_bufferLength - 1;
        // Digits are measured as the span from the current start to the buffer's last byte. Zeros
        // are prepended until that span reaches in_leadingPrecision, so 7 with precision 3 becomes
        // 007, or -007 when negative. Longer values are never trimmed.
        while (end - strValuePtr < in_leadingPrecision)
        {
            CORVO_ASSERT(strValuePtr > io_buffer);
            *--strValuePtr = '0';
        }
    }
    if (in_isNegative)
    {
        CORVO_ASSERT(strValuePtr > io_buffer);
        *--strValuePtr = '-';
    }
    CORVO_ASSERT(strValuePtr >= io_buffer);
    return strValuePtr;
}

// Moves the cursor forward and shrinks the length in step: first past spaces only (not tabs), then
// past at most one sign. Returns false only for '-', so empty or unsigned input counts as
// positive.
bool SkipSpacesAndSign(const char*& io_cursor, size_t& io_length)
{
    while (io_length > 0 && ' ' == *io_cursor)
    {
        ++io_cursor;
        --io_length;
    }
    if (io_length > 0 && ('-' == *io_cursor || '+' == *io_cursor))
    {
        const bool positive = '+' == *io_cursor;
        ++io_cursor;
        --io_length;
        return positive;
    }
    return true;
}
} // namespace ConversionUtilities

void RowStatusConversionResultListener::PostResult(const ConversionResult& in_result)
{
    PostResultForRow(in_result, *m_rowCounter);
}

void RowStatusConversionResultListener::PostResultForRow(const ConversionResult& in_result, uint64_t in_row)
{
    const uint64_t row = in_row;
    // A true Check files the row as an error and false as a warning. A row can end up in both sets
    // if its results differ.
    if (in_result.Check(m_sink, m_columnNumber, static_cast<int64_t>(row), false))
    {
        m_errorRows.insert(row);
    }
    else
    {
        m_warningRows.insert(row);
    }
}

// Empties both row sets; the sink, column and counter stay as they are.
void RowStatusConversionResultListener::Clear()
{
    m_errorRows.clear();
    m_warningRows.clear();
}
} // namespace Corvo::Support
