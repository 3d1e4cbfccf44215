// The ordered column list of a result set, looked up by position or by name.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "IColumn.h"

namespace Corvo::DSI {
class DSIResultSetColumns : public IColumns
{
public:
    explicit DSIResultSetColumns(bool in_ownsColumns = true);
    ~DSIResultSetColumns() override;

    // A position not below the count throws BadColumnException "InvalidColumnNum".
    IColumn* GetColumn(uint16_t in_column) override;
    uint16_t GetColumnCount() override { return static_cast<uint16_t>(m_columns.size()); }
    void LogColumns(Support::ILogger* in_log) override;
    // The first column of that name; none throws BadColumnException "InvalidColumnName".
    virtual IColumn* GetColumn(const Support::corvo_wstring& in_name);
    virtual IColumn* GetColumn(const std::string& in_name);
    virtual uint16_t GetColumnIndex(const Support::corvo_wstring& in_name);
    virtual uint16_t GetColumnIndex(const std::string& in_name);

    // The list takes the column only when it owns its columns.
    void AddColumn(IColumn* in_newColumn);
    void AddColumn(std::unique_ptr<IColumn> in_newColumn);
    void RemoveAllColumns();

private:
    std::vector<IColumn*> m_columns;
    bool m_ownsColumns;
};
} // namespace Corvo::DSI
