// The task classes of the dispatched ODBC functions and their parameter packs. A pack holds the
// function's arguments after the handle, in the order and the types of the ODBC prototype; the
// export fills it and the dispatcher hands it to the class's DoSynchronously or to a new task.
// W = 1 is the class of the wide export, W = 0 of the ANSI one; functions without strings have
// one class for both.
#pragma once

#include <type_traits>
#include <vector>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "EncodingType.h"
#include "Task/ODBCTask.h"
#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::ODBC {
// Only declared here: the packs and the DoSynchronously methods use these handle classes through
// pointers alone, and each class below names one of them as the first template argument of
// ODBCTask.
class Connection;
class Statement;

// The string argument type of a form.
template <int W>
using TaskChar = std::conditional_t<W == 1, SQLWCHAR, SQLCHAR>;

// A name argument of a catalog function: its pointer and its length.
template <int W>
struct NameArgument
{
    // The pointer as the application passed it, so the pack holds no text of its own;
    // ConvertNamesToWide turns a null pointer into the NULL string rather than an empty one.
    TaskChar<W>* m_name;
    // The matching ODBC length argument, kept unchanged, so it may be SQL_NTS as well as a count;
    // only ConvertNamesToWide interprets it.
    SQLSMALLINT m_length;
};

// The names of a catalog call converted to corvo_wstring, in ODBC order; a null pointer gives the
// NULL string. W = 0 reads the application's encoding of the connection.
template <int W, size_t N>
void ConvertNamesToWide(const NameArgument<W> (&in_names)[N], Support::EncodingType in_encoding,
                        Support::corvo_wstring (&out_names)[N], bool in_cutLastAtNul);

// Gives a class the CONFIG_ID of its TASK_ID_ constant, pasted from the class name without W, so
// the ANSI and wide forms of one function get the same id, and a class whose name has no such
// constant fails to compile.
#define CORVO_TASK_IDENTITY(name) static constexpr int32_t CONFIG_ID = TASK_ID_##name;

// ----- Connection tasks --------------------------------------------------------------------------

template <int W>
class SQLBrowseConnectTask : public ODBCTask<Connection, SQLBrowseConnectTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLBrowseConnectTask)
    static constexpr int WIDE_FORM = W;
    // The arguments of SQLBrowseConnect after the connection handle: the input string and its
    // length, then the output buffer, its size and the place the returned length goes.
    struct TaskParameters
    {
        TaskChar<W>* m_inConnectionString;
        SQLSMALLINT m_stringLength1;
        TaskChar<W>* m_outConnectionString;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength2Ptr;
    };
    // Runs the function on the calling thread. The pack is const, but its output pointers still
    // point at writable application memory, so the results reach the application through them.
    static SQLRETURN DoSynchronously(Connection* in_connection, const TaskParameters& in_params);
};

template <int W>
class SQLConnectTask : public ODBCTask<Connection, SQLConnectTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLConnectTask)
    static constexpr int WIDE_FORM = W;
    // The three name and length pairs of SQLConnect in prototype order: data source, user,
    // authentication.
    struct TaskParameters
    {
        TaskChar<W>* m_serverName;
        SQLSMALLINT m_nameLength1;
        TaskChar<W>* m_userName;
        SQLSMALLINT m_nameLength2;
        TaskChar<W>* m_authentication;
        SQLSMALLINT m_nameLength3;
    };
    // Same contract as the other DoSynchronously methods: it runs on the caller's thread and hands
    // back the SQLRETURN.
    static SQLRETURN DoSynchronously(Connection* in_connection, const TaskParameters& in_params);
};

template <int W>
class SQLDriverConnectTask : public ODBCTask<Connection, SQLDriverConnectTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLDriverConnectTask)
    static constexpr int WIDE_FORM = W;
    // The arguments of SQLDriverConnect after the handle; m_driverCompletion stays last, after the
    // output buffer arguments, as in the prototype.
    struct TaskParameters
    {
        // The parent window for any prompt, kept as given; ODBC lets it be null when no dialog
        // will be shown.
        SQLHWND m_windowHandle;
        TaskChar<W>* m_inConnectionString;
        SQLSMALLINT m_stringLength1;
        TaskChar<W>* m_outConnectionString;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLength2Ptr;
        SQLUSMALLINT m_driverCompletion;
    };
    static SQLRETURN DoSynchronously(Connection* in_connection, const TaskParameters& in_params);
};

// Never runs as a task: setting a connection attribute always completes at once.
template <int W>
class SQLSetConnectAttrTask : public ODBCTask<Connection, SQLSetConnectAttrTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLSetConnectAttrTask)
    static constexpr int WIDE_FORM = W;
    // Read through IsNeverAsync below; this template is the only class here that declares it, so
    // only its two forms report true.
    static constexpr bool NEVER_ASYNC = true;
    struct TaskParameters
    {
        // The SQL_ATTR_ number that decides how m_valuePtr and m_stringLength are read.
        SQLINTEGER m_attribute;
        // Per ODBC, either a pointer to the value or, for integer attributes, the value itself
        // carried in the pointer, depending on m_attribute.
        SQLPOINTER m_valuePtr;
        // The value's length for string or binary attributes; ODBC ignores it for integer
        // attributes.
        SQLINTEGER m_stringLength;
    };
    static SQLRETURN DoSynchronously(Connection* in_connection, const TaskParameters& in_params);
};

// One class serves both exports because nothing in it holds a string, so it has no W and no
// WIDE_FORM.
class SQLDisconnectTask : public ODBCTask<Connection, SQLDisconnectTask>
{
public:
    CORVO_TASK_IDENTITY(SQLDisconnectTask)
    struct TaskParameters
    {};
    static SQLRETURN DoSynchronously(Connection* in_connection, const TaskParameters& in_params);
};

class SQLEndTranTask : public ODBCTask<Connection, SQLEndTranTask>
{
public:
    CORVO_TASK_IDENTITY(SQLEndTranTask)
    struct TaskParameters
    {
        // SQL_COMMIT or SQL_ROLLBACK; the handle type and handle of SQLEndTran are not stored,
        // because the task's handle is the connection.
        SQLSMALLINT m_completionType;
    };
    static SQLRETURN DoSynchronously(Connection* in_connection, const TaskParameters& in_params);
};

// ----- Statement tasks with two forms ------------------------------------------------------------

template <int W>
class SQLColAttributeTask : public ODBCTask<Statement, SQLColAttributeTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLColAttributeTask)
    static constexpr int WIDE_FORM = W;
    struct TaskParameters
    {
        SQLUSMALLINT m_columnNumber;
        SQLUSMALLINT m_fieldIdentifier;
        // An untyped pointer, unlike the TaskChar buffers of the other packs, because what it
        // receives depends on m_fieldIdentifier.
        SQLPOINTER m_characterAttributePtr;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_stringLengthPtr;
        // Receives the numeric attributes, as SQLLEN per the ODBC prototype.
        SQLLEN* m_numericAttributePtr;
    };
    static SQLRETURN DoSynchronously(Statement* in_statement, const TaskParameters& in_params);
};

template <int W>
class SQLDescribeColTask : public ODBCTask<Statement, SQLDescribeColTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLDescribeColTask)
    static constexpr int WIDE_FORM = W;
    struct TaskParameters
    {
        SQLUSMALLINT m_columnNumber;
        // Output buffer for the column name, in the character type of the form.
        TaskChar<W>* m_columnName;
        SQLSMALLINT m_bufferLength;
        SQLSMALLINT* m_nameLengthPtr;
        SQLSMALLINT* m_dataTypePtr;
        SQLULEN* m_columnSizePtr;
        SQLSMALLINT* m_decimalDigitsPtr;
        SQLSMALLINT* m_nullablePtr;
    };
    static SQLRETURN DoSynchronously(Statement* in_statement, const TaskParameters& in_params);
};

template <int W>
class SQLExecDirectTask : public ODBCTask<Statement, SQLExecDirectTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLExecDirectTask)
    static constexpr int WIDE_FORM = W;
    struct TaskParameters
    {
        // May be unterminated; m_textLength gives its length, or SQL_NTS for a terminated string.
        TaskChar<W>* m_statementText;
        SQLINTEGER m_textLength;
    };
    static SQLRETURN DoSynchronously(Statement* in_statement, const TaskParameters& in_params);
};

template <int W>
class SQLPrepareTask : public ODBCTask<Statement, SQLPrepareTask<W>>
{
public:
    CORVO_TASK_IDENTITY(SQLPrepareTask)
    static constexpr int WIDE_FORM = W;
    // Same layout as the pack of SQLExecDirectTask, since both functions take only the statement
    // text and its length.
    struct TaskParameters
    {
        TaskChar<W>* m_statementText;
        SQLINTEGER m_textLength;
    };
    static SQLRETURN DoSynchronously(Statement* in_statement, const TaskParameters& in_params);
};

// The catalog functions: N name arguments (pointer and length each), with the integer arguments
// of SQLSpecialColumns and SQLStatistics beside them.
#define CORVO_CATALOG_TASK(name, count, catalogId)                                                                     \
    template <int W>                                                                                                   \
    class name : public ODBCTask<Statement, name<W>>                                                                   \
    {                                                                                                                  \
    public:                                                                                                            \
        CORVO_TASK_IDENTITY(name)                                                                                      \
        static constexpr int WIDE_FORM = W;                                                                            \
        static constexpr size_t NAME_COUNT = count;                                                                    \
        static constexpr int32_t CATALOG_FUNCTION_ID = catalogId;                                                      \
        struct TaskParameters;                                                                                         \
        static SQLRETURN DoSynchronously(Statement* in_statement, const TaskParameters& in_params);                    \
        /* The call with the names converted already (a task converts them when it is made). */                        \
        static SQLRETURN RunWithNames(Statement* in_statement, const Support::corvo_wstring (&in_names)[count],        \
                                      const TaskParameters& in_params);                                                \
    };

// The counts are the name arguments of each ODBC prototype, for example 4 for SQLTables (catalog,
// schema, table, table type) and 6 for SQLForeignKeys (three for the primary key table, three for
// the foreign key table). Each count must equal the array length in that class's pack, since
// RunWithNames takes exactly that many converted names. The third argument becomes
// CATALOG_FUNCTION_ID.
CORVO_CATALOG_TASK(SQLTablesTask, 4, 0)
CORVO_CATALOG_TASK(SQLTablePrivilegesTask, 3, 4)
CORVO_CATALOG_TASK(SQLColumnsTask, 4, 5)
CORVO_CATALOG_TASK(SQLColumnPrivilegesTask, 4, 6)
CORVO_CATALOG_TASK(SQLForeignKeysTask, 6, 7)
CORVO_CATALOG_TASK(SQLPrimaryKeysTask, 3, 8)
CORVO_CATALOG_TASK(SQLSpecialColumnsTask, 3, 9)
CORVO_CATALOG_TASK(SQLStatisticsTask, 3, 10)
CORVO_CATALOG_TASK(SQLProceduresTask, 3, 11)
CORVO_CATALOG_TASK(SQLProcedureColumnsTask, 4, 12)
#undef CORVO_CATALOG_TASK

// The packs of the catalog functions whose arguments are only names: the names in ODBC order.
#define CORVO_NAMES_ONLY_PACK(name, count)                                                                             \
    template <int W>                                                                                                   \
    struct name<W>::TaskParameters                                                                                     \
    {                                                                                                                  \
        NameArgument<W> m_names[count];                                                                                \
    };
CORVO_NAMES_ONLY_PACK(SQLTablesTask, 4)
CORVO_NAMES_ONLY_PACK(SQLTablePrivilegesTask, 3)
CORVO_NAMES_ONLY_PACK(SQLColumnsTask, 4)
CORVO_NAMES_ONLY_PACK(SQLColumnPrivilegesTask, 4)
CORVO_NAMES_ONLY_PACK(SQLForeignKeysTask, 6)
CORVO_NAMES_ONLY_PACK(SQLPrimaryKeysTask, 3)
CORVO_NAMES_ONLY_PACK(SQLProceduresTask, 3)
CORVO_NAMES_ONLY_PACK(SQLProcedureColumnsTask, 4)
#undef CORVO_NAMES_ONLY_PACK

template <int W>
struct SQLSpecialColumnsTask<W>::TaskParameters
{
    // Unlike the names-only packs, the names sit between integers, in the argument order of
    // SQLSpecialColumns: identifier type, three names, scope, nullable.
    SQLUSMALLINT m_identifierType;
    NameArgument<W> m_names[3];
    SQLUSMALLINT m_scope;
    SQLUSMALLINT m_nullable;
};

template <int W>
struct SQLStatisticsTask<W>::TaskParameters
{
    // Three names, then the unique and reserved flags, matching SQLStatistics.
    NameArgument<W> m_names[3];
    SQLUSMALLINT m_unique;
    SQLUSMALLINT m_reserved;
};

// ----- Statement tasks with one form -------------------------------------------------------------

#define CORVO_SIMPLE_STATEMENT_TASK(name, ...)                                                                         \
    class name : public ODBCTask<Statement, name>                                                                      \
    {                                                                                                                  \
    public:                                                                                                            \
        CORVO_TASK_IDENTITY(name)                                                                                      \
        struct TaskParameters                                                                                          \
        {                                                                                                              \
            __VA_ARGS__                                                                                                \
        };                                                                                                             \
        static SQLRETURN DoSynchronously(Statement* in_statement, const TaskParameters& in_params);                    \
    };

// Functions without string arguments get one plain class each. An empty argument list, as for
// SQLExecuteTask, SQLFetchTask and SQLMoreResultsTask, gives an empty pack. The member types
// follow each prototype, so the buffer length of SQLGetData is SQLLEN rather than SQLSMALLINT.
CORVO_SIMPLE_STATEMENT_TASK(SQLDescribeParamTask, SQLUSMALLINT m_parameterNumber; SQLSMALLINT * m_dataTypePtr;
                            SQLULEN * m_parameterSizePtr; SQLSMALLINT * m_decimalDigitsPtr;
                            SQLSMALLINT * m_nullablePtr;)
CORVO_SIMPLE_STATEMENT_TASK(SQLExecuteTask, )
CORVO_SIMPLE_STATEMENT_TASK(SQLFetchScrollTask, SQLSMALLINT m_fetchOrientation; SQLLEN m_fetchOffset;)
CORVO_SIMPLE_STATEMENT_TASK(SQLFetchTask, )
CORVO_SIMPLE_STATEMENT_TASK(SQLGetDataTask, SQLUSMALLINT m_colOrParamNum; SQLSMALLINT m_targetType;
                            SQLPOINTER m_targetValuePtr; SQLLEN m_bufferLength; SQLLEN * m_strLenOrIndPtr;)
CORVO_SIMPLE_STATEMENT_TASK(SQLGetTypeInfoTask, SQLSMALLINT m_dataType;)
CORVO_SIMPLE_STATEMENT_TASK(SQLMoreResultsTask, )
CORVO_SIMPLE_STATEMENT_TASK(SQLNumParamsTask, SQLSMALLINT* m_parameterCountPtr;)
CORVO_SIMPLE_STATEMENT_TASK(SQLNumResultColsTask, SQLSMALLINT* m_columnCountPtr;)
CORVO_SIMPLE_STATEMENT_TASK(SQLParamDataTask, SQLPOINTER* m_valuePtrPtr;)
CORVO_SIMPLE_STATEMENT_TASK(SQLPutDataTask, SQLPOINTER m_dataPtr; SQLLEN m_strLenOrInd;)
CORVO_SIMPLE_STATEMENT_TASK(SQLSetPosTask, SQLSETPOSIROW m_rowNumber; SQLUSMALLINT m_operation;
                            SQLUSMALLINT m_lockType;)
#undef CORVO_SIMPLE_STATEMENT_TASK
#undef CORVO_TASK_IDENTITY

// Whether a task class may never run on the thread pool.
template <typename T>
constexpr bool IsNeverAsync()
{
    // The requires-expression is true only when T has a member named NEVER_ASYNC, so classes
    // without it still compile and fall through to false instead of failing the lookup.
    if constexpr (requires { T::NEVER_ASYNC; })
    {
        // The member's own value is returned, so a class could declare it false.
        return T::NEVER_ASYNC;
    }
    return false;
}

// Every task class in one list, by handle class: the oracle of the count of 50 and of the dispatcher
// instances.
// clang-format off
#define CORVO_ODBC_CONNECTION_TASK_CLASSES(X)                                                                          \
    X(SQLBrowseConnectTask<0>) X(SQLBrowseConnectTask<1>) X(SQLConnectTask<0>) X(SQLConnectTask<1>)                    \
    X(SQLDriverConnectTask<0>) X(SQLDriverConnectTask<1>) X(SQLSetConnectAttrTask<0>) X(SQLSetConnectAttrTask<1>)      \
    X(SQLDisconnectTask) X(SQLEndTranTask)
// Same X pattern as the connection list: 28 entries from the 14 two-form templates, then 12
// one-form classes.
#define CORVO_ODBC_STATEMENT_TASK_CLASSES(X)                                                                           \
    X(SQLColAttributeTask<0>) X(SQLColAttributeTask<1>) X(SQLDescribeColTask<0>) X(SQLDescribeColTask<1>)              \
    X(SQLExecDirectTask<0>) X(SQLExecDirectTask<1>) X(SQLPrepareTask<0>) X(SQLPrepareTask<1>)                          \
    X(SQLTablesTask<0>) X(SQLTablesTask<1>) X(SQLTablePrivilegesTask<0>) X(SQLTablePrivilegesTask<1>)                  \
    X(SQLColumnsTask<0>) X(SQLColumnsTask<1>) X(SQLColumnPrivilegesTask<0>) X(SQLColumnPrivilegesTask<1>)              \
    X(SQLForeignKeysTask<0>) X(SQLForeignKeysTask<1>) X(SQLPrimaryKeysTask<0>) X(SQLPrimaryKeysTask<1>)                \
    X(SQLSpecialColumnsTask<0>) X(SQLSpecialColumnsTask<1>) X(SQLStatisticsTask<0>) X(SQLStatisticsTask<1>)            \
    X(SQLProceduresTask<0>) X(SQLProceduresTask<1>) X(SQLProcedureColumnsTask<0>) X(SQLProcedureColumnsTask<1>)        \
    X(SQLDescribeParamTask) X(SQLExecuteTask) X(SQLFetchScrollTask) X(SQLFetchTask) X(SQLGetDataTask)                  \
    X(SQLGetTypeInfoTask) X(SQLMoreResultsTask) X(SQLNumParamsTask) X(SQLNumResultColsTask) X(SQLParamDataTask)        \
    X(SQLPutDataTask) X(SQLSetPosTask)
// The full list with the connection classes first; anything expanded through it sees the classes
// in this order.
#define CORVO_ODBC_TASK_CLASSES(X) CORVO_ODBC_CONNECTION_TASK_CLASSES(X) CORVO_ODBC_STATEMENT_TASK_CLASSES(X)
// clang-format on

namespace TaskCount {
// Each entry expands to +1 whatever its argument, so a list becomes 0 +1 +1 and so on.
#define CORVO_COUNT_TASK(...) +1
// Ten: four two-form templates give 8, plus SQLDisconnectTask and SQLEndTranTask.
inline constexpr int CONNECTION_TASKS = 0 CORVO_ODBC_CONNECTION_TASK_CLASSES(CORVO_COUNT_TASK);
// Forty: 14 two-form templates give 28, plus 12 one-form classes.
inline constexpr int STATEMENT_TASKS = 0 CORVO_ODBC_STATEMENT_TASK_CLASSES(CORVO_COUNT_TASK);
#undef CORVO_COUNT_TASK
// Adding or removing a class in either list without changing these numbers stops the build, which
// keeps the lists and the totals in step.
static_assert(CONNECTION_TASKS == 10 && STATEMENT_TASKS == 40);
} // namespace TaskCount
} // namespace Corvo::ODBC
