// The object through which a driver creates its type-support objects; each creation is virtual so
// that a driver can supply its own, and every product belongs to the caller.
#pragma once

#include <memory>

#include "TypedDataWrapper/SqlCDataTypeUtilities.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::DSI {
class IConnection;
}

namespace Corvo::Support {
class TypeSupportFactory
{
public:
    virtual ~TypeSupportFactory() = default;

    void SetConnection(DSI::IConnection* in_connection) { m_connection = in_connection; }
    DSI::IConnection* GetConnection() const { return m_connection; }

    // The converter registry, its tables filled.
    virtual std::unique_ptr<SqlConverterFactory> CreateSqlConverterFactory();
    virtual std::unique_ptr<SqlDataFactory> CreateSqlDataFactory();
    virtual std::unique_ptr<SqlDataTypeUtilities> CreateSqlDataTypeUtilities();
    virtual std::unique_ptr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory(int32_t in_charEncoding,
                                                                                 int32_t in_wcharEncoding);
    // With the application's narrow encoding and the database's wide encoding as they stand.
    virtual std::unique_ptr<SqlTypeMetadataFactory> CreateSqlTypeMetadataFactory();
    virtual std::unique_ptr<SqlCDataTypeUtilities> CreateSqlCDataTypeUtilities();
    virtual std::unique_ptr<SqlCTypeMetadataFactory> CreateSqlCTypeMetadataFactory();

private:
    DSI::IConnection* m_connection = nullptr;
};
} // namespace Corvo::Support
