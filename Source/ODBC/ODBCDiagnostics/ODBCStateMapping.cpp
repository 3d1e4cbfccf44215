/*
 * Translates ODBC 3.x SQLSTATEs into the ODBC 2.x ones by scanning a constant table, and picks the
 * class and subclass origin texts of a diagnostic. Compile-time checks guard the table's size and
 * keep its keys unique. The subclass answer comes from a bool array built at compile time. It is
 * indexed by DiagState and made by matching each diagnostic state's text against the list of
 * ODBC-defined subclasses. GetClassOrigin looks only at the SQLSTATE's first two characters, while
 * GetSubclassOrigin goes through that precomputed array.
 */
#include "ODBCDiagnostics/ODBCStateMapping.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace Corvo::ODBC {
namespace {
// One row of the mapping: the 3.x key and the 2.x state reported for it.
struct StatePair
{
    std::string_view m_odbc3;
    std::string_view m_odbc2;
};

// Many 3.x states without a 2.x twin map to S1000 or 01000; some keys are 2.x states already.
constexpr StatePair STATE_MAP[] = {
    // Unchanged.
    {"01000", "01000"},
    {"01002", "01002"},
    {"01004", "01004"},
    {"01006", "01006"},
    {"01S00", "01S00"},
    {"01S01", "01S01"},
    {"01S02", "01S02"},
    {"01S03", "01S03"},
    {"01S04", "01S04"},
    {"01S05", "01S05"},
    {"07001", "07001"},
    {"07006", "07006"},
    {"08001", "08001"},
    {"08002", "08002"},
    {"08003", "08003"},
    {"08004", "08004"},
    {"08007", "08007"},
    {"08S01", "08S01"},
    {"21000", "21000"},
    {"21S01", "21S01"},
    {"21S02", "21S02"},
    {"22001", "22001"},
    {"22003", "22003"},
    {"22005", "22005"},
    {"22008", "22008"},
    {"22012", "22012"},
    {"22026", "22026"},
    {"23000", "23000"},
    {"24000", "24000"},
    {"25000", "25000"},
    {"28000", "28000"},
    {"34000", "34000"},
    {"37000", "37000"},
    {"3C000", "3C000"},
    {"40001", "40001"},
    {"70100", "70100"},
    {"S1002", "S1002"},
    {"S1094", "S1094"},
    {"S1108", "S1108"},
    {"S1T00", "S1T00"},
    {"IM007", "IM007"},
    {"IM008", "IM008"},
    {"IM009", "IM009"},
    // General warnings.
    {"01001", "01000"},
    {"01003", "01000"},
    {"01007", "01000"},
    {"01S06", "01000"},
    {"01S07", "01000"},
    {"01S08", "01000"},
    {"01S09", "01000"},
    // General errors.
    {"07002", "S1000"},
    {"07S01", "S1000"},
    {"22002", "S1000"},
    {"22007", "S1000"},
    {"22015", "S1000"},
    {"22019", "S1000"},
    {"22025", "S1000"},
    {"25S01", "S1000"},
    {"25S02", "S1000"},
    {"25S03", "S1000"},
    {"3D000", "S1000"},
    {"3F000", "S1000"},
    {"40003", "S1000"},
    {"44000", "S1000"},
    {"HY000", "S1000"},
    {"HY007", "S1000"},
    {"HY013", "S1000"},
    {"HY014", "S1000"},
    {"HY016", "S1000"},
    {"HY017", "S1000"},
    {"HY018", "S1000"},
    {"HY019", "S1000"},
    {"HY020", "S1000"},
    {"HY021", "S1000"},
    {"HY024", "S1000"},
    // Renamed.
    {"22018", "22005"},
    {"07005", "24000"},
    {"42000", "37000"},
    {"07009", "S1002"},
    {"42S01", "S0001"},
    {"42S02", "S0002"},
    {"42S11", "S0011"},
    {"42S12", "S0012"},
    {"42S21", "S0021"},
    {"42S22", "S0022"},
    {"HY001", "S1001"},
    {"HY003", "S1003"},
    {"HY004", "S1004"},
    {"HY008", "S1008"},
    {"HY009", "S1009"},
    {"HY010", "S1010"},
    {"HY011", "S1011"},
    {"HY012", "S1012"},
    {"HY015", "S1015"},
    {"HY090", "S1090"},
    {"HY091", "S1091"},
    {"HY092", "S1092"},
    {"HY093", "S1093"},
    {"HY095", "S1095"},
    {"HY096", "S1096"},
    {"HY097", "S1097"},
    {"HY098", "S1098"},
    {"HY099", "S1099"},
    {"HY100", "S1100"},
    {"HY101", "S1101"},
    {"HY103", "S1103"},
    {"HY104", "S1104"},
    {"HY105", "S1105"},
    {"HY106", "S1106"},
    {"HY107", "S1107"},
    {"HY109", "S1109"},
    {"HY110", "S1110"},
    {"HY111", "S1111"},
    {"HYC00", "S1C00"},
    {"HYT00", "S1T00"},
    {"HYT01", "S1T01"},
};
// Any row added or removed must also change this count, or the build stops.
static_assert(std::size(STATE_MAP) == 116);

// Compares every pair of keys at compile time. MapToODBC2SQLState returns the first match, so a
// repeated key would leave the later row unreachable.
constexpr bool HasNoDuplicateKey()
{
    for (std::size_t i = 0; i < std::size(STATE_MAP); ++i)
        for (std::size_t j = i + 1; j < std::size(STATE_MAP); ++j)
            if (STATE_MAP[i].m_odbc3 == STATE_MAP[j].m_odbc3)
                return false;
    return true;
}
static_assert(HasNoDuplicateKey());

// Each entry of the diagnostic state table expands to its SQLSTATE text, so position i holds the
// text of the state that IsODBCDefinedSubclass later looks up as DiagState value i.
#define CORVO_ODBC_STATE_TEXT(value, text) std::string_view(text),
constexpr std::string_view DIAG_STATE_TEXTS[] = {CORVO_DIAG_STATE_TABLE(CORVO_ODBC_STATE_TEXT)};
#undef CORVO_ODBC_STATE_TEXT

// The 33 entries here must match the count asserted below. A change in which diagnostic states
// match this list fails that assertion.
constexpr std::string_view ODBC_DEFINED_SUBCLASSES[] = {
    "01S00", "01S01", "01S02", "01S06", "01S07", "07S01", "08S01", "21S01", "21S02", "25S01", "25S02",
    "25S03", "42S01", "42S02", "42S11", "42S12", "42S21", "42S22", "HY095", "HY097", "HY098", "HY099",
    "HY100", "HY101", "HY105", "HY107", "HY109", "HY110", "HY111", "HYT00", "HYT01", "IM007", "IM008",
};

// For each diagnostic state, searches the subclass list linearly. All of this runs at compile
// time, so the lookup costs nothing at run time.
constexpr auto MakeSubclassTable()
{
    std::array<bool, std::size(DIAG_STATE_TEXTS)> table{};
    for (std::size_t i = 0; i < table.size(); ++i)
        table[i] = std::find(std::begin(ODBC_DEFINED_SUBCLASSES), std::end(ODBC_DEFINED_SUBCLASSES),
                             DIAG_STATE_TEXTS[i]) != std::end(ODBC_DEFINED_SUBCLASSES);
    return table;
}
constexpr auto SUBCLASS_TABLE = MakeSubclassTable();
// 107 states, which is why IsODBCDefinedSubclass accepts only 0 to 106.
static_assert(SUBCLASS_TABLE.size() == 107);
static_assert(std::count(SUBCLASS_TABLE.begin(), SUBCLASS_TABLE.end(), true) == 33);
} // namespace

SQLState MapToODBC2SQLState(const SQLState& in_state)
{
    // strnlen caps the key at 5 characters, so a state buffer with no terminator is not read past
    // five. A shorter state compares at its real length. For example, "HY000" finds the row giving
    // "S1000", while "IM001" has no row and is returned as given.
    const std::string_view key(in_state.GetChars(), ::strnlen(in_state.GetChars(), 5));
    for (const StatePair& pair : STATE_MAP)
    {
        if (pair.m_odbc3 == key)
            return SQLState(std::string(pair.m_odbc2));
    }
    return in_state;
}

bool IsODBCDefinedSubclass(DiagState in_state)
{
    // The range check runs before indexing, so a negative or too-large state answers false instead
    // of reading outside the array.
    return (in_state >= 0) && (static_cast<std::size_t>(in_state) < SUBCLASS_TABLE.size()) &&
           SUBCLASS_TABLE[static_cast<std::size_t>(in_state)];
}

const char* GetClassOrigin(const SQLState& in_state)
{
    const char* chars = in_state.GetChars();
    // Only the first two characters count: "IM008" gives "ODBC 3.0" and "HY000" gives "ISO 9075".
    // An empty state stops at the first comparison.
    return ('I' == chars[0] && 'M' == chars[1]) ? ORIGIN_ODBC_3_0 : ORIGIN_ISO_9075;
}

const char* GetSubclassOrigin(DiagState in_state)
{
    return IsODBCDefinedSubclass(in_state) ? ORIGIN_ODBC_3_0 : ORIGIN_ISO_9075;
}
} // namespace Corvo::ODBC
