// The statement classifier: any text is classified, the same way whatever the ASCII case of its
// letters and the blanks and comments before it (a "--" comment ends at CR as at LF).
#include <string>

#include "Fuzz/FuzzCheck.h"
#include "PRStatementKind.h"
#include "tools/ascii.h"

using namespace Corvo::Presto;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* in_data, size_t in_size)
{
    const std::string text(reinterpret_cast<const char*>(in_data), in_size);
    const PRStatementKind kind = ClassifyStatement(text);
    std::string upper = text, lower = text;
    for (char& c : upper)
        c = Corvo::Ascii::ToUpper(c);
    for (char& c : lower)
        c = Corvo::Ascii::ToLower(c);
    for (const std::string& variant : {upper, lower, " \t\r\n" + text, "-- c\r" + text, "/* c */" + text})
    {
        const PRStatementKind other = ClassifyStatement(variant);
        FUZZ_CHECK(other.m_isNoResultStatement == kind.m_isNoResultStatement && other.m_isDirect == kind.m_isDirect &&
                       other.m_endsTransaction == kind.m_endsTransaction,
                   text, variant);
    }
    return 0;
}
