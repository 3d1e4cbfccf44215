// The one seam through which the statement layer reaches the SQL-to-C converters: every fixed-width
// cell (and every value that is neither text nor binary) goes through a converter made here.
#pragma once

#include <cstdint>
#include <memory>

#include "IDiagnosticSink.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlToCConverter.h"

namespace Corvo::DSI {
class IConnection;
}

namespace Corvo::ODBC {
// A converter for the (source SQL type, target C type) pair; throws 07006 "DataConvNotSupported"
// when there is none.
std::unique_ptr<Support::ISqlToCConverter> CreateSqlToCConverter(DSI::IConnection* in_connection,
                                                                 Support::SqlData& in_source,
                                                                 Support::SqlCData& in_target,
                                                                 DSI::IDiagnosticSink* in_listener);

// Whether values of the ODBC SQL type may be read as the ODBC C type.
bool CanConvertSqlToC(DSI::IConnection* in_connection, int16_t in_sqlType, int16_t in_cType);

bool IsSupportedCType(DSI::IConnection* in_connection, int16_t in_cType);
bool IsSupportedSqlType(DSI::IConnection* in_connection, int16_t in_sqlType);
// Whether a value of the ODBC C type may be bound to a parameter of the SQL type; SQL_C_DEFAULT is first
// resolved to the SQL type's default C type.
bool CanConvertCToSql(DSI::IConnection* in_connection, int16_t in_cType, int16_t in_sqlType);

// The C type SQL_C_DEFAULT stands for with values of this metadata.
int16_t GetDefaultCType(const Support::SqlTypeMetadata& in_metadata);
} // namespace Corvo::ODBC
