/*
 * Holds SQL values of each type, and chooses the concrete holder class for each. Variable-length
 * character and binary values live either in an owned buffer that grows as SetLength asks, or in a
 * caller's buffer attached with AttachBuffer. Fixed-length and time values go to templated holders
 * keyed by C++ type. SqlDataFactory::CreateNewSqlData first tries the CreateNewCustomSqlData hook,
 * and otherwise chooses by the metadata's TDW type.
 */
#include "TypedDataWrapper/SqlData.h"

#include <algorithm>
#include <cstring>

#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TDWGuid.h"
#include "TypedDataWrapper/TDWInterval.h"
#include "TypedDataWrapper/TDWTime.h"
#include "Exceptions/SupportErrors.h"

namespace Corvo::Support {
// The base type does not accept outside buffers; SqlVarLengthAttachedType overrides this to store
// the pointer.
void SqlData::AttachBuffer(void*, uint32_t)
{
    Errors::ThrowInvalidOperation("AttachBuffer", __FILE__, __LINE__);
}

SqlVarLengthOwnedType::SqlVarLengthOwnedType(SqlTypeMetadata* in_metadata) : SqlData(in_metadata, 0)
{
    const int64_t octetLength = in_metadata->GetOctetLength();
    // The starting capacity is the octet length limited to 0..256; e.g. 8000 gives 256, and a
    // negative length gives 0.
    m_capacity = static_cast<uint64_t>(std::clamp<int64_t>(octetLength, 0, 256));
    m_buffer = std::make_unique<uint8_t[]>(m_capacity);
    // The reported length starts out equal to the full capacity.
    m_length = static_cast<uint32_t>(m_capacity);
    CORVO_ASSERT(TDW_BUFFER_OWNED == in_metadata->GetBufferOwnership());
}

void SqlVarLengthOwnedType::SetLength(uint32_t in_length)
{
    // Shrinking, or staying within capacity, only changes the length; the buffer and its bytes are
    // kept.
    if (m_capacity >= in_length)
    {
        m_length = in_length;
        return;
    }
    // Growth by a factor of 1.5, with the old bytes copied across, happens only for a nonzero
    // capacity and a request under 65536 bytes.
    if (0 != m_capacity && in_length < 65536)
    {
        double capacity = static_cast<double>(m_capacity);
        // Worked: capacity 256 with a request of 1000 goes 384, 576, 864, 1296, so 1296 bytes are
        // allocated; each step is truncated to a whole number of bytes.
        while (static_cast<uint64_t>(capacity) < in_length)
        {
            capacity *= 1.5;
        }
        const uint64_t grown = static_cast<uint64_t>(capacity);
        auto buffer = std::make_unique<uint8_t[]>(grown);
        // The old content is kept; bytes past the old capacity start as zero, since make_unique
        // value-initializes the array.
        std::memcpy(buffer.get(), m_buffer.get(), m_capacity);
        m_buffer = std::move(buffer);
        m_capacity = grown;
    }
    else
    {
        // An empty buffer, or a request of 65536 bytes or more, gets exactly the requested size,
        // and the old content is not carried over.
        m_buffer = std::make_unique<uint8_t[]>(in_length);
        m_capacity = in_length;
    }
    m_length = in_length;
}

SqlVarLengthAttachedType::SqlVarLengthAttachedType(SqlTypeMetadata* in_metadata) : SqlData(in_metadata, 0)
{
    CORVO_ASSERT(TDW_BUFFER_ATTACHED == in_metadata->GetBufferOwnership());
}

// The length of an attached buffer is set only through AttachBuffer.
void SqlVarLengthAttachedType::SetLength(uint32_t)
{
    Errors::ThrowInvalidOperation("SetLength", __FILE__, __LINE__);
}

void SqlVarLengthAttachedType::AttachBuffer(void* in_buffer, uint32_t in_length)
{
    // No copy is made; the object refers to the caller's memory.
    m_buffer = in_buffer;
    m_length = in_length;
}

// The default hook makes nothing, so CreateNewSqlData falls through to the built-in types.
void SqlDataFactory::CreateNewCustomSqlData(std::unique_ptr<SqlData>& out_data, SqlTypeMetadata*)
{
    out_data.reset();
}

std::unique_ptr<SqlData> SqlDataFactory::CreateNewSqlData(SqlTypeMetadata* in_metadata)
{
    std::unique_ptr<SqlData> data;
    CreateNewCustomSqlData(data, in_metadata);
    if (data)
    {
        return data;
    }
    const int32_t tdw = in_metadata->GetTDWType();
    switch (tdw)
    {
        // Character, wide-character and binary types share the variable-length holders; the
        // metadata's buffer ownership chooses owned or attached.
        case TDW_SQL_CHAR:
        case TDW_SQL_VARCHAR:
        case TDW_SQL_LONGVARCHAR:
        case TDW_SQL_WCHAR:
        case TDW_SQL_WVARCHAR:
        case TDW_SQL_WLONGVARCHAR:
        case TDW_SQL_BINARY:
        case TDW_SQL_VARBINARY:
        case TDW_SQL_LONGVARBINARY:
            switch (in_metadata->GetBufferOwnership())
            {
                case TDW_BUFFER_OWNED:
                    return std::make_unique<SqlVarLengthOwnedType>(in_metadata);
                case TDW_BUFFER_ATTACHED:
                    return std::make_unique<SqlVarLengthAttachedType>(in_metadata);
                default:
                    CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(in_metadata->GetBufferOwnership()));
            }
        // BIT shares the unsigned one-byte holder.
        case TDW_SQL_BIT:
        case TDW_SQL_UTINYINT:
            return std::make_unique<SqlFixedLengthType<uint8_t>>(in_metadata);
        case TDW_SQL_STINYINT:
            return std::make_unique<SqlFixedLengthType<int8_t>>(in_metadata);
        case TDW_SQL_SSMALLINT:
            return std::make_unique<SqlFixedLengthType<int16_t>>(in_metadata);
        case TDW_SQL_USMALLINT:
            return std::make_unique<SqlFixedLengthType<uint16_t>>(in_metadata);
        case TDW_SQL_SINTEGER:
            return std::make_unique<SqlFixedLengthType<int32_t>>(in_metadata);
        case TDW_SQL_UINTEGER:
            return std::make_unique<SqlFixedLengthType<uint32_t>>(in_metadata);
        case TDW_SQL_SBIGINT:
            return std::make_unique<SqlFixedLengthType<int64_t>>(in_metadata);
        case TDW_SQL_UBIGINT:
            return std::make_unique<SqlFixedLengthType<uint64_t>>(in_metadata);
        case TDW_SQL_REAL:
            return std::make_unique<SqlFixedLengthType<float>>(in_metadata);
        // FLOAT and DOUBLE are both held as double, while REAL is held as float.
        case TDW_SQL_FLOAT:
        case TDW_SQL_DOUBLE:
            return std::make_unique<SqlFixedLengthType<double>>(in_metadata);
        case TDW_SQL_NUMERIC:
        case TDW_SQL_DECIMAL:
            return std::make_unique<SqlFixedLengthType<TDWExactNumericType>>(in_metadata);
        case TDW_SQL_TYPE_DATE:
            return std::make_unique<SqlFixedLengthType<TDWDate>>(in_metadata);
        // Time and timestamp use SqlTimeType rather than the plain fixed-length holder.
        case TDW_SQL_TYPE_TIME:
            return std::make_unique<SqlTimeType<TDWTime>>(in_metadata);
        case TDW_SQL_TYPE_TIMESTAMP:
            return std::make_unique<SqlTimeType<TDWTimestamp>>(in_metadata);
        // These single-field intervals share one holder; SECOND has its own.
        case TDW_SQL_INTERVAL_DAY:
        case TDW_SQL_INTERVAL_HOUR:
        case TDW_SQL_INTERVAL_MINUTE:
        case TDW_SQL_INTERVAL_MONTH:
        case TDW_SQL_INTERVAL_YEAR:
            return std::make_unique<SqlFixedLengthType<TDWSingleFieldInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_DAY_TO_HOUR:
            return std::make_unique<SqlFixedLengthType<TDWDayHourInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
            return std::make_unique<SqlFixedLengthType<TDWDayMinuteInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_DAY_TO_SECOND:
            return std::make_unique<SqlFixedLengthType<TDWDaySecondInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
            return std::make_unique<SqlFixedLengthType<TDWHourMinuteInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
            return std::make_unique<SqlFixedLengthType<TDWHourSecondInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
            return std::make_unique<SqlFixedLengthType<TDWMinuteSecondInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_SECOND:
            return std::make_unique<SqlFixedLengthType<TDWSecondInterval>>(in_metadata);
        case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            return std::make_unique<SqlFixedLengthType<TDWYearMonthInterval>>(in_metadata);
        case TDW_SQL_GUID:
            return std::make_unique<SqlFixedLengthType<TDWGuid>>(in_metadata);
        // NOTYPE and CUSTOM have no built-in holder, so they throw; any other unlisted value
        // aborts.
        case TDW_SQL_NOTYPE:
            Errors::ThrowSupport(SI_ERR_INVALID_SQL_TDW_TYPE, {"TDW_SQL_NOTYPE"});
        case TDW_SQL_CUSTOM:
            Errors::ThrowSupport(SI_ERR_INVALID_SQL_TDW_TYPE, {"TDW_SQL_CUSTOM"});
        default:
            CORVO_ABORT("Invalid enum value %lld", static_cast<long long>(tdw));
    }
}
} // namespace Corvo::Support
