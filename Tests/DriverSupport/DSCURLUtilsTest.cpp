/*
 * Checks that DSCURLUtils masks secret header values in the header text and information text that
 * libcurl hands to a debug callback. Authorization, cookie and extra-credential headers are masked
 * in any letter case, along with any name in the caller's set, and the value is replaced by
 * asterisks. Lines without a colon and bracketed text that is not a header pair pass through
 * unchanged. GetInfoTypeName maps a numeric info type to its name.
 */
#include "GeneralUtils/DSCURLUtils.h"

#include <gtest/gtest.h>

using Corvo::DriverSupport::DSCURLUtils;
using Corvo::DriverSupport::DSHeaderNameSet;

TEST(DSCURLUtilsTest, SecretHeadersAreMaskedInAnyCase)
{
    // Extra names are matched regardless of case: "X-Custom" here masks "x-custom" in the text.
    const DSHeaderNameSet names{"X-Custom"};
    std::string out;
    DSCURLUtils::MaskSensitiveHeaders("Authorization: Bearer t\r\nAccept: x\r\nauthorization: basic y\r\n"
                                      "X-TRINO-EXTRA-CREDENTIAL: k=v\r\nx-custom: s\r\nCookie: c=1\r\nNoColon\r\n\r\n",
                                      &names, out);
    // A masked line ends in "\n" alone, while an untouched line keeps its "\r\n".
    EXPECT_EQ("Authorization: **********\nAccept: x\r\nauthorization: **********\n"
              "X-TRINO-EXTRA-CREDENTIAL: **********\nx-custom: **********\nCookie: **********\nNoColon\r\n\r\n",
              out);
    // libcurl's information text on the headers of HTTP/2 requests (7.88 and 8.x forms).
    const struct
    {
        const char* m_text;
        const char* m_masked;
    } texts[] = {
        {"h2h3 [authorization: Basic dTpw]\n", "h2h3 [authorization: **********]\n"},
        {"[HTTP/2] [1] [AUTHORIZATION: Bearer t.u.v]\n", "[HTTP/2] [1] [AUTHORIZATION: **********]\n"},
        {"h2h3 [x-custom: s] [x-trino-user: amy]", "h2h3 [x-custom: **********] [x-trino-user: amy]"},
        {"h2h3 [:method: POST]\nh2h3 [authorization: Bearer cut",
         "h2h3 [:method: POST]\nh2h3 [authorization: **********"},
        {"Connected to localhost (127.0.0.1) port 8443 [#0]\n", "Connected to localhost (127.0.0.1) port 8443 [#0]\n"},
    };
    for (const auto& t : texts)
    {
        // The same output string is reused for every row; the expectations rely on each call
        // replacing its contents rather than appending to them.
        DSCURLUtils::MaskSensitiveInfoText(t.m_text, &names, out);
        EXPECT_EQ(t.m_masked, out) << t.m_text;
    }
    // A type with no known name yields "UNKNOWN" instead of failing.
    EXPECT_STREQ("UNKNOWN", DSCURLUtils::GetInfoTypeName(9));
    EXPECT_STREQ("CURLINFO_HEADER_OUT", DSCURLUtils::GetInfoTypeName(2));
}
