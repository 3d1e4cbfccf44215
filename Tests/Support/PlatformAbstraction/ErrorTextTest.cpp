/*
 * Checks that errno values map to their system messages, whether passed in or read from errno,
 * that a descriptor is valid only until it is closed, and that wide upper-casing turns ß into SS.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include "ErrorText.h"

using namespace Corvo::Support;

TEST(ErrorText, TextsAndHandles)
{
    EXPECT_EQ("No such file or directory", GetLastErrorText(ENOENT).GetAsUTF8());
    errno = EACCES;
    EXPECT_EQ("Permission denied", GetLastErrorText().GetAsUTF8());
    int fd = open("/dev/null", O_RDONLY);
    EXPECT_TRUE(IsValidHandle(fd));
    close(fd);
    EXPECT_FALSE(IsValidHandle(fd));
    std::wstring text = L"Stra\u00DFe";
    WStringToUpper(text);
    EXPECT_EQ(L"STRASSE", text);
    WStringToLower(text);
    EXPECT_EQ(L"strasse", text);
}
