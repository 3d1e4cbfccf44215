// The base of a driver's data engine: the catalog functions are answered from a metadata source
// that the driver supplies, wrapped with the metadata layer's filters and standard columns.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "DSIMetadataFilter.h"
#include "DSIMetadataSource.h"
#include "DSIOutputMetadataColumn.h"
#include "IDataEngine.h"
#include "IStatement.h"

namespace Corvo::DSI {
class IConnection;

// Catalog table id of the type information (SQLGetTypeInfo).
inline constexpr int32_t DSI_TYPE_INFO_METADATA = 13;

class DSIDataEngine : public IDataEngine
{
public:
    // The column sizes and collations of catalog result columns.
    class CatalogFunctionHelper
    {
    public:
        explicit CatalogFunctionHelper(IConnection* in_connection) : m_connection(in_connection) {}
        virtual ~CatalogFunctionHelper() = default;
        // An unknown tag throws "InvalidColumnTag".
        virtual uint16_t GetColumnSize(int32_t in_outputColumnTag, int32_t in_tableId);
        virtual void GetCollation(Support::SharedPtr<ICollation>& out_collation, int32_t in_outputColumnTag,
                                  int32_t in_tableId);

    private:
        IConnection* m_connection;
    };

    explicit DSIDataEngine(IStatement* in_statement);
    ~DSIDataEngine() override = default;

    std::unique_ptr<IResult> MakeNewMetadataResult(int32_t in_tableId, std::vector<Support::Variant>& in_restrictions,
                                                   const Support::corvo_wstring& in_escapeChar,
                                                   const Support::corvo_wstring& in_identifierQuoteChar,
                                                   bool in_filterAsIdentifier) override;
    std::unique_ptr<IQueryExecutor> Prepare(const Support::corvo_wstring& in_sqlText, bool in_isAutoIpd) override = 0;
    void SetDirectExecute() override { m_isDirectExecute = true; }

    // The source of the raw rows of a catalog table, or null for none.
    virtual std::unique_ptr<DSIMetadataSource> MakeNewMetadataTable(
        int32_t in_tableId, DSIMetadataRestrictions& in_restrictions, DSIMetadataFilterList& in_filters,
        const Support::corvo_wstring& in_escapeChar, const Support::corvo_wstring& in_identifierQuoteChar,
        bool in_filterAsIdentifier) = 0;
    virtual CatalogFunctionHelper& GetCatalogFunctionHelper() { return m_catalogFunctionHelper; }
    virtual std::unique_ptr<IResult> MakeNewFilteredMetadataResult(int32_t in_tableId,
                                                                   DSIMetadataRestrictions& in_restrictions,
                                                                   std::unique_ptr<DSIMetadataSource> in_source,
                                                                   DSIOutputMetadataColumnList& in_columns,
                                                                   DSIMetadataFilterList& in_filters);
    // False when the application declared ODBC 2.
    virtual bool IsODBC3Behavior() { return m_isODBC3; }

    // The SQLGetTypeInfo data type restriction in the date-time codes of the application's ODBC
    // version; adapter mode 3 asks for all types.
    std::vector<Support::Variant> MapTypeValuesIfNecessary(const std::vector<Support::Variant>& in_restrictions,
                                                           int32_t in_adapterMode);

protected:
    IStatement* GetStatement() const { return m_statement; }
    bool IsDirectExecute() const { return m_isDirectExecute; }

private:
    IStatement* m_statement;
    bool m_isDirectExecute = false;
    int32_t m_clientInterface;
    bool m_isODBC3;
    CatalogFunctionHelper m_catalogFunctionHelper;
};
} // namespace Corvo::DSI
