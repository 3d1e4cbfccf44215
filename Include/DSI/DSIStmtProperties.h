// The statement properties: keys, value types, defaults, the limit keys that bound four of them,
// and the ODBC statement attributes routed to them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "DSIConnProperties.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
// X(key, name, value type, default, ODBC statement attribute or -1)
#define CORVO_DSI_STMT_PROPERTY_TABLE(X)                                                                               \
    X(0, DSI_STMT_ALL, Corvo::DSI::ATTR_NONE, 0, -1)                                                                   \
    X(1, DSI_STMT_MAX_LENGTH, Corvo::Support::ATTR_UINT_NATIVE, 0, 3)                                                  \
    X(2, DSI_STMT_MAX_ROWS, Corvo::Support::ATTR_UINT_NATIVE, 0, 1)                                                    \
    X(3, DSI_STMT_QUERY_TIMEOUT, Corvo::Support::ATTR_UINT_NATIVE, 0, 0)                                               \
    X(4, DSI_STMT_ADVANCED_CURSOR_TYPES, Corvo::Support::ATTR_UINT16, 0, -1)                                           \
    X(5, DSI_STMT_RETRIEVE_DATA, Corvo::Support::ATTR_UINT_NATIVE, 1, 11)                                              \
    X(6, DSI_STMT_ROWSET_SIZE, Corvo::Support::ATTR_UINT_NATIVE, 1, -1)                                                \
    X(100, DSI_STMT_MAX_LENGTH_MAX_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 4294967295u, -1)                           \
    X(101, DSI_STMT_MAX_LENGTH_MIN_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 0, -1)                                     \
    X(102, DSI_STMT_MAX_ROWS_MAX_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 0, -1)                                       \
    X(103, DSI_STMT_MAX_ROWS_MIN_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 0, -1)                                       \
    X(104, DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 0, -1)                                  \
    X(105, DSI_STMT_QUERY_TIMEOUT_MIN_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 0, -1)                                  \
    X(106, DSI_STMT_ROWSET_SIZE_MAX_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 0, -1)                                    \
    X(107, DSI_STMT_ROWSET_SIZE_MIN_LIMIT, Corvo::Support::ATTR_UINT_NATIVE, 0, -1)                                    \
    X(108, DSI_STMT_NOSCAN, Corvo::Support::ATTR_UINT_NATIVE, 0, 2)

enum DSIStmtPropertyKey : int32_t
{
#define CORVO_DSI_STMT_ENUM(key, name, type, value, attr) name = key,
    CORVO_DSI_STMT_PROPERTY_TABLE(CORVO_DSI_STMT_ENUM)
#undef CORVO_DSI_STMT_ENUM
};

class DSIStmtProperties
{
public:
    using DefaultValueMap = std::map<int32_t, std::unique_ptr<Support::AttributeData>>;
    // (maximum-limit key, minimum-limit key)
    using LimitKeys = std::pair<int32_t, int32_t>;

    // A key outside the table is a fatal assertion.
    static const Support::corvo_wstring& GetPropertyName(int32_t in_key);
    // DSI_STMT_ALL throws std::runtime_error; a key outside the table is a fatal assertion.
    static int32_t GetPropertyType(int32_t in_key);
    // Every key but DSI_STMT_ALL with its default.
    static const DefaultValueMap& GetDefaultValues();
    // A miss leaves the out-parameter alone.
    static bool LookupLimitKeys(int32_t in_key, LimitKeys& out_limitKeys);
    static bool LookupStmtAttrKey(int32_t in_attribute, int32_t& out_key);
    // 1 to 6, 100 to 105 and 108: the row-set-size limits are left out.
    static const std::vector<int32_t>& GetAllKeys();
};
} // namespace Corvo::DSI
