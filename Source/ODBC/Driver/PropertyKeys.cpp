/*
 * Maps ODBC environment attributes, environment information types and driver information types to
 * DSI property keys through three constant tables. Each accessor class is a stateless
 * function-local static singleton, and each lookup hands one table to the shared Find template. A
 * code that is not in its table makes the lookup return false and leaves the output untouched.
 */
#include "Driver/PropertyKeys.h"

#include <cstddef>

#include <sql.h>
#include <sqlext.h>

namespace Corvo::ODBC {
namespace {
// One table row: an ODBC code and the DSI key its value is stored under.
struct KeyRow
{
    int32_t m_odbc;
    int32_t m_key;
};

// SQL_ATTR_CONNECTION_POOLING and SQL_ATTR_CP_MATCH have no key: the ODBC layer keeps them.
constexpr KeyRow ENVIRONMENT_ATTRIBUTES[] = {
    {SQL_ATTR_OUTPUT_NTS, 1},
    {SQL_ATTR_ODBC_VERSION, 3},
    {203 /* SQL_ATTR_APPLICATION_KEY */, 5},
    {204 /* SQL_ATTR_PRIVATE_DRIVER_LOCATION */, 6},
};

constexpr KeyRow ENVIRONMENT_INFO[] = {
    {SQL_MAX_DRIVER_CONNECTIONS, 2},
};

constexpr KeyRow DRIVER_INFO[] = {
    {SQL_ACTIVE_ENVIRONMENTS, 1},
    {10023 /* SQL_ASYNC_DBC_FUNCTIONS */, 28},
    {SQL_ASYNC_MODE, 2},
    {SQL_DRIVER_ODBC_VER, 4},
    {SQL_FILE_USAGE, 6},
    {SQL_ODBC_INTERFACE_CONFORMANCE, 11},
    {SQL_STANDARD_CLI_CONFORMANCE, 13},
    {SQL_XOPEN_CLI_YEAR, 16},
};

// Linear scan that returns on the first match, so if a code appeared twice only its earlier row
// would count. N is deduced from the array, so the tables need no size constant.
template <std::size_t N>
bool Find(const KeyRow (&in_rows)[N], int32_t in_odbc, int32_t& out_key)
{
    for (const KeyRow& row : in_rows)
    {
        if (row.m_odbc == in_odbc)
        {
            out_key = row.m_key;
            return true;
        }
    }
    return false;
}
} // namespace

const EnvironmentPropertyKeys& EnvironmentPropertyKeys::GetInstance()
{
    static const EnvironmentPropertyKeys instance;
    return instance;
}

bool EnvironmentPropertyKeys::GetAttributeKey(int32_t in_attribute, int32_t& out_key) const
{
    return Find(ENVIRONMENT_ATTRIBUTES, in_attribute, out_key);
}

bool EnvironmentPropertyKeys::GetInfoKey(int32_t in_infoType, int32_t& out_key) const
{
    return Find(ENVIRONMENT_INFO, in_infoType, out_key);
}

const DriverPropertyKeys& DriverPropertyKeys::GetInstance()
{
    static const DriverPropertyKeys instance;
    return instance;
}

// The uint16_t information type widens to int32_t without any change in value, so 10023 is
// compared as 10023.
bool DriverPropertyKeys::GetInfoKey(uint16_t in_infoType, int32_t& out_key) const
{
    return Find(DRIVER_INFO, in_infoType, out_key);
}
} // namespace Corvo::ODBC
