/*
 * Converts one bound input parameter value per call into the SqlData the engine reads. Each call
 * first sorts the value into NULL, default or data-at-exec from its indicator and length.
 * Otherwise it works out the source length, widens text and binary targets, and runs the
 * conversion. Converters are cached by parameter number across parameter sets, so the first
 * converted call for a parameter creates its converter from that call's source and target. The
 * factory comes from the connection, or the default one when the connection supplies none.
 */
#include "QueryManager/ParamValueConverter.h"

#include <sqlext.h>

#include <cstring>
#include <limits>
#include <new>

#include "EncodingInfo.h"
#include "ErrorException.h"
#include "Exceptions/ODBCInternalException.h"
#include "IConnection.h"
#include "ODBCDiagStates.h"
#include "QueryManager/ParameterSources.h"
#include "TypedDataWrapper/ConversionUtilities.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
// The lowest int64 is the one value whose magnitude exceeds INT64_MAX, the case where plain
// negation would overflow.
static_assert(SafeAbs(std::numeric_limits<int64_t>::min()) == 9223372036854775808ull);
static_assert(SafeAbs(-9223372036854775803LL) == 9223372036854775803ull);
static_assert(SafeAbs(42) == 42);

namespace {
bool IsTextCType(int16_t in_cType)
{
    return (SQL_C_CHAR == in_cType) || (SQL_C_WCHAR == in_cType);
}

bool IsTextOrBinarySqlType(const SqlTypeMetadata& in_metadata)
{
    return in_metadata.IsAnyCharacterType() || in_metadata.IsBinaryType();
}
} // namespace

ParamValueConverter::ParamValueConverter(DSI::IConnection* in_connection, DSI::IDiagnosticSink* in_warningListener)
    : m_warningListener(in_warningListener)
{
    // With no connection, or a connection without a factory, the default factory is used, so
    // m_converterFactory is never null.
    SqlConverterFactory* factory = (nullptr != in_connection) ? in_connection->GetSqlConverterFactory() : nullptr;
    m_converterFactory = (nullptr != factory) ? factory : &SqlConverterFactory::GetDefault();
}

SQLLEN ParamValueConverter::GetLengthOfSourceData(const void* in_data, const SQLLEN* in_octetLength,
                                                  uint64_t in_rowNumber, uint16_t in_parameter)
{
    // A non-negative length is accepted when there is data, or when the length is zero. Length 5
    // with a null pointer fails, while length 0 with a null pointer returns 0.
    if ((nullptr != in_octetLength) && (SQL_NTS != *in_octetLength))
    {
        const SQLLEN value = *in_octetLength;
        if ((value >= 0) && ((0 == value) || (nullptr != in_data)))
        {
            return value;
        }
    }
    else if (nullptr != in_data)
    {
        // A missing or SQL_NTS length with data returns SQL_NTS, and the caller measures the text.
        // Any other case, a negative length among them, reaches the throw below.
        return SQL_NTS;
    }
    throw ErrorException(DIAG_INVALID_STR_OR_BUFFER_LENGTH, ODBC_ERROR, u"InvalidStrOrBuffLen",
                         static_cast<int64_t>(in_rowNumber), in_parameter);
}

bool ParamValueConverter::ConvertParameter(SQLLEN* in_octetLength, SQLLEN* in_indicator, SqlCData& io_source,
                                           uint64_t in_rowNumber, uint16_t in_parameter, ExecuteParamSource& io_target)
{
    // Default is decided first, and data-at-exec excludes it.
    const bool isDefault = (nullptr != in_octetLength) && (SQL_DEFAULT_PARAM == *in_octetLength);
    const bool isDataAtExec =
        !isDefault && (nullptr != in_octetLength) &&
        ((SQL_DATA_AT_EXEC == *in_octetLength) || (*in_octetLength <= SQL_LEN_DATA_AT_EXEC_OFFSET));
    // A null buffer counts as NULL only when an indicator exists. Without one, it falls through to
    // the null-pointer error further down.
    const bool isNull = (nullptr != in_indicator) && ((SQL_NULL_DATA == *in_indicator) ||
                                                      ((nullptr == io_source.m_buffer) && !isDefault && !isDataAtExec));
    SqlData& target = io_target.GetSqlData();
    // Cleared on every call because the same target is reused for each parameter set.
    io_target.SetDefault(false);
    if (isNull)
    {
        // NULL needs no converter: every pair of types has one.
        io_source.m_isNull = true;
        io_source.m_length = 0;
        target.SetNull(true);
        return true;
    }
    else
    {
        io_source.m_isNull = false;
        target.SetNull(false);
        if (isDefault)
        {
            io_target.SetDefault(true);
            return true;
        }
        if (isDataAtExec)
        {
            // Returns before any converter is made. The caller decides what a pending value means.
            return false;
        }
        if (nullptr == io_source.m_buffer)
        {
            throw ErrorException(DIAG_INVALID_NULL_PTR, ODBC_ERROR, u"InvalidNullPointerInputParamConv",
                                 static_cast<int64_t>(in_rowNumber), in_parameter);
        }
        const SqlCTypeMetadata& cMetadata = *io_source.GetMetadata();
        int16_t cType = cMetadata.GetCType();
        const void* data = io_source.GetBufferAtOffset();
        SQLLEN length = 0;
        if (IsTextCType(cType) || (SQL_C_BINARY == cType))
        {
            length = GetLengthOfSourceData(data, in_octetLength, in_rowNumber, in_parameter);
        }
        else if (SQL_C_DEFAULT != cType)
        {
            // For non-text, non-binary C types the bound length is ignored. Fixed-length types
            // take their type size, others the descriptor's buffer length.
            length = cMetadata.IsFixedLength() ? cMetadata.GetTypeOctetLength() : cMetadata.m_bufferLength;
        }
        else
        {
            // SQL_C_DEFAULT resolves to the C type that is the default for the target's SQL type.
            // The length then comes from the bound length for text or binary, else from the
            // target.
            cType = TypeConversionInfo::GetODBCTypeFromTDWType(
                TypeConversionInfo::GetCDefaultType(target.GetMetadata()->GetTDWType()));
            length = (IsTextOrBinarySqlType(*target.GetMetadata()) || IsTextCType(cType))
                         ? GetLengthOfSourceData(data, in_octetLength, in_rowNumber, in_parameter)
                         : static_cast<SQLLEN>(target.GetLength());
        }
        // SQL_NTS is turned into a real byte count. For any type other than text or binary it is
        // an internal error.
        if (SQL_NTS == length)
        {
            if (IsTextCType(cType))
            {
                length = static_cast<SQLLEN>(EncodingInfo::GetNullTerminatedStringLength(
                    data, static_cast<EncodingType>(cMetadata.GetEncoding())));
            }
            else if (SQL_C_BINARY == cType)
            {
                length = static_cast<SQLLEN>(std::strlen(static_cast<const char*>(data)));
            }
            else
            {
                throw ODBCInternalException(u"DataConvError");
            }
        }
        io_source.m_length = length;
        if (IsTextOrBinarySqlType(*target.GetMetadata()))
        {
            // Room for the converted value: the declared size, else what the source can become.
            uint64_t capacity = static_cast<uint64_t>(std::max<int64_t>(target.GetMetadata()->GetLength(), 0));
            const uint64_t expanded = static_cast<uint64_t>(length) * 4 + 4;
            capacity = (0 == capacity) ? expanded : std::max(capacity * 4, expanded);
            if (capacity > std::numeric_limits<uint32_t>::max())
            {
                throw std::bad_alloc();
            }
            target.SetLength(static_cast<uint32_t>(capacity));
        }
    }
    // The slot for parameter n is n-1, so the vector grows to the highest parameter number seen.
    if (m_converters.size() < in_parameter)
    {
        m_converters.resize(in_parameter);
    }
    std::unique_ptr<ICToSqlConverter>& converter = m_converters[in_parameter - 1];
    if (!converter)
    {
        // Made once per parameter and reused for every later parameter set.
        converter = m_converterFactory->CreateNewCToSqlConverter(io_source, target, m_warningListener);
    }
    ConversionResult* result = converter->Convert(io_source, target).release();
    // Only a non-null result is checked, and the check receives the parameter and row for its
    // diagnostics.
    if (nullptr != result)
    {
        ConversionUtilities::CheckConversionResult(m_warningListener, result, static_cast<int16_t>(in_parameter),
                                                   static_cast<int64_t>(in_rowNumber));
    }
    return true;
}
} // namespace Corvo::ODBC
