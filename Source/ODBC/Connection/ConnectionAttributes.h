// SQLSetConnectAttr and SQLGetConnectAttr of one connection: attribute by attribute, the value is
// kept by the ODBC layer, passed to the data-engine connection under its property key, kept for
// the connection's statements, or handed to the engine as a driver-defined attribute.
#pragma once

#include <vector>

#include <sql.h>
#include <sqlext.h>

#include "Attributes/Attributes.h"

namespace Corvo::ODBC {
class Connection;
class EnvironmentAttributes;

// The standard connection attributes: their value types and the sets they belong to.
class ConnectionAttributesInfo
{
public:
    static bool HasAttribute(SQLINTEGER in_attribute);
    // Refuses an attribute it does not hold with HY000 "UnknownAttribute".
    static corvo_int32 GetAttributeType(SQLINTEGER in_attribute);
    static bool IsReadOnly(SQLINTEGER in_attribute);
    // Kept by the ODBC layer itself.
    static bool IsODBCLayerAttribute(SQLINTEGER in_attribute);
};

// The statement attributes a connection may carry for its statements.
class StatementAttributeRules
{
public:
    static bool IsStatementAttribute(SQLINTEGER in_attribute);
    static corvo_int32 GetAttributeType(SQLINTEGER in_attribute);
    // Values the ODBC layer keeps for statements set at connection level.
    static bool IsKeptByConnection(SQLINTEGER in_attribute);
    static bool IsReadOnly(SQLINTEGER in_attribute);
    static bool IsValueAllowed(SQLINTEGER in_attribute, std::uint64_t in_value);
    // The statement attributes a connection keeps for its statements.
    static std::vector<SQLINTEGER> InheritedAttributes();
};

class ConnectionAttributes : public Attributes
{
public:
    ConnectionAttributes(Connection& in_connection, EnvironmentAttributes* in_environmentAttributes);
    ~ConnectionAttributes() override;

    void OnAttributeChanged(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;
    // SQLGetConnectAttr: NoDataException for an ODBC-layer attribute without a value.
    void GetAttributeValue(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                           SQLINTEGER* out_stringLength) override;
    void SetAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;

    // The value, not owned by the caller.
    Corvo::Support::AttributeData* GetAttribute(SQLINTEGER in_attribute);
    // The value the ODBC layer keeps, or null.
    Corvo::Support::AttributeData* GetODBCAttribute(SQLINTEGER in_attribute);
    bool IsCustomAttribute(SQLINTEGER in_attribute);
    corvo_int32 GetCustomAttributeType(SQLINTEGER in_attribute);
    // The value kind of an attribute set or read on the connection: a connection attribute, a
    // statement attribute carried for the statements, or a driver-defined one; HY092 otherwise.
    corvo_int32 GetValueKind(SQLINTEGER in_attribute);
    // Whether a new statement copies the connection's value.
    bool IsInheritableAttributeSet(SQLINTEGER in_attribute);

    // The defaults of the ODBC-layer attributes (again after SQL_ATTR_RESET_CONNECTION).
    void InitializeDefaults();

private:
    // The checks and the stored value, under the lock; true when the statements of the connection
    // take the value too (after the lock is left).
    bool StoreAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);
    // With out_engineCopy, a value of the data-engine connection is read as a copy kept there.
    Corvo::Support::AttributeData* FindAttribute(SQLINTEGER in_attribute,
                                                 std::unique_ptr<Corvo::Support::AttributeData>* out_engineCopy);
    Corvo::Support::AttributeData* GetAttributeData(SQLINTEGER in_attribute,
                                                    std::unique_ptr<Corvo::Support::AttributeData>* out_engineCopy);
    // A value for the data-engine connection: a property under its key (or a substitute it
    // prefers, with 01S02), or a driver-defined attribute.
    void SetEngineAttribute(SQLINTEGER in_attribute, std::unique_ptr<Corvo::Support::AttributeData> in_value);

    Connection& m_connection;
    EnvironmentAttributes* m_environmentAttributes;
};
} // namespace Corvo::ODBC
