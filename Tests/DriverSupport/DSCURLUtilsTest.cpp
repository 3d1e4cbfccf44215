#include "GeneralUtils/DSCURLUtils.h"

#include <gtest/gtest.h>

using Corvo::DriverSupport::DSCURLUtils;
using Corvo::DriverSupport::DSHeaderNameSet;

TEST(DSCURLUtilsTest, SecretHeadersAreMaskedInAnyCase)
{
    const DSHeaderNameSet names{"X-Custom"};
    std::string out;
    DSCURLUtils::MaskSensitiveHeaders("Authorization: Bearer t\r\nAccept: x\r\nauthorization: basic y\r\n"
                                      "X-TRINO-EXTRA-CREDENTIAL: k=v\r\nx-custom: s\r\nCookie: c=1\r\nNoColon\r\n\r\n",
                                      &names, out);
    EXPECT_EQ("Authorization: **********\nAccept: x\r\nauthorization: **********\n"
              "X-TRINO-EXTRA-CREDENTIAL: **********\nx-custom: **********\nCookie: **********\nNoColon\r\n\r\n",
              out);
    EXPECT_STREQ("UNKNOWN", DSCURLUtils::GetInfoTypeName(9));
    EXPECT_STREQ("CURLINFO_HEADER_OUT", DSCURLUtils::GetInfoTypeName(2));
}
