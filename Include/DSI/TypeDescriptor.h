// How a value of one type lies in memory: its primitive fields (kind, offset, size), the size of
// the whole value and an optional validation routine. Misuse throws std::runtime_error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::DSI {
enum FieldType : int32_t
{
    FIELD_INT8 = 0,
    FIELD_UINT8 = 1,
    FIELD_INT16 = 2,
    FIELD_UINT16 = 3,
    FIELD_INT32 = 4,
    FIELD_UINT32 = 5,
    FIELD_INT64 = 6,
    FIELD_UINT64 = 7,
    FIELD_DOUBLE = 8,
    FIELD_FLOAT = 9,
    FIELD_BYTES = 10,
    // Only as the highest-offset field.
    FIELD_VAR_BYTES = 11,
};

struct Field
{
    // Keeps in_size only for FIELD_BYTES and FIELD_VAR_BYTES; a kind above 11 throws.
    Field(FieldType in_type, uint32_t in_offset, uint32_t in_size);

    // 0 bytes, 1 to 4 the signed integers by width, 5 double, 6 to 9 the unsigned integers by
    // width, 10 float; a kind above 11 throws.
    static int32_t FieldTypeToColType(FieldType in_type);

    bool operator==(const Field&) const = default;

    FieldType m_type;
    uint32_t m_offset;
    uint32_t m_size;
};

// Throws when the value at in_value is not valid.
using TypeDescriptorValidateFn = void (*)(void* in_context, const void* in_value, uint32_t in_length);

class TypeDescriptor
{
public:
    TypeDescriptor(const Field& in_field, size_t in_typeSize, TypeDescriptorValidateFn in_validate = nullptr,
                   void* in_context = nullptr);
    // Fields may not overlap; a FIELD_VAR_BYTES field must have the highest offset; a non-zero
    // type size must cover every field. The given order is kept.
    TypeDescriptor(std::vector<Field>&& io_fields, size_t in_typeSize, TypeDescriptorValidateFn in_validate = nullptr,
                   void* in_context = nullptr);

    const std::vector<Field>& GetFields() const { return m_fields; }
    size_t GetTypeSize() const { return m_typeSize; }
    TypeDescriptorValidateFn GetValidateFn() const { return m_validate; }
    void* GetContext() const { return m_context; }

    // The in-memory layout of a standard SQL type's value.
    static TypeDescriptor GetDescriptorForStandardType(const Support::SqlTypeMetadata& in_metadata);

private:
    struct Unchecked
    {};
    TypeDescriptor(Unchecked, std::vector<Field>&& io_fields, size_t in_typeSize);

    std::vector<Field> m_fields;
    size_t m_typeSize;
    TypeDescriptorValidateFn m_validate;
    void* m_context;
};
} // namespace Corvo::DSI
