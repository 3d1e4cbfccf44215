// The export table is the oracle of what the driver library exports and of the linker script.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "CInterface/ExportTable.h"

namespace {
// Turns the table into a set, so the comparisons ignore order and duplicates.
std::set<std::string> TableNames()
{
    return std::set<std::string>(std::begin(Corvo::ODBC::CInterface::EXPORT_NAMES),
                                 std::end(Corvo::ODBC::CInterface::EXPORT_NAMES));
}

// Runs the command through a shell and collects its output lines with line endings stripped. If
// popen fails, the set is empty and a failure is recorded.
std::set<std::string> CommandLines(const std::string& in_command)
{
    std::set<std::string> lines;
    FILE* pipe = ::popen(in_command.c_str(), "r");
    EXPECT_NE(nullptr, pipe) << in_command;
    if (nullptr == pipe)
    {
        return lines;
    }
    char buffer[512];
    while (nullptr != std::fgets(buffer, sizeof(buffer), pipe))
    {
        std::string line(buffer);
        line.erase(line.find_last_not_of("\r\n") + 1);
        lines.insert(line);
    }
    // pclose returns the pipeline's exit status, so a failed nm, or a grep that passes no line,
    // fails the test.
    EXPECT_EQ(0, ::pclose(pipe)) << in_command;
    return lines;
}
} // namespace

TEST(ExportTableTest, LibraryExportsExactlyTheTable)
{
    const std::string library = std::string(CORVO_BINARY_ROOT) + "/lib/libnimbuswayodbc.so";
    // nm lists the defined dynamic symbols and awk keeps the name column. The ConfigDSN and
    // ConfigDSNW exports are dropped, so the set must match the table exactly.
    const std::set<std::string> exported =
        CommandLines("nm -D --defined-only '" + library + "' | awk '{print $3}' | grep -v '^ConfigDSNW\\?$'");
    EXPECT_EQ(TableNames(), exported);
    // SQLGetFunctions reports SQLCancelHandle as supported; the driver manager can reach it.
    EXPECT_EQ(1u, exported.count("SQLCancelHandle"));
}

TEST(ExportTableTest, LinkerScriptListsTheTable)
{
    std::ifstream map(std::string(CORVO_SOURCE_ROOT) + "/cmake/nimbuswayodbc.map");
    ASSERT_TRUE(map.good());
    std::set<std::string> listed;
    // Collects only lines holding a single SQL name and a semicolon; every other line of the map
    // is skipped.
    const std::regex entry("^\\s*(SQL\\w+);\\s*$");
    for (std::string line; std::getline(map, line);)
    {
        std::smatch match;
        if (std::regex_match(line, match, entry))
        {
            listed.insert(match[1].str());
        }
    }
    EXPECT_EQ(TableNames(), listed);
}

TEST(ExportTableTest, OrdinalsFollowTheAnsiAndWideRanges)
{
    using namespace Corvo::ODBC::CInterface;
    std::set<int> seen;
    for (size_t i = 0; i < std::size(EXPORT_NAMES); ++i)
    {
        const std::string name = EXPORT_NAMES[i];
        const int ordinal = EXPORT_ORDINALS[i];
        // SQLCancelHandle is left out of the ordinal checks and the count.
        if ("SQLCancelHandle" == name)
        {
            continue;
        }
        // A repeated ordinal fails on the name that repeats it.
        EXPECT_TRUE(seen.insert(ordinal).second) << name;
        // SQLGetTypeInfo ends in W but is not a wide form, so it must fall in the range 1 to 59.
        const bool wide = ('W' == name.back()) && ("SQLGetTypeInfo" != name);
        if (wide)
        {
            EXPECT_TRUE(ordinal >= 100 && ordinal <= 130) << name;
        }
        else
        {
            EXPECT_TRUE(ordinal >= 1 && ordinal <= 59) << name;
        }
    }
    // Every other export has its own ordinal, 90 in all.
    EXPECT_EQ(90u, seen.size());
}
