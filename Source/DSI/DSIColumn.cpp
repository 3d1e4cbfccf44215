/*
 * Provides a binary collation with a fixed GUID as its identity, a process-wide default collation
 * shared by column metadata, and the column and column-list types of a result set.
 * DSIColumnMetadata falls back to the default collation when it is given none. DSIColumn refuses
 * to exist without its type metadata, its column metadata and a collation. DSIResultSetColumns
 * keeps columns in insertion order and finds them by index or by name. It deletes them on removal
 * only when it was built to own them.
 */
#include "DSIColumn.h"

#include <mutex>

#include "DSIException.h"
#include "DSIResultSetColumns.h"
#include "NumberConverter.h"
#include "SupportException.h"
#include "TypedDataWrapper/TDWGuid.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Built on first call and returned by reference, so every binary collation reports the same
// identity object.
const TDWGuid& BinaryCollationId()
{
    static const TDWGuid s_id("2AD49772-9E07-4671-8B5E-957A00EA36C7", true);
    return s_id;
}

// The process-wide default collation, made at load and released at unload.
struct DefaultCollation
{
    DefaultCollation() : m_collation(new DSIBinaryCollation()) {}
    std::mutex m_lock;
    SharedPtr<ICollation> m_collation;
};

// A function-local static, so the default exists before any caller uses it, whatever order static
// objects in other files are built in.
DefaultCollation& GetDefault()
{
    static DefaultCollation s_default;
    return s_default;
}

// Binding this reference builds the default while the library loads rather than on the first
// lookup.
DefaultCollation& s_loadTimeDefault = GetDefault();

// Writes an entrance record only when the logger is at trace level or the global trace level is 4
// or higher.
void LogEntrance(ILogger* in_log, const char* in_className, const char* in_functionName)
{
    if ((LOG_TRACE == in_log->GetLogLevel()) || (4 <= Corvo::corvo_trace_level()))
    {
        in_log->LogFunctionEntrance("Corvo::DSI", in_className, in_functionName);
    }
}
} // namespace

// Two collations are equal when their ids match, so any collation that reports the binary id
// counts as binary.
bool DSIBinaryCollation::IsEqual(const ICollation& in_other) const
{
    return in_other.GetId() == GetId();
}

const TDWGuid& DSIBinaryCollation::GetId() const
{
    return BinaryCollationId();
}

// A null collation is replaced by the shared default, so metadata built this way always holds one.
DSIColumnMetadata::DSIColumnMetadata(SharedPtr<ICollation> in_collation)
    : m_collation(in_collation.IsNull() ? GetDefaultCollation() : in_collation)
{}

// The mutex guards the read of the shared pointer, and the caller gets its own reference to the
// collation.
SharedPtr<ICollation> DSIColumnMetadata::GetDefaultCollation()
{
    DefaultCollation& collation = GetDefault();
    std::lock_guard<std::mutex> lock(collation.m_lock);
    return collation.m_collation;
}

bool DSIColumnMetadata::operator==(const DSIColumnMetadata& in_other) const
{
    CORVO_ASSERT((0 <= GetType()) && (GetType() <= 1024));
    CORVO_ASSERT((0 <= in_other.GetType()) && (in_other.GetType() <= 1024));
    // Identical pointers, including both null, match at once. Otherwise both must be set and
    // IsEqual decides, so a null collation against a set one is unequal.
    const bool sameCollation =
        (m_collation.Get() == in_other.m_collation.Get()) ||
        (!m_collation.IsNull() && !in_other.m_collation.IsNull() && m_collation->IsEqual(*in_other.m_collation));
    return (GetType() == in_other.GetType()) && sameCollation && (m_label == in_other.m_label) &&
           (m_baseColumnName == in_other.m_baseColumnName) && (m_name == in_other.m_name) &&
           (m_baseTableName == in_other.m_baseTableName) && (m_tableName == in_other.m_tableName) &&
           (m_schemaName == in_other.m_schemaName) && (m_catalogName == in_other.m_catalogName) &&
           (m_nullable == in_other.m_nullable) && (m_searchable == in_other.m_searchable) &&
           (m_updatable == in_other.m_updatable) && (m_reservedAttribute == in_other.m_reservedAttribute) &&
           (m_isAutoUnique == in_other.m_isAutoUnique) && (m_isCaseSensitive == in_other.m_isCaseSensitive) &&
           (m_isUnnamed == in_other.m_isUnnamed) && (m_reservedFlag == in_other.m_reservedFlag);
}

DSIColumn::DSIColumn(std::unique_ptr<SqlTypeMetadata> in_metadata, std::unique_ptr<DSIColumnMetadata> in_columnMetadata)
    : m_metadata(std::move(in_metadata)), m_columnMetadata(std::move(in_columnMetadata))
{
    // Rejects missing type metadata, missing column metadata or a null collation, and reports this
    // file and line as the error's parameters.
    if (!m_metadata || !m_columnMetadata || m_columnMetadata->m_collation.IsNull())
    {
        const std::vector<corvo_wstring> parameters{corvo_wstring(__FILE__),
                                                    NumberConverter::ConvertInt32ToWString(__LINE__)};
        CORVO_THROW(InvalidArgumentException(SI_ERR_INVALID_ARG, parameters));
    }
}

DSIColumn::~DSIColumn()
{
    // Column metadata is released before type metadata, in this explicit order.
    m_columnMetadata.reset();
    m_metadata.reset();
}

corvo_wstring DSIColumn::GetBaseColumnName()
{
    // Falls back to the column name when no base name is set: a null base name with the name
    // "price" gives "price".
    return m_columnMetadata->m_baseColumnName.IsNull() ? m_columnMetadata->m_name : m_columnMetadata->m_baseColumnName;
}

corvo_wstring DSIColumn::GetBaseTableName()
{
    // Uses the same fallback: a null base table name gives the table name.
    return m_columnMetadata->m_baseTableName.IsNull() ? m_columnMetadata->m_tableName
                                                      : m_columnMetadata->m_baseTableName;
}

void DSIColumn::LogColumn(ILogger* in_log)
{
    CORVO_ASSERT(in_log);
    LogEntrance(in_log, "DSIColumn", "LogColumn");
    in_log->LogTrace("Corvo::DSI", "DSIColumn", "LogColumn", "%s",
                     ("\tName: " + m_columnMetadata->m_name.GetAsUTF8()).c_str());
    in_log->LogTrace("Corvo::DSI", "DSIColumn", "LogColumn", "%s",
                     ("\tType: " + m_metadata->m_typeName.GetAsUTF8()).c_str());
}

DSIResultSetColumns::DSIResultSetColumns(bool in_ownsColumns) : m_ownsColumns(in_ownsColumns)
{
    // Room for ten columns up front avoids regrowth for small result sets.
    m_columns.reserve(10);
}

DSIResultSetColumns::~DSIResultSetColumns()
{
    RemoveAllColumns();
}

IColumn* DSIResultSetColumns::GetColumn(uint16_t in_column)
{
    // Indexes are zero-based, so with three columns an index of 3 or more throws
    // BadColumnException naming the index.
    if (m_columns.size() <= in_column)
    {
        CORVO_THROW(BadColumnException(corvo_wstring(u"InvalidColumnNum"),
                                       std::vector<corvo_wstring>{NumberConverter::ConvertUInt16ToWString(in_column)},
                                       -1, -1));
    }
    return m_columns[in_column];
}

uint16_t DSIResultSetColumns::GetColumnIndex(const corvo_wstring& in_name)
{
    // A linear scan by exact name; when names are duplicated, the first match wins.
    for (std::size_t i = 0; i < m_columns.size(); ++i)
    {
        if (m_columns[i]->GetName() == in_name)
        {
            return static_cast<uint16_t>(i);
        }
    }
    CORVO_THROW(BadColumnException(corvo_wstring(u"InvalidColumnName"), std::vector<corvo_wstring>{in_name}, -1, -1));
}

uint16_t DSIResultSetColumns::GetColumnIndex(const std::string& in_name)
{
    return GetColumnIndex(corvo_wstring(in_name));
}

IColumn* DSIResultSetColumns::GetColumn(const corvo_wstring& in_name)
{
    // GetColumnIndex either returns an index in range or throws, so no bounds check is needed
    // here.
    return m_columns[GetColumnIndex(in_name)];
}

IColumn* DSIResultSetColumns::GetColumn(const std::string& in_name)
{
    return GetColumn(corvo_wstring(in_name));
}

void DSIResultSetColumns::LogColumns(ILogger* in_log)
{
    CORVO_ASSERT(in_log);
    LogEntrance(in_log, "DSIResultSetColumns", "LogColumns");
    for (IColumn* column : m_columns)
    {
        column->LogColumn(in_log);
    }
}

void DSIResultSetColumns::AddColumn(IColumn* in_newColumn)
{
    CORVO_ASSERT(in_newColumn);
    try
    {
        m_columns.push_back(in_newColumn);
    }
    catch (const std::bad_alloc&)
    {
        // If growing fails, an owning list deletes the column before rethrowing, so the caller
        // never keeps ownership of a column it passed in.
        if (m_ownsColumns)
        {
            delete in_newColumn;
        }
        throw;
    }
}

void DSIResultSetColumns::AddColumn(std::unique_ptr<IColumn> in_newColumn)
{
    CORVO_ASSERT(m_ownsColumns);
    CORVO_ASSERT(in_newColumn.get());
    // The pointer is pushed before it is released, so if push_back throws, the unique_ptr still
    // deletes the column.
    m_columns.push_back(in_newColumn.get());
    in_newColumn.release();
}

void DSIResultSetColumns::RemoveAllColumns()
{
    // Columns are deleted only when they are owned; a non-owning list just forgets them.
    if (m_ownsColumns)
    {
        for (IColumn* column : m_columns)
        {
            delete column;
        }
    }
    m_columns.clear();
}
