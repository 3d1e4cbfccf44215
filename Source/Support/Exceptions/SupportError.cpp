/*
 * Maps each SupportErrorType to its diagnostic state and message key through a table built from
 * CORVO_SUPPORT_ERROR_TABLE and indexed by the error type; the constructors store the row and
 * column numbers and fill the state and key from that table.
 */
#include "SupportError.h"

#include <iterator>

#include "Corvo.h"

namespace Corvo {
namespace Support {
namespace {
struct SupportErrorRecord
{
    corvo_int32 m_errType;
    corvo_int32 m_diagState;
    const char* m_key;
};

// Each table row keeps code, state and key; the name is dropped.
#define CORVO_SUPPORT_ERROR_RECORD(code, name, state, key) {code, state, key},
constexpr SupportErrorRecord SUPPORT_ERRORS[] = {CORVO_SUPPORT_ERROR_TABLE(CORVO_SUPPORT_ERROR_RECORD)};
#undef CORVO_SUPPORT_ERROR_RECORD
// The table must have exactly one row for each index from 0 to SI_ERR_MAX.
static_assert(std::size(SUPPORT_ERRORS) == SI_ERR_MAX + 1);
} // namespace

SupportError::SupportError(SupportErrorType in_errType) : SupportError(in_errType, -1, -1)
{}

SupportError::SupportError(SupportErrorType in_errType, corvo_int64 in_rowNumber, corvo_int32 in_columnNumber)
    : m_diagState(DIAG_INVALID), m_rowNumber(in_rowNumber), m_columnNumber(in_columnNumber)
{
    Init(in_errType);
    // DIAG_INVALID is a placeholder; this asserts that Init replaced it.
    CORVO_ASSERT(DIAG_INVALID != m_diagState);
}

void SupportError::Init(SupportErrorType in_errType)
{
    CORVO_ASSERT(in_errType >= SI_ERR_MIN);
    CORVO_ASSERT(in_errType <= SI_ERR_MAX);
    const SupportErrorRecord& rec = SUPPORT_ERRORS[in_errType];
    // Checks that the row at this index holds this code, which catches a table out of order.
    CORVO_ASSERT(rec.m_errType == in_errType);
    m_diagState = static_cast<DiagState>(rec.m_diagState);
    m_messageKey = rec.m_key;
}
} // namespace Support
} // namespace Corvo
