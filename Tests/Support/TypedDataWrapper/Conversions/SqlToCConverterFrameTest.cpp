/*
 * Checks the frame that QadSqlToCConverter puts around a conversion functor. It covers what the
 * frame does with a null source, which capacity and target pointer it passes, the length it copies
 * back, the result it returns, and what it leaves alone when the functor throws. The frame builds
 * ProbeFunctor itself from a context, so the probe reports what it saw and is told what to do only
 * through static fields. SetUp resets the counters and switches before each test. A last test
 * checks that RetainingConversionResultListener hands out a posted result once.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "EncodingType.h"
#include "TypedDataWrapper/SqlDataTypeUtilities.h"
#include "TypedDataWrapper/SqlToCConverter.h"

using namespace Corvo::Support;

namespace {
// Records what the frame hands over, posts what it is told to and writes one byte.
struct ProbeFunctor
{
    // SetUp does not reset seenCapacity and seenTarget, so they only mean something after a call
    // made in the same test.
    static inline int calls = 0;
    static inline int64_t seenCapacity = 0;
    static inline const void* seenTarget = nullptr;
    static inline int posts = 0;
    static inline bool throwAfterPost = false;

    explicit ProbeFunctor(const SqlToCFunctorContext&) {}
    // The probe sets the length to 3 only when it does not throw, so a test can tell whether the
    // frame copied the functor's length into the target.
    void operator()(const void*, int64_t, void* out_target, int64_t* io_length, IConversionResultListener& in_listener)
    {
        ++calls;
        // The frame has already put the target's capacity in io_length before this call.
        seenCapacity = *io_length;
        seenTarget = out_target;
        // With posts set to 2 both results are posted in this order, and the frame must return the
        // second one.
        if (posts > 0)
            in_listener.PostResult(ConversionResult::MAKE_FRACTIONAL_TRUNCATION(1));
        if (posts > 1)
            in_listener.PostResult(ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(0));
        if (throwAfterPost)
            throw std::runtime_error("service failed");
        *io_length = 3;
    }
};

struct FrameFixture : ::testing::Test
{
    SqlDataTypeUtilities utilities;
    SqlTypeMetadataFactory metadataFactory{&utilities, ENC_UTF8, ENC_UTF16_LE};
    SqlCTypeMetadataFactory cFactory{ENC_UTF8};
    // A 32-bit integer source holding 7, shared by every test. None of the probe's outcomes depend
    // on its value.
    std::unique_ptr<SqlTypeMetadata> sourceMeta{metadataFactory.CreateNewSqlTypeMetadata(4)};
    SqlFixedLengthType<int32_t> source{sourceMeta.get(), 7};
    uint8_t buffer[64] = {};

    void SetUp() override
    {
        ProbeFunctor::calls = 0;
        ProbeFunctor::posts = 0;
        ProbeFunctor::throwAfterPost = false;
    }
    // Each call builds a new converter over this target's metadata, with the context's last member
    // left null.
    std::unique_ptr<ISqlToCConverter> Make(SqlCData& in_target)
    {
        return std::make_unique<QadSqlToCConverter<ProbeFunctor>>(
            SqlToCFunctorContext{*sourceMeta, *in_target.GetMetadata(), nullptr});
    }
};
} // namespace

// A null source yields no result and sets m_isNull. m_length stays at 42 because the functor never
// runs.
TEST_F(FrameFixture, NullSourceMarksTheTargetAndSkipsTheFunctor)
{
    SqlCData target(&cFactory, int16_t(4));
    target.m_buffer = buffer;
    target.m_length = 42;
    source.SetNull(true);
    EXPECT_EQ(nullptr, Make(target)->Convert(source, target));
    EXPECT_TRUE(target.m_isNull);
    EXPECT_EQ(42, target.m_length);
    EXPECT_EQ(0, ProbeFunctor::calls);
}

// A fixed-size target gets its type's size (4) as capacity even though m_bufferLength says 1000.
// The frame clears the m_isNull set beforehand.
TEST_F(FrameFixture, CapacityIsTheFixedSizeOrTheBufferLength)
{
    SqlCData fixed(&cFactory, int16_t(4)); // SQL_C_SLONG
    fixed.m_buffer = buffer;
    fixed.m_isNull = true;
    fixed.GetMetadata()->m_bufferLength = 1000;
    EXPECT_EQ(nullptr, Make(fixed)->Convert(source, fixed));
    EXPECT_FALSE(fixed.m_isNull);
    EXPECT_EQ(4, ProbeFunctor::seenCapacity);
    EXPECT_EQ(buffer, ProbeFunctor::seenTarget);
    EXPECT_EQ(3, fixed.m_length);

    // The text target's capacity is its m_bufferLength (17), and the pointer passed on is m_buffer
    // plus m_offset, which is buffer + 5.
    SqlCData text(&cFactory, int16_t(1));
    text.m_buffer = buffer;
    text.m_offset = 5;
    text.GetMetadata()->m_bufferLength = 17;
    Make(text)->Convert(source, text);
    EXPECT_EQ(17, ProbeFunctor::seenCapacity);
    EXPECT_EQ(buffer + 5, ProbeFunctor::seenTarget);
}

// With no valid buffer the functor gets a null target, yet the length it reports (3) still reaches
// m_length.
TEST_F(FrameFixture, InvalidBufferGivesALengthQuery)
{
    SqlCData target(&cFactory, int16_t(1));
    target.m_isBufferValid = false;
    Make(target)->Convert(source, target);
    EXPECT_EQ(nullptr, ProbeFunctor::seenTarget);
    EXPECT_EQ(3, target.m_length);
}

// The returned result is not the object that a fresh MAKE_NUMERIC_OUT_OF_RANGE call gives back.
TEST_F(FrameFixture, TheLastPostedResultIsReturned)
{
    SqlCData target(&cFactory, int16_t(4));
    target.m_buffer = buffer;
    ProbeFunctor::posts = 2;
    auto result = Make(target)->Convert(source, target);
    ASSERT_NE(nullptr, result);
    EXPECT_EQ(CONV_NUMERIC_OUT_OF_RANGE, result->GetConversionState());
    EXPECT_NE(&ConversionResult::MAKE_NUMERIC_OUT_OF_RANGE(0), result.get());
}

// The exception passes through, and m_length keeps 11 rather than being overwritten.
TEST_F(FrameFixture, AnExceptionLeavesTheLengthAsItWas)
{
    SqlCData target(&cFactory, int16_t(4));
    target.m_buffer = buffer;
    target.m_length = 11;
    ProbeFunctor::posts = 1;
    ProbeFunctor::throwAfterPost = true;
    EXPECT_THROW(Make(target)->Convert(source, target), std::runtime_error);
    EXPECT_EQ(11, target.m_length);
    EXPECT_FALSE(target.m_isNull);
}

// TakeResult returns null when nothing was posted. It empties the listener, so a second take after
// one post returns null again.
TEST(RetainingListenerTest, TakeLeavesItEmpty)
{
    RetainingConversionResultListener listener;
    EXPECT_EQ(nullptr, listener.TakeResult());
    listener.PostResult(ConversionResult::MAKE_STRING_RIGHT_TRUNCATION());
    auto first = listener.TakeResult();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(CONV_STRING_RIGHT_TRUNCATION, first->GetConversionState());
    EXPECT_EQ(nullptr, listener.TakeResult());
}
