// An attribute or property value of any integer width, read as a number.
#pragma once

#include <cstdint>

#include "Variant.h"

namespace Corvo::ODBC {
// Signed widths are sign-extended to 64 bits before reinterpretation, so an INT16 of -1 gives
// 0xFFFFFFFFFFFFFFFF, which a cast back to int64_t restores; unsigned widths are zero-extended.
inline uint64_t AttributeNumber(const Support::AttributeData& in_value)
{
    switch (in_value.GetAttributeType())
    {
        case Support::ATTR_INT16:
            return static_cast<uint64_t>(static_cast<int64_t>(in_value.GetInt16Value()));
        case Support::ATTR_UINT16:
            return in_value.GetUInt16Value();
        case Support::ATTR_INT32:
            return static_cast<uint64_t>(static_cast<int64_t>(in_value.GetInt32Value()));
        case Support::ATTR_UINT32:
            return in_value.GetUInt32Value();
        case Support::ATTR_INT_NATIVE:
            return static_cast<uint64_t>(in_value.GetIntNativeValue());
        case Support::ATTR_UINT_NATIVE:
            return in_value.GetUIntNativeValue();
        // Pointer and string values have no number and read as 0.
        default:
            return 0;
    }
}
} // namespace Corvo::ODBC
