// The SQL-to-C conversion contract.
//
// A functor converts one non-NULL SQL value in its in-memory form into one C value:
//
//   void operator()(const void* in_source, int64_t in_sourceLength, void* out_target,
//                   int64_t* io_targetLength, IConversionResultListener& in_listener);
//
// - in_source is never null; in_sourceLength is its length in bytes (read by the variable-length
//   families, and by the TIME and TIMESTAMP ones: a length above the value's size says that the
//   server's value had non-zero digits beyond the nanosecond, lost to every target).
// - out_target is null when the caller only wants the length; fixed-length targets are then
//   converted into a scratch value so the same results are posted.
// - *io_targetLength holds the capacity of this call's buffer on entry (the fixed size for fixed
//   C types, the application's buffer length for CHAR, WCHAR and BINARY); every write is bounded
//   by it, never by a length captured at creation. On return it holds the length of the converted
//   value: the fixed size, or for text and binary the complete length without terminator.
// - Every outcome other than plain success is posted as a shared ConversionResult; errors are
//   posted, never thrown, and after an error nothing more is written.
//
// A functor is constructed from SqlToCFunctorContext and copies what it needs (precisions, scale,
// encodings, the setting flags) at that moment; later changes of metadata or settings do not reach
// an existing converter.
#pragma once

#include <cstdint>
#include <memory>

#include "Corvo.h"

#include "TypedDataWrapper/ConversionResult.h"
#include "TypedDataWrapper/IConversionResultListener.h"
#include "TypedDataWrapper/SqlCTypeMetadata.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

namespace Corvo::Support {
// What a functor may read when it is made. The settings are the converter factory's when it has
// any, else those of the source metadata's factory; null when neither has settings.
struct SqlToCFunctorContext
{
    const SqlTypeMetadata& source;
    const SqlCTypeMetadata& target;
    const IConversionSettings* settings;
    // The pair's TDW codes, SQL_C_DEFAULT already resolved.
    int32_t sourceCode = TDW_SQL_NOTYPE;
    int32_t targetCode = TDW_C_NOTYPE;
};

// Keeps a copy of the last result posted during one conversion; earlier ones are discarded.
class RetainingConversionResultListener final : public IConversionResultListener
{
public:
    void PostResult(const ConversionResult& in_result) override
    {
        if (&in_result != m_result.get())
            m_result.reset(in_result.Clone());
    }
    std::unique_ptr<ConversionResult> TakeResult() { return std::move(m_result); }

private:
    std::unique_ptr<ConversionResult> m_result;
};

// A single-value SQL-to-C converter, made for one (SQL type, C type) pair.
class ISqlToCConverter
{
public:
    virtual ~ISqlToCConverter() = default;
    // Writes into the target at its buffer and offset and sets its NULL flag and length. Returns
    // the outcome for the caller to check, or null on plain success.
    virtual std::unique_ptr<ConversionResult> Convert(SqlData& in_source, SqlCData& io_target) = 0;
    // The same for a value that is not NULL, given in its in-memory form and length (what the
    // functor reads) instead of a SqlData: a result that holds its rows in that form hands them
    // over without copying each into a SqlData first.
    virtual std::unique_ptr<ConversionResult> ConvertValue(const void* in_value, int64_t in_length,
                                                           SqlCData& io_target) = 0;

    // For a pair whose every value converts without an outcome to report (a number into a type
    // that holds all its values, a DATE into a date or timestamp structure): the plain function that writes what
    // ConvertValue writes, with out_length the target's size; null for every other pair.
    using Copy = void (*)(const void* in_value, void* out_target);
    virtual Copy GetCopy(int64_t& out_length) const
    {
        out_length = 0;
        return nullptr;
    }
};

// The one conversion frame every single-value converter shares.
template <typename F>
class QadSqlToCConverter final : public ISqlToCConverter
{
public:
    // A fixed-size target passes its size, which then is the capacity of every call whatever the
    // target metadata says (SQL_C_DEFAULT metadata has no fixed length of its own).
    explicit QadSqlToCConverter(const SqlToCFunctorContext& in_context, int64_t in_fixedLength = 0)
        : m_functor(in_context), m_fixedLength(in_fixedLength)
    {}

    std::unique_ptr<ConversionResult> Convert(SqlData& in_source, SqlCData& io_target) override
    {
        CORVO_ASSERT(in_source.GetMetadata());
        CORVO_ASSERT(io_target.GetMetadata());
        if (in_source.IsNull())
        {
            io_target.m_isNull = true;
            return nullptr;
        }
        return ConvertValue(in_source.GetBuffer(), static_cast<int64_t>(in_source.GetLength()), io_target);
    }

    std::unique_ptr<ConversionResult> ConvertValue(const void* in_value, int64_t in_length,
                                                   SqlCData& io_target) override
    {
        CORVO_ASSERT(!io_target.IsBufferValid() || io_target.GetBufferAtOffset());
        io_target.m_isNull = false;
        int64_t length = m_fixedLength > 0 ? m_fixedLength : io_target.GetMetadata()->GetOctetLength();
        RetainingConversionResultListener listener;
        void* target = io_target.IsBufferValid() ? io_target.GetBufferAtOffset() : nullptr;
        if constexpr (requires(F & f) { f.BeginChunk(); })
            m_functor.BeginChunk();
        m_functor(in_value, in_length, target, &length, listener);
        io_target.m_length = length;
        return listener.TakeResult();
    }

    Copy GetCopy(int64_t& out_length) const override
    {
        out_length = m_fixedLength;
        if constexpr (requires(const void* in_value, void* out_target) { F::Copy(in_value, out_target); })
            return &F::Copy;
        else
            return ISqlToCConverter::GetCopy(out_length);
    }

private:
    F m_functor;
    int64_t m_fixedLength;
};
} // namespace Corvo::Support
