// Type services of a plain connection for descriptor tests.
#pragma once

#include <sqlext.h>

#include "Descriptor/DescriptorContext.h"
#include "Descriptor/DescriptorHelper.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace CorvoTest {
// Type services for descriptor tests. A C type is supported when DescriptorHelper calls it
// standard, and a SQL type when m_sqlTypes supports it.
class FakeDescriptorContext : public Corvo::ODBC::IDescriptorContext
{
public:
    const Corvo::Support::SqlDataTypeUtilities* GetSqlTypeUtilities() override { return &m_sqlTypes; }
    Corvo::Support::SqlCTypeMetadataFactory* GetCTypeMetadataFactory() override { return &m_cFactory; }
    Corvo::Support::SqlTypeMetadataFactory* GetSqlTypeMetadataFactory() override { return &m_sqlFactory; }
    bool IsSupportedCType(int16_t in_cType) override
    {
        return Corvo::ODBC::DescriptorHelper::IsStandardCType(in_cType);
    }
    bool IsSupportedSqlType(int16_t in_sqlType) override { return m_sqlTypes.IsSupportedType(in_sqlType); }
    int32_t GetOdbcVersion() override { return m_odbcVersion; }
    uint64_t GetUseBookmarks() override { return m_useBookmarks; }

    Corvo::Support::SqlDataTypeUtilities m_sqlTypes;
    Corvo::Support::SqlCTypeMetadataFactory m_cFactory;
    // Built from m_sqlTypes, which is declared above it and so is constructed first; swapping the
    // two declarations would hand the factory an unconstructed object.
    Corvo::Support::SqlTypeMetadataFactory m_sqlFactory{&m_sqlTypes};
    // Defaults to ODBC 3.80 with bookmarks off. Tests may change either field before a descriptor
    // reads it.
    int32_t m_odbcVersion = SQL_OV_ODBC3_80;
    uint64_t m_useBookmarks = SQL_UB_OFF;
};
} // namespace CorvoTest
