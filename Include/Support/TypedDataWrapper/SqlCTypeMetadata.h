// Descriptions of application C buffers, the factory that stamps a C type's standard settings, and
// the holder a SQL-to-C converter writes into.
#pragma once

#include <cstdint>

#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::Support {
// Describes one application C buffer: its C type code, precision and scale, and a size that is
// either fixed by the type or taken from the application's buffer length.
class SqlCTypeMetadata : public TypeMetadata
{
public:
    explicit SqlCTypeMetadata(int16_t in_cType) : m_cType(in_cType) {}
    void CheckValidity() const override;

    int16_t GetCType() const { return m_cType; }
    int16_t GetPrecision() const { return m_precision; }
    int16_t GetScale() const { return m_scale; }
    void SetPrecision(int16_t in_precision) { m_precision = in_precision; }
    void SetScale(int16_t in_scale) { m_scale = in_scale; }
    // Setting a type octet length also marks the value as fixed-size, so GetOctetLength then
    // returns it instead of m_bufferLength; for example, 4 with a buffer length of 100 gives 4.
    void SetTypeOctetLength(int64_t in_length)
    {
        m_typeOctetLength = in_length;
        m_isFixedLength = true;
    }
    bool IsFixedLength() const { return m_isFixedLength; }
    int64_t GetTypeOctetLength() const { return m_typeOctetLength; }
    // The size of one value: the fixed size, or the application's buffer length.
    int64_t GetOctetLength() const { return m_isFixedLength ? m_typeOctetLength : m_bufferLength; }

    int16_t m_cType;
    int64_t m_typeOctetLength = 0;
    int64_t m_bufferLength = 0;
    int16_t m_precision = 0;
    int16_t m_scale = 0;
    bool m_isFixedLength = false;
};

class SqlCTypeMetadataFactory
{
public:
    explicit SqlCTypeMetadataFactory(int32_t in_charEncoding = -1);
    virtual ~SqlCTypeMetadataFactory() = default;

    SqlCTypeMetadata* CreateNewSqlCTypeMetadata(int16_t in_cType);
    void ResetSqlCTypeMetadata(SqlCTypeMetadata& io_metadata);
    // The standard settings of the metadata's C type; an unknown code throws.
    void SetupStandardTypeDefaults(SqlCTypeMetadata& io_metadata);
    int32_t GetCharEncoding() const { return m_charEncoding; }
    void SetCharEncoding(int32_t in_encoding) { m_charEncoding = in_encoding; }

private:
    // Stored as given and returned by GetCharEncoding; -1 when the constructor gets no argument.
    int32_t m_charEncoding;
};

// One C value: a buffer with a write offset, a length and a NULL flag, plus its metadata and the
// factory that set the metadata up; it cannot be copied.
class SqlCData
{
public:
    SqlCData(SqlCTypeMetadataFactory* in_factory, int16_t in_cType);
    SqlCData(SqlCTypeMetadataFactory* in_factory, SqlCTypeMetadata* in_metadata);
    SqlCData(const SqlCData&) = delete;
    SqlCData& operator=(const SqlCData&) = delete;
    ~SqlCData();

    void Reset();
    void SetCType(int16_t in_cType);
    void ClearBuffer() { m_buffer = nullptr; }
    SqlCTypeMetadata* GetMetadata() const { return m_metadata; }
    bool IsBufferValid() const { return m_isBufferValid; }
    // The write position is the buffer start plus m_offset, so an offset of 16 gives the byte 16
    // past m_buffer; m_buffer must be set first.
    uint8_t* GetBufferAtOffset() const { return m_buffer + m_offset; }

    SqlCTypeMetadataFactory* m_factory;
    SqlCTypeMetadata* m_metadata;
    uint8_t* m_buffer = nullptr;
    int64_t m_bufferLength = 0;
    int64_t m_offset = 0;
    int64_t m_length = 0;
    bool m_isNull = false;
    // Starts true; IsBufferValid reports it.
    bool m_isBufferValid = true;
    bool m_ownsMetadata;
};
} // namespace Corvo::Support
