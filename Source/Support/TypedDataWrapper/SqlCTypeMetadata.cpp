/*
 * Sets up metadata for ODBC C types from a single table of per-type defaults, and keeps that
 * metadata inside SqlCData. The factory builds or resets a SqlCTypeMetadata by clearing its
 * category flags and then copying the matching table row into it. The character encoding given to
 * the factory at construction is used only for C_CHAR. SqlCData either creates and owns its
 * metadata or borrows a caller's, and SetCType changes type by resetting the metadata in place or
 * replacing it.
 */
#include "TypedDataWrapper/SqlCTypeMetadata.h"

#include <memory>

#include "corvo_wstring.h"
#include "Exceptions/SupportErrors.h"
#include "TypeCategoryFlags.h"

namespace Corvo::Support {
namespace {
using namespace TypeCategory;

// Marks rows whose value size is not fixed by the type itself.
constexpr int64_t NOT_FIXED = -1;

// The standard settings of each ODBC C type; a fixed size of NOT_FIXED leaves the value size
// to the application's buffer length.
struct CTypeRow
{
    int16_t cType;
    TDWType tdw;
    int64_t fixedSize;
    uint16_t flags;
    int16_t precision;
    int16_t scale;
    int64_t length;
    int32_t radix;
    int32_t leadingPrecision;
};

// One row per C code, with no code repeated; older and newer codes for the same type, such as -6
// and -26 or 9 and 91, map to the same TDW type.
constexpr CTypeRow C_TYPES[] = {
    {1, TDW_C_CHAR, NOT_FIXED, CHAR, 1, 0, 1, 0, 0},
    {-8, TDW_C_WCHAR, NOT_FIXED, WIDE, 0, 0, 0, 0, 0},
    {-2, TDW_C_BINARY, NOT_FIXED, BINARY, 1, 0, 1, 0, 0},
    {2, TDW_C_NUMERIC, 19, EXACT, 38, 0, 38, 10, 0},
    {-7, TDW_C_BIT, 1, 0, 0, 0, 0, 0, 0},
    {-6, TDW_C_STINYINT, 1, INTEGER, 0, 0, 0, 0, 0},
    {-26, TDW_C_STINYINT, 1, INTEGER, 0, 0, 0, 0, 0},
    {-28, TDW_C_UTINYINT, 1, INTEGER, 0, 0, 0, 0, 0},
    {-25, TDW_C_SBIGINT, 8, INTEGER, 0, 0, 0, 0, 0},
    {-27, TDW_C_UBIGINT, 8, INTEGER, 0, 0, 0, 0, 0},
    {5, TDW_C_SSHORT, 2, INTEGER, 0, 0, 0, 0, 0},
    {-15, TDW_C_SSHORT, 2, INTEGER, 0, 0, 0, 0, 0},
    {-17, TDW_C_USHORT, 2, INTEGER, 0, 0, 0, 0, 0},
    {4, TDW_C_SLONG, 4, INTEGER, 0, 0, 0, 0, 0},
    {-16, TDW_C_SLONG, 4, INTEGER, 0, 0, 0, 0, 0},
    {-18, TDW_C_ULONG, 4, INTEGER, 0, 0, 0, 0, 0},
    {7, TDW_C_FLOAT, 4, APPROX, 24, 0, 24, 2, 0},
    {8, TDW_C_DOUBLE, 8, APPROX, 53, 0, 53, 2, 0},
    {9, TDW_C_TYPE_DATE, 6, DATETIME, 0, 0, 0, 0, 0},
    {91, TDW_C_TYPE_DATE, 6, DATETIME, 0, 0, 0, 0, 0},
    {10, TDW_C_TYPE_TIME, 6, DATETIME | FRACTION, 0, 0, 0, 0, 0},
    {92, TDW_C_TYPE_TIME, 6, DATETIME | FRACTION, 0, 0, 0, 0, 0},
    {11, TDW_C_TYPE_TIMESTAMP, 16, DATETIME | FRACTION, 6, 6, 0, 0, 0},
    {93, TDW_C_TYPE_TIMESTAMP, 16, DATETIME | FRACTION, 6, 6, 0, 0, 0},
    {99, TDW_C_DEFAULT, NOT_FIXED, 0, 0, 0, 0, 0, 0},
    {101, TDW_C_INTERVAL_YEAR, 28, INTERVAL, 0, 0, 0, 0, 2},
    {102, TDW_C_INTERVAL_MONTH, 28, INTERVAL, 0, 0, 0, 0, 2},
    {103, TDW_C_INTERVAL_DAY, 28, INTERVAL, 0, 0, 0, 0, 2},
    {104, TDW_C_INTERVAL_HOUR, 28, INTERVAL, 0, 0, 0, 0, 2},
    {105, TDW_C_INTERVAL_MINUTE, 28, INTERVAL, 0, 0, 0, 0, 2},
    {106, TDW_C_INTERVAL_SECOND, 28, INTERVAL, 6, 6, 0, 0, 2},
    {107, TDW_C_INTERVAL_YEAR_TO_MONTH, 28, INTERVAL, 0, 0, 0, 0, 2},
    {108, TDW_C_INTERVAL_DAY_TO_HOUR, 28, INTERVAL, 0, 0, 0, 0, 2},
    {109, TDW_C_INTERVAL_DAY_TO_MINUTE, 28, INTERVAL, 0, 0, 0, 0, 2},
    {110, TDW_C_INTERVAL_DAY_TO_SECOND, 28, INTERVAL, 6, 6, 0, 0, 2},
    {111, TDW_C_INTERVAL_HOUR_TO_MINUTE, 28, INTERVAL, 0, 0, 0, 0, 2},
    {112, TDW_C_INTERVAL_HOUR_TO_SECOND, 28, INTERVAL, 6, 6, 0, 0, 2},
    {113, TDW_C_INTERVAL_MINUTE_TO_SECOND, 28, INTERVAL, 6, 6, 0, 0, 2},
    {-11, TDW_C_GUID, 16, 0, 16, 0, 16, 0, 0},
};
} // namespace

void SqlCTypeMetadata::CheckValidity() const
{
    // Only C_NUMERIC (2) is checked; a negative precision there throws, and other types are never
    // rejected here.
    if (2 == m_cType && m_precision < 0)
    {
        Errors::ThrowSupport(SI_ERR_PREC_LESS_THAN_ZERO);
    }
}

SqlCTypeMetadataFactory::SqlCTypeMetadataFactory(int32_t in_charEncoding) : m_charEncoding(in_charEncoding)
{}

SqlCTypeMetadata* SqlCTypeMetadataFactory::CreateNewSqlCTypeMetadata(int16_t in_cType)
{
    // Held in a unique_ptr until setup finishes, so the object is freed if setup throws for an
    // unknown code; the caller owns the returned pointer.
    auto metadata = std::make_unique<SqlCTypeMetadata>(in_cType);
    // Flags are cleared before the row's flags are applied, so the metadata starts from no
    // categories; ResetSqlCTypeMetadata keeps the same order.
    metadata->ClearCategoryFlags();
    SetupStandardTypeDefaults(*metadata);
    return metadata.release();
}

void SqlCTypeMetadataFactory::ResetSqlCTypeMetadata(SqlCTypeMetadata& io_metadata)
{
    io_metadata.ClearCategoryFlags();
    SetupStandardTypeDefaults(io_metadata);
}

void SqlCTypeMetadataFactory::SetupStandardTypeDefaults(SqlCTypeMetadata& io_metadata)
{
    const CTypeRow* row = nullptr;
    // No break is needed because codes are unique; an unmatched code leaves row null.
    for (const CTypeRow& candidate : C_TYPES)
    {
        if (candidate.cType == io_metadata.m_cType)
        {
            row = &candidate;
        }
    }
    if (nullptr == row)
    {
        // Unknown C codes are rejected here, so both creating and resetting metadata for them
        // throws.
        Errors::ThrowInvalidArgParam("io_typeMetadata", __FILE__, __LINE__);
    }
    // Only C_CHAR takes the factory's encoding; every other type, including C_WCHAR, gets the
    // driver manager's encoding.
    io_metadata.m_encoding = 1 == row->cType ? m_charEncoding : corvo_wstring::GetDriverManagerEncoding();
    io_metadata.m_tdwType = row->tdw;
    io_metadata.m_numPrecRadix = row->radix;
    TypeCategory::Apply(io_metadata, row->flags);
    io_metadata.m_precision = row->precision;
    io_metadata.m_scale = row->scale;
    io_metadata.m_length = row->length;
    io_metadata.m_intervalPrecision = row->leadingPrecision;
    // Variable-size types such as C_CHAR, C_BINARY and C_DEFAULT report no fixed length and an
    // octet length of 0.
    if (NOT_FIXED == row->fixedSize)
    {
        io_metadata.m_isFixedLength = false;
        io_metadata.m_typeOctetLength = 0;
    }
    else
    {
        io_metadata.SetTypeOctetLength(row->fixedSize);
    }
}

SqlCData::SqlCData(SqlCTypeMetadataFactory* in_factory, int16_t in_cType)
    : m_factory(in_factory), m_metadata(in_factory->CreateNewSqlCTypeMetadata(in_cType)), m_ownsMetadata(true)
{}

SqlCData::SqlCData(SqlCTypeMetadataFactory* in_factory, SqlCTypeMetadata* in_metadata)
    : m_factory(in_factory), m_metadata(in_metadata), m_ownsMetadata(false)
{}

// Borrowed metadata belongs to whoever passed it in, so it is left alone.
SqlCData::~SqlCData()
{
    if (m_ownsMetadata)
    {
        delete m_metadata;
    }
}

// Drops the buffer reference, length and null state; the metadata is not touched.
void SqlCData::Reset()
{
    m_buffer = nullptr;
    m_offset = 0;
    m_length = 0;
    m_isNull = false;
    m_isBufferValid = true;
}

void SqlCData::SetCType(int16_t in_cType)
{
    Reset();
    // Same type: the defaults are restored in place, discarding any changes made to the metadata
    // since it was created.
    if (in_cType == m_metadata->GetCType())
    {
        m_factory->ResetSqlCTypeMetadata(*m_metadata);
        return;
    }
    // The new metadata is built before the old one is released, so a throw for an unknown code
    // leaves the old metadata in place.
    SqlCTypeMetadata* fresh = m_factory->CreateNewSqlCTypeMetadata(in_cType);
    if (m_ownsMetadata)
    {
        delete m_metadata;
    }
    m_metadata = fresh;
    // From here on the object owns its metadata even if it was borrowed before; the borrowed
    // metadata itself is never deleted.
    m_ownsMetadata = true;
}
} // namespace Corvo::Support
