/*
 * Describes the byte layout of value types as lists of typed fields at offsets, and checks each
 * layout when it is built. The general constructor rejects fields that overlap, a variable-length
 * field anywhere but last, and a type size too small for the fields. The fixed-size standard
 * layouts are built once in one shared object and looked up by TDW type. Character and binary
 * types get a single variable-length field sized from the octet length.
 */
#include "TypeDescriptor.h"

#include <algorithm>
#include <stdexcept>

#include "Corvo.h"
#include "ILogger.h"
#include "TypedDataWrapper/TDWExactNumericType.h"
#include "TypedDataWrapper/TypeDefs.h"

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
struct FieldKind
{
    uint32_t m_size;
    int32_t m_colType;
};

// By FieldType: the size every field of the kind has (0: the given size) and its column type.
constexpr FieldKind FIELD_KINDS[] = {
    {1, 1}, {1, 6}, {2, 2}, {2, 7}, {4, 3}, {4, 8}, {8, 4}, {8, 9}, {8, 5}, {4, 10}, {0, 0}, {0, 0},
};
static_assert(12 == std::size(FIELD_KINDS));

const FieldKind& KindOf(FieldType in_type)
{
    // Indexing by the enum value makes FIELD_INT8 the first entry, and the range check assumes
    // FIELD_VAR_BYTES is the last.
    if ((in_type < FIELD_INT8) || (FIELD_VAR_BYTES < in_type))
    {
        CORVO_TRACE(1, "Throwing: %s", "Corvo::Field::FieldTypeToColType(): Invalid Field type.");
        throw std::runtime_error("Corvo::Field::FieldTypeToColType(): Invalid Field type.");
    }
    return FIELD_KINDS[in_type];
}

[[noreturn]] void Fail(const char* in_text)
{
    CORVO_TRACE(1, "Throwing: %s", in_text);
    throw std::runtime_error(in_text);
}

// Computed in 64 bits so that offset plus size cannot wrap; 0xFFFFFFF0 plus 0x20 gives
// 0x100000010, not 0x10.
uint64_t EndOf(const Field& in_field)
{
    return static_cast<uint64_t>(in_field.m_offset) + in_field.m_size;
}

void ValidateExactNumeric(void* in_context, const void* in_value, uint32_t in_length)
{
    TDWExactNumericType::Validate(in_context, in_value, in_length);
}

// Every field is given size 0, so each takes its kind's fixed size from the table; kinds whose
// table size is 0 would get size 0.
std::vector<Field> Fields(std::initializer_list<std::pair<FieldType, uint32_t>> in_fields)
{
    std::vector<Field> fields;
    for (const auto& [type, offset] : in_fields)
    {
        fields.emplace_back(type, offset, 0);
    }
    return fields;
}

// The layouts of the fixed-size standard values, built at load.
struct StandardDescriptors
{
    // Each single-field layout is checked for its field ending within the stated size, here 1 byte
    // ending at 1.
    TypeDescriptor m_uint8{Field(FIELD_UINT8, 0, 0), 1};
    TypeDescriptor m_int8{Field(FIELD_INT8, 0, 0), 1};
    TypeDescriptor m_int16{Field(FIELD_INT16, 0, 0), 2};
    TypeDescriptor m_uint16{Field(FIELD_UINT16, 0, 0), 2};
    TypeDescriptor m_int32{Field(FIELD_INT32, 0, 0), 4};
    TypeDescriptor m_uint32{Field(FIELD_UINT32, 0, 0), 4};
    TypeDescriptor m_int64{Field(FIELD_INT64, 0, 0), 8};
    TypeDescriptor m_uint64{Field(FIELD_UINT64, 0, 0), 8};
    TypeDescriptor m_float{Field(FIELD_FLOAT, 0, 0), 4};
    TypeDescriptor m_double{Field(FIELD_DOUBLE, 0, 0), 8};
    // The fields end at 66 (the int8 at 65), inside the 68-byte size; the validator runs for each
    // value of this layout.
    TypeDescriptor m_exactNumeric{ExactNumericFields(), 68, &ValidateExactNumeric};
    TypeDescriptor m_date{Fields({{FIELD_INT16, 0}, {FIELD_UINT16, 2}, {FIELD_UINT16, 4}}), 6};
    // Nothing is placed at bytes 6 and 7 before the 32-bit field at 8, which is allowed; the
    // fields end at 12.
    TypeDescriptor m_time{Fields({{FIELD_UINT16, 0}, {FIELD_UINT16, 2}, {FIELD_UINT16, 4}, {FIELD_UINT32, 8}}), 12};
    TypeDescriptor m_timestamp{Fields({{FIELD_INT16, 0},
                                       {FIELD_UINT16, 2},
                                       {FIELD_UINT16, 4},
                                       {FIELD_UINT16, 6},
                                       {FIELD_UINT16, 8},
                                       {FIELD_UINT16, 10},
                                       {FIELD_UINT32, 12}}),
                               16};
    // The fields end at 5; the size of 8 leaves 3 trailing bytes.
    TypeDescriptor m_interval1{Fields({{FIELD_UINT32, 0}, {FIELD_UINT8, 4}}), 8};
    TypeDescriptor m_interval2{Fields({{FIELD_UINT32, 0}, {FIELD_UINT32, 4}, {FIELD_UINT8, 8}}), 12};
    TypeDescriptor m_interval3{Fields({{FIELD_UINT32, 0}, {FIELD_UINT32, 4}, {FIELD_UINT32, 8}, {FIELD_UINT8, 12}}),
                               16};
    TypeDescriptor m_interval4{
        Fields({{FIELD_UINT32, 0}, {FIELD_UINT32, 4}, {FIELD_UINT32, 8}, {FIELD_UINT32, 12}, {FIELD_UINT8, 16}}), 20};
    TypeDescriptor m_interval5{Fields({{FIELD_UINT32, 0},
                                       {FIELD_UINT32, 4},
                                       {FIELD_UINT32, 8},
                                       {FIELD_UINT32, 12},
                                       {FIELD_UINT32, 16},
                                       {FIELD_UINT8, 20}}),
                               24};
    // The byte field is given size 8 explicitly, covering bytes 8 to 16, and the last byte field
    // ends at 17 within 20.
    TypeDescriptor m_guid{std::vector<Field>{Field(FIELD_UINT32, 0, 0), Field(FIELD_UINT16, 4, 0),
                                             Field(FIELD_UINT16, 6, 0), Field(FIELD_BYTES, 8, 8),
                                             Field(FIELD_UINT8, 16, 0)},
                          20};

    // The fourteen magnitude words, the word count, sign and flags, and the exponent last.
    static std::vector<Field> ExactNumericFields()
    {
        std::vector<Field> fields;
        for (uint32_t offset = 4; offset <= 56; offset += 4)
        {
            fields.emplace_back(FIELD_UINT32, offset, 0);
        }
        fields.emplace_back(FIELD_UINT16, 60, 0);
        fields.emplace_back(FIELD_INT8, 64, 0);
        fields.emplace_back(FIELD_INT8, 65, 0);
        // The exponent at offset 0 is listed last; validation checks a sorted copy, so m_fields
        // keeps this order.
        fields.emplace_back(FIELD_INT32, 0, 0);
        return fields;
    }

    // Returns null for types with no fixed layout, such as the character and binary types.
    const TypeDescriptor* Find(int32_t in_tdwType) const
    {
        switch (in_tdwType)
        {
            case TDW_SQL_BIT:
            case TDW_SQL_UTINYINT:
                return &m_uint8;
            case TDW_SQL_STINYINT:
                return &m_int8;
            case TDW_SQL_SSMALLINT:
                return &m_int16;
            case TDW_SQL_USMALLINT:
                return &m_uint16;
            case TDW_SQL_SINTEGER:
                return &m_int32;
            case TDW_SQL_UINTEGER:
                return &m_uint32;
            case TDW_SQL_SBIGINT:
                return &m_int64;
            case TDW_SQL_UBIGINT:
                return &m_uint64;
            case TDW_SQL_REAL:
                return &m_float;
            case TDW_SQL_FLOAT:
            case TDW_SQL_DOUBLE:
                return &m_double;
            case TDW_SQL_NUMERIC:
            case TDW_SQL_DECIMAL:
                return &m_exactNumeric;
            case TDW_SQL_TYPE_DATE:
                return &m_date;
            case TDW_SQL_TYPE_TIME:
                return &m_time;
            case TDW_SQL_TYPE_TIMESTAMP:
                return &m_timestamp;
            case TDW_SQL_INTERVAL_DAY:
            case TDW_SQL_INTERVAL_HOUR:
            case TDW_SQL_INTERVAL_MINUTE:
            case TDW_SQL_INTERVAL_MONTH:
            case TDW_SQL_INTERVAL_YEAR:
                return &m_interval1;
            case TDW_SQL_INTERVAL_DAY_TO_HOUR:
            case TDW_SQL_INTERVAL_HOUR_TO_MINUTE:
            case TDW_SQL_INTERVAL_SECOND:
            case TDW_SQL_INTERVAL_YEAR_TO_MONTH:
                return &m_interval2;
            case TDW_SQL_INTERVAL_DAY_TO_MINUTE:
            case TDW_SQL_INTERVAL_MINUTE_TO_SECOND:
                return &m_interval3;
            case TDW_SQL_INTERVAL_HOUR_TO_SECOND:
                return &m_interval4;
            case TDW_SQL_INTERVAL_DAY_TO_SECOND:
                return &m_interval5;
            case TDW_SQL_GUID:
                return &m_guid;
            default:
                return nullptr;
        }
    }
};

const StandardDescriptors& GetStandard()
{
    // A function-local static is built once, on first use, even with several threads calling at
    // once.
    static const StandardDescriptors s_descriptors;
    return s_descriptors;
}

// Forces the layouts to be built during this file's static initialisation, so a layout that fails
// its checks throws at load.
const StandardDescriptors& s_loadTimeDescriptors = GetStandard();
} // namespace

// A kind with a fixed size ignores in_size: FIELD_UINT16 with in_size 99 still gets size 2. An
// invalid type throws from KindOf.
Field::Field(FieldType in_type, uint32_t in_offset, uint32_t in_size)
    : m_type(in_type), m_offset(in_offset), m_size(0 == KindOf(in_type).m_size ? in_size : KindOf(in_type).m_size)
{}

int32_t Field::FieldTypeToColType(FieldType in_type)
{
    return KindOf(in_type).m_colType;
}

// A type size of 0 means the size is not checked; otherwise the field must end within it, so an
// int32 at offset 2 needs at least 6 bytes.
TypeDescriptor::TypeDescriptor(const Field& in_field, size_t in_typeSize, TypeDescriptorValidateFn in_validate,
                               void* in_context)
    : m_fields{in_field}, m_typeSize(in_typeSize), m_validate(in_validate), m_context(in_context)
{
    if ((0 != in_typeSize) && (in_typeSize < EndOf(in_field)))
    {
        Fail("Corvo::TypeDescriptor::TypeDescriptor(const Field&, size_t): in_typeSize non-zero and too small for "
             "given field.");
    }
}

TypeDescriptor::TypeDescriptor(std::vector<Field>&& io_fields, size_t in_typeSize, TypeDescriptorValidateFn in_validate,
                               void* in_context)
    : m_fields(std::move(io_fields)), m_typeSize(in_typeSize), m_validate(in_validate), m_context(in_context)
{
    if (m_fields.empty())
    {
        Fail("Corvo::TypeDescriptor::TypeDescriptor(): in_fields is empty.");
    }
    CORVO_ASSERT(m_fields.size() < UINT32_MAX);
    // The checks run on a sorted copy; the stable sort keeps fields with equal offsets in their
    // given order.
    std::vector<Field> sorted(m_fields);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Field& in_left, const Field& in_right) { return in_left.m_offset < in_right.m_offset; });
    for (std::size_t i = 1; i < sorted.size(); ++i)
    {
        // A field that starts before the previous one ends overlaps it: a uint32 at 0 ends at 4,
        // so a uint16 at 2 fails.
        if (sorted[i].m_offset < EndOf(sorted[i - 1]))
        {
            Fail("Corvo::TypeDescriptor::TypeDescriptor(): Fields overlap.");
        }
        // The check looks at the earlier field of each pair, so only the last sorted field may be
        // variable-length.
        if (FIELD_VAR_BYTES == sorted[i - 1].m_type)
        {
            Fail("Corvo::TypeDescriptor::TypeDescriptor(): Only highest-offset field may be of type FIELD_VAR_BYTES.");
        }
    }
    // The highest-offset field must end within a non-zero type size.
    if ((0 != in_typeSize) && (in_typeSize < EndOf(sorted.back())))
    {
        Fail("Corvo::TypeDescriptor::TypeDescriptor(const std::vector<Field>&, size_t): in_typeSize non-zero and too "
             "small for given field(s).");
    }
}

// Skips every check and sets no validator.
TypeDescriptor::TypeDescriptor(Unchecked, std::vector<Field>&& io_fields, size_t in_typeSize)
    : m_fields(std::move(io_fields)), m_typeSize(in_typeSize), m_validate(nullptr), m_context(nullptr)
{}

TypeDescriptor TypeDescriptor::GetDescriptorForStandardType(const SqlTypeMetadata& in_metadata)
{
    // Only types marked standard at level 1 are accepted.
    if ((0 != in_metadata.m_isNonStandard) || (1 != in_metadata.m_standardLevel))
    {
        Fail("Corvo::TypeDescriptor::GetDescriptorForStandardType(): Non-standard type given.");
    }
    const int32_t type = in_metadata.GetTDWType();
    if ((type < TDW_SQL_CHAR) || (TDW_SQL_GUID < type))
    {
        // A failure while logging is swallowed so that the Fail below still reports the real
        // error.
        try
        {
            ILogger::GetGlobalLogger()->LogError("Corvo::DSI", "TypeDescriptor", "GetDescriptorForStandardType",
                                                 "Invalid TDWType %d (SQL type is: %d)", type,
                                                 static_cast<int>(in_metadata.GetSqlType()));
        }
        catch (...)
        {}
        Fail("Corvo::TypeDescriptor::GetDescriptorForStandardType(): Invalid TDWType.");
    }
    // The test assumes the character types run up to TDW_SQL_WLONGVARCHAR and the binary types lie
    // between TDW_SQL_BINARY and TDW_SQL_LONGVARBINARY.
    if ((type <= TDW_SQL_WLONGVARCHAR) || ((TDW_SQL_BINARY <= type) && (type <= TDW_SQL_LONGVARBINARY)))
    {
        const int64_t octetLength = in_metadata.GetOctetLength();
        // Octet lengths of UINT32_MAX or more are clamped; 5,000,000,000 becomes UINT32_MAX.
        const uint32_t size =
            (octetLength < static_cast<int64_t>(UINT32_MAX)) ? static_cast<uint32_t>(octetLength) : UINT32_MAX;
        // One variable-length field at offset 0 with type size 0, built unchecked.
        return TypeDescriptor(Unchecked{}, std::vector<Field>{Field(FIELD_VAR_BYTES, 0, size)}, 0);
    }
    // Returns a copy of the shared standard layout.
    return *GetStandard().Find(type);
}
