// One input parameter value of one parameter set, from the application's bound buffer into the SQL
// value the data engine reads: NULL, default and data-at-execution markers, the length of text,
// and the C-to-SQL converter of the parameter, made once and reused for every set.
#pragma once

#include <sql.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "IDiagnosticSink.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlData.h"

namespace Corvo::DSI {
class IConnection;
}

namespace Corvo::Support {
// The magnitude of a signed 64-bit value as an unsigned one; exact for every value, the lowest included.
constexpr uint64_t SafeAbs(int64_t in_value)
{
    return (in_value < 0) ? (uint64_t{0} - static_cast<uint64_t>(in_value)) : static_cast<uint64_t>(in_value);
}
} // namespace Corvo::Support

namespace Corvo::ODBC {
class ExecuteParamSource;

class ParamValueConverter
{
public:
    ParamValueConverter(DSI::IConnection* in_connection, DSI::IDiagnosticSink* in_warningListener);

    // True when the value is settled (converted, NULL or default); false for a value that comes
    // later through SQLPutData. in_rowNumber is the application's row its diagnostics name.
    bool ConvertParameter(SQLLEN* in_octetLength, SQLLEN* in_indicator, Support::SqlCData& io_source,
                          uint64_t in_rowNumber, uint16_t in_parameter, ExecuteParamSource& io_target);

    // The length of character or binary data, or SQL_NTS; HY090 for an impossible one.
    static SQLLEN GetLengthOfSourceData(const void* in_data, const SQLLEN* in_octetLength, uint64_t in_rowNumber,
                                        uint16_t in_parameter);

private:
    std::vector<std::unique_ptr<Support::ICToSqlConverter>> m_converters;
    DSI::IDiagnosticSink* m_warningListener;
    Support::SqlConverterFactory* m_converterFactory;
};
} // namespace Corvo::ODBC
