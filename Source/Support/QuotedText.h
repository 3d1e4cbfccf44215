// How the diagnostic dumps show a text: in double quotes, each double quote inside escaped.
#pragma once

#include "corvo_wstring.h"

namespace Corvo {
namespace Support {
namespace Impl {
inline void AppendQuoted(corvo_wstring& io_text, const corvo_wstring& in_value)
{
    io_text += corvo_wstring(u"\"");
    const corvo_int32 length = in_value.GetLength();
    const char16_t* units = in_value.GetConstBuffer();
    for (corvo_int32 i = 0; i < length; ++i)
    {
        if (u'"' == units[i])
        {
            io_text += corvo_wstring(u"\\");
        }
        io_text += corvo_wstring(&units[i], 1);
    }
    io_text += corvo_wstring(u"\"");
}
} // namespace Impl
} // namespace Support
} // namespace Corvo
