// Questions about ODBC C type codes (the SQL_C_* values, not the system's own numbering): family,
// signedness and name. Codes from 16384 up are a driver's custom C types; a driver that has some
// derives and overrides. Stateless, so instances are interchangeable.
#pragma once

#include <cstdint>

#include "corvo_wstring.h"

namespace Corvo::Support {
class SqlCTypeMetadata;
class SqlTypeMetadata;

class SqlCDataTypeUtilities
{
public:
    virtual ~SqlCDataTypeUtilities() = default;

    // SQL_C_CHAR, SQL_C_WCHAR and SQL_C_BINARY.
    virtual bool IsCharacterOrBinaryType(int16_t in_cType) const;
    virtual bool IsApproximateNumericType(int16_t in_cType) const;
    virtual bool IsExactNumericType(int16_t in_cType) const;
    // SQL_C_TYPE_DATE, SQL_C_TYPE_TIME and whatever IsTimeOrTimestampType says; not SQL_C_DATE.
    virtual bool IsDateTimeType(int16_t in_cType) const;
    // The eleven integer codes; not SQL_C_BIT.
    virtual bool IsIntegerType(int16_t in_cType) const;
    virtual bool IsIntervalType(int16_t in_cType) const;
    virtual bool IsSupportedCustomType(int16_t in_cType) const { return false; }
    virtual bool IsExtendedCType(int16_t in_cType) const { return false; }
    virtual int16_t GetExtendedCTypeValue() const { return 4; }
    virtual bool IsTimeOrTimestampType(int16_t in_cType) const;
    // The SQL_C_* name, or the code in decimal for a code without one.
    virtual corvo_wstring& GetStringForCType(int16_t in_cType, corvo_wstring& out_name) const;
    // False for the integer codes, SQL_C_CHAR, SQL_C_WCHAR, SQL_C_BINARY, SQL_C_DATE,
    // SQL_C_TYPE_DATE and SQL_C_DEFAULT.
    virtual bool IsNonBasicCType(int16_t in_cType) const;
    virtual bool IsUnsignedType(int16_t in_cType) const;
    // Whether the bound SQL type's signedness follows from the C type; io_isUnsigned then holds it.
    virtual bool InferUnsignedness(const SqlCTypeMetadata& in_cMetadata, const SqlTypeMetadata& in_sqlMetadata,
                                   bool& io_isUnsigned) const;
};
} // namespace Corvo::Support
