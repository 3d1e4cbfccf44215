/*
 * Converts character data from one encoding to another for a caller-sized buffer. A held wide
 * stream converter is reused when it handles the pair of encodings and replaced otherwise. When
 * the output does not fit, the functor posts a truncation, then keeps converting into a scratch
 * buffer so the caller still learns the full converted length. With no target buffer it only
 * counts.
 */
#include "TypedDataWrapper/ConversionFunctors/CharFunctors.h"

namespace Corvo::Support::Conv {
namespace {
EncodingType OrDefault(int32_t in_encoding, EncodingType in_default)
{
    return ENC_INVALID == in_encoding ? in_default : static_cast<EncodingType>(in_encoding);
}
} // namespace

// Reuse depends only on CanConvert for the two encodings; in_nulTerminate matters only when a new
// converter is built.
IWideStreamConverter& ReuseStreamConverter(std::unique_ptr<IWideStreamConverter>& io_held, EncodingType in_source,
                                           EncodingType in_target, bool in_nulTerminate)
{
    if (io_held && io_held->CanConvert(in_source, in_target))
    {
        io_held->Reset();
    }
    else
    {
        WideStreamConverterFactory factory;
        io_held.reset(factory.CreateStreamConverter(in_source, in_target, in_nulTerminate));
    }
    return *io_held;
}

// The source defaults to UTF-8. The target defaults to the driver manager's encoding for WCHAR and
// to UTF-8 otherwise.
CharToFromWCharCvtFunctor::CharToFromWCharCvtFunctor(const SqlToCFunctorContext& in_context)
    : m_sourceEncoding(OrDefault(in_context.source.GetEncoding(), ENC_UTF8)),
      m_targetEncoding(OrDefault(in_context.target.GetEncoding(), TDW_C_WCHAR == in_context.target.GetTDWType()
                                                                      ? corvo_wstring::GetDriverManagerEncoding()
                                                                      : ENC_UTF8))
{
    // Without a known wide encoding the driver manager's is UTF-16 (unixODBC).
    if (ENC_INVALID == m_targetEncoding)
        m_targetEncoding = ENC_UTF16_LE;
}

void CharToFromWCharCvtFunctor::operator()(const void* in_source, int64_t in_sourceLength, void* out_target,
                                           int64_t* io_length, Listener& in_listener)
{
    // The capacity has to be read first, because io_length is overwritten with the full converted
    // length on the way out.
    const int64_t capacity = *io_length;
    IWideStreamConverter& converter = ReuseStreamConverter(m_streamConverter, m_sourceEncoding, m_targetEncoding, true);
    converter.SetSourceBuffer(in_source, in_sourceLength < 0 ? 0 : in_sourceLength);
    int64_t total = 0;
    if (out_target)
    {
        converter.SetTargetBuffer(out_target, capacity < 0 ? 0 : capacity);
        // Flushing on this first pass lets the terminator be written when everything fits.
        const int32_t written = converter.Convert(true);
        total = written < 0 ? 0 : written;
        if (!converter.HasMoreToConvert())
        {
            *io_length = total;
            return;
        }
        // From here on, nothing more goes to out_target; total already holds what was written
        // there.
        PostStringTruncation(in_listener);
    }
    // The full length of what did not fit, counted through a scratch buffer.
    unsigned char scratch[1024];
    // Each pass reuses the same 1024 bytes. A pass that converts zero bytes, or a flush once the
    // source is used up, ends the count.
    while (true)
    {
        converter.SetTargetBuffer(scratch, sizeof(scratch));
        int32_t counted = converter.Convert(false);
        if (counted < 0)
        {
            // The source is used up with room left: flush what the converter holds.
            counted = converter.Convert(true);
            total += counted < 0 ? 0 : counted;
            break;
        }
        total += counted;
        if (0 == counted)
            break;
    }
    *io_length = total;
}
} // namespace Corvo::Support::Conv
