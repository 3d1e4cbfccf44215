// What a descriptor asks of its connection and statement: the type services of the data-engine
// connection and a few settings. The statement (or, for an explicitly allocated descriptor, the
// connection) implements it; tests give their own.
#pragma once

#include <cstdint>

namespace Corvo::Support {
class SqlDataTypeUtilities;
class SqlCTypeMetadataFactory;
class SqlTypeMetadataFactory;
} // namespace Corvo::Support

namespace Corvo::ODBC {
class IDescriptorContext
{
public:
    virtual ~IDescriptorContext() = default;
    virtual const Support::SqlDataTypeUtilities* GetSqlTypeUtilities() = 0;
    virtual Support::SqlCTypeMetadataFactory* GetCTypeMetadataFactory() = 0;
    virtual Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() = 0;
    virtual bool IsSupportedCType(int16_t in_cType) = 0;
    virtual bool IsSupportedSqlType(int16_t in_sqlType) = 0;
    // SQL_OV_ODBC2, SQL_OV_ODBC3 or SQL_OV_ODBC3_80: the environment's version.
    virtual int32_t GetOdbcVersion() = 0;
    // SQL_ATTR_USE_BOOKMARKS of the statement (SQL_UB_OFF for a descriptor of no statement).
    virtual uint64_t GetUseBookmarks() = 0;
};
} // namespace Corvo::ODBC
