/*
 * Temporary names are a 36-character UUID plus ".tmp", and two calls differ.
 */
#include <gtest/gtest.h>

#include "TempFileName.h"

TEST(TempFileName, UuidWithExtension)
{
    std::string first = corvo_temp_file_name(), second = corvo_temp_file_name();
    EXPECT_EQ(40u, first.size());
    EXPECT_EQ(".tmp", first.substr(36));
    EXPECT_NE(first, second);
}
