/*
 * Answers SQLGetFunctions from tables fixed at compile time. SUPPORTED_FUNCTIONS is the driver's
 * own list, ODBC2_FUNCTIONS holds the ODBC 2 IDs an application may ask about, and ODBC2_TO_ODBC3
 * gives their ODBC 3 replacements. From these lists the 100-entry SQL_API_ALL_FUNCTIONS table and
 * the SQL_API_ODBC3_ALL_FUNCTIONS bitmap are built once. GetFunction answers a single ID by
 * searching the lists according to the application's ODBC version. The static_asserts pin each
 * list's length, so adding or removing an entry means updating its count.
 */
#include "Environment/ODBCFunctionsHelper.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "Corvo.h"

namespace Corvo::ODBC {
namespace {
// The ODBC 3.8 number of SQLCancelHandle; unixODBC's header gives it another.
constexpr SQLUSMALLINT API_SQLCANCELHANDLE = 1550;

// SQL_API_SQLFREESTMT and SQL_API_SQLBINDPARAMETER appear both here and in ODBC2_FUNCTIONS.
// GetFunction checks this list first, so both count as supported under every version.
constexpr SQLUSMALLINT SUPPORTED_FUNCTIONS[] = {
    SQL_API_SQLBINDCOL,          SQL_API_SQLCANCEL,         SQL_API_SQLCOLATTRIBUTE,
    SQL_API_SQLCONNECT,          SQL_API_SQLDESCRIBECOL,    SQL_API_SQLDISCONNECT,
    SQL_API_SQLEXECDIRECT,       SQL_API_SQLEXECUTE,        SQL_API_SQLFETCH,
    SQL_API_SQLFREESTMT,         SQL_API_SQLGETCURSORNAME,  SQL_API_SQLNUMRESULTCOLS,
    SQL_API_SQLPREPARE,          SQL_API_SQLROWCOUNT,       SQL_API_SQLSETCURSORNAME,
    SQL_API_SQLCOLUMNS,          SQL_API_SQLDRIVERCONNECT,  SQL_API_SQLGETDATA,
    SQL_API_SQLGETFUNCTIONS,     SQL_API_SQLGETINFO,        SQL_API_SQLGETTYPEINFO,
    SQL_API_SQLPARAMDATA,        SQL_API_SQLPUTDATA,        SQL_API_SQLSPECIALCOLUMNS,
    SQL_API_SQLSTATISTICS,       SQL_API_SQLTABLES,         SQL_API_SQLBROWSECONNECT,
    SQL_API_SQLCOLUMNPRIVILEGES, SQL_API_SQLDATASOURCES,    SQL_API_SQLDESCRIBEPARAM,
    SQL_API_SQLEXTENDEDFETCH,    SQL_API_SQLFOREIGNKEYS,    SQL_API_SQLMORERESULTS,
    SQL_API_SQLNATIVESQL,        SQL_API_SQLNUMPARAMS,      SQL_API_SQLPRIMARYKEYS,
    SQL_API_SQLPROCEDURECOLUMNS, SQL_API_SQLPROCEDURES,     SQL_API_SQLTABLEPRIVILEGES,
    SQL_API_SQLDRIVERS,          SQL_API_SQLBINDPARAMETER,  SQL_API_SQLALLOCHANDLE,
    SQL_API_SQLCLOSECURSOR,      SQL_API_SQLCOPYDESC,       SQL_API_SQLENDTRAN,
    SQL_API_SQLFREEHANDLE,       SQL_API_SQLGETCONNECTATTR, SQL_API_SQLGETDESCFIELD,
    SQL_API_SQLGETDESCREC,       SQL_API_SQLGETDIAGFIELD,   SQL_API_SQLGETDIAGREC,
    SQL_API_SQLGETENVATTR,       SQL_API_SQLGETSTMTATTR,    SQL_API_SQLSETCONNECTATTR,
    SQL_API_SQLSETDESCFIELD,     SQL_API_SQLSETDESCREC,     SQL_API_SQLSETENVATTR,
    SQL_API_SQLSETSTMTATTR,      SQL_API_SQLFETCHSCROLL,    API_SQLCANCELHANDLE,
};
static_assert(std::size(SUPPORTED_FUNCTIONS) == 60);

// ODBC 2 functions the driver manager maps onto ODBC 3 ones.
constexpr SQLUSMALLINT ODBC2_FUNCTIONS[] = {
    SQL_API_SQLALLOCCONNECT,
    SQL_API_SQLALLOCENV,
    SQL_API_SQLALLOCSTMT,
    SQL_API_SQLCOLATTRIBUTES,
    SQL_API_SQLERROR,
    SQL_API_SQLFREECONNECT,
    SQL_API_SQLFREEENV,
    SQL_API_SQLFREESTMT,
    SQL_API_SQLSETPARAM,
    SQL_API_SQLTRANSACT,
    SQL_API_SQLGETCONNECTOPTION,
    SQL_API_SQLGETSTMTOPTION,
    SQL_API_SQLSETCONNECTOPTION,
    SQL_API_SQLSETSTMTOPTION,
    SQL_API_SQLPARAMOPTIONS,
    SQL_API_SQLBINDPARAMETER,
};
static_assert(std::size(ODBC2_FUNCTIONS) == 16);

// One ODBC 2 function ID and the ODBC 3 function that stands in for it.
struct FunctionPair
{
    SQLUSMALLINT m_odbc2;
    SQLUSMALLINT m_odbc3;
};

// Several ODBC 2 functions share one replacement. SQL_API_SQLBINDPARAMETER, though listed in
// ODBC2_FUNCTIONS, has no pair here; it never reaches this table because it is also supported
// directly.
constexpr FunctionPair ODBC2_TO_ODBC3[] = {
    {SQL_API_SQLALLOCCONNECT, SQL_API_SQLALLOCHANDLE},
    {SQL_API_SQLALLOCENV, SQL_API_SQLALLOCHANDLE},
    {SQL_API_SQLALLOCSTMT, SQL_API_SQLALLOCHANDLE},
    {SQL_API_SQLCOLATTRIBUTES, SQL_API_SQLCOLATTRIBUTE},
    {SQL_API_SQLERROR, SQL_API_SQLGETDIAGREC},
    {SQL_API_SQLFREECONNECT, SQL_API_SQLFREEHANDLE},
    {SQL_API_SQLFREEENV, SQL_API_SQLFREEHANDLE},
    {SQL_API_SQLFREESTMT, SQL_API_SQLFREEHANDLE},
    {SQL_API_SQLSETPARAM, SQL_API_SQLBINDPARAMETER},
    {SQL_API_SQLTRANSACT, SQL_API_SQLENDTRAN},
    {SQL_API_SQLGETCONNECTOPTION, SQL_API_SQLGETCONNECTATTR},
    {SQL_API_SQLGETSTMTOPTION, SQL_API_SQLGETSTMTATTR},
    {SQL_API_SQLSETCONNECTOPTION, SQL_API_SQLSETCONNECTATTR},
    {SQL_API_SQLSETSTMTOPTION, SQL_API_SQLSETSTMTATTR},
    {SQL_API_SQLPARAMOPTIONS, SQL_API_SQLSETSTMTATTR},
};
static_assert(std::size(ODBC2_TO_ODBC3) == 15);

// A linear search through a fixed list, usable in constant expressions as well as at run time.
template <std::size_t N>
constexpr bool Contains(const SQLUSMALLINT (&in_list)[N], SQLUSMALLINT in_id)
{
    return std::find(std::begin(in_list), std::end(in_list), in_id) != std::end(in_list);
}

// Slot i is SQL_TRUE when function ID i is supported. Supported IDs of 100 or more, such as
// SQL_API_SQLALLOCHANDLE, have no slot and are skipped. ODBC 2 IDs are marked without a range
// check, so one of 100 or more would make the constant evaluation fail.
constexpr std::array<SQLUSMALLINT, 100> MakeODBC2Table()
{
    std::array<SQLUSMALLINT, 100> table{};
    for (SQLUSMALLINT id : SUPPORTED_FUNCTIONS)
        if (id < 100)
            table[id] = SQL_TRUE;
    for (SQLUSMALLINT id : ODBC2_FUNCTIONS)
        table[id] = SQL_TRUE;
    return table;
}

// Function ID n sets bit n & 15 of word n >> 4, the layout SQL_FUNC_EXISTS reads; for example, ID
// 1550 sets bit 14 of word 96. Only SUPPORTED_FUNCTIONS is entered, not the ODBC 2 list.
constexpr std::array<SQLUSMALLINT, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE> MakeODBC3Bitmap()
{
    std::array<SQLUSMALLINT, SQL_API_ODBC3_ALL_FUNCTIONS_SIZE> bitmap{};
    for (SQLUSMALLINT id : SUPPORTED_FUNCTIONS)
        bitmap[id >> 4] = static_cast<SQLUSMALLINT>(bitmap[id >> 4] | (1 << (id & 0x000F)));
    return bitmap;
}

// Both tables are computed at compile time, so the getters only copy them.
constexpr auto ODBC2_TABLE = MakeODBC2Table();
constexpr auto ODBC3_BITMAP = MakeODBC3Bitmap();
// 1 to 23, 40 to 67, 70, 71 and 72.
static_assert(std::count(ODBC2_TABLE.begin(), ODBC2_TABLE.end(), SQL_TRUE) == 54);
} // namespace

// The caller's buffer must hold 100 SQLUSMALLINTs, since the whole table is copied.
void ODBCFunctionsHelper::GetFunctionsODBC2(SQLUSMALLINT* out_supported)
{
    CORVO_ASSERT(out_supported);
    std::memcpy(out_supported, ODBC2_TABLE.data(), sizeof(ODBC2_TABLE));
}

// The caller's buffer must hold SQL_API_ODBC3_ALL_FUNCTIONS_SIZE words.
void ODBCFunctionsHelper::GetFunctionsODBC3(SQLUSMALLINT* out_supported)
{
    CORVO_ASSERT(out_supported);
    std::memcpy(out_supported, ODBC3_BITMAP.data(), sizeof(ODBC3_BITMAP));
}

// A supported ID answers SQL_TRUE under any version. An ODBC 2 ID answers SQL_TRUE under ODBC 2;
// under any other version value it answers SQL_TRUE only when its replacement is supported. For
// example, SQL_API_SQLTRANSACT under ODBC 3 maps to the listed SQL_API_SQLENDTRAN, so it answers
// SQL_TRUE. Unknown IDs answer SQL_FALSE.
void ODBCFunctionsHelper::GetFunction(SQLUSMALLINT in_functionId, SQLUSMALLINT* out_supported,
                                      SQLINTEGER in_odbcVersion)
{
    CORVO_ASSERT(out_supported);
    SQLUSMALLINT supported = SQL_FALSE;
    if (Contains(SUPPORTED_FUNCTIONS, in_functionId))
    {
        supported = SQL_TRUE;
    }
    else if (Contains(ODBC2_FUNCTIONS, in_functionId))
    {
        if (SQL_OV_ODBC2 == in_odbcVersion)
        {
            supported = SQL_TRUE;
        }
        else
        {
            const auto pair =
                std::find_if(std::begin(ODBC2_TO_ODBC3), std::end(ODBC2_TO_ODBC3),
                             [&](const FunctionPair& in_pair) { return in_pair.m_odbc2 == in_functionId; });
            if ((pair != std::end(ODBC2_TO_ODBC3)) && Contains(SUPPORTED_FUNCTIONS, pair->m_odbc3))
                supported = SQL_TRUE;
        }
    }
    *out_supported = supported;
}
} // namespace Corvo::ODBC
