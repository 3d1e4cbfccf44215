// The functions that run through the task dispatcher, one row each:
// X(configId, taskName, handleClass, sqlApiId, allowedAtStart)
// configId is the function's slot in AsyncConfig (rows are in that order), sqlApiId the function's
// number in ODBC's SQL_API list, which a pending task is compared by. Both forms of a function
// share the row. The connects complete at once even with asynchronous connection functions on, as
// ODBC lets a driver do: unixODBC's driver manager takes SQL_STILL_EXECUTING from a connect for a
// failure and loads the driver again and again.
#pragma once

#define CORVO_ODBC_TASK_FUNCTIONS(X)                                                                                   \
    X(0, SQLBrowseConnectTask, Connection, 55, false)                                                                  \
    X(1, SQLColAttributeTask, Statement, 6, true)                                                                      \
    X(2, SQLColumnPrivilegesTask, Statement, 56, true)                                                                 \
    X(3, SQLColumnsTask, Statement, 40, true)                                                                          \
    X(4, SQLConnectTask, Connection, 7, false)                                                                         \
    X(5, SQLDescribeColTask, Statement, 8, true)                                                                       \
    X(6, SQLDescribeParamTask, Statement, 58, true)                                                                    \
    X(7, SQLDisconnectTask, Connection, 9, true)                                                                       \
    X(8, SQLDriverConnectTask, Connection, 41, false)                                                                  \
    X(9, SQLEndTranTask, Connection, 1005, true)                                                                       \
    X(10, SQLExecDirectTask, Statement, 11, true)                                                                      \
    X(11, SQLExecuteTask, Statement, 12, true)                                                                         \
    X(12, SQLFetchScrollTask, Statement, 1021, true)                                                                   \
    X(13, SQLFetchTask, Statement, 13, true)                                                                           \
    X(14, SQLForeignKeysTask, Statement, 60, true)                                                                     \
    X(15, SQLGetDataTask, Statement, 43, true)                                                                         \
    X(16, SQLGetTypeInfoTask, Statement, 47, true)                                                                     \
    X(17, SQLMoreResultsTask, Statement, 61, true)                                                                     \
    X(18, SQLNumParamsTask, Statement, 63, false)                                                                      \
    X(19, SQLNumResultColsTask, Statement, 18, false)                                                                  \
    X(20, SQLParamDataTask, Statement, 48, true)                                                                       \
    X(21, SQLPrepareTask, Statement, 19, true)                                                                         \
    X(22, SQLPrimaryKeysTask, Statement, 65, true)                                                                     \
    X(23, SQLProcedureColumnsTask, Statement, 66, true)                                                                \
    X(24, SQLProceduresTask, Statement, 67, true)                                                                      \
    X(25, SQLPutDataTask, Statement, 49, true)                                                                         \
    X(26, SQLSetConnectAttrTask, Connection, 1016, true)                                                               \
    X(27, SQLSetPosTask, Statement, 68, true)                                                                          \
    X(28, SQLSpecialColumnsTask, Statement, 52, true)                                                                  \
    X(29, SQLStatisticsTask, Statement, 53, true)                                                                      \
    X(30, SQLTablePrivilegesTask, Statement, 70, true)                                                                 \
    X(31, SQLTablesTask, Statement, 54, true)
