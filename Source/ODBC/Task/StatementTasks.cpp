// The synchronous bodies of the statement tasks: the wide and string-free forms call the statement's
// entry, the ANSI forms convert their strings around it, and the catalog functions hand their
// converted names to the connection's ExecuteCatalogFunction.
#include <vector>

#include "CInterface/AnsiConversion.h"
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

template <int W, size_t N>
void ConvertNamesToWide(const NameArgument<W> (&in_names)[N], Support::EncodingType in_encoding,
                        corvo_wstring (&out_names)[N], bool in_cutLastAtNul)
{
    Support::ODBCStringConverter& converter = *Support::Platform::GetPlatform()->GetODBCStringConverter();
    for (size_t i = 0; i < N; ++i)
    {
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
    CORVO_ASSERT(connection);
    return connection;
}

// A name argument of the list; a NULL name stays NULL.
Variant NameVariant(const corvo_wstring& in_name)
{
    return in_name.IsNull() ? Variant() : Variant(in_name);
}

// Runs the catalog function with its names (in ODBC order) and the arguments the layout adds.
template <typename Task, int W, size_t N, typename Layout>
SQLRETURN RunCatalog(Statement* in_statement, const NameArgument<W> (&in_names)[N], bool in_cutLastAtNul,
                     Layout&& in_layout)
{
    corvo_wstring names[N];
    ConvertNamesToWide<W, N>(in_names, GetAppCharEncodingOf(in_statement), names, in_cutLastAtNul);
    std::vector<Variant> arguments;
    arguments.reserve(N + 3);
    in_layout(names, arguments);
    return ParentOf(in_statement)->ExecuteCatalogFunction(in_statement, Task::CATALOG_FUNCTION_ID, arguments);
}

template <size_t N>
void PushNames(const corvo_wstring (&in_names)[N], std::vector<Variant>& io_arguments)
{
    for (const corvo_wstring& name : in_names)
    {
        io_arguments.push_back(NameVariant(name));
    }
}
} // namespace

// ----- Two-form statement functions --------------------------------------------------------------

template <>
SQLRETURN SQLExecDirectTask<1>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return ParentOf(in_statement)->SQLExecDirectW(in_statement, in_params.m_statementText, in_params.m_textLength);
}

template <>
SQLRETURN SQLExecDirectTask<0>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return AnsiInput(
        in_params.m_statementText, in_params.m_textLength, false, INT32_MAX, [&](void* in_wide, int32_t in_length) {
            return ParentOf(in_statement)->SQLExecDirectW(in_statement, static_cast<SQLWCHAR*>(in_wide), in_length);
        });
}

template <>
SQLRETURN SQLPrepareTask<1>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLPrepareW(in_params.m_statementText, in_params.m_textLength);
}

template <>
SQLRETURN SQLPrepareTask<0>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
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
    if (!DescriptorHelper::IsStringField(static_cast<int16_t>(in_params.m_fieldIdentifier)))
    {
        return in_statement->SQLColAttributeW(in_params.m_columnNumber, in_params.m_fieldIdentifier,
                                              in_params.m_characterAttributePtr, in_params.m_bufferLength,
                                              in_params.m_stringLengthPtr, in_params.m_numericAttributePtr);
    }
    return AnsiOutput<SQLSMALLINT>(
        &in_statement->GetDiagManager(), in_params.m_characterAttributePtr, in_params.m_bufferLength,
        in_params.m_stringLengthPtr, true, INT16_MAX, GetAppCharEncodingOf(in_statement),
        [&](void* in_wide, SQLSMALLINT in_length, SQLSMALLINT* io_length) {
            return in_statement->SQLColAttributeW(in_params.m_columnNumber, in_params.m_fieldIdentifier, in_wide,
                                                  in_length, io_length, in_params.m_numericAttributePtr);
        });
}

// ----- Catalog functions -------------------------------------------------------------------------

template <int W>
SQLRETURN SQLTablesTask<W>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return RunCatalog<SQLTablesTask<W>>(in_statement, in_params.m_names, 1 == W,
                                        [](const corvo_wstring(&in_names)[4], std::vector<Variant>& io_arguments) {
                                            PushNames(in_names, io_arguments);
                                        });
}

#define CORVO_NAMES_ONLY_BODY(name)                                                                                    \
    template <int W>                                                                                                   \
    SQLRETURN name<W>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)                       \
    {                                                                                                                  \
        return RunCatalog<name<W>>(                                                                                    \
            in_statement, in_params.m_names, false,                                                                    \
            [](const auto& in_names, std::vector<Variant>& io_arguments) { PushNames(in_names, io_arguments); });      \
    }
CORVO_NAMES_ONLY_BODY(SQLTablePrivilegesTask)
CORVO_NAMES_ONLY_BODY(SQLColumnsTask)
CORVO_NAMES_ONLY_BODY(SQLColumnPrivilegesTask)
CORVO_NAMES_ONLY_BODY(SQLForeignKeysTask)
CORVO_NAMES_ONLY_BODY(SQLPrimaryKeysTask)
CORVO_NAMES_ONLY_BODY(SQLProceduresTask)
CORVO_NAMES_ONLY_BODY(SQLProcedureColumnsTask)
#undef CORVO_NAMES_ONLY_BODY

template <int W>
SQLRETURN SQLSpecialColumnsTask<W>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return RunCatalog<SQLSpecialColumnsTask<W>>(
        in_statement, in_params.m_names, false, [&](const auto& in_names, std::vector<Variant>& io_arguments) {
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_identifierType)));
            PushNames(in_names, io_arguments);
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_scope)));
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_nullable)));
        });
}

template <int W>
SQLRETURN SQLStatisticsTask<W>::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return RunCatalog<SQLStatisticsTask<W>>(
        in_statement, in_params.m_names, false, [&](const auto& in_names, std::vector<Variant>& io_arguments) {
            PushNames(in_names, io_arguments);
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_unique)));
            io_arguments.push_back(Variant(static_cast<uint16_t>(in_params.m_reserved)));
        });
}

#define CORVO_INSTANTIATE_BOTH(name)                                                                                   \
    template SQLRETURN name<0>::DoSynchronously(Statement*, const name<0>::TaskParameters&);                           \
    template SQLRETURN name<1>::DoSynchronously(Statement*, const name<1>::TaskParameters&);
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

SQLRETURN SQLGetDataTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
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
    return in_statement->SQLParamData(in_params.m_valuePtrPtr);
}

SQLRETURN SQLPutDataTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLPutData(in_params.m_dataPtr, in_params.m_strLenOrInd);
}

SQLRETURN SQLSetPosTask::DoSynchronously(Statement* in_statement, const TaskParameters& in_params)
{
    return in_statement->SQLSetPos(in_params.m_rowNumber, in_params.m_operation, in_params.m_lockType);
}
} // namespace Corvo::ODBC
