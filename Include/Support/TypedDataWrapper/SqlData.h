// Typed cell values: one SQL value with its metadata. Fixed-size values are embedded; character and
// binary values own a growing buffer or attach to one somebody else owns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::Support {
class SqlData
{
public:
    SqlData(SqlTypeMetadata* in_metadata, uint32_t in_length) : m_metadata(in_metadata), m_length(in_length) {}
    SqlData(const SqlData&) = delete;
    SqlData& operator=(const SqlData&) = delete;
    virtual ~SqlData() = default;

    virtual void* GetBuffer() = 0;
    // Fixed-size values ignore it.
    virtual void SetLength(uint32_t in_length) {}
    // Only an attached value takes a caller's buffer.
    virtual void AttachBuffer(void* in_buffer, uint32_t in_length);

    SqlTypeMetadata* GetMetadata() const { return m_metadata; }
    uint32_t GetLength() const { return m_length; }
    bool IsNull() const { return m_isNull; }
    void SetNull(bool in_isNull) { m_isNull = in_isNull; }
    int64_t GetRequestedLength() const { return m_requestedLength; }
    void SetRequestedLength(int64_t in_length) { m_requestedLength = in_length; }
    // The bytes of value the last conversion into this value wrote: 0 when it wrote none (a NULL
    // source, an error), never a length left over from an earlier value.
    int64_t GetConvertedLength() const { return m_convertedLength; }
    void SetConvertedLength(int64_t in_length) { m_convertedLength = in_length; }

protected:
    SqlTypeMetadata* m_metadata;
    uint32_t m_length;
    int64_t m_requestedLength = 0;
    int64_t m_convertedLength = 0;
    bool m_isNull = false;
};

// A value of fixed size embedded in the object, starting as T{} unless given.
template <typename T>
class SqlFixedLengthType final : public SqlData
{
public:
    explicit SqlFixedLengthType(SqlTypeMetadata* in_metadata, const T& in_value = T())
        : SqlData(in_metadata, sizeof(T)), m_value(in_value)
    {}
    void* GetBuffer() override { return &m_value; }
    // Never below the value's size. A time or timestamp is longer when its server text had
    // non-zero digits beyond the nanosecond, which the value cannot hold (the converters report
    // them).
    void SetLength(uint32_t in_length) override { m_length = in_length > sizeof(T) ? in_length : sizeof(T); }
    T& GetValue() { return m_value; }

private:
    T m_value;
};

// A time or timestamp: the value, then room for the picoseconds of its fraction beyond the
// nanosecond (TDWPicoseconds), which a parameter's text of up to twelve fraction digits gives; the
// length covers them only then.
template <typename T>
class SqlTimeType final : public SqlData
{
public:
    explicit SqlTimeType(SqlTypeMetadata* in_metadata) : SqlData(in_metadata, sizeof(T)) {}
    void* GetBuffer() override { return &m_storage; }
    // Never below the value's size (longer also when the server's text had finer digits).
    void SetLength(uint32_t in_length) override { m_length = in_length > sizeof(T) ? in_length : sizeof(T); }

private:
    struct Storage
    {
        T m_value;
        uint16_t m_picoseconds;
    } m_storage{};
    static_assert(offsetof(Storage, m_picoseconds) == sizeof(T));
};

class SqlVarLengthOwnedType final : public SqlData
{
public:
    explicit SqlVarLengthOwnedType(SqlTypeMetadata* in_metadata);
    void* GetBuffer() override { return m_buffer.get(); }
    // Grows by half again from a non-empty buffer below 64 KiB, else to exactly the length.
    void SetLength(uint32_t in_length) override;
    uint64_t GetCapacity() const { return m_capacity; }

private:
    uint64_t m_capacity;
    std::unique_ptr<uint8_t[]> m_buffer;
};

class SqlVarLengthAttachedType final : public SqlData
{
public:
    explicit SqlVarLengthAttachedType(SqlTypeMetadata* in_metadata);
    void* GetBuffer() override { return m_buffer; }
    void SetLength(uint32_t in_length) override;
    void AttachBuffer(void* in_buffer, uint32_t in_length) override;

private:
    void* m_buffer = nullptr;
};

class SqlDataFactory
{
public:
    virtual ~SqlDataFactory() = default;
    // A derived factory makes the values of its own types here; the base makes none.
    virtual void CreateNewCustomSqlData(std::unique_ptr<SqlData>& out_data, SqlTypeMetadata* in_metadata);
    std::unique_ptr<SqlData> CreateNewSqlData(SqlTypeMetadata* in_metadata);
};
} // namespace Corvo::Support
