/*
 * Turns a macro-generated table of connection property entries, one per key from 0 to
 * DSI_CONN_MAX, into lookups by key, by connection attribute number and by information type
 * number. Compile-time checks guarantee that each entry sits at the index of its key, so names and
 * types are read by direct indexing. Tables builds the maps and lists once, and the static
 * accessors share them.
 */
#include "DSIConnProperties.h"

#include <array>
#include <stdexcept>

#include "Corvo.h"

using namespace Corvo::DSI;
using Corvo::Support::corvo_wstring;

namespace {
// A negative m_attribute or m_infoType marks an entry that has no such number.
struct ConnPropertyEntry
{
    int32_t m_key;
    const char16_t* m_name;
    int32_t m_type;
    int32_t m_attribute;
    int32_t m_infoType;
};

// u## #name turns the bare name given to the macro into a char16_t literal, so Foo becomes u"Foo".
constexpr ConnPropertyEntry CONN_PROPERTIES[] = {
#define CORVO_DSI_CONN_ENTRY(key, name, type, attr, info) {key, u## #name, type, attr, info},
    CORVO_DSI_CONN_PROPERTY_TABLE(CORVO_DSI_CONN_ENTRY)
#undef CORVO_DSI_CONN_ENTRY
};

constexpr std::size_t KEY_COUNT = std::size(CONN_PROPERTIES);
static_assert(DSI_CONN_MAX + 1 == KEY_COUNT, "one entry per key from 0 to DSI_CONN_MAX");

// Evaluated at compile time, so a misordered or missing entry in the macro table fails the build.
constexpr bool KeysAreTheirIndexes()
{
    for (std::size_t i = 0; i < KEY_COUNT; ++i)
    {
        if (static_cast<int32_t>(i) != CONN_PROPERTIES[i].m_key)
        {
            return false;
        }
    }
    return true;
}
static_assert(KeysAreTheirIndexes(), "the table is indexed by key");

// Counts the entries whose chosen member is non-negative; the pointer to member lets one function
// serve both columns.
constexpr std::size_t CountMapped(int32_t ConnPropertyEntry::*in_member)
{
    std::size_t count = 0;
    for (const ConnPropertyEntry& entry : CONN_PROPERTIES)
    {
        count += (0 <= entry.*in_member) ? 1 : 0;
    }
    return count;
}
static_assert(15 == CountMapped(&ConnPropertyEntry::m_attribute), "15 connection attributes reach a key");
static_assert(155 == CountMapped(&ConnPropertyEntry::m_infoType), "155 information types reach a key");

// Built at load, read without a lock afterwards.
struct Tables
{
    Tables()
    {
        for (const ConnPropertyEntry& entry : CONN_PROPERTIES)
        {
            if (0 <= entry.m_attribute)
            {
                // emplace keeps the first entry when two entries share an attribute or information
                // type number.
                m_attributes.emplace(entry.m_attribute, entry.m_key);
            }
            if (0 <= entry.m_infoType)
            {
                m_infoTypes.emplace(entry.m_infoType, entry.m_key);
            }
            // Key 0 is left out of the list that GetAllKeys returns.
            if (0 != entry.m_key)
            {
                m_keys.push_back(entry.m_key);
            }
            m_names.emplace_back(entry.m_name);
        }
    }

    std::map<int32_t, int32_t> m_attributes;
    std::map<int32_t, int32_t> m_infoTypes;
    std::vector<int32_t> m_keys;
    std::vector<corvo_wstring> m_names;
};

const Tables& GetTables()
{
    static const Tables s_tables;
    return s_tables;
}

// Makes the tables while the library loads, before any ODBC call.
const Tables& s_loadTimeTables = GetTables();

// On a miss, out_key is left unchanged.
bool Lookup(const std::map<int32_t, int32_t>& in_map, int32_t in_number, int32_t& out_key)
{
    const auto it = in_map.find(in_number);
    if (in_map.end() == it)
    {
        return false;
    }
    out_key = it->second;
    return true;
}
} // namespace

const corvo_wstring& DSIConnProperties::GetPropertyName(int32_t in_property)
{
    CORVO_ASSERT((0 <= in_property) && (in_property <= DSI_CONN_MAX));
    return GetTables().m_names[static_cast<std::size_t>(in_property)];
}

int32_t DSIConnProperties::GetPropertyType(int32_t in_property)
{
    if (DSI_CONN_ALL == in_property)
    {
        throw std::runtime_error(
            "Corvo::DSI::DSIConnProperties::GetPropertyType(): DSI_CONN_ALL does not have a type!");
    }
    CORVO_ASSERT(in_property <= DSI_CONN_MAX);
    // Key 0 and keys above DSI_CONN_MAX fall outside the asserted range.
    CORVO_ASSERT(0 < in_property);
    return CONN_PROPERTIES[in_property].m_type;
}

bool DSIConnProperties::LookupConnAttrKey(int32_t in_attribute, int32_t& out_key)
{
    return Lookup(GetTables().m_attributes, in_attribute, out_key);
}

bool DSIConnProperties::LookupInfoTypeKey(int32_t in_infoType, int32_t& out_key)
{
    return Lookup(GetTables().m_infoTypes, in_infoType, out_key);
}

const std::vector<int32_t>& DSIConnProperties::GetAllKeys()
{
    return GetTables().m_keys;
}
