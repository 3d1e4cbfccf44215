/*
 * Gives the statement layer its SQL-to-C converters and its type checks. Each function accepts a
 * null connection. It uses the connection's own converter factory or type-conversion info when the
 * connection has one, and the process-wide default otherwise. CanConvertCToSql also resolves
 * SQL_C_DEFAULT before asking.
 */
#include "DataProcessing/SqlToCConversion.h"

#include <sqlext.h>

#include "ErrorException.h"
#include "IConnection.h"
#include "ODBCDiagStates.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

using namespace Corvo::Support;

namespace Corvo::ODBC {
namespace {
SqlConverterFactory& Factory(DSI::IConnection* in_connection)
{
    // A null connection, or a connection with no factory of its own, falls back to the default
    // factory.
    SqlConverterFactory* factory = (nullptr != in_connection) ? in_connection->GetSqlConverterFactory() : nullptr;
    return (nullptr != factory) ? *factory : SqlConverterFactory::GetDefault();
}

const TypeConversionInfo& Info(DSI::IConnection* in_connection)
{
    // The same fallback as the factory: a null connection or a connection without its own info
    // uses the default tables.
    const TypeConversionInfo* info = (nullptr != in_connection) ? in_connection->GetTypeConversionInfo() : nullptr;
    return (nullptr != info) ? *info : TypeConversionInfo::GetDefault();
}
} // namespace

std::unique_ptr<ISqlToCConverter> CreateSqlToCConverter(DSI::IConnection* in_connection, SqlData& in_source,
                                                        SqlCData& in_target, DSI::IDiagnosticSink* in_listener)
{
    std::unique_ptr<ISqlToCConverter> converter =
        Factory(in_connection).CreateNewSqlToCConverter(in_source, in_target, in_listener);
    if (!converter)
    {
        // A null converter from the factory means the pair is not supported, and no converter is
        // returned.
        throw ErrorException(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION, ODBC_ERROR, u"DataConvNotSupported");
    }
    return converter;
}

bool CanConvertSqlToC(DSI::IConnection* in_connection, int16_t in_sqlType, int16_t in_cType)
{
    return Info(in_connection).CanConvertSqlToC(in_sqlType, in_cType);
}

bool IsSupportedCType(DSI::IConnection* in_connection, int16_t in_cType)
{
    return Info(in_connection).IsSupportedCType(in_cType);
}

bool IsSupportedSqlType(DSI::IConnection* in_connection, int16_t in_sqlType)
{
    return Info(in_connection).IsSupportedSQLType(in_sqlType);
}

bool CanConvertCToSql(DSI::IConnection* in_connection, int16_t in_cType, int16_t in_sqlType)
{
    const TypeConversionInfo& info = Info(in_connection);
    // SQL_C_DEFAULT stands for the SQL type's own C type, which execution converts from; a driver's custom
    // SQL type has no such type here and is left to execution.
    const int32_t tdwSqlType = info.GetTDWSqlType(in_sqlType);
    // Resolution takes two steps: the driver's SQL type maps to an internal type, and that type's
    // default C type maps back to an ODBC C type. If the SQL type has no internal type,
    // SQL_C_DEFAULT is passed through unchanged.
    if ((SQL_C_DEFAULT == in_cType) && (TDW_SQL_NOTYPE != tdwSqlType))
    {
        in_cType = TypeConversionInfo::GetODBCTypeFromTDWType(TypeConversionInfo::GetCDefaultType(tdwSqlType));
    }
    return info.CanConvertCToSql(in_cType, in_sqlType);
}

int16_t GetDefaultCType(const SqlTypeMetadata& in_metadata)
{
    // Also takes two steps: the internal type's default C type, then the ODBC code for that C
    // type.
    const int32_t tdwCType = TypeConversionInfo::GetCDefaultType(in_metadata.GetTDWType());
    return TypeConversionInfo::GetODBCTypeFromTDWType(tdwCType);
}
} // namespace Corvo::ODBC
