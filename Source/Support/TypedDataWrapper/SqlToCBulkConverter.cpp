/*
 * Helpers for bulk conversion from SQL to C buffers. Two of them raise an invalid-argument or
 * invalid-operation error tagged with this file's name and the throwing line, and one rewrites a
 * column of length indicators in place.
 */
#include "TypedDataWrapper/SqlToCBulkConverter.h"

#include "NumberConverter.h"

namespace Corvo::Support::BulkImpl {
namespace {
// The file and line the messages name.
std::vector<corvo_wstring> Where(int64_t in_line)
{
    return {corvo_wstring(u"Source/Support/TypedDataWrapper/SqlToCBulkConverter.cpp"),
            NumberConverter::ConvertIntNativeToWString(in_line)};
}
} // namespace

void ThrowInvalidLayout(uint32_t in_layout)
{
    static_cast<void>(in_layout);
    CORVO_THROW(InvalidArgumentException(SupportError(SI_ERR_INVALID_ARG), Where(__LINE__)));
}

void ThrowCustomLayout()
{
    CORVO_THROW(InvalidOperationException(SupportError(SI_ERR_INVALID_OPR), Where(__LINE__)));
}

// Visits in_rowCount cells spaced in_lengthStride apart. Cells that IsNullLength accepts become
// SQL_NULL_DATA, other unreserved negative lengths become SQL_NO_TOTAL, and all other values stay
// as they are.
void FixCustomLengths(int64_t* io_lengths, int64_t in_lengthStride, uint64_t in_rowCount)
{
    int64_t* cell = io_lengths;
    for (uint64_t row = 0; row < in_rowCount; ++row)
    {
        if (IsNullLength(*cell))
        {
            *cell = SQL_NULL_DATA;
        }
        else if (IsUnreservedNegativeLength(*cell))
        {
            *cell = SQL_NO_TOTAL;
        }
        AdvancePointer(cell, in_lengthStride);
    }
}
} // namespace Corvo::Support::BulkImpl
