// The standard columns of the catalog results: the numbers of the catalog functions, the column
// tags shared between result columns, metadata sources, filters and restrictions, the output
// column and the column list a catalog result hands out.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DSIColumn.h"
#include "IColumn.h"

namespace Corvo::DSI {
class IStatement;

// The number of a catalog function between the ODBC layer and the data store interface.
enum DSIMetadataTableID : int32_t
{
    DSI_TABLES_METADATA = 0,
    DSI_CATALOGONLY_METADATA = 1,
    DSI_SCHEMAONLY_METADATA = 2,
    DSI_TABLETYPEONLY_METADATA = 3,
    DSI_TABLE_PRIVILEGES_METADATA = 4,
    DSI_COLUMNS_METADATA = 5,
    DSI_COLUMN_PRIVILEGES_METADATA = 6,
    DSI_FOREIGN_KEYS_METADATA = 7,
    DSI_PRIMARY_KEYS_METADATA = 8,
    DSI_SPECIAL_COLUMNS_METADATA = 9,
    DSI_STATISTICS_METADATA = 10,
    DSI_PROCEDURES_METADATA = 11,
    DSI_PROCEDURE_COLUMNS_METADATA = 12,
    DSI_GETTYPEINFO_METADATA = 13,
};

// The column tags the ODBC catalog results use.
enum DSIOutputMetadataColumnTag : int32_t
{
    DSI_CATALOG_NAME_COLUMN_TAG = 0,
    DSI_SCHEMA_NAME_COLUMN_TAG = 1,
    DSI_TABLE_NAME_COLUMN_TAG = 2,
    DSI_TABLE_TYPE_COLUMN_TAG = 3,
    DSI_REMARKS_COLUMN_TAG = 4,
    DSI_PROCEDURE_NAME_COLUMN_TAG = 5,
    DSI_COLUMN_NAME_COLUMN_TAG = 10,
    DSI_DATA_TYPE_COLUMN_TAG = 15,
    DSI_TYPE_NAME_COLUMN_TAG = 16,
    DSI_COLUMN_SIZE_COLUMN_TAG = 17,
    DSI_BUFFER_LENGTH_COLUMN_TAG = 18,
    DSI_DECIMAL_DIGITS_COLUMN_TAG = 19,
    DSI_NUM_PREC_RADIX_COLUMN_TAG = 20,
    DSI_NULLABLE_COLUMN_TAG = 21,
    DSI_COLUMN_DEF_COLUMN_TAG = 22,
    DSI_SQL_DATA_TYPE_COLUMN_TAG = 23,
    DSI_SQL_DATETIME_SUB_COLUMN_TAG = 24,
    DSI_CHAR_OCTET_LENGTH_COLUMN_TAG = 25,
    DSI_ORDINAL_POSITION_COLUMN_TAG = 26,
    DSI_IS_NULLABLE_COLUMN_TAG = 27,
    DSI_LITERAL_PREFIX_COLUMN_TAG = 53,
    DSI_LITERAL_SUFFIX_COLUMN_TAG = 54,
    DSI_CREATE_PARAMS_COLUMN_TAG = 55,
    DSI_CASE_SENSITIVE_COLUMN_TAG = 56,
    DSI_SEARCHABLE_COLUMN_TAG = 57,
    DSI_UNSIGNED_ATTRIBUTE_COLUMN_TAG = 58,
    DSI_FIXED_PREC_SCALE_COLUMN_TAG = 59,
    DSI_AUTO_UNIQUE_VALUE_COLUMN_TAG = 60,
    DSI_LOCAL_TYPE_NAME_COLUMN_TAG = 61,
    DSI_MINIMUM_SCALE_COLUMN_TAG = 62,
    DSI_MAXIMUM_SCALE_COLUMN_TAG = 63,
    DSI_INTERVAL_PRECISION_COLUMN_TAG = 64,
    DSI_SCOPE_COLUMN_TAG = 65,
    DSI_USER_DATA_TYPE_COLUMN_TAG = 72,
};

// Where a cell comes from: the metadata source under the column's tag, or always NULL.
inline constexpr int32_t DSI_DERIVED_FROM_SOURCE = 200;
inline constexpr int32_t DSI_DERIVED_NULL = 201;

class DSIOutputMetadataColumn : public DSIColumn
{
public:
    DSIOutputMetadataColumn(std::unique_ptr<Support::SqlTypeMetadata> in_metadata,
                            std::unique_ptr<DSIColumnMetadata> in_columnMetadata, int32_t in_columnTag,
                            int32_t in_derivedId)
        : DSIColumn(std::move(in_metadata), std::move(in_columnMetadata)), m_columnTag(in_columnTag),
          m_derivedId(in_derivedId)
    {}
    int32_t GetColumnTag() const { return m_columnTag; }
    int32_t GetDerivedID() const { return m_derivedId; }

private:
    int32_t m_columnTag;
    int32_t m_derivedId;
};

using DSIOutputMetadataColumnList = std::vector<std::unique_ptr<DSIOutputMetadataColumn>>;

// A column a metadata source serves behind the standard ones, under its own 16-bit tag.
class DSICustomMetadataColumn : public DSIColumn
{
public:
    DSICustomMetadataColumn(std::unique_ptr<Support::SqlTypeMetadata> in_metadata,
                            std::unique_ptr<DSIColumnMetadata> in_columnMetadata, uint16_t in_columnTag)
        : DSIColumn(std::move(in_metadata), std::move(in_columnMetadata)), m_columnTag(in_columnTag)
    {}
    uint16_t GetColumnTag() const { return m_columnTag; }

private:
    uint16_t m_columnTag;
};

using DSICustomMetadataColumnList = std::vector<std::unique_ptr<DSICustomMetadataColumn>>;

// A view over the output columns of a catalog result, then its custom columns; owns neither the
// lists nor the columns.
class DSIMetadataColumns : public IColumns
{
public:
    DSIMetadataColumns(const DSIOutputMetadataColumnList& in_columns,
                       const DSICustomMetadataColumnList& in_customColumns)
        : m_columns(in_columns), m_customColumns(in_customColumns)
    {}
    // A number at or past the count throws BadColumnException "InvalidColumnNum".
    IColumn* GetColumn(uint16_t in_column) override;
    uint16_t GetColumnCount() override { return static_cast<uint16_t>(m_columns.size() + m_customColumns.size()); }
    void LogColumns(Support::ILogger* in_log) override;

private:
    const DSIOutputMetadataColumnList& m_columns;
    const DSICustomMetadataColumnList& m_customColumns;
};

} // namespace Corvo::DSI
