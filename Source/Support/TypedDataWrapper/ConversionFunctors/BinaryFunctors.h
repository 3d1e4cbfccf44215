// Functors that move bytes rather than compute: the byte images of fixed-size values, character
// and binary data copied to BINARY, binary data as hexadecimal text, and the GUID targets.
#pragma once

#include <string>
#include <vector>

#include "TypedDataWrapper/ConversionFunctors/ConversionCore.h"

namespace Corvo::Support::Conv {
// The image of a fixed-size value as a BINARY target receives it: its in-memory form with every
// padding byte zeroed, so no stale memory reaches the application. Returns the image size.
size_t ExactNumericImage(const TDWExactNumericType& in_value, unsigned char (&out_image)[68]);
size_t TimeImage(const TDWTime& in_value, unsigned char (&out_image)[68]);
size_t GuidImage(const TDWGuid& in_value, unsigned char (&out_image)[68]);
size_t IntervalImage(const void* in_source, const IntervalKind& in_kind, unsigned char (&out_image)[68]);

// An image of Z bytes into BINARY: whole, or 22003 when the call's buffer is smaller.
void DeliverImage(const unsigned char* in_image, size_t in_size, void* out_target, int64_t* io_length,
                  Listener& in_listener);

// The image of a value of a fixed-size type other than the intervals; returns its size.
template <typename T>
size_t FixedImage(const void* in_source, unsigned char (&out_image)[68])
{
    std::memset(out_image, 0, sizeof(out_image));
    size_t size = sizeof(T);
    if constexpr (std::is_same_v<T, TDWExactNumericType>)
        size = ExactNumericImage(*static_cast<const T*>(in_source), out_image);
    else if constexpr (std::is_same_v<T, TDWTime>)
        size = TimeImage(*static_cast<const T*>(in_source), out_image);
    else if constexpr (std::is_same_v<T, TDWGuid>)
        size = GuidImage(*static_cast<const T*>(in_source), out_image);
    else if constexpr (std::is_same_v<T, TDWDate>)
    {
        const auto& d = *static_cast<const TDWDate*>(in_source);
        std::memcpy(out_image, &d.Year, 2);
        std::memcpy(out_image + 2, &d.Month, 2);
        std::memcpy(out_image + 4, &d.Day, 2);
        size = 6;
    }
    else if constexpr (std::is_same_v<T, TDWTimestamp>)
    {
        const auto& t = *static_cast<const TDWTimestamp*>(in_source);
        const uint16_t parts[6] = {static_cast<uint16_t>(t.Year), t.Month, t.Day, t.Hour, t.Minute, t.Second};
        std::memcpy(out_image, parts, sizeof(parts));
        std::memcpy(out_image + 12, &t.Fraction, 4);
        size = 16;
    }
    else
    {
        static_assert(std::is_arithmetic_v<T>);
        std::memcpy(out_image, in_source, sizeof(T));
    }
    return size;
}

template <typename T>
class ImageToBinaryFunctor
{
public:
    explicit ImageToBinaryFunctor(const SqlToCFunctorContext&) {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        unsigned char image[68];
        const size_t size = FixedImage<T>(in_source, image);
        DeliverImage(image, size, out_target, io_length, in_listener);
    }
};

class IntervalImageToBinaryFunctor
{
public:
    explicit IntervalImageToBinaryFunctor(const SqlToCFunctorContext& in_context)
        : m_kind(&KindOfSqlInterval(in_context.sourceCode))
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener);

private:
    const IntervalKind* m_kind;
};

// Character and binary values as their stored bytes.
class BytesToBinaryFunctor
{
public:
    explicit BytesToBinaryFunctor(const SqlToCFunctorContext&) {}
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener);
};

// Binary values as upper-case hexadecimal digits; a cut keeps whole bytes.
template <bool WIDE>
class BinaryToHexFunctor
{
public:
    explicit BinaryToHexFunctor(const SqlToCFunctorContext& in_context) : m_to(MakeTextTarget(WIDE, in_context.target))
    {}
    void operator()(const void* in_source, int64_t in_sourceLength, void* out_target, int64_t* io_length,
                    Listener& in_listener);

private:
    TextTarget m_to;
    // The digits of the last value, kept so that a column allocates once.
    std::vector<char> m_digits;
};

template <bool WIDE>
class GuidToTextFunctor
{
public:
    explicit GuidToTextFunctor(const SqlToCFunctorContext& in_context) : m_to(MakeTextTarget(WIDE, in_context.target))
    {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        DeliverWholeText(static_cast<const TDWGuid*>(in_source)->ToString(), m_to, out_target, io_length, in_listener);
    }

private:
    TextTarget m_to;
};

class GuidToGuidFunctor
{
public:
    explicit GuidToGuidFunctor(const SqlToCFunctorContext&) {}
    void operator()(const void* in_source, int64_t, void* out_target, int64_t* io_length, Listener& in_listener)
    {
        if (!BeginFixed<SQLGUID>(out_target, io_length, in_listener))
            return;
        const auto& guid = *static_cast<const TDWGuid*>(in_source);
        SQLGUID result;
        result.Data1 = guid.m_data1;
        result.Data2 = guid.m_data2;
        result.Data3 = guid.m_data3;
        std::memcpy(result.Data4, guid.m_data4, sizeof(result.Data4));
        StoreFixed(out_target, result);
    }
};
} // namespace Corvo::Support::Conv
