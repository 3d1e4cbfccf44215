// The base of the environment, connection and statement attribute holders: the values the ODBC
// layer keeps itself, the listeners told about every successful set, and the two conversions
// between an application's attribute argument and a typed AttributeData.
#pragma once

#include <map>
#include <memory>
#include <vector>

#include <sql.h>

#include "CriticalSection.h"
#include "Variant.h"

namespace Corvo::ODBC {
class DiagManager;

class IAttributeListener
{
public:
    virtual ~IAttributeListener() = default;
    // The value and length exactly as the application passed them.
    virtual void OnAttributeChanged(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length) = 0;
};

class Attributes : public IAttributeListener
{
public:
    explicit Attributes(DiagManager* in_diagManager) : m_diagManager(in_diagManager) {}
    ~Attributes() override;
    Attributes(const Attributes&) = delete;
    Attributes& operator=(const Attributes&) = delete;

    virtual void GetAttributeValue(SQLINTEGER in_attribute, SQLPOINTER out_value, SQLINTEGER in_bufferLength,
                                   SQLINTEGER* out_stringLength) = 0;
    virtual void SetAttribute(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_stringLength) = 0;

    // A new value of the type from the application's argument: integers from the pointer's own
    // bits cut to the type's width, strings read as SQLWCHAR text (length in bytes or SQL_NTS,
    // ending at the first NUL). Types 1 and above 8 are refused with HY000.
    static Corvo::Support::AttributeData* MakeNewAttrData(SQLPOINTER in_value, corvo_int32 in_type,
                                                          SQLINTEGER in_length);
    // Writes the value as its type says; nothing is written through a null value pointer but the
    // length is still reported. A string that does not fit posts 01004 on the diagnostics given.
    static void ExtractAttrData(DiagManager* in_diagManager, const Corvo::Support::AttributeData* in_value,
                                SQLINTEGER in_bufferLength, SQLPOINTER out_value, SQLINTEGER* out_stringLength);

    void RegisterListener(IAttributeListener* in_listener);
    virtual void UnregisterListener(IAttributeListener* in_listener);
    void NotifyListeners(SQLINTEGER in_attribute, SQLPOINTER in_value, SQLINTEGER in_length);

    Corvo::Support::CriticalSection& GetLock() { return m_lock; }

protected:
    // The stored value, or null; the caller holds the lock.
    Corvo::Support::AttributeData* FindValue(SQLINTEGER in_attribute);
    // Replaces (and deletes) a stored value.
    void StoreValue(SQLINTEGER in_attribute, std::unique_ptr<Corvo::Support::AttributeData> in_value);
    void EraseValue(SQLINTEGER in_attribute) { m_values.erase(in_attribute); }

    std::map<SQLINTEGER, std::unique_ptr<Corvo::Support::AttributeData>> m_values;
    std::vector<IAttributeListener*> m_listeners;
    DiagManager* m_diagManager;
    Corvo::Support::CriticalSection m_lock;
};
} // namespace Corvo::ODBC
