/*
 * Checks that the ODBC 3 function bitmap from ODBCFunctionsHelper and the library's export table
 * agree in both directions. FunctionIds maps each ANSI function name to its function identifier.
 * ExportedAnsiNames collects the exported names from the CORVO_ODBC_EXPORTS list and drops the
 * wide twins. The test requires every exported name to be known and reported as supported, save
 * two kept for older applications. It also requires every supported identifier below 4000 to be
 * exported or answered by the driver manager.
 */
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "CInterface/ExportTable.h"
#include "Environment/ODBCFunctionsHelper.h"

using namespace Corvo::ODBC;

namespace {
// The function identifier of each ANSI function name.
const std::map<std::string, SQLUSMALLINT>& FunctionIds()
{
    // Built once on first use. An exported name missing from this map fails the test, so each new
    // export needs an entry here.
    static const std::map<std::string, SQLUSMALLINT> ids = {
        {"SQLAllocHandle", SQL_API_SQLALLOCHANDLE},
        {"SQLBindCol", SQL_API_SQLBINDCOL},
        {"SQLBindParameter", SQL_API_SQLBINDPARAMETER},
        {"SQLBrowseConnect", SQL_API_SQLBROWSECONNECT},
        {"SQLCancel", SQL_API_SQLCANCEL},
        {"SQLCancelHandle", 1550},
        {"SQLCloseCursor", SQL_API_SQLCLOSECURSOR},
        {"SQLColAttribute", SQL_API_SQLCOLATTRIBUTE},
        {"SQLColumnPrivileges", SQL_API_SQLCOLUMNPRIVILEGES},
        {"SQLColumns", SQL_API_SQLCOLUMNS},
        {"SQLConnect", SQL_API_SQLCONNECT},
        {"SQLCopyDesc", SQL_API_SQLCOPYDESC},
        {"SQLDescribeCol", SQL_API_SQLDESCRIBECOL},
        {"SQLDescribeParam", SQL_API_SQLDESCRIBEPARAM},
        {"SQLDisconnect", SQL_API_SQLDISCONNECT},
        {"SQLDriverConnect", SQL_API_SQLDRIVERCONNECT},
        {"SQLEndTran", SQL_API_SQLENDTRAN},
        {"SQLExecDirect", SQL_API_SQLEXECDIRECT},
        {"SQLExecute", SQL_API_SQLEXECUTE},
        {"SQLExtendedFetch", SQL_API_SQLEXTENDEDFETCH},
        {"SQLFetch", SQL_API_SQLFETCH},
        {"SQLFetchScroll", SQL_API_SQLFETCHSCROLL},
        {"SQLForeignKeys", SQL_API_SQLFOREIGNKEYS},
        {"SQLFreeHandle", SQL_API_SQLFREEHANDLE},
        {"SQLFreeStmt", SQL_API_SQLFREESTMT},
        {"SQLGetConnectAttr", SQL_API_SQLGETCONNECTATTR},
        {"SQLGetCursorName", SQL_API_SQLGETCURSORNAME},
        {"SQLGetData", SQL_API_SQLGETDATA},
        {"SQLGetDescField", SQL_API_SQLGETDESCFIELD},
        {"SQLGetDescRec", SQL_API_SQLGETDESCREC},
        {"SQLGetDiagField", SQL_API_SQLGETDIAGFIELD},
        {"SQLGetDiagRec", SQL_API_SQLGETDIAGREC},
        {"SQLGetEnvAttr", SQL_API_SQLGETENVATTR},
        {"SQLGetFunctions", SQL_API_SQLGETFUNCTIONS},
        {"SQLGetInfo", SQL_API_SQLGETINFO},
        {"SQLGetStmtAttr", SQL_API_SQLGETSTMTATTR},
        {"SQLGetTypeInfo", SQL_API_SQLGETTYPEINFO},
        {"SQLMoreResults", SQL_API_SQLMORERESULTS},
        {"SQLNativeSql", SQL_API_SQLNATIVESQL},
        {"SQLNumParams", SQL_API_SQLNUMPARAMS},
        {"SQLNumResultCols", SQL_API_SQLNUMRESULTCOLS},
        {"SQLParamData", SQL_API_SQLPARAMDATA},
        {"SQLPrepare", SQL_API_SQLPREPARE},
        {"SQLPrimaryKeys", SQL_API_SQLPRIMARYKEYS},
        {"SQLProcedureColumns", SQL_API_SQLPROCEDURECOLUMNS},
        {"SQLProcedures", SQL_API_SQLPROCEDURES},
        {"SQLPutData", SQL_API_SQLPUTDATA},
        {"SQLRowCount", SQL_API_SQLROWCOUNT},
        {"SQLSetConnectAttr", SQL_API_SQLSETCONNECTATTR},
        {"SQLSetCursorName", SQL_API_SQLSETCURSORNAME},
        {"SQLSetDescField", SQL_API_SQLSETDESCFIELD},
        {"SQLSetDescRec", SQL_API_SQLSETDESCREC},
        {"SQLSetEnvAttr", SQL_API_SQLSETENVATTR},
        {"SQLSetPos", SQL_API_SQLSETPOS},
        {"SQLSetStmtAttr", SQL_API_SQLSETSTMTATTR},
        {"SQLSetStmtOption", SQL_API_SQLSETSTMTOPTION},
        {"SQLSpecialColumns", SQL_API_SQLSPECIALCOLUMNS},
        {"SQLStatistics", SQL_API_SQLSTATISTICS},
        {"SQLTablePrivileges", SQL_API_SQLTABLEPRIVILEGES},
        {"SQLTables", SQL_API_SQLTABLES},
    };
    return ids;
}

std::set<std::string> ExportedAnsiNames()
{
    std::set<std::string> names;
// Expands each entry of the export list into an insert of its first argument as a string; the
// other arguments are ignored.
#define CORVO_TEST_EXPORT_NAME(name, ...) names.insert(#name);
    CORVO_ODBC_EXPORTS(CORVO_TEST_EXPORT_NAME)
#undef CORVO_TEST_EXPORT_NAME
    std::set<std::string> ansi;
    // A name ending in W is dropped only when the same name without the W is also exported. So if
    // X and XW are both exported only X stays, while a W-ending name with no ANSI twin is kept and
    // must then appear in FunctionIds.
    for (const std::string& name : names)
        if (name.back() != 'W' || !names.count(name.substr(0, name.size() - 1)))
            ansi.insert(name);
    return ansi;
}
} // namespace

TEST(FunctionsAgreeWithExportsTest, SupportedFunctionsAreExportedAndExportsAreSupported)
{
    SQLUSMALLINT bitmap[SQL_API_ODBC3_ALL_FUNCTIONS_SIZE];
    ODBCFunctionsHelper::GetFunctionsODBC3(bitmap);
    const std::set<std::string> exported = ExportedAnsiNames();
    // Exported for applications of older versions, not reported as ODBC 3 functions.
    const std::set<std::string> exportedOnly = {"SQLSetPos", "SQLSetStmtOption"};
    // Answered by the driver manager itself.
    const std::set<SQLUSMALLINT> managerOnly = {SQL_API_SQLDATASOURCES, SQL_API_SQLDRIVERS};

    for (const std::string& name : exported)
    {
        auto id = FunctionIds().find(name);
        ASSERT_NE(id, FunctionIds().end()) << name;
        // Every exported name must be reported as existing, except the names in exportedOnly,
        // which must be reported as absent.
        EXPECT_EQ(!exportedOnly.count(name), SQL_FUNC_EXISTS(bitmap, id->second) == SQL_TRUE) << name;
    }
    std::set<SQLUSMALLINT> exportedIds;
    for (const std::string& name : exported)
        exportedIds.insert(FunctionIds().at(name));
    // SQL_API_ODBC3_ALL_FUNCTIONS_SIZE is 250 words of 16 bits, so identifiers 0 to 3999 cover the
    // whole bitmap.
    for (SQLUSMALLINT id = 0; id < 4000; ++id)
    {
        if (SQL_FUNC_EXISTS(bitmap, id) == SQL_TRUE)
        {
            EXPECT_TRUE(exportedIds.count(id) || managerOnly.count(id)) << id;
        }
    }
}
