// The combined bulk SQL-to-C converter factory that each connection keeps, made on first request.
#pragma once

namespace Corvo::DSI {
class IConnection;

class DSISqlToCBulkConverterFactory
{
public:
    explicit DSISqlToCBulkConverterFactory(IConnection* in_connection) : m_connection(in_connection) {}
    virtual ~DSISqlToCBulkConverterFactory() = default;
    IConnection* GetConnection() const { return m_connection; }

private:
    IConnection* m_connection;
};
} // namespace Corvo::DSI
