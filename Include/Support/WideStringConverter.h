// The process's converter between UTF-16 and every EncodingType: pooled ICU converters per
// encoding, and the fast siconv path for the Unicode forms and the Western code pages whenever
// the output surely fits.
#pragma once

#include "CriticalSection.h"
#include "IStringConverter.h"

#include <unicode/ucnv.h>

#include <vector>

namespace Corvo {
namespace Support {

// Implements IStringConverter with ICU converters borrowed from per-encoding pools. It owns
// m_pools through a raw pointer, so copying is deleted to keep two converters from sharing one
// pool array.
class WideStringConverter : public IStringConverter
{
public:
    WideStringConverter();
    ~WideStringConverter() override;
    WideStringConverter(const WideStringConverter&) = delete;
    WideStringConverter& operator=(const WideStringConverter&) = delete;

    void ConvertToWString(const void* in_buffer, corvo_int32 in_lengthInBytes, EncodingType in_encoding,
                          corvo_wstring& out_target) override;
    corvo_int32 GetUpperBoundLengthAsEncoding(const char16_t* in_units, corvo_int32 in_count,
                                              EncodingType in_encoding) override;
    corvo_int32 GetUpperBoundLengthAsEncoding(const corvo_wstring& in_source, EncodingType in_encoding) override;
    corvo_int32 GetLengthAsEncoding(const char16_t* in_units, corvo_int32 in_count, EncodingType in_encoding) override;
    corvo_int32 GetLengthAsEncoding(const corvo_wstring& in_source, EncodingType in_encoding) override;
    corvo_int32 ConvertFromWString(const char16_t* in_units, corvo_int32 in_count, void* out_buffer,
                                   corvo_int32 in_bufferLength, EncodingType in_encoding, bool& out_truncated) override;
    corvo_int32 ConvertFromWString(const corvo_wstring& in_source, void* out_buffer, corvo_int32 in_bufferLength,
                                   EncodingType in_encoding, bool& out_truncated) override;
    corvo_int64 GetNullTerminatedStringLength(const void* in_buffer, EncodingType in_encoding) override;
    bool ConvertFromASCIIString(const char* in_text, corvo_int32 in_length, void* out_buffer,
                                corvo_int32 in_bufferLength, EncodingType in_encoding, bool in_terminate) override;
    bool ConvertToASCIIString(const void* in_buffer, corvo_int32 in_lengthInBytes, EncodingType in_encoding,
                              char* out_target, corvo_int32 in_targetLength) override;

    // Idle ICU converters of one encoding, ready for reuse. lock sits beside the vector so that
    // threads borrowing and returning at the same time do not change idle concurrently.
    struct ConverterPool
    {
        std::vector<UConverter*> idle;
        CriticalSection lock;
    };

    // Lends one converter of the encoding for the life of the scope.
    class AutoPoolConverter
    {
    public:
        // Binds to the pool of the given encoding and takes a converter for this scope. The
        // destructor hands it back, and since copying is deleted, one borrowed converter cannot be
        // returned twice.
        AutoPoolConverter(EncodingType in_encoding, ConverterPool* in_pools);
        ~AutoPoolConverter();
        AutoPoolConverter(const AutoPoolConverter&) = delete;
        AutoPoolConverter& operator=(const AutoPoolConverter&) = delete;
        // The pointer is valid only while this object lives. It must not be kept after the scope
        // ends, because the destructor gives the converter back to the pool.
        UConverter* Get() const { return m_converter; }

    private:
        // A reference, so the pool must outlive every AutoPoolConverter that borrowed from it.
        ConverterPool& m_pool;
        UConverter* m_converter;
    };

private:
    ConverterPool* m_pools;
};

} // namespace Support
} // namespace Corvo
