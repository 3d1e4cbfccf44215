#include "StringErrors.h"

#include "corvo_wstring.h"
#include "Platform.h"

#include <unicode/utypes.h>

#include <new>
#include <stdexcept>
#include <string>

namespace Corvo
{
namespace Support
{
    void ThrowEncodingNotRecog()
    {
        CORVO_THROW(std::runtime_error("EncodingNotRecog"));
    }

    void ThrowNumberCastError(const char* in_site, std::uint64_t in_value)
    {
        CORVO_THROW(std::range_error(std::string(in_site) + ": due to being outside the bound of the new type."));
    }

    void ThrowICURegexError(const corvo_wstring& in_pattern)
    {
        CORVO_THROW(std::runtime_error("ICURegexError: " + in_pattern.GetAsUTF8()));
    }

    void ThrowICUError(const char* in_function, const char* in_statusName)
    {
        CORVO_THROW(std::runtime_error(std::string("ICUError: ") + in_function + " " + in_statusName));
    }

    void CheckConversionStatus(int in_status)
    {
        const UErrorCode status = static_cast<UErrorCode>(in_status);
        if (U_MEMORY_ALLOCATION_ERROR == status)
        {
            CORVO_THROW(std::bad_alloc());
        }
        if (U_FAILURE(status))
        {
            ThrowICUError("ucnv_fromUnicode", u_errorName(status));
        }
    }

    void LogStartupLine(const std::string& in_text)
    {
        Platform::LogToStdErr(in_text);
    }

    void ThrowStartupError(const std::string& in_message)
    {
        CORVO_THROW(std::runtime_error(in_message));
    }

    EncodingType ReadAppCharEncodingSetting()
    {
        return ENC_INVALID;
    }

    void ThrowNegativeToUnsignedCast(const char* in_site, std::int64_t in_value)
    {
        CORVO_THROW(std::range_error(std::string(in_site) + ": trying to assign a negative number to an unsigned type."));
    }
}
}
