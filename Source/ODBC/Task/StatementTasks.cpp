// The synchronous bodies of the statement tasks: the wide and string-free forms call the statement's
// entry, the ANSI forms convert their strings around it, and the catalog functions hand their
// converted names to the connection's ExecuteCatalogFunction.
#include <vector>

#include "CInterface/AnsiConversion.h"
#include "CInterface/CInterfaceUtilities.h"
#include "Connection/Connection.h"
#include "Descriptor/DescriptorHelper.h"
#include "Platform.h"
#include "Statement/Statement.h"
#include "Task/HandleAccess.h"
#include "Task/Tasks.h"
#include "Variant.h"

namespace Corvo::ODBC {
using CInterface::AnsiInput;
using CInterface::AnsiOutput;
using Support::corvo_wstring;
using Support::Variant;

// W 1 reads SQLWCHAR names; any other W reads SQLCHAR names in in_encoding. A name with a null
// pointer leaves its slot NULL, so later steps can tell an absent argument from a given one.
template <int W, size_t N>
void ConvertNamesToWide(const NameArgument<W> (&in_names)[N], Support::EncodingType in_encoding,
                        corvo_wstring (&out_names)[N], bool in_cutLastAtNul)
{
    Support::ODBCStringConverter& converter = *Support::Platform::GetPlatform()->GetODBCStringConverter();
    for (size_t i = 0; i < N; ++i)
    {
        // Reset first, so a slot that already held a value ends up NULL when no name is given for
        // it.
        out_names[i].SetNull();
        if (nullptr == in_names[i].m_name)
        {
            continue;
        }
        if constexpr (1 == W)
        {
            converter.ConvertSQLWCHARCharsToWString(in_names[i].m_name, in_names[i].m_length, false, out_names[i]);
        }
        else
        {
            converter.ConvertSQLCHARCharsToWString(in_names[i].m_name, in_encoding, in_names[i].m_length, false,
                                                   out_names[i]);
        }
    }
    // Only the last name is cut, and only when the caller asks. The callers ask only for the wide
    // form of SQLTables, whose last name is its table-type list.
    if (in_cutLastAtNul && (N > 0) && !out_names[N - 1].IsNull())
    {
        // A table-type list ends at its first NUL whatever length was given.
        out_names[N - 1].TruncateAtNul(0);
    }
}

namespace {
Connection* ParentOf(Statement* in_statement)
{
    Connection* connection = GetParentConnectionOf(in_statement);
    // Every statement these tasks run on is expected to have a parent connection. Catalog
    // functions, SQLExecDirect and SQLExecute go through it.
    CORVO_ASSERT(connection);
    return connection;
}

// A name argument of the list: a string Variant, in which a NULL name stays NULL.
Variant NameVariant(const corvo_wstring& in_name)
{
    return Variant(in_name);
}

// Runs the catalog function with its converted names (in ODBC order) and the arguments the layout adds.
template <typename Task, size_t N, typename Layout>
SQLRETURN RunCatalog(Statement* in_statement, const corvo_wstring (&in_names)[N], Layout&& in_layout)
{
    std::vector<Variant> arguments;
    // N + 3 fits the widest layout in this file. SQLSpecialColumns adds three numeric arguments to
    // its three names, so its list holds 6 entries.
    arguments.reserve(N + 3);
    // The layout puts names and numeric arguments in the order the catalog function expects.
    // PushNames supplies the names.
    in_layout(in_names, arguments);
    // The task class's CATALOG_FUNCTION_ID picks the function, so both forms of a task run the
    // same catalog function.
    return ParentOf(in_statement)->ExecuteCatalogFunction(in_statement, Task::CATALOG_FUNCTION_ID, arguments);
}

// Only SQLTables takes its catalog as a pattern, and only from an application that is not ODBC 2.
template <typename Task>
bool IsCatalogPattern(Statement* in_statement)
{
    // Compared by id rather than by type, so both SQLTablesTask<0> and SQLTablesTask<1> match. The
    // 0 only names a reference instantiation.
    if constexpr ((Task::CATALOG_FUNCTION_ID == SQLTablesTask<0>::CATALOG_FUNCTION_ID))
    {
        // Any application version other than SQL_OV_ODBC2 gets its SQLTables catalog treated as a
        // pattern.
        return SQL_OV_ODBC2 != ParentOf(in_statement)->GetOdbcVersion();
    }
    else
    {
        return false;
    }
}

// The names in ODBC order; the first is the catalog, whose NULL stands for the current catalog
// (SQLForeignKeys names two tables and keeps its catalogs as given).
template <typename Task, size_t N>
void PushNames(Statement* in_statement, const corvo_wstring (&in_names)[N], std::vector<Variant>& io_arguments)
{
    // For SQLForeignKeys, first stays 0 and every name, both catalogs included, is pushed as
    // given. Every other function sends its first name through PushCatalogNameArgument.
    size_t first = 0;
    if constexpr (Task::CATALOG_FUNCTION_ID != SQLForeignKeysTask<0>::CATALOG_FUNCTION_ID)
    {
        CInterfaceUtilities::PushCatalogNameArgument(Task::CATALOG_FUNCTION_ID, in_statement, in_names[0],
                                                     IsCatalogPattern<Task>(in_statement), io_arguments);
        first = 1;
    }
    // The remaining names keep their ODBC order. NULL ones become NULL string Variants.
    for (size_t i = first; i < N; ++i)
    {
        io_arguments.push_back(NameVariant(in_names[i]));
    }
}
} // namespace

// ----- Two-form statement functions --------------------------------------------------------------

template <>
SQLRETURN SQLExecDirectTask<1>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // The wide text and its length go unchanged to the parent connection, which runs the
    // statement.
    return ParentOf(in_statement)->SQLExecDirectW(in_statement, in_params.m_statementText, in_params.m_textLength);
}

template <>
SQLRETURN SQLExecDirectTask<0>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // AnsiInput converts the application's ANSI text and calls the lambda with the wide buffer and
    // its length. The result of the wide path is returned as is.
    return AnsiInput(
        in_params.m_statementText, in_params.m_textLength, false, INT32_MAX, [&](void* in_wide, int32_t in_length) {
            return ParentOf(in_statement)->SQLExecDirectW(in_statement, static_cast<SQLWCHAR*>(in_wide), in_length);
        });
}

template <>
SQLRETURN SQLPrepareTask<1>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // Preparation needs only the statement, unlike SQLExecDirect, which goes through the
    // connection.
    return in_statement->SQLPrepareW(in_params.m_statementText, in_params.m_textLength);
}

template <>
SQLRETURN SQLPrepareTask<0>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // Same conversion as SQLExecDirectTask<0>, but into the statement's own SQLPrepareW.
    return AnsiInput(in_params.m_statementText, in_params.m_textLength, false, INT32_MAX,
                     [&](void* in_wide, int32_t in_length) {
                         return in_statement->SQLPrepareW(static_cast<SQLWCHAR*>(in_wide), in_length);
                     });
}

template <>
SQLRETURN SQLDescribeColTask<1>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLDescribeColW(in_params.m_columnNumber, in_params.m_columnName, in_params.m_bufferLength,
                                         in_params.m_nameLengthPtr, in_params.m_dataTypePtr, in_params.m_columnSizePtr,
                                         in_params.m_decimalDigitsPtr, in_params.m_nullablePtr);
}

template <>
SQLRETURN SQLDescribeColTask<0>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // The wide entry writes the column name into a buffer that AnsiOutput supplies. AnsiOutput
    // converts it into the application's buffer in the statement's character encoding and fills
    // the length. The numeric outputs go straight to the application's pointers.
    return AnsiOutput<SQLSMALLINT>(&in_statement->GetDiagManager(), in_params.m_columnName, in_params.m_bufferLength,
                                   in_params.m_nameLengthPtr, false, INT16_MAX, GetAppCharEncodingOf(in_statement),
                                   [&](void* in_wide, SQLSMALLINT in_length, SQLSMALLINT* io_length) {
                                       return in_statement->SQLDescribeColW(
                                           in_params.m_columnNumber, static_cast<SQLWCHAR*>(in_wide), in_length,
                                           io_length, in_params.m_dataTypePtr, in_params.m_columnSizePtr,
                                           in_params.m_decimalDigitsPtr, in_params.m_nullablePtr);
                                   });
}

template <>
SQLRETURN SQLColAttributeTask<1>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLColAttributeW(in_params.m_columnNumber, in_params.m_fieldIdentifier,
                                          in_params.m_characterAttributePtr, in_params.m_bufferLength,
                                          in_params.m_stringLengthPtr, in_params.m_numericAttributePtr);
}

template <>
SQLRETURN SQLColAttributeTask<0>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // A numeric field has no string to convert, so the wide entry gets the application's own
    // pointers and buffer length.
    if (!DescriptorHelper::IsStringField(static_cast<int16_t>(in_params.m_fieldIdentifier)))
    {
        return in_statement->SQLColAttributeW(in_params.m_columnNumber, in_params.m_fieldIdentifier,
                                              in_params.m_characterAttributePtr, in_params.m_bufferLength,
                                              in_params.m_stringLengthPtr, in_params.m_numericAttributePtr);
    }
    // For a string field only the character attribute and its length pass through AnsiOutput; the
    // numeric attribute pointer is the application's own.
    return AnsiOutput<SQLSMALLINT>(
        &in_statement->GetDiagManager(), in_params.m_characterAttributePtr, in_params.m_bufferLength,
        in_params.m_stringLengthPtr, true, INT16_MAX, GetAppCharEncodingOf(in_statement),
        [&](void* in_wide, SQLSMALLINT in_length, SQLSMALLINT* io_length) {
            return in_statement->SQLColAttributeW(in_params.m_columnNumber, in_params.m_fieldIdentifier, in_wide,
                                                  in_length, io_length, in_params.m_numericAttributePtr);
        });
}

// ----- Catalog functions -------------------------------------------------------------------------

// The names of the call converted on the calling thread, then the call.
#define CORVO_CATALOG_SYNCHRONOUS(name, cutTableType)                                                                  \
    template <int W>                                                                                                   \
    SQLRETURN name<W>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)                       \
    {                                                                                                                  \
        corvo_wstring names[name<W>::NAME_COUNT];                                                                      \
        ConvertNamesToWide<W, name<W>::NAME_COUNT>(in_params.m_names, GetAppCharEncodingOf(in_statement), names,       \
                                                   (cutTableType) && (1 == W));                                        \
        return RunWithNames(in_statement, names, in_params);                                                           \
    }
// Only SQLTables cuts its last name at the first NUL, and only in the wide form. ANSI names are
// converted with the lengths given.
CORVO_CATALOG_SYNCHRONOUS(SQLTablesTask, true)
CORVO_CATALOG_SYNCHRONOUS(SQLTablePrivilegesTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLColumnsTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLColumnPrivilegesTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLForeignKeysTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLPrimaryKeysTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLSpecialColumnsTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLStatisticsTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLProceduresTask, false)
CORVO_CATALOG_SYNCHRONOUS(SQLProcedureColumnsTask, false)
#undef CORVO_CATALOG_SYNCHRONOUS

// The catalog functions whose arguments are only their names.
#define CORVO_NAMES_ONLY_BODY(name)                                                                                    \
    template <int W>                                                                                                   \
    SQLRETURN name<W>::RunWithNames(Statement* in_statement, const corvo_wstring(&in_names)[name<W>::NAME_COUNT],      \
                                    const TaskParameters&)                                                             \
    {                                                                                                                  \
        return RunCatalog<name<W>>(in_statement, in_names,                                                             \
                                   [&](const auto& in_list, std::vector<Variant>& io_arguments) {                      \
                                       PushNames<name<W>>(in_statement, in_list, io_arguments);                        \
                                   });                                                                                 \
    }
CORVO_NAMES_ONLY_BODY(SQLTablesTask)
CORVO_NAMES_ONLY_BODY(SQLTablePrivilegesTask)
CORVO_NAMES_ONLY_BODY(SQLColumnsTask)
CORVO_NAMES_ONLY_BODY(SQLColumnPrivilegesTask)
CORVO_NAMES_ONLY_BODY(SQLForeignKeysTask)
CORVO_NAMES_ONLY_BODY(SQLPrimaryKeysTask)
CORVO_NAMES_ONLY_BODY(SQLProceduresTask)
CORVO_NAMES_ONLY_BODY(SQLProcedureColumnsTask)
#undef CORVO_NAMES_ONLY_BODY

template <int W>
SQLRETURN SQLSpecialColumnsTask<W>::RunWithNames(Statement* in_statement, const corvo_wstring (&in_names)[3],
                                                 const TaskParameters& in_params)
{
    // SQLSpecialColumns has its identifier type before the names and scope and nullable after
    // them. Three names become six arguments.
    return RunCatalog<SQLSpecialColumnsTask<W>>(
        in_statement, in_names, [&](const auto& in_list, std::vector<Variant>& io_arguments) {
            // Numeric catalog arguments travel as unsigned 16-bit Variants.
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_identifierType)));
            PushNames<SQLSpecialColumnsTask<W>>(in_statement, in_list, io_arguments);
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_scope)));
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_nullable)));
        });
}

template <int W>
SQLRETURN SQLStatisticsTask<W>::RunWithNames(Statement* in_statement, const corvo_wstring (&in_names)[3],
                                             const TaskParameters& in_params)
{
    // SQLStatistics follows its three names with unique and reserved, five arguments in all.
    return RunCatalog<SQLStatisticsTask<W>>(
        in_statement, in_names, [&](const auto& in_list, std::vector<Variant>& io_arguments) {
            PushNames<SQLStatisticsTask<W>>(in_statement, in_list, io_arguments);
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_unique)));
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_reserved)));
        });
}

#define CORVO_INSTANTIATE_BOTH(name)                                                                                   \
    template SQLRETURN name<0>::DoSynchronously(Statement*, const name<0>::TaskParameters&);                           \
    template SQLRETURN name<1>::DoSynchronously(Statement*, const name<1>::TaskParameters&);                           \
    template SQLRETURN name<0>::RunWithNames(Statement*, const corvo_wstring(&)[name<0>::NAME_COUNT],                  \
                                             const name<0>::TaskParameters&);                                          \
    template SQLRETURN name<1>::RunWithNames(Statement*, const corvo_wstring(&)[name<1>::NAME_COUNT],                  \
                                             const name<1>::TaskParameters&);
// Both forms of DoSynchronously and RunWithNames are instantiated here, where their definitions
// live, so other translation units can link to them.
CORVO_INSTANTIATE_BOTH(SQLTablesTask)
CORVO_INSTANTIATE_BOTH(SQLTablePrivilegesTask)
CORVO_INSTANTIATE_BOTH(SQLColumnsTask)
CORVO_INSTANTIATE_BOTH(SQLColumnPrivilegesTask)
CORVO_INSTANTIATE_BOTH(SQLForeignKeysTask)
CORVO_INSTANTIATE_BOTH(SQLPrimaryKeysTask)
CORVO_INSTANTIATE_BOTH(SQLSpecialColumnsTask)
CORVO_INSTANTIATE_BOTH(SQLStatisticsTask)
CORVO_INSTANTIATE_BOTH(SQLProceduresTask)
CORVO_INSTANTIATE_BOTH(SQLProcedureColumnsTask)
#undef CORVO_INSTANTIATE_BOTH

// ----- One-form statement functions --------------------------------------------------------------

SQLRETURN SQLGetTypeInfoTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // SQLGetTypeInfo has no names. Its single argument is the data type as a signed 16-bit
    // Variant, and a fixed function id is passed directly.
    std::vector<Variant> arguments{Variant(static_cast<int16_t>(in_params.m_dataType))};
    return ParentOf(in_statement)->ExecuteCatalogFunction(in_statement, 13, arguments);
}

SQLRETURN SQLDescribeParamTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLDescribeParam(in_params.m_parameterNumber, in_params.m_dataTypePtr,
                                          in_params.m_parameterSizePtr, in_params.m_decimalDigitsPtr,
                                          in_params.m_nullablePtr);
}

SQLRETURN SQLExecuteTask::DoSynchronously(Statement* in_statement, const TaskParameters&)
{
    // Like SQLExecDirect, SQLExecute goes through the parent connection instead of the statement
    // alone.
    return ParentOf(in_statement)->SQLExecute(in_statement);
}

SQLRETURN SQLFetchScrollTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLFetchScroll(in_params.m_fetchOrientation, in_params.m_fetchOffset);
}

SQLRETURN SQLFetchTask::DoSynchronously(Statement* in_statement, const TaskParameters&)
{
    return in_statement->SQLFetch();
}

// Run calls this when the task is canceled before its body starts. Only the two fetch functions
// need any action.
void OnCallCanceledBeforeStart(Statement* in_statement, uint16_t in_functionId)
{
    // The cursor is still on the row before: SQLGetData must not read it as the fetched row's.
    if ((SQL_API_SQLFETCH == in_functionId) || (SQL_API_SQLFETCHSCROLL == in_functionId))
    {
        in_statement->MarkCursorCanceled();
    }
}

SQLRETURN SQLGetDataTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // The target pointers are the application's own. The task copies no SQLGetData output.
    return in_statement->SQLGetData(in_params.m_colOrParamNum, in_params.m_targetType, in_params.m_targetValuePtr,
                                    in_params.m_bufferLength, in_params.m_strLenOrIndPtr);
}

SQLRETURN SQLMoreResultsTask::DoSynchronously(Statement* in_statement, const TaskParameters&)
{
    return in_statement->SQLMoreResults();
}

SQLRETURN SQLNumParamsTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLNumParams(in_params.m_parameterCountPtr);
}

SQLRETURN SQLNumResultColsTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLNumResultCols(in_params.m_columnCountPtr);
}

SQLRETURN SQLParamDataTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // m_valuePtrPtr is handed to the statement untouched; SQLParamData writes the token the
    // application gets back.
    return in_statement->SQLParamData(in_params.m_valuePtrPtr);
}

SQLRETURN SQLPutDataTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLPutData(in_params.m_dataPtr, in_params.m_strLenOrInd);
}

SQLRETURN SQLSetPosTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    // Row number, operation and lock type are passed through with no check here; the statement
    // decides what they mean.
    return in_statement->SQLSetPos(in_params.m_rowNumber, in_params.m_operation, in_params.m_lockType);
}
} // namespace Corvo::ODBC

namespace Corvo::ODBC {
// The name counts of the catalog functions, for the tasks that convert their names when made.
#define CORVO_CONVERT_NAMES(W, N)                                                                                      \
    template void ConvertNamesToWide<W, N>(const NameArgument<W>(&)[N], Support::EncodingType, corvo_wstring(&)[N],    \
                                           bool);
// The template is defined in this .cpp, so only the counts instantiated here (3, 4 and 6 names,
// both forms) can be called from other files.
CORVO_CONVERT_NAMES(0, 3)
CORVO_CONVERT_NAMES(1, 3)
CORVO_CONVERT_NAMES(0, 4)
CORVO_CONVERT_NAMES(1, 4)
CORVO_CONVERT_NAMES(0, 6)
CORVO_CONVERT_NAMES(1, 6)
#undef CORVO_CONVERT_NAMES
} // namespace Corvo::ODBC
