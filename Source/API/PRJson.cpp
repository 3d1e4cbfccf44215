/*
 * Turns a failed parse into the driver's error, a general error of the PR_ERROR component,
 * carrying either the depth limit or RapidJSON's numeric code.
 */
#include "PRJson.h"

#include "ErrorException.h"

#include <string>
#include <vector>

namespace Corvo::Presto {

void ThrowJsonError(const PRJsonResult& in_result)
{
    using Support::corvo_wstring;
    // Checked first, because a refusal for depth carries only the termination code.
    if (in_result.m_isTooDeep)
    {
        throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONTooDeep",
                                      std::vector<corvo_wstring>{corvo_wstring(std::to_string(PR_JSON_MAX_DEPTH))});
    }
    throw Support::ErrorException(Support::DIAG_GENERAL_ERROR, PR_ERROR, u"PRJSONParseError",
                                  std::vector<corvo_wstring>{corvo_wstring(std::to_string(in_result.GetCode()))});
}

} // namespace Corvo::Presto
