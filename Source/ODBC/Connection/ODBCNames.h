// The ODBC macro names of connection attributes and information types, for log lines only.
#pragma once

#include <sql.h>

namespace Corvo::ODBC {
// "Unknown Attribute" for a number without a name.
const char* GetAttributeName(SQLINTEGER in_attribute);
// "Unknown InfoType" for a number without a name.
const char* GetInfoTypeName(SQLUSMALLINT in_infoType);
} // namespace Corvo::ODBC
