#include "ErrorText.h"

#include <cerrno>
#include <fcntl.h>

#include "tools/crt.h"
#include "tools/trace.h"

namespace Corvo {
namespace Support {

corvo_wstring GetLastErrorText()
{
    return GetLastErrorText(errno);
}

corvo_wstring GetLastErrorText(int in_errorCode)
{
    // strerror texts can be localized: decode them as UTF-8, never as the narrow ASCII default.
    return corvo_wstring::CreateFromUTF8(corvo_strerror(in_errorCode));
}

bool IsValidHandle(int in_handle)
{
    if (fcntl(in_handle, F_GETFD) != -1)
        return true;
    int error = errno;
    CORVO_TRACE(1, "GetHandleInformation() failed: %s", corvo_strerror(error).c_str());
    errno = error;
    return false;
}

void WStringToLower(std::wstring& io_string)
{
    io_string = corvo_wstring(io_string).ToLower().GetAsPlatformWString();
}

void WStringToUpper(std::wstring& io_string)
{
    io_string = corvo_wstring(io_string).ToUpper().GetAsPlatformWString();
}

} // namespace Support
} // namespace Corvo
