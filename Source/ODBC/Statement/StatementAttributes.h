// The store behind SQLSetStmtAttr and SQLGetStmtAttr: where each attribute lives (the statement's
// own map, a property of the data-engine statement, a header field of one of the statement's
// descriptors, or which descriptor the statement uses), which values are accepted, and which are
// replaced with 01S02.
#pragma once

#include <sql.h>
#include <sqlext.h>

#include <cstdint>
#include <atomic>
#include <map>
#include <memory>

#include "Attributes/Attributes.h"
#include "Variant.h"

namespace Corvo::ODBC {
class Statement;
class Descriptor;

// Where an attribute lives.
enum class StmtAttrKind : uint8_t
{
    STATEMENT_HELD,
    DSI_HELD,
    DESCRIPTOR_HEADER,
    DESCRIPTOR_HANDLE
};

// Which of the statement's descriptors holds a header attribute.
enum class StmtAttrDescriptor : uint8_t
{
    NONE,
    ARD,
    APD,
    IRD,
    IPD
};

struct StatementAttributeInfo
{
    SQLINTEGER m_id;
    const char* m_name;
    int32_t m_type; // AttributeData type code
    StmtAttrKind m_kind;
    StmtAttrDescriptor m_descriptor;
    int16_t m_headerField;
    bool m_isReadOnly;
    bool m_isSubstitutable;
};

class StatementAttributesInfo
{
public:
    // The row of a standard statement attribute, or null.
    static const StatementAttributeInfo* Find(SQLINTEGER in_attribute);
    // The ODBC name for log lines, or "Unknown Attribute".
    static const char* GetStatementAttributeName(SQLINTEGER in_attribute);
};

class StatementAttributes : public Attributes
{
public:
    explicit StatementAttributes(Statement* in_statement);
    ~StatementAttributes() override;

    void GetAttributeValue(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                           SQLINTEGER* out_stringLength) override;
    void SetAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) override;
    // SetAttribute with what it posts going to io_diagnostics: the statement's records stay as
    // they are. Called under the statement's lock, as every setter and getter of its attributes.
    void SetAttributeReportingTo(DiagManager& io_diagnostics, SQLINTEGER in_attribute, SQLPOINTER in_value,
                                 SQLINTEGER in_stringLength);
    void OnAttributeChanged(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) override;

    // The current value of a statement-held or data-engine attribute as an unsigned number.
    uint64_t GetUnsigned(SQLINTEGER in_attribute);
    // Restores the values that substitutions replaced; called when the cursor closes.
    void RevertToSavedSettings();
    // Changes with every setting of an attribute: what reads an attribute on every call (every
    // SQLGetData) keeps its value and reads it again only after a change.
    uint64_t GetVersion() const { return m_version.load(std::memory_order_acquire); }

    static bool IsValidAttributeValue(SQLINTEGER in_attribute, uint64_t in_value);
    // A value refused for these keeps the supported one with warning 01S02, as ODBC lets a driver
    // substitute a cursor type or a concurrency; other refused values fail with HY024.
    static bool IsSubstitutedWhenRefused(SQLINTEGER in_attribute);
    static uint64_t GetDefaultValue(SQLINTEGER in_attribute);

private:
    const Support::AttributeData* GetAttributeData(SQLINTEGER in_attribute);
    Descriptor* GetHeaderDescriptor(StmtAttrDescriptor in_which);
    void SetDescHandleAttr(SQLINTEGER in_attribute, SQLPOINTER in_value);

    // Counts a setting on every way out, a failed one included.
    struct VersionStep
    {
        std::atomic<uint64_t>& m_version;
        ~VersionStep() { m_version.fetch_add(1, std::memory_order_release); }
    };

    Statement* m_statement;
    std::map<SQLINTEGER, std::unique_ptr<Support::AttributeData>> m_savedSettings;
    std::atomic<uint64_t> m_version{0};
};
} // namespace Corvo::ODBC
