/*
 * Picks the bulk converter factory for a SQL-to-C conversion by the source value's TDW type. Each
 * request goes to one of two range factories, both built for the connection in the constructor.
 * Helpers in Impl reach the connection's conversion settings and the default C type of a SQL type.
 */
#include "DSISqlToCBulkConverterFactory.h"

#include "IConnection.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/TypeConversionInfo.h"

using namespace Corvo::Support;

namespace Corvo::DSI {
namespace Impl {
// Yields null when either the connection or its converter factory is null.
const IConversionSettings* GetConversionSettings(IConnection* in_connection)
{
    // The settings the single-value converters of the connection read, so both roads agree.
    SqlConverterFactory* registry = (nullptr != in_connection) ? in_connection->GetSqlConverterFactory() : nullptr;
    return (nullptr != registry) ? registry->GetConversionSettings() : nullptr;
}

// The connection argument is not used; the default comes from the static conversion info alone.
int32_t ResolveDefaultCType(IConnection*, int32_t in_sqlType)
{
    return TypeConversionInfo::GetCDefaultType(in_sqlType);
}
} // namespace Impl

DSISqlToCBulkConverterFactory::DSISqlToCBulkConverterFactory(IConnection* in_connection)
    : m_connection(in_connection), m_lowRange(std::make_unique<DSISqlToCBulkRangeFactoryA>(in_connection)),
      m_highRange(std::make_unique<DSISqlToCBulkRangeFactoryB>(in_connection))
{}

DSISqlToCBulkConverterFactory::~DSISqlToCBulkConverterFactory() = default;

std::unique_ptr<ISqlToCBulkConverter> DSISqlToCBulkConverterFactory::Create(const SqlTypeMetadata& in_sqlMeta,
                                                                            const SqlCTypeMetadata& in_cMeta,
                                                                            IDiagnosticSink* in_warningListener)
{
    // TDW types up to 60 go to the low-range factory and all others to the high-range one; both
    // are created in the constructor, so neither pointer is null here.
    IDSISqlToCBulkConverterFactory& range = (in_sqlMeta.GetTDWType() <= 60) ? *m_lowRange : *m_highRange;
    return range.Create(in_sqlMeta, in_cMeta, in_warningListener);
}
} // namespace Corvo::DSI
