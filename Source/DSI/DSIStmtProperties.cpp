/*
 * Holds a compile-time table of the statement properties, sorted by key, giving each key's name,
 * type, default and attribute number. Names and types are found by binary search in that table.
 * Attribute-to-key, limit-key, default-value and key-list maps are derived from it once, in a
 * function-local static that is built at load time. Name lookups index a vector kept in table
 * order, so a row's position links the two.
 */
#include "DSIStmtProperties.h"

#include <algorithm>
#include <array>
#include <stdexcept>

#include "Corvo.h"

using namespace Corvo::DSI;
using Corvo::Support::AttributeData;
using Corvo::Support::corvo_wstring;

namespace {
// One row of the property table; a negative m_attribute leaves the property out of the
// attribute-to-key map.
struct StmtPropertyEntry
{
    int32_t m_key;
    const char16_t* m_name;
    int32_t m_type;
    uint64_t m_default;
    int32_t m_attribute;
};

// Filled from the property table macro; the name argument is stringized into a UTF-16 literal.
constexpr StmtPropertyEntry STMT_PROPERTIES[] = {
#define CORVO_DSI_STMT_ENTRY(key, name, type, value, attr) {key, u## #name, type, value, attr},
    CORVO_DSI_STMT_PROPERTY_TABLE(CORVO_DSI_STMT_ENTRY)
#undef CORVO_DSI_STMT_ENTRY
};
// A row added to or removed from the macro table must update this count.
static_assert(16 == std::size(STMT_PROPERTIES));

// Requires strictly ascending keys, so a duplicate key also fails the check below.
constexpr bool IsAscending()
{
    for (std::size_t i = 1; i < std::size(STMT_PROPERTIES); ++i)
    {
        if (STMT_PROPERTIES[i - 1].m_key >= STMT_PROPERTIES[i].m_key)
        {
            return false;
        }
    }
    return true;
}
static_assert(IsAscending(), "names and types are found by halving");

// Lower-bound search of the sorted table; a key it does not hold is a programming error.
const StmtPropertyEntry& Get(int32_t in_key)
{
    const auto* begin = std::begin(STMT_PROPERTIES);
    const auto* end = std::end(STMT_PROPERTIES);
    // The comparator takes the entry first and the key second, as lower_bound passes them.
    const auto* it = std::lower_bound(begin, end, in_key, [](const StmtPropertyEntry& in_entry, int32_t in_value) {
        return in_entry.m_key < in_value;
    });
    CORVO_ASSERT(end != it);
    CORVO_ASSERT(it->m_key == in_key);
    return *it;
}

struct Tables
{
    // Runs once, on the first GetTables call.
    Tables()
    {
        for (const StmtPropertyEntry& entry : STMT_PROPERTIES)
        {
            if (0 <= entry.m_attribute)
            {
                m_attributes.emplace(entry.m_attribute, entry.m_key);
            }
        }
        // Each limited key maps to its (maximum key, minimum key) pair; DSIStatement reads first
        // as the maximum, so the order matters.
        m_limits.emplace(DSI_STMT_MAX_LENGTH,
                         std::make_pair(DSI_STMT_MAX_LENGTH_MAX_LIMIT, DSI_STMT_MAX_LENGTH_MIN_LIMIT));
        m_limits.emplace(DSI_STMT_MAX_ROWS, std::make_pair(DSI_STMT_MAX_ROWS_MAX_LIMIT, DSI_STMT_MAX_ROWS_MIN_LIMIT));
        m_limits.emplace(DSI_STMT_QUERY_TIMEOUT,
                         std::make_pair(DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT, DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT));
        m_limits.emplace(DSI_STMT_ROWSET_SIZE,
                         std::make_pair(DSI_STMT_ROWSET_SIZE_MAX_LIMIT, DSI_STMT_ROWSET_SIZE_MIN_LIMIT));
        // The list handed out by GetAllKeys; DSI_STMT_ALL and the rowset size limit keys are not
        // in it.
        m_keys = {DSI_STMT_MAX_LENGTH,
                  DSI_STMT_MAX_ROWS,
                  DSI_STMT_QUERY_TIMEOUT,
                  DSI_STMT_ADVANCED_CURSOR_TYPES,
                  DSI_STMT_RETRIEVE_DATA,
                  DSI_STMT_ROWSET_SIZE,
                  DSI_STMT_MAX_LENGTH_MAX_LIMIT,
                  DSI_STMT_MAX_LENGTH_MIN_LIMIT,
                  DSI_STMT_MAX_ROWS_MAX_LIMIT,
                  DSI_STMT_MAX_ROWS_MIN_LIMIT,
                  DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT,
                  DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT,
                  DSI_STMT_NOSCAN};
        for (const StmtPropertyEntry& entry : STMT_PROPERTIES)
        {
            // Added before the DSI_STMT_ALL skip, so that names keep one slot per table row.
            m_names.emplace_back(entry.m_name);
            if (DSI_STMT_ALL == entry.m_key)
            {
                continue;
            }
            // Every row but DSI_STMT_ALL gets a default; a UINT16 type stores the value narrowed
            // to 16 bits, any other type stores it as 64 bits.
            m_defaults.emplace(entry.m_key,
                               (Corvo::Support::ATTR_UINT16 == entry.m_type)
                                   ? std::make_unique<AttributeData>(static_cast<uint16_t>(entry.m_default))
                                   : std::make_unique<AttributeData>(static_cast<uint64_t>(entry.m_default)));
        }
        // Every key of the list has a name, or the process stops here at load.
        for (int32_t key : m_keys)
        {
            (void)Get(key);
        }
    }

    std::map<int32_t, int32_t> m_attributes;
    std::map<int32_t, DSIStmtProperties::LimitKeys> m_limits;
    std::vector<int32_t> m_keys;
    DSIStmtProperties::DefaultValueMap m_defaults;
    std::vector<corvo_wstring> m_names;
};

const Tables& GetTables()
{
    // Initialized on first use, so any caller, even another static initializer, finds the maps
    // built.
    static const Tables s_tables;
    return s_tables;
}

// Forces construction while the module loads, so the key check in the constructor runs at startup
// rather than on the first lookup.
const Tables& s_loadTimeTables = GetTables();
} // namespace

const corvo_wstring& DSIStmtProperties::GetPropertyName(int32_t in_key)
{
    const StmtPropertyEntry& entry = Get(in_key);
    // The pointer difference gives the row's index, which is also its index in m_names.
    return GetTables().m_names[static_cast<std::size_t>(&entry - std::begin(STMT_PROPERTIES))];
}

int32_t DSIStmtProperties::GetPropertyType(int32_t in_key)
{
    if (DSI_STMT_ALL == in_key)
    {
        // DSI_STMT_ALL has a table row but its type is refused rather than reported.
        throw std::runtime_error(
            "Corvo::DSI::DSIStmtProperties::GetPropertyType(): DSI_STMT_ALL does not have a type!");
    }
    return Get(in_key).m_type;
}

const DSIStmtProperties::DefaultValueMap& DSIStmtProperties::GetDefaultValues()
{
    return GetTables().m_defaults;
}

// Leaves out_limitKeys untouched when the key has no limits.
bool DSIStmtProperties::LookupLimitKeys(int32_t in_key, LimitKeys& out_limitKeys)
{
    const auto& limits = GetTables().m_limits;
    const auto it = limits.find(in_key);
    if (limits.end() == it)
    {
        return false;
    }
    out_limitKeys = it->second;
    return true;
}

bool DSIStmtProperties::LookupStmtAttrKey(int32_t in_attribute, int32_t& out_key)
{
    const auto& attributes = GetTables().m_attributes;
    const auto it = attributes.find(in_attribute);
    if (attributes.end() == it)
    {
        return false;
    }
    out_key = it->second;
    return true;
}

const std::vector<int32_t>& DSIStmtProperties::GetAllKeys()
{
    return GetTables().m_keys;
}
