// The C-to-SQL conversion frame (parameters).
//
// A functor converts one non-NULL application value of one C type into the in-memory form of one
// SQL type:
//
//   int64_t TargetSize(int64_t in_sourceLength) const;
//   void operator()(const void* in_source, int64_t in_sourceLength, void* out_target,
//                   int64_t* io_targetLength, IConversionResultListener& in_listener);
//
// - TargetSize gives the bytes the frame reserves in the target before the call: the fixed size
//   of a fixed-size SQL type, an upper bound of the converted text or bytes otherwise.
// - On entry *io_targetLength holds the bytes the target buffer really holds after the
//   reservation; every write is bounded by it. On return it holds the bytes written.
// - Every outcome other than plain success is posted; after an error nothing more is written and
//   the caller does not use the value.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>

#include "Corvo.h"

#include "TypedDataWrapper/ConversionResult.h"
#include "TypedDataWrapper/SqlConverterFactory.h"
#include "TypedDataWrapper/SqlToCConverter.h"

namespace Corvo::Support {
// What a C-to-SQL functor may read when it is made; it copies what it needs.
struct CToSqlFunctorContext
{
    const SqlCTypeMetadata& source;
    const SqlTypeMetadata& target;
    const IConversionSettings* settings;
    // The pair's TDW codes, SQL_C_DEFAULT already resolved.
    int32_t sourceCode = TDW_C_NOTYPE;
    int32_t targetCode = TDW_SQL_NOTYPE;
};

// A negative source length is the application's error (HY090), never a reason to stop the process.
const ConversionResult& MakeInvalidSourceLengthResult();

// The one conversion frame of every C-to-SQL converter: reserve, convert, shrink.
template <typename F>
class QadCToSqlConverter final : public ICToSqlConverter
{
public:
    explicit QadCToSqlConverter(const CToSqlFunctorContext& in_context) : m_functor(in_context) {}

    std::unique_ptr<ConversionResult> Convert(SqlCData& in_source, SqlData& io_target) override
    {
        CORVO_ASSERT(in_source.GetMetadata());
        CORVO_ASSERT(io_target.GetMetadata());
        if (in_source.m_isNull)
        {
            io_target.SetNull(true);
            return nullptr;
        }
        io_target.SetNull(false);
        const int64_t sourceLength = in_source.m_length;
        if (sourceLength < 0)
            return ConversionResult::NewCopy(MakeInvalidSourceLengthResult());
        CORVO_ASSERT(0 == sourceLength || in_source.m_buffer);

        int64_t reserve = m_functor.TargetSize(sourceLength);
        if (reserve < 0)
            reserve = 0;
        constexpr int64_t MAX_LENGTH = std::numeric_limits<uint32_t>::max();
        if (reserve > MAX_LENGTH)
            reserve = MAX_LENGTH;
        io_target.SetLength(static_cast<uint32_t>(reserve));
        // A fixed-size target keeps its own size whatever it is asked.
        const int64_t capacity = io_target.GetLength();
        int64_t length = capacity;
        RetainingConversionResultListener listener;
        static const uint8_t EMPTY = 0;
        const void* source = in_source.m_buffer ? in_source.GetBufferAtOffset() : &EMPTY;
        m_functor(source, sourceLength, io_target.GetBuffer(), &length, listener);
        // Never more than the buffer holds, whatever the functor says.
        if (length < 0)
            length = 0;
        if (length > capacity)
            length = capacity;
        if (length < capacity)
            io_target.SetLength(static_cast<uint32_t>(length));
        return listener.TakeResult();
    }

private:
    F m_functor;
};
} // namespace Corvo::Support
