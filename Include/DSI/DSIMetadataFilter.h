// The filters of a catalog function's rows, one per restricting argument. The filtered result
// fetches the watched column of each candidate row into the filter's data buffer and asks
// MatchesCurrentValue; a NULL cell never matches a filter that has a value.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "ILogger.h"
#include "TypedDataWrapper/SqlData.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
class IConnection;
class DSIMetadataRestrictionGenerator;
class DSILikeMatcher;

class DSIMetadataFilter
{
public:
    explicit DSIMetadataFilter(int32_t in_columnTag) : m_columnTag(in_columnTag) {}
    virtual ~DSIMetadataFilter() = default;

    virtual std::unique_ptr<DSIMetadataFilter> Clone() const;
    virtual bool MatchesCurrentValue() = 0;
    virtual Support::SqlData* GetDataBuffer() = 0;
    virtual void LogFilter(Support::ILogger* in_log) = 0;
    virtual void Accept(DSIMetadataRestrictionGenerator* in_generator) = 0;

    int32_t GetColumnTag() const { return m_columnTag; }

protected:
    int32_t m_columnTag;
};

// A filter whose buffer is made by the connection's factories for one SQL type.
class TypedMetadataFilter : public DSIMetadataFilter
{
public:
    TypedMetadataFilter(IConnection* in_connection, int32_t in_columnTag, int16_t in_sqlType);
    ~TypedMetadataFilter() override;
    Support::SqlData* GetDataBuffer() override { return m_data.get(); }

protected:
    IConnection* m_connection;
    std::unique_ptr<Support::SqlTypeMetadata> m_metadata;
    std::unique_ptr<Support::SqlData> m_data;
};

// Filters on character columns: the wide flag picks SQL_WVARCHAR, else SQL_VARCHAR.
class StringMetadataFilter : public TypedMetadataFilter
{
public:
    StringMetadataFilter(IConnection* in_connection, int32_t in_columnTag, bool in_isWide);
    bool IsWide() const;

protected:
    // The current cell as text; NULL for a NULL cell.
    Support::corvo_wstring CurrentValue();
};

class IsNullOrEmptyMetadataFilter : public StringMetadataFilter
{
public:
    IsNullOrEmptyMetadataFilter(IConnection* in_connection, int32_t in_columnTag, bool in_isWide)
        : StringMetadataFilter(in_connection, in_columnTag, in_isWide)
    {}
    std::unique_ptr<DSIMetadataFilter> Clone() const override;
    bool MatchesCurrentValue() override;
    void LogFilter(Support::ILogger* in_log) override;
    void Accept(DSIMetadataRestrictionGenerator* in_generator) override;
};

// Ordinary argument: exact, case-sensitive comparison.
class OAMetadataFilter : public StringMetadataFilter
{
public:
    OAMetadataFilter(IConnection* in_connection, const Support::corvo_wstring& in_filter, int32_t in_columnTag,
                     bool in_isWide);
    std::unique_ptr<DSIMetadataFilter> Clone() const override;
    bool MatchesCurrentValue() override;
    void LogFilter(Support::ILogger* in_log) override;
    void Accept(DSIMetadataRestrictionGenerator* in_generator) override;
    const Support::corvo_wstring& GetFilterValue() const { return m_filter; }

private:
    Support::corvo_wstring m_filter;
};

// Identifier (SQL_ATTR_METADATA_ID): quotes stripped or trailing blanks trimmed, compared
// ignoring case.
class IDMetadataFilter : public StringMetadataFilter
{
public:
    IDMetadataFilter(IConnection* in_connection, const Support::corvo_wstring& in_value,
                     const Support::corvo_wstring& in_quote, int32_t in_columnTag, bool in_isWide);
    std::unique_ptr<DSIMetadataFilter> Clone() const override;
    bool MatchesCurrentValue() override;
    void LogFilter(Support::ILogger* in_log) override;
    void Accept(DSIMetadataRestrictionGenerator* in_generator) override;
    const Support::corvo_wstring& GetFilterValue() const { return m_identifier; }

    // The identifier an argument stands for.
    static Support::corvo_wstring ProcessIdentifier(const Support::corvo_wstring& in_value,
                                                    const Support::corvo_wstring& in_quote);

private:
    Support::corvo_wstring m_identifier;
};

// A comma-separated list of values (the table types of SQLTables), compared ignoring case.
class VLMetadataFilter : public StringMetadataFilter
{
public:
    // A list with an empty last piece throws "InvalidFilterVal".
    VLMetadataFilter(IConnection* in_connection, const Support::corvo_wstring& in_filter,
                     const Support::corvo_wstring& in_quote, int32_t in_columnTag, bool in_isWide);
    std::unique_ptr<DSIMetadataFilter> Clone() const override;
    bool MatchesCurrentValue() override;
    void LogFilter(Support::ILogger* in_log) override;
    void Accept(DSIMetadataRestrictionGenerator* in_generator) override;
    const Support::corvo_wstring& GetFilterValue() const { return m_filter; }
    const std::vector<Support::corvo_wstring>& GetValues() const { return m_values; }

    static void ParseFilter(const Support::corvo_wstring& in_filter, const Support::corvo_wstring& in_quote,
                            std::vector<Support::corvo_wstring>& out_values, bool& out_matchNothing);

private:
    Support::corvo_wstring m_filter;
    Support::corvo_wstring m_quote;
    std::vector<Support::corvo_wstring> m_values;
    bool m_matchNothing = false;
};

// Search pattern (LIKE with % and _ and the escape character), binary and case-sensitive on
// UTF-16 code units. A bad escape character throws 22019, a bad escape sequence 22025.
class PVMetadataFilter : public StringMetadataFilter
{
public:
    PVMetadataFilter(IConnection* in_connection, const Support::corvo_wstring& in_pattern,
                     const Support::corvo_wstring& in_escape, int32_t in_columnTag, bool in_isWide);
    ~PVMetadataFilter() override;
    std::unique_ptr<DSIMetadataFilter> Clone() const override;
    bool MatchesCurrentValue() override;
    void LogFilter(Support::ILogger* in_log) override;
    void Accept(DSIMetadataRestrictionGenerator* in_generator) override;
    const Support::corvo_wstring& GetFilterValue() const { return m_filter; }
    bool ContainsPatternCharacters() const { return ContainsPatternCharacters(m_filter, m_escape); }

    static bool ContainsPatternCharacters(const Support::corvo_wstring& in_value,
                                          const Support::corvo_wstring& in_escape);

private:
    Support::corvo_wstring m_filter;
    Support::corvo_wstring m_escape;
    std::unique_ptr<DSILikeMatcher> m_matcher;
};

class SmallIntMetadataFilter : public TypedMetadataFilter
{
public:
    SmallIntMetadataFilter(IConnection* in_connection, int32_t in_columnTag, int16_t in_value);
    std::unique_ptr<DSIMetadataFilter> Clone() const override;
    // On SCOPE (tag 65): NULL or at least the value; elsewhere: equal.
    bool MatchesCurrentValue() override;
    void LogFilter(Support::ILogger* in_log) override;
    void Accept(DSIMetadataRestrictionGenerator* in_generator) override;
    int16_t GetFilterValue() const { return m_value; }

private:
    int16_t m_value;
};

class IntegerSetMetadataFilter : public TypedMetadataFilter
{
public:
    IntegerSetMetadataFilter(IConnection* in_connection, int32_t in_columnTag, std::vector<int32_t> in_values);
    std::unique_ptr<DSIMetadataFilter> Clone() const override;
    bool MatchesCurrentValue() override;
    void LogFilter(Support::ILogger* in_log) override;
    void Accept(DSIMetadataRestrictionGenerator* in_generator) override;
    const Support::corvo_wstring& GetText() const { return m_text; }

private:
    std::vector<int32_t> m_values;
    Support::corvo_wstring m_text;
};
} // namespace Corvo::DSI
