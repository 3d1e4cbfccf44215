// The driver's ODBC entry points, one row each:
// X(name, ordinal, frame, body, target, (parameters), (arguments))
//   ordinal  the export ordinal of the function (0 for SQLCancelHandle, which has none of its own);
//   frame    FRAME_STANDARD, FRAME_RELAXED (answers quietly while the driver is down and the
//            relaxed-unload setting is on) or FRAME_OWN (the function builds its frame itself);
//   body     BODY_TASK: the task dispatcher with the task class `target`; BODY_HANDLER: the
//            direct handler `target` on the calling thread; BODY_OWN: written by hand.
// The rows are the oracle of the export test and must agree with cmake/nimbuswayodbc.map.
#pragma once

#include <iterator>

// Each row is a single X call, and its parameter and argument lists sit in their own parentheses
// so that their inner commas stay inside one macro argument. A consumer can then paste `params` as
// a declaration and `args` as the argument list of a call to `target`, so both lists must name the
// same parameters in the same order. Only SQLDisconnect uses FRAME_RELAXED. SQLAllocHandle,
// SQLFreeHandle and SQLFreeStmt are the only FRAME_OWN rows, and each of them is also BODY_OWN
// with target `none`. The narrow rows come first and their ordinals rise from 1 to 59, with
// SQLCancelHandle's 0 placed after SQLCancel. The wide rows follow with ordinals 100 to 130. A
// wide row passes template argument 1 to the same task template that its narrow row instantiates
// with 0, for example SQLTablesTask<0> and SQLTablesTask<1>. A task class without a template
// argument, such as SQLGetTypeInfoTask, is shared by both forms. A wide handler has its own name
// ending in W.
#define CORVO_ODBC_EXPORTS(X)                                                                                          \
    X(SQLAllocHandle, 1, FRAME_OWN, BODY_OWN, none,                                                                    \
      (SQLSMALLINT HandleType, SQLHANDLE InputHandle, SQLHANDLE * OutputHandle),                                       \
      (HandleType, InputHandle, OutputHandle))                                                                         \
    X(SQLBindCol, 2, FRAME_STANDARD, BODY_HANDLER, HandleBindCol,                                                      \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType, SQLPOINTER TargetValue,            \
       SQLLEN BufferLength, SQLLEN * StrLen_or_Ind),                                                                   \
      (StatementHandle, ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind))                           \
    X(SQLBindParameter, 3, FRAME_STANDARD, BODY_HANDLER, HandleBindParameter,                                          \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber, SQLSMALLINT InputOutputType, SQLSMALLINT ValueType,     \
       SQLSMALLINT ParameterType, SQLULEN ColumnSize, SQLSMALLINT DecimalDigits, SQLPOINTER ParameterValue,            \
       SQLLEN BufferLength, SQLLEN * StrLen_or_Ind),                                                                   \
      (StatementHandle, ParameterNumber, InputOutputType, ValueType, ParameterType, ColumnSize, DecimalDigits,         \
       ParameterValue, BufferLength, StrLen_or_Ind))                                                                   \
    X(SQLBrowseConnect, 4, FRAME_STANDARD, BODY_TASK, SQLBrowseConnectTask<0>,                                         \
      (SQLHDBC ConnectionHandle, SQLCHAR * InConnectionString, SQLSMALLINT StringLength1,                              \
       SQLCHAR * OutConnectionString, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength2Ptr),                       \
      (ConnectionHandle, InConnectionString, StringLength1, OutConnectionString, BufferLength, StringLength2Ptr))      \
    X(SQLCancel, 5, FRAME_STANDARD, BODY_HANDLER, HandleCancel, (SQLHSTMT StatementHandle), (StatementHandle))         \
    X(SQLCancelHandle, 0, FRAME_STANDARD, BODY_HANDLER, HandleCancelHandle,                                            \
      (SQLSMALLINT HandleType, SQLHANDLE InputHandle), (HandleType, InputHandle))                                      \
    X(SQLCloseCursor, 6, FRAME_STANDARD, BODY_HANDLER, HandleCloseCursor, (SQLHSTMT StatementHandle),                  \
      (StatementHandle))                                                                                               \
    X(SQLColAttribute, 7, FRAME_STANDARD, BODY_TASK, SQLColAttributeTask<0>,                                           \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLUSMALLINT FieldIdentifier,                              \
       SQLPOINTER CharacterAttribute, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength,                            \
       SQLLEN * NumericAttribute),                                                                                     \
      (StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute, BufferLength, StringLength,                 \
       NumericAttribute))                                                                                              \
    X(SQLColumnPrivileges, 8, FRAME_STANDARD, BODY_TASK, SQLColumnPrivilegesTask<0>,                                   \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * TableName, SQLSMALLINT NameLength3, SQLCHAR * ColumnName,                    \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, ColumnName,         \
       NameLength4))                                                                                                   \
    X(SQLColumns, 9, FRAME_STANDARD, BODY_TASK, SQLColumnsTask<0>,                                                     \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * TableName, SQLSMALLINT NameLength3, SQLCHAR * ColumnName,                    \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, ColumnName,         \
       NameLength4))                                                                                                   \
    X(SQLConnect, 10, FRAME_STANDARD, BODY_TASK, SQLConnectTask<0>,                                                    \
      (SQLHDBC ConnectionHandle, SQLCHAR * ServerName, SQLSMALLINT NameLength1, SQLCHAR * UserName,                    \
       SQLSMALLINT NameLength2, SQLCHAR * Authentication, SQLSMALLINT NameLength3),                                    \
      (ConnectionHandle, ServerName, NameLength1, UserName, NameLength2, Authentication, NameLength3))                 \
    X(SQLCopyDesc, 11, FRAME_STANDARD, BODY_HANDLER, HandleCopyDesc,                                                   \
      (SQLHDESC SourceDescHandle, SQLHDESC TargetDescHandle), (SourceDescHandle, TargetDescHandle))                    \
    X(SQLDescribeCol, 12, FRAME_STANDARD, BODY_TASK, SQLDescribeColTask<0>,                                            \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLCHAR * ColumnName, SQLSMALLINT BufferLength,            \
       SQLSMALLINT * NameLength, SQLSMALLINT * DataType, SQLULEN * ColumnSize, SQLSMALLINT * DecimalDigits,            \
       SQLSMALLINT * Nullable),                                                                                        \
      (StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength, DataType, ColumnSize, DecimalDigits,       \
       Nullable))                                                                                                      \
    X(SQLDescribeParam, 13, FRAME_STANDARD, BODY_TASK, SQLDescribeParamTask,                                           \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ParameterNumber, SQLSMALLINT * DataType, SQLULEN * ParameterSize,        \
       SQLSMALLINT * DecimalDigits, SQLSMALLINT * Nullable),                                                           \
      (StatementHandle, ParameterNumber, DataType, ParameterSize, DecimalDigits, Nullable))                            \
    X(SQLDisconnect, 14, FRAME_RELAXED, BODY_TASK, SQLDisconnectTask, (SQLHDBC ConnectionHandle), (ConnectionHandle))  \
    X(SQLDriverConnect, 15, FRAME_STANDARD, BODY_TASK, SQLDriverConnectTask<0>,                                        \
      (SQLHDBC ConnectionHandle, SQLHWND WindowHandle, SQLCHAR * InConnectionString, SQLSMALLINT StringLength1,        \
       SQLCHAR * OutConnectionString, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength2Ptr,                        \
       SQLUSMALLINT DriverCompletion),                                                                                 \
      (ConnectionHandle, WindowHandle, InConnectionString, StringLength1, OutConnectionString, BufferLength,           \
       StringLength2Ptr, DriverCompletion))                                                                            \
    X(SQLEndTran, 16, FRAME_STANDARD, BODY_HANDLER, HandleEndTran,                                                     \
      (SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT CompletionType), (HandleType, Handle, CompletionType))    \
    X(SQLExecDirect, 17, FRAME_STANDARD, BODY_TASK, SQLExecDirectTask<0>,                                              \
      (SQLHSTMT StatementHandle, SQLCHAR * StatementText, SQLINTEGER TextLength),                                      \
      (StatementHandle, StatementText, TextLength))                                                                    \
    X(SQLExecute, 18, FRAME_STANDARD, BODY_TASK, SQLExecuteTask, (SQLHSTMT StatementHandle), (StatementHandle))        \
    X(SQLExtendedFetch, 19, FRAME_STANDARD, BODY_HANDLER, HandleExtendedFetch,                                         \
      (SQLHSTMT StatementHandle, SQLUSMALLINT FetchOrientation, SQLLEN FetchOffset, SQLULEN * RowCountPtr,             \
       SQLUSMALLINT * RowStatusArray),                                                                                 \
      (StatementHandle, FetchOrientation, FetchOffset, RowCountPtr, RowStatusArray))                                   \
    X(SQLFetch, 20, FRAME_STANDARD, BODY_TASK, SQLFetchTask, (SQLHSTMT StatementHandle), (StatementHandle))            \
    X(SQLFetchScroll, 21, FRAME_STANDARD, BODY_TASK, SQLFetchScrollTask,                                               \
      (SQLHSTMT StatementHandle, SQLSMALLINT FetchOrientation, SQLLEN FetchOffset),                                    \
      (StatementHandle, FetchOrientation, FetchOffset))                                                                \
    X(SQLForeignKeys, 22, FRAME_STANDARD, BODY_TASK, SQLForeignKeysTask<0>,                                            \
      (SQLHSTMT StatementHandle, SQLCHAR * PKCatalogName, SQLSMALLINT NameLength1, SQLCHAR * PKSchemaName,             \
       SQLSMALLINT NameLength2, SQLCHAR * PKTableName, SQLSMALLINT NameLength3, SQLCHAR * FKCatalogName,               \
       SQLSMALLINT NameLength4, SQLCHAR * FKSchemaName, SQLSMALLINT NameLength5, SQLCHAR * FKTableName,                \
       SQLSMALLINT NameLength6),                                                                                       \
      (StatementHandle, PKCatalogName, NameLength1, PKSchemaName, NameLength2, PKTableName, NameLength3,               \
       FKCatalogName, NameLength4, FKSchemaName, NameLength5, FKTableName, NameLength6))                               \
    X(SQLFreeHandle, 23, FRAME_OWN, BODY_OWN, none, (SQLSMALLINT HandleType, SQLHANDLE Handle), (HandleType, Handle))  \
    X(SQLFreeStmt, 24, FRAME_OWN, BODY_OWN, none, (SQLHSTMT StatementHandle, SQLUSMALLINT Option),                     \
      (StatementHandle, Option))                                                                                       \
    X(SQLGetConnectAttr, 25, FRAME_STANDARD, BODY_HANDLER, HandleGetConnectAttr,                                       \
      (SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,                      \
       SQLINTEGER * StringLength),                                                                                     \
      (ConnectionHandle, Attribute, Value, BufferLength, StringLength))                                                \
    X(SQLGetCursorName, 26, FRAME_STANDARD, BODY_HANDLER, HandleGetCursorName,                                         \
      (SQLHSTMT StatementHandle, SQLCHAR * CursorName, SQLSMALLINT BufferLength, SQLSMALLINT * NameLength),            \
      (StatementHandle, CursorName, BufferLength, NameLength))                                                         \
    X(SQLGetData, 27, FRAME_STANDARD, BODY_HANDLER, HandleGetData,                                                     \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLSMALLINT TargetType, SQLPOINTER TargetValue,            \
       SQLLEN BufferLength, SQLLEN * StrLen_or_Ind),                                                                   \
      (StatementHandle, ColumnNumber, TargetType, TargetValue, BufferLength, StrLen_or_Ind))                           \
    X(SQLGetDescField, 28, FRAME_STANDARD, BODY_HANDLER, HandleGetDescField,                                           \
      (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier, SQLPOINTER Value,                \
       SQLINTEGER BufferLength, SQLINTEGER * StringLength),                                                            \
      (DescriptorHandle, RecNumber, FieldIdentifier, Value, BufferLength, StringLength))                               \
    X(SQLGetDescRec, 29, FRAME_STANDARD, BODY_HANDLER, HandleGetDescRec,                                               \
      (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLCHAR * Name, SQLSMALLINT BufferLength,                     \
       SQLSMALLINT * StringLength, SQLSMALLINT * Type, SQLSMALLINT * SubType, SQLLEN * Length,                         \
       SQLSMALLINT * Precision, SQLSMALLINT * Scale, SQLSMALLINT * Nullable),                                          \
      (DescriptorHandle, RecNumber, Name, BufferLength, StringLength, Type, SubType, Length, Precision, Scale,         \
       Nullable))                                                                                                      \
    X(SQLGetDiagField, 30, FRAME_STANDARD, BODY_HANDLER, HandleGetDiagField,                                           \
      (SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLSMALLINT DiagIdentifier,                    \
       SQLPOINTER DiagInfo, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength),                                     \
      (HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength, StringLength))                           \
    X(SQLGetDiagRec, 31, FRAME_STANDARD, BODY_HANDLER, HandleGetDiagRec,                                               \
      (SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLCHAR * Sqlstate, SQLINTEGER * NativeError,  \
       SQLCHAR * MessageText, SQLSMALLINT BufferLength, SQLSMALLINT * TextLength),                                     \
      (HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength, TextLength))                   \
    X(SQLGetEnvAttr, 32, FRAME_STANDARD, BODY_HANDLER, HandleGetEnvAttr,                                               \
      (SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,                     \
       SQLINTEGER * StringLength),                                                                                     \
      (EnvironmentHandle, Attribute, Value, BufferLength, StringLength))                                               \
    X(SQLGetFunctions, 33, FRAME_STANDARD, BODY_HANDLER, HandleGetFunctions,                                           \
      (SQLHDBC ConnectionHandle, SQLUSMALLINT FunctionId, SQLUSMALLINT * Supported),                                   \
      (ConnectionHandle, FunctionId, Supported))                                                                       \
    X(SQLGetInfo, 34, FRAME_STANDARD, BODY_HANDLER, HandleGetInfo,                                                     \
      (SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue, SQLSMALLINT BufferLength,                \
       SQLSMALLINT * StringLength),                                                                                    \
      (ConnectionHandle, InfoType, InfoValue, BufferLength, StringLength))                                             \
    X(SQLGetStmtAttr, 35, FRAME_STANDARD, BODY_HANDLER, HandleGetStmtAttr,                                             \
      (SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,                      \
       SQLINTEGER * StringLength),                                                                                     \
      (StatementHandle, Attribute, Value, BufferLength, StringLength))                                                 \
    X(SQLGetTypeInfo, 36, FRAME_STANDARD, BODY_TASK, SQLGetTypeInfoTask,                                               \
      (SQLHSTMT StatementHandle, SQLSMALLINT DataType), (StatementHandle, DataType))                                   \
    X(SQLMoreResults, 37, FRAME_STANDARD, BODY_TASK, SQLMoreResultsTask, (SQLHSTMT StatementHandle),                   \
      (StatementHandle))                                                                                               \
    X(SQLNativeSql, 38, FRAME_STANDARD, BODY_HANDLER, HandleNativeSql,                                                 \
      (SQLHDBC ConnectionHandle, SQLCHAR * InStatementText, SQLINTEGER TextLength1, SQLCHAR * OutStatementText,        \
       SQLINTEGER BufferLength, SQLINTEGER * TextLength2Ptr),                                                          \
      (ConnectionHandle, InStatementText, TextLength1, OutStatementText, BufferLength, TextLength2Ptr))                \
    X(SQLNumParams, 39, FRAME_STANDARD, BODY_TASK, SQLNumParamsTask,                                                   \
      (SQLHSTMT StatementHandle, SQLSMALLINT * ParameterCountPtr), (StatementHandle, ParameterCountPtr))               \
    X(SQLNumResultCols, 40, FRAME_STANDARD, BODY_TASK, SQLNumResultColsTask,                                           \
      (SQLHSTMT StatementHandle, SQLSMALLINT * ColumnCountPtr), (StatementHandle, ColumnCountPtr))                     \
    X(SQLParamData, 41, FRAME_STANDARD, BODY_TASK, SQLParamDataTask,                                                   \
      (SQLHSTMT StatementHandle, SQLPOINTER * ValuePtrPtr), (StatementHandle, ValuePtrPtr))                            \
    X(SQLPrepare, 42, FRAME_STANDARD, BODY_TASK, SQLPrepareTask<0>,                                                    \
      (SQLHSTMT StatementHandle, SQLCHAR * StatementText, SQLINTEGER TextLength),                                      \
      (StatementHandle, StatementText, TextLength))                                                                    \
    X(SQLPrimaryKeys, 43, FRAME_STANDARD, BODY_TASK, SQLPrimaryKeysTask<0>,                                            \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * TableName, SQLSMALLINT NameLength3),                                         \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3))                    \
    X(SQLProcedureColumns, 44, FRAME_STANDARD, BODY_TASK, SQLProcedureColumnsTask<0>,                                  \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * ProcName, SQLSMALLINT NameLength3, SQLCHAR * ColumnName,                     \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, ProcName, NameLength3, ColumnName,          \
       NameLength4))                                                                                                   \
    X(SQLProcedures, 45, FRAME_STANDARD, BODY_TASK, SQLProceduresTask<0>,                                              \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * ProcName, SQLSMALLINT NameLength3),                                          \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, ProcName, NameLength3))                     \
    X(SQLPutData, 46, FRAME_STANDARD, BODY_TASK, SQLPutDataTask,                                                       \
      (SQLHSTMT StatementHandle, SQLPOINTER DataPtr, SQLLEN StrLen_or_Ind), (StatementHandle, DataPtr, StrLen_or_Ind)) \
    X(SQLRowCount, 47, FRAME_STANDARD, BODY_HANDLER, HandleRowCount, (SQLHSTMT StatementHandle, SQLLEN * RowCount),    \
      (StatementHandle, RowCount))                                                                                     \
    X(SQLSetConnectAttr, 48, FRAME_STANDARD, BODY_TASK, SQLSetConnectAttrTask<0>,                                      \
      (SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength),                     \
      (ConnectionHandle, Attribute, Value, StringLength))                                                              \
    X(SQLSetCursorName, 49, FRAME_STANDARD, BODY_HANDLER, HandleSetCursorName,                                         \
      (SQLHSTMT StatementHandle, SQLCHAR * CursorName, SQLSMALLINT NameLength),                                        \
      (StatementHandle, CursorName, NameLength))                                                                       \
    X(SQLSetDescField, 50, FRAME_STANDARD, BODY_HANDLER, HandleSetDescField,                                           \
      (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier, SQLPOINTER Value,                \
       SQLINTEGER BufferLength),                                                                                       \
      (DescriptorHandle, RecNumber, FieldIdentifier, Value, BufferLength))                                             \
    X(SQLSetDescRec, 51, FRAME_STANDARD, BODY_HANDLER, HandleSetDescRec,                                               \
      (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT Type, SQLSMALLINT SubType, SQLLEN Length,         \
       SQLSMALLINT Precision, SQLSMALLINT Scale, SQLPOINTER Data, SQLLEN * StringLength, SQLLEN * Indicator),          \
      (DescriptorHandle, RecNumber, Type, SubType, Length, Precision, Scale, Data, StringLength, Indicator))           \
    X(SQLSetEnvAttr, 52, FRAME_STANDARD, BODY_HANDLER, HandleSetEnvAttr,                                               \
      (SQLHENV EnvironmentHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength),                    \
      (EnvironmentHandle, Attribute, Value, StringLength))                                                             \
    X(SQLSetPos, 53, FRAME_STANDARD, BODY_TASK, SQLSetPosTask,                                                         \
      (SQLHSTMT StatementHandle, SQLSETPOSIROW RowNumber, SQLUSMALLINT Operation, SQLUSMALLINT LockType),              \
      (StatementHandle, RowNumber, Operation, LockType))                                                               \
    X(SQLSetStmtAttr, 54, FRAME_STANDARD, BODY_HANDLER, HandleSetStmtAttr,                                             \
      (SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength),                     \
      (StatementHandle, Attribute, Value, StringLength))                                                               \
    X(SQLSetStmtOption, 55, FRAME_STANDARD, BODY_HANDLER, HandleSetStmtOption,                                         \
      (SQLHSTMT StatementHandle, SQLUSMALLINT Option, SQLULEN Value), (StatementHandle, Option, Value))                \
    X(SQLSpecialColumns, 56, FRAME_STANDARD, BODY_TASK, SQLSpecialColumnsTask<0>,                                      \
      (SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType, SQLCHAR * CatalogName, SQLSMALLINT NameLength1,          \
       SQLCHAR * SchemaName, SQLSMALLINT NameLength2, SQLCHAR * TableName, SQLSMALLINT NameLength3,                    \
       SQLUSMALLINT Scope, SQLUSMALLINT Nullable),                                                                     \
      (StatementHandle, IdentifierType, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3,     \
       Scope, Nullable))                                                                                               \
    X(SQLStatistics, 57, FRAME_STANDARD, BODY_TASK, SQLStatisticsTask<0>,                                              \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * TableName, SQLSMALLINT NameLength3, SQLUSMALLINT Unique,                     \
       SQLUSMALLINT Reserved),                                                                                         \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, Unique, Reserved))  \
    X(SQLTablePrivileges, 58, FRAME_STANDARD, BODY_TASK, SQLTablePrivilegesTask<0>,                                    \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * TableName, SQLSMALLINT NameLength3),                                         \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3))                    \
    X(SQLTables, 59, FRAME_STANDARD, BODY_TASK, SQLTablesTask<0>,                                                      \
      (SQLHSTMT StatementHandle, SQLCHAR * CatalogName, SQLSMALLINT NameLength1, SQLCHAR * SchemaName,                 \
       SQLSMALLINT NameLength2, SQLCHAR * TableName, SQLSMALLINT NameLength3, SQLCHAR * TableType,                     \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, TableType,          \
       NameLength4))                                                                                                   \
    X(SQLBrowseConnectW, 100, FRAME_STANDARD, BODY_TASK, SQLBrowseConnectTask<1>,                                      \
      (SQLHDBC ConnectionHandle, SQLWCHAR * InConnectionString, SQLSMALLINT StringLength1,                             \
       SQLWCHAR * OutConnectionString, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength2Ptr),                      \
      (ConnectionHandle, InConnectionString, StringLength1, OutConnectionString, BufferLength, StringLength2Ptr))      \
    X(SQLColAttributeW, 101, FRAME_STANDARD, BODY_TASK, SQLColAttributeTask<1>,                                        \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLUSMALLINT FieldIdentifier,                              \
       SQLPOINTER CharacterAttribute, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength,                            \
       SQLLEN * NumericAttribute),                                                                                     \
      (StatementHandle, ColumnNumber, FieldIdentifier, CharacterAttribute, BufferLength, StringLength,                 \
       NumericAttribute))                                                                                              \
    X(SQLColumnPrivilegesW, 102, FRAME_STANDARD, BODY_TASK, SQLColumnPrivilegesTask<1>,                                \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * TableName, SQLSMALLINT NameLength3, SQLWCHAR * ColumnName,                  \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, ColumnName,         \
       NameLength4))                                                                                                   \
    X(SQLColumnsW, 103, FRAME_STANDARD, BODY_TASK, SQLColumnsTask<1>,                                                  \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * TableName, SQLSMALLINT NameLength3, SQLWCHAR * ColumnName,                  \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, ColumnName,         \
       NameLength4))                                                                                                   \
    X(SQLConnectW, 104, FRAME_STANDARD, BODY_TASK, SQLConnectTask<1>,                                                  \
      (SQLHDBC ConnectionHandle, SQLWCHAR * ServerName, SQLSMALLINT NameLength1, SQLWCHAR * UserName,                  \
       SQLSMALLINT NameLength2, SQLWCHAR * Authentication, SQLSMALLINT NameLength3),                                   \
      (ConnectionHandle, ServerName, NameLength1, UserName, NameLength2, Authentication, NameLength3))                 \
    X(SQLDescribeColW, 105, FRAME_STANDARD, BODY_TASK, SQLDescribeColTask<1>,                                          \
      (SQLHSTMT StatementHandle, SQLUSMALLINT ColumnNumber, SQLWCHAR * ColumnName, SQLSMALLINT BufferLength,           \
       SQLSMALLINT * NameLength, SQLSMALLINT * DataType, SQLULEN * ColumnSize, SQLSMALLINT * DecimalDigits,            \
       SQLSMALLINT * Nullable),                                                                                        \
      (StatementHandle, ColumnNumber, ColumnName, BufferLength, NameLength, DataType, ColumnSize, DecimalDigits,       \
       Nullable))                                                                                                      \
    X(SQLDriverConnectW, 106, FRAME_STANDARD, BODY_TASK, SQLDriverConnectTask<1>,                                      \
      (SQLHDBC ConnectionHandle, SQLHWND WindowHandle, SQLWCHAR * InConnectionString, SQLSMALLINT StringLength1,       \
       SQLWCHAR * OutConnectionString, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength2Ptr,                       \
       SQLUSMALLINT DriverCompletion),                                                                                 \
      (ConnectionHandle, WindowHandle, InConnectionString, StringLength1, OutConnectionString, BufferLength,           \
       StringLength2Ptr, DriverCompletion))                                                                            \
    X(SQLExecDirectW, 107, FRAME_STANDARD, BODY_TASK, SQLExecDirectTask<1>,                                            \
      (SQLHSTMT StatementHandle, SQLWCHAR * StatementText, SQLINTEGER TextLength),                                     \
      (StatementHandle, StatementText, TextLength))                                                                    \
    X(SQLForeignKeysW, 108, FRAME_STANDARD, BODY_TASK, SQLForeignKeysTask<1>,                                          \
      (SQLHSTMT StatementHandle, SQLWCHAR * PKCatalogName, SQLSMALLINT NameLength1, SQLWCHAR * PKSchemaName,           \
       SQLSMALLINT NameLength2, SQLWCHAR * PKTableName, SQLSMALLINT NameLength3, SQLWCHAR * FKCatalogName,             \
       SQLSMALLINT NameLength4, SQLWCHAR * FKSchemaName, SQLSMALLINT NameLength5, SQLWCHAR * FKTableName,              \
       SQLSMALLINT NameLength6),                                                                                       \
      (StatementHandle, PKCatalogName, NameLength1, PKSchemaName, NameLength2, PKTableName, NameLength3,               \
       FKCatalogName, NameLength4, FKSchemaName, NameLength5, FKTableName, NameLength6))                               \
    X(SQLGetCursorNameW, 109, FRAME_STANDARD, BODY_HANDLER, HandleGetCursorNameW,                                      \
      (SQLHSTMT StatementHandle, SQLWCHAR * CursorName, SQLSMALLINT BufferLength, SQLSMALLINT * NameLength),           \
      (StatementHandle, CursorName, BufferLength, NameLength))                                                         \
    X(SQLGetConnectAttrW, 110, FRAME_STANDARD, BODY_HANDLER, HandleGetConnectAttrW,                                    \
      (SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,                      \
       SQLINTEGER * StringLength),                                                                                     \
      (ConnectionHandle, Attribute, Value, BufferLength, StringLength))                                                \
    X(SQLGetDescFieldW, 111, FRAME_STANDARD, BODY_HANDLER, HandleGetDescFieldW,                                        \
      (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier, SQLPOINTER Value,                \
       SQLINTEGER BufferLength, SQLINTEGER * StringLength),                                                            \
      (DescriptorHandle, RecNumber, FieldIdentifier, Value, BufferLength, StringLength))                               \
    X(SQLGetDescRecW, 112, FRAME_STANDARD, BODY_HANDLER, HandleGetDescRecW,                                            \
      (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLWCHAR * Name, SQLSMALLINT BufferLength,                    \
       SQLSMALLINT * StringLength, SQLSMALLINT * Type, SQLSMALLINT * SubType, SQLLEN * Length,                         \
       SQLSMALLINT * Precision, SQLSMALLINT * Scale, SQLSMALLINT * Nullable),                                          \
      (DescriptorHandle, RecNumber, Name, BufferLength, StringLength, Type, SubType, Length, Precision, Scale,         \
       Nullable))                                                                                                      \
    X(SQLGetDiagFieldW, 113, FRAME_STANDARD, BODY_HANDLER, HandleGetDiagFieldW,                                        \
      (SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLSMALLINT DiagIdentifier,                    \
       SQLPOINTER DiagInfo, SQLSMALLINT BufferLength, SQLSMALLINT * StringLength),                                     \
      (HandleType, Handle, RecNumber, DiagIdentifier, DiagInfo, BufferLength, StringLength))                           \
    X(SQLGetDiagRecW, 114, FRAME_STANDARD, BODY_HANDLER, HandleGetDiagRecW,                                            \
      (SQLSMALLINT HandleType, SQLHANDLE Handle, SQLSMALLINT RecNumber, SQLWCHAR * Sqlstate, SQLINTEGER * NativeError, \
       SQLWCHAR * MessageText, SQLSMALLINT BufferLength, SQLSMALLINT * TextLength),                                    \
      (HandleType, Handle, RecNumber, Sqlstate, NativeError, MessageText, BufferLength, TextLength))                   \
    X(SQLGetInfoW, 115, FRAME_STANDARD, BODY_HANDLER, HandleGetInfoW,                                                  \
      (SQLHDBC ConnectionHandle, SQLUSMALLINT InfoType, SQLPOINTER InfoValue, SQLSMALLINT BufferLength,                \
       SQLSMALLINT * StringLength),                                                                                    \
      (ConnectionHandle, InfoType, InfoValue, BufferLength, StringLength))                                             \
    X(SQLGetStmtAttrW, 116, FRAME_STANDARD, BODY_HANDLER, HandleGetStmtAttrW,                                          \
      (SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER BufferLength,                      \
       SQLINTEGER * StringLength),                                                                                     \
      (StatementHandle, Attribute, Value, BufferLength, StringLength))                                                 \
    X(SQLGetTypeInfoW, 117, FRAME_STANDARD, BODY_TASK, SQLGetTypeInfoTask,                                             \
      (SQLHSTMT StatementHandle, SQLSMALLINT DataType), (StatementHandle, DataType))                                   \
    X(SQLNativeSqlW, 118, FRAME_STANDARD, BODY_HANDLER, HandleNativeSqlW,                                              \
      (SQLHDBC ConnectionHandle, SQLWCHAR * InStatementText, SQLINTEGER TextLength1, SQLWCHAR * OutStatementText,      \
       SQLINTEGER BufferLength, SQLINTEGER * TextLength2Ptr),                                                          \
      (ConnectionHandle, InStatementText, TextLength1, OutStatementText, BufferLength, TextLength2Ptr))                \
    X(SQLPrepareW, 119, FRAME_STANDARD, BODY_TASK, SQLPrepareTask<1>,                                                  \
      (SQLHSTMT StatementHandle, SQLWCHAR * StatementText, SQLINTEGER TextLength),                                     \
      (StatementHandle, StatementText, TextLength))                                                                    \
    X(SQLPrimaryKeysW, 120, FRAME_STANDARD, BODY_TASK, SQLPrimaryKeysTask<1>,                                          \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * TableName, SQLSMALLINT NameLength3),                                        \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3))                    \
    X(SQLProcedureColumnsW, 121, FRAME_STANDARD, BODY_TASK, SQLProcedureColumnsTask<1>,                                \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * ProcName, SQLSMALLINT NameLength3, SQLWCHAR * ColumnName,                   \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, ProcName, NameLength3, ColumnName,          \
       NameLength4))                                                                                                   \
    X(SQLProceduresW, 122, FRAME_STANDARD, BODY_TASK, SQLProceduresTask<1>,                                            \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * ProcName, SQLSMALLINT NameLength3),                                         \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, ProcName, NameLength3))                     \
    X(SQLSetConnectAttrW, 123, FRAME_STANDARD, BODY_TASK, SQLSetConnectAttrTask<1>,                                    \
      (SQLHDBC ConnectionHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength),                     \
      (ConnectionHandle, Attribute, Value, StringLength))                                                              \
    X(SQLSetCursorNameW, 124, FRAME_STANDARD, BODY_HANDLER, HandleSetCursorNameW,                                      \
      (SQLHSTMT StatementHandle, SQLWCHAR * CursorName, SQLSMALLINT NameLength),                                       \
      (StatementHandle, CursorName, NameLength))                                                                       \
    X(SQLSetDescFieldW, 125, FRAME_STANDARD, BODY_HANDLER, HandleSetDescFieldW,                                        \
      (SQLHDESC DescriptorHandle, SQLSMALLINT RecNumber, SQLSMALLINT FieldIdentifier, SQLPOINTER Value,                \
       SQLINTEGER BufferLength),                                                                                       \
      (DescriptorHandle, RecNumber, FieldIdentifier, Value, BufferLength))                                             \
    X(SQLSetStmtAttrW, 126, FRAME_STANDARD, BODY_HANDLER, HandleSetStmtAttrW,                                          \
      (SQLHSTMT StatementHandle, SQLINTEGER Attribute, SQLPOINTER Value, SQLINTEGER StringLength),                     \
      (StatementHandle, Attribute, Value, StringLength))                                                               \
    X(SQLSpecialColumnsW, 127, FRAME_STANDARD, BODY_TASK, SQLSpecialColumnsTask<1>,                                    \
      (SQLHSTMT StatementHandle, SQLUSMALLINT IdentifierType, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1,         \
       SQLWCHAR * SchemaName, SQLSMALLINT NameLength2, SQLWCHAR * TableName, SQLSMALLINT NameLength3,                  \
       SQLUSMALLINT Scope, SQLUSMALLINT Nullable),                                                                     \
      (StatementHandle, IdentifierType, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3,     \
       Scope, Nullable))                                                                                               \
    X(SQLStatisticsW, 128, FRAME_STANDARD, BODY_TASK, SQLStatisticsTask<1>,                                            \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * TableName, SQLSMALLINT NameLength3, SQLUSMALLINT Unique,                    \
       SQLUSMALLINT Reserved),                                                                                         \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, Unique, Reserved))  \
    X(SQLTablePrivilegesW, 129, FRAME_STANDARD, BODY_TASK, SQLTablePrivilegesTask<1>,                                  \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * TableName, SQLSMALLINT NameLength3),                                        \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3))                    \
    X(SQLTablesW, 130, FRAME_STANDARD, BODY_TASK, SQLTablesTask<1>,                                                    \
      (SQLHSTMT StatementHandle, SQLWCHAR * CatalogName, SQLSMALLINT NameLength1, SQLWCHAR * SchemaName,               \
       SQLSMALLINT NameLength2, SQLWCHAR * TableName, SQLSMALLINT NameLength3, SQLWCHAR * TableType,                   \
       SQLSMALLINT NameLength4),                                                                                       \
      (StatementHandle, CatalogName, NameLength1, SchemaName, NameLength2, TableName, NameLength3, TableType,          \
       NameLength4))

namespace Corvo::ODBC::CInterface {
// The names of the rows in table order, for tests and tools that compare them with the library.
#define CORVO_ODBC_EXPORT_NAME(name, ordinal, frame, body, target, params, args) #name,
// `#name` turns each row's first argument into a string literal, and the trailing comma that every
// expansion leaves is legal in a braced initializer. The array therefore has one entry per row, in
// table order, and an index here matches the same index in EXPORT_ORDINALS. For example,
// EXPORT_NAMES[4] is "SQLCancel", EXPORT_NAMES[5] is "SQLCancelHandle" and EXPORT_NAMES[60] is
// "SQLBrowseConnectW". Adding, removing or reordering a row changes these indices for every later
// row.
inline constexpr const char* EXPORT_NAMES[] = {CORVO_ODBC_EXPORTS(CORVO_ODBC_EXPORT_NAME)};
#undef CORVO_ODBC_EXPORT_NAME

// Keeps only the second column of each row. The other columns are accepted and dropped, so the
// table itself needs no change when another view of it is generated.
#define CORVO_ODBC_EXPORT_ORDINAL(name, ordinal, frame, body, target, params, args) ordinal,
// Runs parallel to EXPORT_NAMES because both arrays expand the same table, so they always have the
// same length. Working down the table: indices 0 to 4 hold ordinals 1 to 5 and index 5 holds
// SQLCancelHandle's 0. From index 6 to 59 each ordinal equals its index (SQLCloseCursor is 6 and
// SQLTables is 59). From index 60 to 90 the ordinal is the index plus 40 (SQLBrowseConnectW is 100
// and SQLTablesW is 130). The value 0 appears at only one index, so a lookup by ordinal must not
// treat 0 as an ordinary ordinal.
inline constexpr int EXPORT_ORDINALS[] = {CORVO_ODBC_EXPORTS(CORVO_ODBC_EXPORT_ORDINAL)};
#undef CORVO_ODBC_EXPORT_ORDINAL

// 59 functions, 31 of them also in a wide form, and SQLCancelHandle.
static_assert(std::size(EXPORT_NAMES) == 59 + 31 + 1);
} // namespace Corvo::ODBC::CInterface
