// The description of one result column (its SQL type and descriptive attributes) and the ordered
// column list of a result set, from which the ODBC layer answers SQLDescribeCol, SQLColAttribute
// and the implementation row descriptor.
#pragma once

#include <cstdint>

#include "ILogger.h"
#include "SharedPtr.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class DSIColumnMetadata;
class ICollation;

class IColumn
{
public:
    virtual ~IColumn() = default;
    // SQL_DESC_SEARCHABLE.
    virtual int32_t GetSearchable() = 0;
    virtual Support::corvo_wstring GetLabel() = 0;
    // The name while no base column name is set.
    virtual Support::corvo_wstring GetBaseColumnName() { return GetName(); }
    virtual Support::corvo_wstring GetName() = 0;
    // The table name while no base table name is set.
    virtual Support::corvo_wstring GetBaseTableName() { return GetTableName(); }
    virtual Support::corvo_wstring GetTableName() = 0;
    virtual Support::corvo_wstring GetCatalogName() = 0;
    virtual Support::corvo_wstring GetSchemaName() = 0;
    // Stays the column's.
    virtual Support::SqlTypeMetadata* GetMetadata() = 0;
    // Stays the column's.
    virtual DSIColumnMetadata* GetDSIColumnMetadata() = 0;
    // SQL_DESC_UPDATABLE.
    virtual int32_t GetUpdatable() = 0;
    virtual void LogColumn(Support::ILogger* in_log) = 0;
    virtual bool IsAutoUnique() = 0;
    virtual bool IsCaseSensitive() = 0;
    // SQL_DESC_NULLABLE.
    virtual int32_t IsNullable() = 0;
    virtual bool IsUnnamed() = 0;
    virtual bool IsReservedFlag() = 0;
    virtual int32_t GetReservedAttribute() = 0;
    // One more reference, taken for the caller.
    virtual Support::SharedPtr<ICollation> GetCollation() = 0;
};

class IColumns
{
public:
    virtual ~IColumns() = default;
    // Zero-based; stays the list's.
    virtual IColumn* GetColumn(uint16_t in_column) = 0;
    virtual uint16_t GetColumnCount() = 0;
    virtual void LogColumns(Support::ILogger* in_log) = 0;
};
} // namespace Corvo::DSI
