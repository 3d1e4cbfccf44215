// SQLGetTypeInfo: the Trino types the driver reports, from a constant table, narrowed by the
// server's capabilities and the connection's settings. Times and timestamps report the nine
// fraction digits the driver carries.
#pragma once

#include <cstdint>
#include <vector>

#include "DSIMetadataSource.h"

namespace Corvo::Presto {
struct PRConnectionSettings;

struct PRTypeInfoRow
{
    const char16_t* m_typeName;
    int16_t m_dataType;
    int32_t m_columnSize;
    const char16_t* m_literalPrefix;
    const char16_t* m_literalSuffix;
    const char16_t* m_createParams;
    int16_t m_nullable;
    int16_t m_caseSensitive;
    int16_t m_searchable;
    int16_t m_unsignedAttribute;
    int16_t m_fixedPrecScale;
    int16_t m_autoUniqueValue;
    int16_t m_minimumScale;
    int16_t m_maximumScale;
    int16_t m_intervalPrecision;
    int16_t m_userDataType;
};

class PRTypeInfoMetadataSource : public DSI::DSIMetadataSource
{
public:
    // A DATA_TYPE restriction (tag 15) other than 0 keeps only the rows of that type. An ODBC 2
    // application gets the date and time types under its own codes (9, 10, 11), as SQLColumns does.
    PRTypeInfoMetadataSource(const DSI::DSIMetadataRestrictions& in_restrictions,
                             const PRConnectionSettings& in_settings, bool in_isODBC3 = true);
    void CloseCursor() override { m_started = false; }
    bool GetMetadata(int32_t in_columnTag, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize) override;
    bool Move(int32_t in_direction, int64_t in_offset) override;

    const std::vector<PRTypeInfoRow>& GetRows() const { return m_rows; }

private:
    std::vector<PRTypeInfoRow> m_rows;
    size_t m_current = 0;
    bool m_started = false;
};
} // namespace Corvo::Presto
