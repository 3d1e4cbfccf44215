// The descriptive attributes of a result column. Creators set the fields after construction.
#pragma once

#include <cstdint>

#include "ICollation.h"
#include "SharedPtr.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class DSIColumnMetadata
{
public:
    // Without a collation the process-wide binary collation is used.
    explicit DSIColumnMetadata(Support::SharedPtr<ICollation> in_collation = Support::SharedPtr<ICollation>());
    DSIColumnMetadata(const DSIColumnMetadata& in_other) = default;
    DSIColumnMetadata& operator=(const DSIColumnMetadata& in_other) = default;
    virtual ~DSIColumnMetadata() = default;

    virtual DSIColumnMetadata* Clone() const { return new DSIColumnMetadata(*this); }
    virtual bool operator==(const DSIColumnMetadata& in_other) const;
    virtual int32_t GetType() const { return 0; }

    // A new reference to the process-wide default collation.
    static Support::SharedPtr<ICollation> GetDefaultCollation();

    Support::SharedPtr<ICollation> m_collation;
    Support::corvo_wstring m_label;
    // NULL: the name stands in.
    Support::corvo_wstring m_baseColumnName;
    Support::corvo_wstring m_name{u""};
    // NULL: the table name stands in.
    Support::corvo_wstring m_baseTableName;
    Support::corvo_wstring m_tableName{u""};
    Support::corvo_wstring m_schemaName{u""};
    Support::corvo_wstring m_catalogName{u""};
    // SQL_NULLABLE_UNKNOWN
    int32_t m_nullable = 2;
    // SQL_SEARCHABLE
    int32_t m_searchable = 3;
    // SQL_ATTR_READONLY
    int32_t m_updatable = 0;
    int32_t m_reservedAttribute = 2;
    bool m_isAutoUnique = false;
    bool m_isCaseSensitive = true;
    bool m_isUnnamed = true;
    bool m_reservedFlag = true;
};
} // namespace Corvo::DSI
