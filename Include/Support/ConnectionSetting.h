// One setting that browse connect asks the application for: its label, its value or allowed
// values, and whether it is optional, required or already processed.
#pragma once

#include <cstdint>
#include <vector>

#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo {
namespace Support {

class ConnectionSetting
{
public:
    enum Status : int32_t
    {
        OPTIONAL = 0,
        REQUIRED = 1,
        PROCESSED = 2
    };

    ConnectionSetting() = default;
    explicit ConnectionSetting(int32_t in_status) : m_status(in_status), m_acceptsEmptyValue(false) {}
    ConnectionSetting(const ConnectionSetting&) = default;
    // Keeps this setting's own acceptance of empty values.
    ConnectionSetting& operator=(const ConnectionSetting& in_other);

    void GetLabel(corvo_wstring& out_label) const { out_label = m_label; }
    corvo_wstring GetLabel() const { return m_label; }
    void SetLabel(const corvo_wstring& in_label) { m_label = in_label; }
    std::vector<Variant>& GetValues() { return m_values; }
    const std::vector<Variant>& GetValues() const { return m_values; }
    // A NULL value, or a second value of a processed setting, is ignored.
    void InsertValue(const Variant& in_value);
    // Ignored for an empty list, a list holding a NULL value, or several values of a processed setting.
    void SetValues(const std::vector<Variant>& in_values);

    bool IsOptional() const { return m_status == OPTIONAL; }
    bool IsRequired() const { return m_status == REQUIRED; }
    bool IsProcessed() const { return m_status == PROCESSED; }
    int32_t GetStatus() const { return m_status; }
    void SetStatus(int32_t in_status) { m_status = in_status; }
    bool AcceptsEmptyValue() const { return m_acceptsEmptyValue; }
    void SetAcceptsEmptyValue(bool in_accepts) { m_acceptsEmptyValue = in_accepts; }

private:
    corvo_wstring m_label;
    std::vector<Variant> m_values;
    int32_t m_status = OPTIONAL;
    bool m_acceptsEmptyValue = true;
};

} // namespace Support
} // namespace Corvo
