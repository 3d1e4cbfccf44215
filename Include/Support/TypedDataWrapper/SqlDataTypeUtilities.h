// Questions about ODBC SQL type numbers: category, standard name, TDW code, interval code, verbose
// type and OLE DB indicator. A driver may derive to teach the system its own types.
#pragma once

#include <cstdint>
#include <map>

#include "corvo_wstring.h"
#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Support {
class SqlDataTypeUtilities
{
public:
    SqlDataTypeUtilities();
    virtual ~SqlDataTypeUtilities();
    virtual bool IsAnyCharacterType(int16_t in_type) const;
    virtual bool IsApproximateNumericType(int16_t in_type) const;
    virtual bool IsBinaryType(int16_t in_type) const;
    virtual bool IsCharacterType(int16_t in_type) const;
    virtual bool IsCharacterOrBinaryType(int16_t in_type) const;
    virtual bool IsDatetimeType(int16_t in_type) const;
    virtual bool IsExactNumericType(int16_t in_type) const;
    virtual bool IsIntegerType(int16_t in_type) const;
    virtual bool IsIntervalType(int16_t in_type) const;
    virtual bool IsLongDataType(int16_t in_type) const;
    virtual bool IsNumericType(int16_t in_type) const;
    virtual bool IsSupportedCustomType(int16_t in_type) const;
    virtual bool IsSupportedType(int16_t in_type) const;
    virtual bool IsTimeOrTimestampType(int16_t in_type) const;
    virtual bool IsGuidType(int16_t in_type) const;
    virtual bool IsWideCharacterType(int16_t in_type) const;
    // For derived classes; the base answers false and 4.
    virtual bool IsCustomPredicate(int16_t in_type) const;
    virtual int32_t GetCustomValue() const;
    virtual int64_t GetDefaultColumnSize(int16_t in_type, bool in_isUnsigned) const;
    virtual corvo_wstring GetStringForSqlType(int16_t in_type) const;
    virtual corvo_wstring GetStringForTDWType(int32_t in_type) const;

    TDWType GetTDWTypeForSqlType(int16_t in_type, bool in_isSigned) const;
    int16_t GetSqlTypeForTypeName(corvo_wstring in_name) const;
    int16_t GetDatetimeIntervalCode(int16_t in_type) const;
    int16_t GetVerboseSqlType(int16_t in_type) const;
    uint16_t GetOLEDBTypeForSqlType(int16_t in_type, bool in_isSigned) const;

private:
    std::map<corvo_wstring, int16_t> m_typeNames;
};
} // namespace Corvo::Support
