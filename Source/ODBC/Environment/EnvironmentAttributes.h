// The attributes of one ODBC environment. SQL_ATTR_ODBC_VERSION must be set first; until then
// every other attribute is refused with a function-sequence error. Attributes that the
// data-engine environment keeps as properties are passed through to it.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include "Attributes/Attributes.h"

namespace Corvo::ODBC {
class Environment;

// ODBC 3.8 environment attributes that unixODBC's headers do not name.
inline constexpr SQLINTEGER SQL_ATTR_APPLICATION_KEY = 203;
inline constexpr SQLINTEGER SQL_ATTR_PRIVATE_DRIVER_LOCATION = 204;

// Attribute 1065: the code unit of the wide characters exchanged with the driver manager.
inline constexpr SQLINTEGER SQL_ATTR_DRIVER_MANAGER_ENCODING = 1065;

class EnvironmentAttributes : public Attributes
{
public:
    explicit EnvironmentAttributes(Environment& in_environment);
    ~EnvironmentAttributes() override;

    void OnAttributeChanged(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;
    // SQLGetEnvAttr: SQL_NO_DATA (NoDataException) for an attribute without a value.
    void GetAttributeValue(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                           SQLINTEGER* out_stringLength) override;
    // SQLSetEnvAttr.
    void SetAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) override;

    // The value itself, under the lock; not owned by the caller.
    Corvo::Support::AttributeData* GetAttribute(SQLINTEGER in_attribute);
    // SQL_ATTR_ODBC_VERSION as a number.
    SQLINTEGER GetODBCVersion();
    // Throws HY010 while the ODBC version has not been set.
    void CheckFunctionSequenceError();

private:
    Corvo::Support::AttributeData* GetAttributeData(SQLINTEGER in_attribute);
    void InitializeAttributes();

    Environment& m_environment;
    std::map<SQLINTEGER, corvo_int32> m_attributeTypes;
    bool m_isODBCVersionSet = false;
};
} // namespace Corvo::ODBC
