// The source of the raw rows of one catalog table, which the data engine's driver supplies. Cells
// are addressed by column tag, not by result position; sources are forward-only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "TypedDataWrapper/SqlData.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class DSIMetadataFilter;
class DSICustomMetadataColumn;

// Column tag -> restriction text (a NULL text: the value must be NULL or empty).
using DSIMetadataRestrictions = std::map<int32_t, Support::corvo_wstring>;
using DSIMetadataFilterList = std::vector<std::unique_ptr<DSIMetadataFilter>>;

class DSIMetadataSource
{
public:
    // Keeps its own copy of the restrictions.
    explicit DSIMetadataSource(const DSIMetadataRestrictions& in_restrictions) : m_restrictions(in_restrictions) {}
    DSIMetadataSource() = default;
    virtual ~DSIMetadataSource() = default;

    virtual void CloseCursor() = 0;
    // Appends the columns the source serves behind the standard ones; none here.
    virtual void GetCustomColumns(std::vector<std::unique_ptr<DSICustomMetadataColumn>>&) {}
    // Writes the current row's value of the tagged column from in_offset, at most in_maxSize
    // bytes (-1: all); true while more of the value remains. A NULL value marks io_data NULL.
    virtual bool GetMetadata(int32_t in_columnTag, Support::SqlData* io_data, int64_t in_offset,
                             int64_t in_maxSize) = 0;
    // No source of this system serves custom columns: throws "FuncNotSupported".
    virtual bool GetCustomMetadata(uint16_t in_columnTag, Support::SqlData* io_data, int64_t in_offset,
                                   int64_t in_maxSize);
    // -1: not known in advance.
    virtual int64_t GetRowCount() { return -1; }
    // Called once before the first row when the result applies the filters itself.
    virtual void PrepareFilters(DSIMetadataFilterList&) {}
    // Steps to the next row; true while a row is current.
    virtual bool Move(int32_t in_direction, int64_t in_offset) = 0;

protected:
    DSIMetadataRestrictions m_restrictions;
};

// The table types SYSTEM TABLE, TABLE and VIEW, in ODBC's order by TABLE_TYPE (SQLTables with
// SQL_ALL_TABLE_TYPES).
class DSITableTypeOnlyMetadataSource : public DSIMetadataSource
{
public:
    explicit DSITableTypeOnlyMetadataSource(const DSIMetadataRestrictions& in_restrictions);
    void CloseCursor() override { m_started = false; }
    // Only tag 3 (TABLE_TYPE); any other throws BadColumnException "InvalidColumnNum".
    bool GetMetadata(int32_t in_columnTag, Support::SqlData* io_data, int64_t in_offset, int64_t in_maxSize) override;
    // Only the next row (2); any other direction throws "ResultSetTraverseDirNotSupported".
    bool Move(int32_t in_direction, int64_t in_offset) override;

private:
    bool m_started = false;
    std::vector<Support::corvo_wstring> m_tableTypes;
    size_t m_position = 0;
};

// No rows: the catalog functions a driver does not serve.
class DSIEmptyMetadataSource : public DSIMetadataSource
{
public:
    using DSIMetadataSource::DSIMetadataSource;
    void CloseCursor() override {}
    bool GetMetadata(int32_t, Support::SqlData* io_data, int64_t, int64_t) override
    {
        io_data->SetNull(true);
        return false;
    }
    bool Move(int32_t, int64_t) override { return false; }
};
} // namespace Corvo::DSI
