#include "SQLState.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

using namespace Corvo::Support;

namespace {
TEST(SQLState, EveryDiagnosticStateHasItsSqlState)
{
    const struct
    {
        int state;
        const char* sqlState;
    } table[] = {
        {0, "01000"},   {1, "01001"},  {2, "01002"},   {3, "01003"},   {4, "01004"},   {5, "01006"},   {6, "01007"},
        {7, "01S00"},   {8, "01S01"},  {9, "01S02"},   {10, "01S05"},  {11, "01S06"},  {12, "01S07"},  {13, "01S08"},
        {14, "01S09"},  {15, "07001"}, {16, "07002"},  {17, "07005"},  {18, "07006"},  {19, "07009"},  {20, "07S01"},
        {21, "08001"},  {22, "08002"}, {23, "08003"},  {24, "08004"},  {25, "08007"},  {26, "08S01"},  {27, "21000"},
        {28, "21S01"},  {29, "21S02"}, {30, "22001"},  {31, "22002"},  {32, "22003"},  {33, "22007"},  {34, "22008"},
        {35, "22012"},  {36, "22015"}, {37, "22018"},  {38, "22019"},  {39, "22025"},  {40, "22026"},  {41, "23000"},
        {42, "24000"},  {43, "25000"}, {44, "25S01"},  {45, "25S02"},  {46, "25S03"},  {47, "28000"},  {48, "34000"},
        {49, "3C000"},  {50, "3D000"}, {51, "3F000"},  {52, "40001"},  {53, "40002"},  {54, "40003"},  {55, "42000"},
        {56, "42S01"},  {57, "42S02"}, {58, "42S11"},  {59, "42S12"},  {60, "42S21"},  {61, "42S22"},  {62, "44000"},
        {63, "HY000"},  {64, "HY001"}, {65, "HY003"},  {66, "HY004"},  {67, "HY007"},  {68, "HY008"},  {69, "HY009"},
        {70, "HY010"},  {71, "HY011"}, {72, "HY012"},  {73, "HY013"},  {74, "HY014"},  {75, "HY015"},  {76, "HY016"},
        {77, "HY017"},  {78, "HY018"}, {79, "HY019"},  {80, "HY020"},  {81, "HY021"},  {82, "HY024"},  {83, "HY090"},
        {84, "HY091"},  {85, "HY092"}, {86, "HY095"},  {87, "HY096"},  {88, "HY097"},  {89, "HY098"},  {90, "HY099"},
        {91, "HY100"},  {92, "HY101"}, {93, "HY103"},  {94, "HY104"},  {95, "HY105"},  {96, "HY106"},  {97, "HY107"},
        {98, "HY109"},  {99, "HY110"}, {100, "HY111"}, {101, "HYC00"}, {102, "HYT00"}, {103, "HYT01"}, {104, "IM007"},
        {105, "IM008"}, {106, "IM009"}};
    ASSERT_EQ(107u, std::size(table));
    for (const auto& row : table)
    {
        const SQLState state(static_cast<DiagState>(row.state));
        EXPECT_STREQ(row.sqlState, state.GetChars()) << row.state;
        EXPECT_TRUE(state.IsSet());
        EXPECT_EQ(row.state > LAST_WARNING, state.IsError()) << row.state;
    }
    EXPECT_STREQ("HY000", SQLState(DIAG_GENERAL_ERROR).GetChars());
    EXPECT_STREQ("HYC00", SQLState(DIAG_OPTL_FEAT_NOT_IMPLD).GetChars());
    EXPECT_STREQ("07006", SQLState(DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION).GetChars());
}

TEST(SQLState, FromText)
{
    const struct
    {
        const char* text;
        const char* chars;
    } cases[] = {
        {" 42S02\n", "42S02"}, {"HY1", "HY100"}, {"0123456", "01234"},
        {"   ", "00000"},      {"", "00000"},    {"\t\v\f\r01004", "01004"},
    };
    for (const auto& c : cases)
    {
        const SQLState state{std::string(c.text)};
        EXPECT_STREQ(c.chars, state.GetChars()) << c.text;
        EXPECT_TRUE(state.IsSet());
    }
    EXPECT_TRUE(SQLState(std::string("00000")).IsError());
    EXPECT_TRUE(SQLState(std::string("HY000")).IsError());
    EXPECT_FALSE(SQLState(std::string("01004")).IsError());
}

TEST(SQLState, DefaultIsNotSet)
{
    const SQLState state;
    EXPECT_FALSE(state.IsSet());
    EXPECT_STREQ("", state.GetChars());
}

TEST(SQLStateDeathTest, StateOutsideTheTableIsAProgrammingError)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    EXPECT_EXIT(SQLState(static_cast<DiagState>(107)), ::testing::KilledBySignal(SIGABRT), "Assertion Failed: ");
    EXPECT_EXIT(SQLState{DIAG_INVALID}, ::testing::KilledBySignal(SIGABRT), "Assertion Failed: ");
}
} // namespace
