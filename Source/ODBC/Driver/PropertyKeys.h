// The ODBC environment attributes and information types whose values live in the property tables
// of the DSI environment and the DSI driver, and the DSI property keys they are kept under.
#pragma once

#include <cstdint>

namespace Corvo::ODBC {
class EnvironmentPropertyKeys
{
public:
    static const EnvironmentPropertyKeys& GetInstance();

    // True with the key written for a known attribute; false with the output untouched otherwise.
    bool GetAttributeKey(int32_t in_attribute, int32_t& out_key) const;
    bool GetInfoKey(int32_t in_infoType, int32_t& out_key) const;
};

class DriverPropertyKeys
{
public:
    static const DriverPropertyKeys& GetInstance();

    bool GetInfoKey(uint16_t in_infoType, int32_t& out_key) const;
};
} // namespace Corvo::ODBC
