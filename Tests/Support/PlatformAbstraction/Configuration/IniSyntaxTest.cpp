/*
 * Checks ParseLine, which classifies one INI line as blank, section or key and returns a
 * ParsedLine with the kind, the name, the value and whether the value was left out. The table pins
 * the trimming, comment and quoting rules. The second test checks that malformed lines throw
 * runtime_error and that the error text never repeats the value.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "PlatformAbstraction/Configuration/IniSyntax.h"

using namespace Corvo::Support::IniSyntax;

TEST(IniSyntax, LineTable)
{
    // Only a line whose first non-blank character is '#' or ';' is a remark. Unquoted values keep
    // ';' and '#'. Quotes are removed only when they wrap the whole value. "Key=" gives a null
    // value, while "Key=\"\"" gives an empty one that is not null. Section names keep their inner
    // blanks.
    struct
    {
        const char* line;
        LineKind kind;
        const char* name;
        const char* value;
        bool null;
    } cases[] = {
        {"", LINE_BLANK, "", "", false},
        {"   \t", LINE_BLANK, "", "", false},
        {"# remark", LINE_BLANK, "", "", false},
        {"  ; remark = x", LINE_BLANK, "", "", false},
        {"[Driver]", LINE_SECTION, "Driver", "", false},
        {"[ Driver ]", LINE_SECTION, " Driver ", "", false},
        {"LogPath = C:\\logs ; not a remark", LINE_KEY, "LogPath", "C:\\logs ; not a remark", false},
        {"PWD=a#b;c", LINE_KEY, "PWD", "a#b;c", false},
        {"Key=\"# kept ; too\"", LINE_KEY, "Key", "# kept ; too", false},
        {"Key='single'", LINE_KEY, "Key", "single", false},
        {"Key=\"\"", LINE_KEY, "Key", "", false},
        {"Key=", LINE_KEY, "Key", "", true},
        {"Key=a\"b\"", LINE_KEY, "Key", "a\"b\"", false},
        {" Spaced Key = inner  blanks ", LINE_KEY, "Spaced Key", "inner  blanks", false},
    };
    for (const auto& c : cases)
    {
        ParsedLine parsed = ParseLine(c.line);
        EXPECT_EQ(c.kind, parsed.kind) << c.line;
        EXPECT_EQ(c.name, parsed.name) << c.line;
        EXPECT_EQ(c.value, parsed.value) << c.line;
        EXPECT_EQ(c.null, parsed.valueIsNull) << c.line;
    }
}

TEST(IniSyntax, MalformedLinesAndMaskedQuotingErrors)
{
    // The cases are an empty name, no '=', text after a closing quote, and an opening quote with
    // no closing one.
    for (const char* line : {"=x", "no equals", "A=\"a\"b\"", "A=\"", "A='open"})
        EXPECT_THROW(ParseLine(line), std::runtime_error) << line;
    try
    {
        // An unterminated quoted value must throw without echoing the password text in what().
        ParseLine("Password=\"s3cret");
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_EQ(std::string::npos, std::string(e.what()).find("s3cret")) << e.what();
    }
}
