// The standard result column: one SqlTypeMetadata and one DSIColumnMetadata, both owned.
#pragma once

#include <memory>

#include "DSIColumnMetadata.h"
#include "IColumn.h"

namespace Corvo::DSI {
// Every getter forwards to a field of the owned DSIColumnMetadata, so values a caller writes
// through GetDSIColumnMetadata after construction show up in later calls. GetBaseColumnName and
// GetBaseTableName are defined out of line, unlike their plain counterparts.
class DSIColumn : public IColumn
{
public:
    // Takes both; column metadata without a collation throws InvalidArgumentException.
    DSIColumn(std::unique_ptr<Support::SqlTypeMetadata> in_metadata,
              std::unique_ptr<DSIColumnMetadata> in_columnMetadata);
    // Destroying the column destroys both metadata objects through the unique_ptr members, so
    // neither may be owned anywhere else.
    ~DSIColumn() override;

    int32_t GetSearchable() override { return m_columnMetadata->m_searchable; }
    Support::corvo_wstring GetLabel() override { return m_columnMetadata->m_label; }
    Support::corvo_wstring GetBaseColumnName() override;
    Support::corvo_wstring GetName() override { return m_columnMetadata->m_name; }
    Support::corvo_wstring GetBaseTableName() override;
    Support::corvo_wstring GetTableName() override { return m_columnMetadata->m_tableName; }
    Support::corvo_wstring GetCatalogName() override { return m_columnMetadata->m_catalogName; }
    Support::corvo_wstring GetSchemaName() override { return m_columnMetadata->m_schemaName; }
    // The raw pointer does not transfer ownership; it stays valid only while this column lives.
    // GetDSIColumnMetadata below follows the same rule.
    Support::SqlTypeMetadata* GetMetadata() override { return m_metadata.get(); }
    DSIColumnMetadata* GetDSIColumnMetadata() override { return m_columnMetadata.get(); }
    int32_t GetUpdatable() override { return m_columnMetadata->m_updatable; }
    void LogColumn(Support::ILogger* in_log) override;
    bool IsAutoUnique() override { return m_columnMetadata->m_isAutoUnique; }
    bool IsCaseSensitive() override { return m_columnMetadata->m_isCaseSensitive; }
    int32_t IsNullable() override { return m_columnMetadata->m_nullable; }
    bool IsUnnamed() override { return m_columnMetadata->m_isUnnamed; }
    bool IsReservedFlag() override { return m_columnMetadata->m_reservedFlag; }
    int32_t GetReservedAttribute() override { return m_columnMetadata->m_reservedAttribute; }
    Support::SharedPtr<ICollation> GetCollation() override { return m_columnMetadata->m_collation; }

private:
    // The type description of the column's values, owned here and handed out only as a borrowed
    // pointer.
    std::unique_ptr<Support::SqlTypeMetadata> m_metadata;
    // The descriptive attributes read by every inline getter above; callers may edit them in place
    // through GetDSIColumnMetadata.
    std::unique_ptr<DSIColumnMetadata> m_columnMetadata;
};

// The column a driver builds for each column of a server result.
class DSIDefaultColumn : public DSIColumn
{
public:
    using DSIColumn::DSIColumn;
};
} // namespace Corvo::DSI
