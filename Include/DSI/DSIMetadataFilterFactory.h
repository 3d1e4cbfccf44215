// The factory of the metadata filters with which catalog functions filter their rows, the
// turning of a catalog function's arguments into filters, and the restriction generator that
// tells a metadata source which of the filters' conditions it may apply in its own query.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "DSIMetadataFilter.h"
#include "DSIMetadataSource.h"
#include "Variant.h"

namespace Corvo::DSI {
class IConnection;

class DSIMetadataFilterFactory
{
public:
    virtual ~DSIMetadataFilterFactory() = default;

    using Args = const Support::corvo_wstring&;
    virtual std::unique_ptr<DSIMetadataFilter> CreateOAFilter(Args in_value, Args in_escape, Args in_quote,
                                                              int32_t in_tableId, int32_t in_columnTag,
                                                              bool in_isWide) = 0;
    virtual std::unique_ptr<DSIMetadataFilter> CreatePVFilter(Args in_value, Args in_escape, Args in_quote,
                                                              int32_t in_tableId, int32_t in_columnTag,
                                                              bool in_isWide) = 0;
    virtual std::unique_ptr<DSIMetadataFilter> CreateIDFilter(Args in_value, Args in_escape, Args in_quote,
                                                              int32_t in_tableId, int32_t in_columnTag,
                                                              bool in_isWide) = 0;
    virtual std::unique_ptr<DSIMetadataFilter> CreateVLFilter(Args in_value, Args in_escape, Args in_quote,
                                                              int32_t in_tableId, int32_t in_columnTag,
                                                              bool in_isWide) = 0;
    virtual std::unique_ptr<DSIMetadataFilter> CreateSmallIntFilter(int32_t in_tableId, int32_t in_columnTag,
                                                                    int16_t in_value) = 0;
    virtual std::unique_ptr<DSIMetadataFilter> CreateIntegerSetFilter(int32_t in_tableId, int32_t in_columnTag,
                                                                      std::vector<int32_t> in_values) = 0;
    virtual std::unique_ptr<DSIMetadataFilter> CreateIsNullOrEmptyFilter(IConnection* in_connection, int32_t in_tableId,
                                                                         int32_t in_columnTag, bool in_isWide);

    // Appends the catalog function's filters, in argument order, to io_filters; on a failure the
    // list is left as it was. Too few arguments throw "CatFnTooFewFilters", an unknown table
    // "InvalidMetadataTableID".
    static void PopulateDSIMetadataFilterList(const std::vector<Support::Variant>& in_arguments, int32_t in_tableId,
                                              const Support::corvo_wstring& in_escape,
                                              const Support::corvo_wstring& in_quote, bool in_isMetadataId,
                                              DSIMetadataFilterList& io_filters, IConnection* in_parentConnection);
};

// Builds each filter on its connection's factories.
class DSIDefaultMetadataFilterFactory : public DSIMetadataFilterFactory
{
public:
    explicit DSIDefaultMetadataFilterFactory(IConnection* in_connection);

    std::unique_ptr<DSIMetadataFilter> CreateOAFilter(Args in_value, Args in_escape, Args in_quote, int32_t in_tableId,
                                                      int32_t in_columnTag, bool in_isWide) override;
    std::unique_ptr<DSIMetadataFilter> CreatePVFilter(Args in_value, Args in_escape, Args in_quote, int32_t in_tableId,
                                                      int32_t in_columnTag, bool in_isWide) override;
    std::unique_ptr<DSIMetadataFilter> CreateIDFilter(Args in_value, Args in_escape, Args in_quote, int32_t in_tableId,
                                                      int32_t in_columnTag, bool in_isWide) override;
    std::unique_ptr<DSIMetadataFilter> CreateVLFilter(Args in_value, Args in_escape, Args in_quote, int32_t in_tableId,
                                                      int32_t in_columnTag, bool in_isWide) override;
    std::unique_ptr<DSIMetadataFilter> CreateSmallIntFilter(int32_t in_tableId, int32_t in_columnTag,
                                                            int16_t in_value) override;
    std::unique_ptr<DSIMetadataFilter> CreateIntegerSetFilter(int32_t in_tableId, int32_t in_columnTag,
                                                              std::vector<int32_t> in_values) override;

private:
    IConnection* m_connection;
};

class DSIMetadataRestrictionGenerator
{
public:
    // in_isDSIFiltering: the result applies the filters itself, so value lists stay with the
    // filters; patterns still reach the source, which may narrow its query with them as long as
    // it keeps every row they match.
    DSIMetadataRestrictionGenerator(DSIMetadataRestrictions& io_restrictions, bool in_isDSIFiltering)
        : m_restrictions(&io_restrictions), m_isDSIFiltering(in_isDSIFiltering)
    {}

    void GenerateRestrictions(int32_t in_tableId, const std::vector<Support::Variant>& in_arguments,
                              const DSIMetadataFilterList& in_filters);

    void Visit(IDMetadataFilter* in_filter);
    void Visit(OAMetadataFilter* in_filter);
    void Visit(IsNullOrEmptyMetadataFilter* in_filter);
    void Visit(IntegerSetMetadataFilter* in_filter);
    void Visit(SmallIntMetadataFilter* in_filter);
    void Visit(PVMetadataFilter* in_filter);
    void Visit(VLMetadataFilter* in_filter);

private:
    DSIMetadataRestrictions* m_restrictions;
    bool m_isDSIFiltering;
};
} // namespace Corvo::DSI
