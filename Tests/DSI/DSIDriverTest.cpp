// The DSI base classes seen through their interfaces, with the small test driver.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "DSIConnProperties.h"
#include "DSIMetadataFilterFactory.h"
#include "DSIPropertyUtilities.h"
#include "DSIStmtProperties.h"
#include "TestDriver/TestDriver.h"

CORVO_DEFINE_TEST_DRIVER_FACTORY()

using namespace Corvo::DSI;
using namespace Corvo::DSI::Test;
using Corvo::Support::AttributeData;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ErrorException;

namespace {
std::string KeyOf(const ErrorException& in_error)
{
    return in_error.GetMessageKey().GetAsUTF8();
}

// The message key (and first parameter) of what the call throws.
template <typename Call>
std::pair<std::string, std::string> Thrown(Call&& in_call)
{
    try
    {
        in_call();
    }
    catch (const ErrorException& e)
    {
        const auto& parameters = e.GetMessageParameters();
        return {KeyOf(e), parameters.empty() ? std::string() : parameters.front().GetAsUTF8()};
    }
    return {"<nothing thrown>", ""};
}

struct DriverFixture : ::testing::Test
{
    PlatformScope m_platform;
    TestDriver m_driver;
    TestHandles m_handles{m_driver};
    IConnection& Connection() { return *m_handles.m_connection; }
    IStatement& Statement() { return *m_handles.m_statement; }
};

std::unique_ptr<Corvo::Support::SqlData> CellFor(IConnection& in_connection, IColumn& in_column)
{
    return in_connection.GetSqlDataFactory()->CreateNewSqlData(in_column.GetMetadata());
}
} // namespace

// Prepare, Execute, Move and RetrieveData through the interfaces only, as the ODBC layer drives
// them: every cell of every row comes back as the driver holds it, NULL included.
TEST_F(DriverFixture, QueryRunsThroughTheInterfaces)
{
    std::unique_ptr<IDataEngine> engine = Statement().CreateDataEngine();
    engine->SetDirectExecute();
    std::unique_ptr<IQueryExecutor> executor = engine->Prepare(corvo_wstring(u"SELECT * FROM t"), false);
    ASSERT_EQ(0u, executor->GetNumParams());

    IColumns* prepared = executor->GetPrepareMetadata();
    ASSERT_NE(nullptr, prepared);
    ASSERT_EQ(3u, prepared->GetColumnCount());
    EXPECT_EQ("NAME", prepared->GetColumn(1)->GetName().GetAsUTF8());

    RecordingSink sink;
    EmptyParamSetStatusSet statuses;
    executor->Execute(&sink, nullptr, nullptr, &statuses);
    EXPECT_EQ(PARAM_SET_SUCCESS, statuses.GetStatus(1));

    std::unique_ptr<DSIResultsIterator> results;
    int32_t flag = -1;
    executor->GetResultsIterator(results, flag);
    EXPECT_EQ(0, flag);
    IResult* result = results->NextResult();
    ASSERT_NE(nullptr, result);
    ASSERT_EQ(RESULT_SET, result->GetResultType());
    IColumns* columns = result->GetSelectColumns();
    auto id = CellFor(Connection(), *columns->GetColumn(0));
    auto name = CellFor(Connection(), *columns->GetColumn(1));
    auto value = CellFor(Connection(), *columns->GetColumn(2));

    std::size_t row = 0;
    while (result->Move(DSI_DIR_NEXT, 0))
    {
        const TestRow& expected = TestRows().at(row++);
        EXPECT_EQ(4, result->RetrieveData(0, id.get(), int64_t(0), RETRIEVE_ALL_DATA));
        int32_t idValue = 0;
        std::memcpy(&idValue, id->GetBuffer(), sizeof(idValue));
        EXPECT_EQ(expected.m_id, idValue);

        const int64_t nameLength = result->RetrieveData(1, name.get(), int64_t(0), RETRIEVE_ALL_DATA);
        if (expected.m_name)
        {
            ASSERT_FALSE(name->IsNull());
            const corvo_wstring text(name->GetBuffer(), static_cast<int32_t>(name->GetLength()),
                                     static_cast<Corvo::Support::EncodingType>(name->GetMetadata()->GetEncoding()));
            EXPECT_EQ(corvo_wstring(*expected.m_name), text);
            EXPECT_EQ(static_cast<int64_t>(name->GetLength()), nameLength);
        }
        else
        {
            EXPECT_TRUE(name->IsNull());
            EXPECT_EQ(0, nameLength);
        }

        EXPECT_EQ(8, result->RetrieveData(2, value.get(), int64_t(0), RETRIEVE_ALL_DATA));
        double doubleValue = 0;
        std::memcpy(&doubleValue, value->GetBuffer(), sizeof(doubleValue));
        EXPECT_EQ(expected.m_value, doubleValue);
    }
    EXPECT_EQ(TestRows().size(), row);
    EXPECT_EQ(nullptr, results->NextResult());

    // The cells convert with the connection's own registry.
    ASSERT_NE(nullptr, Connection().GetSqlConverterFactory());
    EXPECT_EQ(Connection().GetTypeConversionInfo(), &Connection().GetSqlConverterFactory()->GetTypeConversionInfo());
    EXPECT_NE(nullptr, Connection().GetSqlCDataPool());
    EXPECT_NE(nullptr, Connection().GetSqlCDataTypeUtilities());
    EXPECT_TRUE(sink.m_errors.empty());
}

// A long value comes in pieces: -4 (no total) while more remains, then the last piece's length;
// the pieces put together are the value. A column the result does not have is a bad column.
TEST_F(DriverFixture, CellsComeInPiecesAndBadColumnsAreRefused)
{
    std::unique_ptr<IDataEngine> engine = Statement().CreateDataEngine();
    std::unique_ptr<IQueryExecutor> executor = engine->Prepare(corvo_wstring(u"SELECT"), false);
    executor->Execute(nullptr, nullptr, nullptr, nullptr);
    IResult* result = executor->GetResults()->GetCurrentResult();
    ASSERT_TRUE(result->Move(DSI_DIR_NEXT, 0));
    ASSERT_TRUE(result->Move(DSI_DIR_NEXT, 0));
    ASSERT_TRUE(result->Move(DSI_DIR_NEXT, 0));

    auto cell = CellFor(Connection(), *result->GetSelectColumns()->GetColumn(1));
    std::string whole;
    int64_t offset = 0;
    int64_t length = 0;
    int pieces = 0;
    do
    {
        length = result->RetrieveData(1, cell.get(), offset, 5);
        whole.append(static_cast<const char*>(cell->GetBuffer()), cell->GetLength());
        offset += cell->GetLength();
        ++pieces;
        ASSERT_LT(pieces, 100);
    } while (DSI_NO_TOTAL == length);
    const corvo_wstring text(whole.data(), static_cast<int32_t>(whole.size()),
                             static_cast<Corvo::Support::EncodingType>(cell->GetMetadata()->GetEncoding()));
    EXPECT_EQ(corvo_wstring(*TestRows()[2].m_name), text);
    EXPECT_LT(1, pieces);

    EXPECT_EQ("InvalidColumnNum", Thrown([&] { result->RetrieveData(7, cell.get(), int64_t(0), -1); }).first);
    EXPECT_EQ("NumberCastError", Thrown([&] { result->RetrieveData(1, cell.get(), int64_t(-1), -1); }).first);
    EXPECT_FALSE(result->Move(DSI_DIR_NEXT, 0));
}

// The forward-only base: only DSI_DIR_NEXT and the forward-only cursor; close starts over.
TEST_F(DriverFixture, SimpleResultSetRefusesWhatAForwardOnlyCursorCannotDo)
{
    TestResultSet result(&Connection());
    EXPECT_EQ(std::make_pair(std::string("ResultSetTraverseDirNotSupported"), std::string("1")),
              Thrown([&] { result.Move(1, 0); }));
    EXPECT_EQ(std::make_pair(std::string("CursorTypeNotSupported"), std::string("3")),
              Thrown([&] { result.SetCursorType(3); }));
    EXPECT_NO_THROW(result.SetCursorType(DSI_FORWARD_ONLY));
    EXPECT_EQ("CellmarkingNotSupported", Thrown([&] { result.MarkCell(0, nullptr); }).first);
    EXPECT_EQ("FuncNotSupported", Thrown([&] { result.BulkFetch(10, {}); }).first);
    EXPECT_FALSE(result.IsBulkFetchSupported({0, 1}));

    result.SetDataNeeded(1, true);
    EXPECT_TRUE(result.GetDataNeeded(1));
    EXPECT_FALSE(result.GetDataNeeded(2));
    EXPECT_FALSE(result.GetDataNeeded(9));

    // The refused bulk fetch has started the cursor; close starts it over.
    result.CloseCursor();
    EXPECT_EQ(1, result.m_closeCount);
    auto cell = CellFor(Connection(), *result.GetSelectColumns()->GetColumn(0));
    ASSERT_TRUE(result.Move(DSI_DIR_NEXT, 0));
    result.RetrieveData(0, cell.get(), int64_t(0), -1);
    int32_t id = 0;
    std::memcpy(&id, cell->GetBuffer(), sizeof(id));
    EXPECT_EQ(1, id);
    EXPECT_TRUE(result.GetDataNeeded(1)) << "the flags survive a close";
    uint64_t count = 0;
    EXPECT_TRUE(result.GetRowCount(count));
    EXPECT_EQ(3u, count);
}

TEST(DSIResults, ListCursorAndRowCounts)
{
    PlatformScope platform;
    DSIResults results;
    EXPECT_EQ(nullptr, results.GetCurrentResult());
    EXPECT_FALSE(results.MoveToNextResult());
    void* attachment = nullptr;
    EXPECT_FALSE(results.GetCurrentAttachment(attachment));

    int marker = 0;
    auto* unknown = new DSIMutableRowCountResult(DSI_ROWCOUNT_UNKNOWN);
    results.AddResult(unknown);
    results.AddResult(std::make_unique<DSIMutableRowCountResult>(5), &marker);
    EXPECT_EQ(unknown, results.GetCurrentResult());
    uint64_t count = 0;
    EXPECT_FALSE(unknown->HasRowCount());
    EXPECT_FALSE(unknown->GetRowCount(count));
    unknown->SetRowCount(7);
    EXPECT_TRUE(unknown->GetRowCount(count));
    EXPECT_EQ(7u, count);
    unknown->SetRowCount(7, false);
    EXPECT_FALSE(unknown->GetRowCount(count));

    EXPECT_TRUE(results.MoveToNextResult());
    EXPECT_TRUE(results.GetCurrentAttachment(attachment));
    EXPECT_EQ(&marker, attachment);
    EXPECT_FALSE(results.MoveToNextResult());
    EXPECT_EQ(nullptr, results.GetCurrentResult());
    EXPECT_FALSE(results.MoveToNextResult());
    results.Reset();
    EXPECT_EQ(unknown, results.GetCurrentResult());

    EXPECT_EQ("CannotPerformCursorOrDataRetrievalOperationOnRowCountResult",
              Thrown([&] { unknown->Move(DSI_DIR_NEXT, 0); }).first);
    EXPECT_EQ("CellmarkingNotSupported", Thrown([&] { unknown->MarkCell(0, nullptr); }).first);
    EXPECT_EQ(0, unknown->GetDynamicFunction().m_code);
    EXPECT_EQ(ROW_COUNT, unknown->GetResultType());
    EXPECT_EQ(nullptr, unknown->GetSelectColumns());

    // An iterator over three results hands out each once; one that owns its list deletes it.
    auto owned = std::make_unique<DSIResults>();
    for (uint64_t i = 1; i <= 3; ++i)
    {
        owned->AddResult(std::make_unique<DSIMutableRowCountResult>(i));
    }
    DSIResultsIterator iterator(std::move(owned));
    uint64_t total = 0;
    EXPECT_TRUE(iterator.GetResultCount(total));
    EXPECT_EQ(3u, total);
    for (uint64_t i = 1; i <= 3; ++i)
    {
        IResult* next = iterator.NextResult();
        ASSERT_NE(nullptr, next);
        EXPECT_TRUE(next->GetRowCount(count));
        EXPECT_EQ(i, count);
    }
    EXPECT_EQ(nullptr, iterator.NextResult());
    DSIResultsIterator none(static_cast<IResults*>(nullptr));
    EXPECT_EQ(nullptr, none.NextResult());
    EXPECT_FALSE(none.GetResultCount(total));
}

// The batch path: one entry per text that ran, errors captured per text, warnings straight to
// the application's listener, and the statement's listener given back afterwards.
TEST_F(DriverFixture, ExecuteBatchGivesOneEntryPerText)
{
    RecordingSink application;
    Statement().SetWarningListener(&application);

    struct Expected
    {
        IBatchResult::MoveResult m_kind;
        std::optional<uint64_t> m_rowCount;
        std::string m_errorKey;
    };
    const std::vector<std::pair<std::u16string, Expected>> cases{
        {u"INSERT 3", {IBatchResult::ROW_COUNT, 3, ""}},
        {u"UPDATE", {IBatchResult::ROW_COUNT, std::nullopt, ""}},
        {u"SELECT 1", {IBatchResult::ERRORS, std::nullopt, "ExecuteBatchResultSet"}},
        {u"INSERT ?", {IBatchResult::ERRORS, std::nullopt, "ExecuteBatchParameters"}},
        {u"FAIL", {IBatchResult::ERRORS, std::nullopt, "GenErr1"}},
        {u"POST ERROR", {IBatchResult::ERRORS, std::nullopt, "GenErr1"}},
        {u"POST WARNING", {IBatchResult::ROW_COUNT, 1, ""}},
        {u"TWO RESULTS", {IBatchResult::ERRORS, std::nullopt, "ExecuteBatchMultipleResults"}},
    };
    std::vector<corvo_wstring> texts;
    for (const auto& c : cases)
    {
        texts.emplace_back(c.first);
    }
    for (int run = 0; run < 2; ++run)
    {
        application.m_errors.clear();
        application.m_warnings.clear();
        std::unique_ptr<IBatchResult> result = Statement().ExecuteBatch(texts);
        for (const auto& [text, expected] : cases)
        {
            SCOPED_TRACE(corvo_wstring(text).GetAsUTF8());
            const IBatchResult::MoveResult kind = result->MoveNext();
            ASSERT_EQ(expected.m_kind, kind)
                << ((IBatchResult::ERRORS == kind) ? KeyOf(result->GetCurrentErrors().front()) : std::string());
            uint64_t count = 0;
            if (IBatchResult::ROW_COUNT == expected.m_kind)
            {
                EXPECT_EQ(expected.m_rowCount.has_value(), result->GetCurrentRowCount(count));
                EXPECT_EQ(expected.m_rowCount.value_or(0), expected.m_rowCount ? count : 0);
                EXPECT_TRUE(result->GetCurrentErrors().empty());
            }
            else
            {
                ASSERT_EQ(1u, result->GetCurrentErrors().size());
                EXPECT_EQ(expected.m_errorKey, KeyOf(result->GetCurrentErrors().front()));
            }
        }
        EXPECT_EQ(IBatchResult::NO_MORE_ENTRIES, result->MoveNext());
        EXPECT_EQ(IBatchResult::NO_MORE_ENTRIES, result->MoveNext());
        EXPECT_EQ(&application, Statement().GetWarningListener());
        EXPECT_TRUE(application.m_errors.empty()) << "batch errors stay in the result";
        EXPECT_EQ(std::vector<std::string>{"GenErr1"}, application.m_warnings);
    }

    EXPECT_EQ(IBatchResult::NO_MORE_ENTRIES, Statement().ExecuteBatch({})->MoveNext());
}

TEST_F(DriverFixture, StopOnErrorEndsTheBatchAtTheFirstFailure)
{
    RecordingSink application;
    Statement().SetWarningListener(&application);
    Connection().SetProperty(DSI_CONN_STOP_ON_ERROR, AttributeData::MakeNewUInt32AttributeData(1));
    std::unique_ptr<IBatchResult> result =
        Statement().ExecuteBatch({corvo_wstring(u"INSERT 1"), corvo_wstring(u"FAIL"), corvo_wstring(u"INSERT 2")});
    EXPECT_EQ(IBatchResult::ROW_COUNT, result->MoveNext());
    EXPECT_EQ(IBatchResult::ERRORS, result->MoveNext());
    EXPECT_EQ(IBatchResult::NO_MORE_ENTRIES, result->MoveNext());
}

// Every key 1 to 186 has a default of its declared type; a sample of values of each type
// against the tables.
TEST_F(DriverFixture, ConnectionDefaultsCoverEveryKeyWithItsType)
{
    for (int32_t key : DSIConnProperties::GetAllKeys())
    {
        SCOPED_TRACE(DSIConnProperties::GetPropertyName(key).GetAsUTF8());
        EXPECT_EQ(DSIConnProperties::GetPropertyType(key), Connection().GetProperty(key)->GetAttributeType());
    }
    EXPECT_EQ(std::make_pair(std::string("DSIConnPropNotFound"), std::string("DSI_CONN_ALL")),
              Thrown([&] { Connection().GetProperty(DSI_CONN_ALL); }));

    const std::vector<std::pair<int32_t, std::string>> texts{
        {DSI_CONN_ACCESSIBLE_TABLES, "Y"},
        {DSI_CONN_MULT_RESULT_SETS, "N"},
        {DSI_CONN_CURRENT_CATALOG, ""},
        {DSI_CONN_CATALOG_NAME_SEPARATOR, "."},
        {DSI_CONN_DBMS_NAME, "TEXT"},
        {DSI_CONN_DBMS_VER, "00.00.0000"},
        {DSI_CONN_IDENTIFIER_QUOTE_CHAR, "\""},
        {DSI_CONN_SEARCH_PATTERN_ESCAPE, "\\"},
        {DSI_CONN_OUTER_JOINS, "F"},
        {DSI_CONN_CATALOG_TERM, "catalog"},
        {DSI_CONN_DATA_SOURCE_READ_ONLY, "Y"},
        {DSI_CONN_PROCEDURES, "N"},
        {DSI_CONN_DRIVER_NAME, "libtestdriver.so"},
        {DSI_CONN_DRIVER_VER, "07.08.0009"},
    };
    for (const auto& [key, text] : texts)
    {
        EXPECT_EQ(text, Connection().GetProperty(key)->GetWStringValue().GetAsUTF8())
            << DSIConnProperties::GetPropertyName(key).GetAsUTF8();
    }
    const std::vector<std::pair<int32_t, uint64_t>> numbers{
        {DSI_CONN_MAX_IDENTIFIER_LEN, 255},
        {DSI_CONN_IDENTIFIER_CASE, 4},
        {DSI_CONN_ODBC_SQL_CONFORMANCE, 1},
        {DSI_CONN_AUTOCOMMIT, 1},
        {DSI_CONN_TXN_CAPABLE, 0},
        {DSI_CONN_PACKET_SIZE, 4096},
        {DSI_CONN_NUMERIC_FUNCTIONS, 0xFFFFFF},
        {DSI_CONN_SUPPORTED_SQL_GUID_CONVERSIONS, 0x1E00F01},
        {DSI_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS, 0xF06F1F},
        {DSI_CONN_SQL92_PREDICATES, 0x3F07},
        {DSI_CONN_CATALOG_USAGE, 31},
        {DSI_CONN_MAX_SCHEMA_NAME_LEN, 256},
        {DSI_CONN_QUIET_MODE, 0},
        {DSI_CONN_TRUNCATE_NUMSTRING_ZERO, 1},
        {DSI_CONN_STOP_ON_ERROR, 0},
    };
    for (const auto& [key, value] : numbers)
    {
        AttributeData* data = Connection().GetProperty(key);
        uint64_t stored = 0;
        switch (data->GetAttributeType())
        {
            case Corvo::Support::ATTR_UINT16:
                stored = data->GetUInt16Value();
                break;
            case Corvo::Support::ATTR_INT16:
                stored = static_cast<uint64_t>(data->GetInt16Value());
                break;
            case Corvo::Support::ATTR_UINT_NATIVE:
                stored = data->GetUIntNativeValue();
                break;
            default:
                stored = data->GetUInt32Value();
        }
        EXPECT_EQ(value, stored) << DSIConnProperties::GetPropertyName(key).GetAsUTF8();
    }

    EXPECT_TRUE(DSIPropertyUtilities::HasCatalogSupport(&Connection()));
    EXPECT_TRUE(DSIPropertyUtilities::HasSchemaSupport(&Connection()));
    EXPECT_FALSE(DSIPropertyUtilities::HasStoredProcedureSupport(&Connection()));
    EXPECT_FALSE(DSIPropertyUtilities::HasTransactionSupport(&Connection()));
    EXPECT_TRUE(DSIPropertyUtilities::IsReadOnly(&Connection()));
    DSIPropertyUtilities::SetReadOnly(&Connection(), false);
    EXPECT_FALSE(DSIPropertyUtilities::IsReadOnly(&Connection()));
    Connection().SetProperty(DSI_CONN_ACCESS_MODE, AttributeData::MakeNewUInt32AttributeData(1));
    EXPECT_TRUE(DSIPropertyUtilities::IsReadOnly(&Connection()));
    Connection().SetProperty(DSI_CONN_CATALOG_TERM, AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"")));
    EXPECT_FALSE(DSIPropertyUtilities::HasCatalogSupport(&Connection()));
}

TEST(DSIConnPropertiesTable, TypesNamesAndOdbcNumbers)
{
    const std::vector<std::pair<int32_t, int32_t>> types{
        {DSI_CONN_AUTOCOMMIT, Corvo::Support::ATTR_UINT32},
        {DSI_CONN_QUIET_MODE, Corvo::Support::ATTR_UINT_NATIVE},
        {DSI_CONN_ODBC_SQL_CONFORMANCE, Corvo::Support::ATTR_INT16},
        {DSI_CONN_ANSI_APP, Corvo::Support::ATTR_INT32},
        {DSI_CONN_WIDE_STRING_DATA_ENCODING, Corvo::Support::ATTR_INT16},
        {DSI_CONN_MAX_TABLE_NAME_LEN, Corvo::Support::ATTR_UINT16},
        {DSI_CONN_KEYWORDS, Corvo::Support::ATTR_WSTRING},
    };
    for (const auto& [key, type] : types)
    {
        EXPECT_EQ(type, DSIConnProperties::GetPropertyType(key)) << key;
    }
    EXPECT_THROW(DSIConnProperties::GetPropertyType(DSI_CONN_ALL), std::runtime_error);
    EXPECT_EQ("DSI_CONN_ALL", DSIConnProperties::GetPropertyName(0).GetAsUTF8());
    EXPECT_EQ("DSI_CONN_WIDE_STRING_DATA_ENCODING", DSIConnProperties::GetPropertyName(186).GetAsUTF8());
    EXPECT_EQ(186u, DSIConnProperties::GetAllKeys().size());
    EXPECT_EQ(1, DSIConnProperties::GetAllKeys().front());

    // (ODBC number, is attribute, expected key or -1 for none)
    const std::vector<std::tuple<int32_t, bool, int32_t>> lookups{
        {16, false, DSI_CONN_CURRENT_CATALOG},
        {109, true, DSI_CONN_CURRENT_CATALOG},
        {122, true, DSI_CONN_CONNECTION_STRING},
        {123, true, DSI_CONN_REFRESH_MODEL},
        {10001, true, DSI_CONN_AUTO_IPD},
        {10001, false, DSI_CONN_CURSOR_SENSITIVITY},
        {10014, true, -1} /* SQL_ATTR_METADATA_ID */,
        {4, true, -1} /* SQL_ATTR_ASYNC_ENABLE */,
        {180, false, -1} /* SQL_RETURN_ESCAPE_CLAUSE */,
        {2, false, -1} /* SQL_DATA_SOURCE_NAME */,
    };
    for (const auto& [number, isAttribute, expected] : lookups)
    {
        int32_t key = -1;
        const bool found = isAttribute ? DSIConnProperties::LookupConnAttrKey(number, key)
                                       : DSIConnProperties::LookupInfoTypeKey(number, key);
        EXPECT_EQ(-1 != expected, found) << number;
        EXPECT_EQ(expected, key) << number;
    }
}

TEST(DSIStmtPropertiesTable, TypesDefaultsLimitsAndAttributes)
{
    EXPECT_EQ(Corvo::Support::ATTR_UINT16, DSIStmtProperties::GetPropertyType(DSI_STMT_ADVANCED_CURSOR_TYPES));
    for (int32_t key : DSIStmtProperties::GetAllKeys())
    {
        if (DSI_STMT_ADVANCED_CURSOR_TYPES != key)
        {
            EXPECT_EQ(Corvo::Support::ATTR_UINT_NATIVE, DSIStmtProperties::GetPropertyType(key)) << key;
        }
    }
    EXPECT_THROW(DSIStmtProperties::GetPropertyType(DSI_STMT_ALL), std::runtime_error);
    EXPECT_EQ("DSI_STMT_NOSCAN", DSIStmtProperties::GetPropertyName(108).GetAsUTF8());
    EXPECT_EQ(13u, DSIStmtProperties::GetAllKeys().size());
    EXPECT_EQ(15u, DSIStmtProperties::GetDefaultValues().size());
    EXPECT_EQ(4294967295u,
              DSIStmtProperties::GetDefaultValues().at(DSI_STMT_MAX_LENGTH_MAX_LIMIT)->GetUIntNativeValue());
    EXPECT_EQ(1u, DSIStmtProperties::GetDefaultValues().at(DSI_STMT_RETRIEVE_DATA)->GetUIntNativeValue());

    DSIStmtProperties::LimitKeys limits{0, 0};
    EXPECT_FALSE(DSIStmtProperties::LookupLimitKeys(DSI_STMT_RETRIEVE_DATA, limits));
    EXPECT_TRUE(DSIStmtProperties::LookupLimitKeys(DSI_STMT_ROWSET_SIZE, limits));
    EXPECT_EQ(std::make_pair(106, 107), limits);

    const std::vector<std::pair<int32_t, int32_t>> attributes{
        {2, DSI_STMT_NOSCAN}, {3, DSI_STMT_MAX_LENGTH}, {0, DSI_STMT_QUERY_TIMEOUT}, {27, -1}, {9, -1}, {6, -1}};
    for (const auto& [attribute, expected] : attributes)
    {
        int32_t key = -1;
        EXPECT_EQ(-1 != expected, DSIStmtProperties::LookupStmtAttrKey(attribute, key)) << attribute;
        EXPECT_EQ(expected, key) << attribute;
    }
}

// A value within the limits is taken; one outside is replaced by the limit it passed; a
// maximum equal to the minimum admits only itself and offers no substitute.
TEST_F(DriverFixture, StatementLimitsDecideAndSubstitute)
{
    const auto native = [](uint64_t in_value) { return std::make_unique<AttributeData>(in_value); };
    struct Case
    {
        int32_t m_key;
        uint64_t m_value;
        std::vector<std::pair<int32_t, uint64_t>> m_limits;
        bool m_supported;
        std::optional<uint64_t> m_substitute;
    };
    const std::vector<Case> cases{
        {DSI_STMT_MAX_LENGTH, 5000, {}, true, std::nullopt},
        {DSI_STMT_MAX_LENGTH, 5000000000ull, {}, false, 4294967295u},
        {DSI_STMT_QUERY_TIMEOUT, 60, {{DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT, 30}}, false, 30},
        {DSI_STMT_QUERY_TIMEOUT, 20, {{DSI_STMT_QUERY_TIMEOUT_MAX_LIMIT, 30}}, true, std::nullopt},
        {DSI_STMT_ROWSET_SIZE,
         10,
         {{DSI_STMT_ROWSET_SIZE_MAX_LIMIT, 10}, {DSI_STMT_ROWSET_SIZE_MIN_LIMIT, 10}},
         true,
         std::nullopt},
        {DSI_STMT_ROWSET_SIZE,
         11,
         {{DSI_STMT_ROWSET_SIZE_MAX_LIMIT, 10}, {DSI_STMT_ROWSET_SIZE_MIN_LIMIT, 10}},
         false,
         std::nullopt},
        {DSI_STMT_MAX_ROWS, 2, {{DSI_STMT_MAX_ROWS_MIN_LIMIT, 5}}, false, 5},
        {DSI_STMT_RETRIEVE_DATA, 1, {}, true, std::nullopt},
        {DSI_STMT_RETRIEVE_DATA, 2, {}, false, std::nullopt},
    };
    for (const Case& c : cases)
    {
        TestStatement statement(&Connection());
        for (const auto& [key, value] : c.m_limits)
        {
            statement.SetProperty(key, native(value).release());
        }
        const auto value = native(c.m_value);
        SCOPED_TRACE(std::to_string(c.m_key) + " = " + std::to_string(c.m_value));
        EXPECT_EQ(c.m_supported, statement.IsValueSupported(c.m_key, value.get()));
        std::unique_ptr<AttributeData> substitute(statement.GetClosestSupportedValue(c.m_key, value.get()));
        EXPECT_EQ(c.m_substitute.has_value(), nullptr != substitute);
        if (substitute && c.m_substitute)
        {
            EXPECT_EQ(*c.m_substitute, substitute->GetUIntNativeValue());
        }
    }
    const auto any = native(0);
    EXPECT_EQ("DSIStmtPropLimitNotFound",
              Thrown([&] { Statement().IsValueSupported(DSI_STMT_ADVANCED_CURSOR_TYPES, any.get()); }).first);
    EXPECT_EQ(std::make_pair(std::string("DSIStmtPropNotFound"), std::string("7")),
              Thrown([&] { Statement().GetProperty(7); }));
    EXPECT_EQ("CustomPropNotFound", Thrown([&] { Statement().SetCustomProperty(5, native(1).release()); }).first);
}

TEST_F(DriverFixture, DriverAndEnvironmentDefaults)
{
    EXPECT_EQ("03.80", m_driver.GetProperty(DSI_DRIVER_DRIVER_ODBC_VER)->GetWStringValue().GetAsUTF8());
    EXPECT_EQ("1995", m_driver.GetProperty(DSI_DRIVER_XOPEN_CLI_YEAR)->GetWStringValue().GetAsUTF8());
    EXPECT_EQ(65532, m_driver.GetProperty(DSI_DRIVER_MAXIMUM_RETRIEVE_DATA_FOR_LENGTH)->GetInt32Value());
    EXPECT_EQ(4, m_driver.GetProperty(DSI_DRIVER_QUERY_LOG_LEVEL)->GetInt32Value());
    EXPECT_EQ(2, m_driver.GetProperty(DSI_DRIVER_MEMORY_MANAGER_STRATEGY)->GetUInt16Value());
    EXPECT_EQ(std::make_pair(std::string("DSIDriverPropNotFound"), std::string("41")),
              Thrown([&] { m_driver.GetProperty(41); }));
    for (int32_t key = 1; key <= 40; ++key)
    {
        EXPECT_NO_THROW(m_driver.GetProperty(key)) << key;
    }
    EXPECT_TRUE(DSIDriver::IsKnownClientExecutable("C:/Program Files/Office/MSQRY32.EXE"));
    EXPECT_TRUE(DSIDriver::IsKnownClientExecutable("/opt/tools/msqry32.exe"));
    EXPECT_TRUE(DSIDriver::IsKnownClientExecutable("/opt/MYQV.EXE"));
    EXPECT_FALSE(DSIDriver::IsKnownClientExecutable("/usr/bin/isql"));
    EXPECT_FALSE(DSIDriver::IsKnownClientExecutable("QV.EXE")) << "the name must be shorter than the path";

    IEnvironment& environment = *m_handles.m_environment;
    EXPECT_EQ(3, environment.GetProperty(DSI_ENV_ODBC_VERSION)->GetInt32Value());
    EXPECT_EQ(1u, environment.GetProperty(DSI_ENV_OUTPUT_NTS)->GetUInt32Value());
    EXPECT_EQ("EnvAttrOutputNtsNotSupported", Thrown([&] {
                                                  environment.SetProperty(DSI_ENV_OUTPUT_NTS,
                                                                          AttributeData::MakeNewInt32AttributeData(0));
                                              }).first);
    environment.SetProperty(DSI_ENV_OUTPUT_NTS, AttributeData::MakeNewInt32AttributeData(1));
    EXPECT_EQ(Corvo::Support::ATTR_UINT32, environment.GetProperty(DSI_ENV_OUTPUT_NTS)->GetAttributeType());
    environment.SetProperty(DSI_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(2));
    EXPECT_EQ(2, environment.GetProperty(DSI_ENV_ODBC_VERSION)->GetInt32Value());
    EXPECT_EQ("DSIEnvPropNotFound", Thrown([&] { environment.GetProperty(9); }).first);
    EXPECT_EQ("FuncNotSupported", Thrown([&] { environment.CreateConnection(nullptr); }).first);
    EXPECT_EQ(m_driver.GetDriverLog(), environment.GetEnvironmentLog());
}

TEST_F(DriverFixture, ConnectionSettingsLocaleCatalogAndReset)
{
    auto& connection = static_cast<TestConnection&>(Connection());
    EXPECT_EQ("", connection.GetDataSourceName().GetAsUTF8());
    EXPECT_FALSE(connection.GetDataSourceName().IsNull());

    DSIConnSettingRequestMap settings;
    settings.emplace(corvo_wstring(u"dsn"), Corvo::Support::Variant(corvo_wstring(u"Sales")));
    settings.emplace(corvo_wstring(u"Locale"), Corvo::Support::Variant(corvo_wstring(u"de-DE")));
    settings.emplace(corvo_wstring(u"UID"), Corvo::Support::Variant(corvo_wstring(u"")));
    connection.Connect(settings);
    EXPECT_EQ("Sales", connection.GetDataSourceName().GetAsUTF8());
    EXPECT_EQ("de-DE", connection.GetLocale());

    DSIConnSettingResponseMap missing;
    EXPECT_TRUE(DSIConnection::VerifyRequiredSetting(corvo_wstring(u"uid"), settings, missing, true));
    EXPECT_FALSE(DSIConnection::VerifyRequiredSetting(corvo_wstring(u"UID"), settings, missing, false));
    EXPECT_FALSE(DSIConnection::VerifyOptionalSetting(corvo_wstring(u"UID"), settings, missing, false));
    ASSERT_EQ(1u, missing.size());
    EXPECT_TRUE(missing.begin()->second->IsRequired()) << "the first response entry stays";
    ASSERT_EQ(1u, missing.begin()->second->GetValues().size());
    EXPECT_EQ("?", missing.begin()->second->GetValues().front().GetStringValue());

    EXPECT_EQ("InvalidCurrentCatalog",
              Thrown([&] {
                  connection.SetProperty(DSI_CONN_CURRENT_CATALOG,
                                         AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"missing")));
              }).first);
    EXPECT_EQ("", connection.GetProperty(DSI_CONN_CURRENT_CATALOG)->GetWStringValue().GetAsUTF8());
    connection.SetProperty(DSI_CONN_CURRENT_CATALOG,
                           AttributeData::MakeNewWStringAttributeData(corvo_wstring(u"tpch")));
    connection.SetProperty(DSI_CONN_TXN_CAPABLE, AttributeData::MakeNewUInt16AttributeData(2));
    connection.Reset();
    EXPECT_EQ(1, connection.m_resetCount);
    EXPECT_EQ("", connection.GetProperty(DSI_CONN_CURRENT_CATALOG)->GetWStringValue().GetAsUTF8());
    EXPECT_EQ(0, connection.GetProperty(DSI_CONN_TXN_CAPABLE)->GetUInt16Value());

    const AttributeData two(uint32_t(2));
    const AttributeData one(uint32_t(1));
    EXPECT_FALSE(connection.IsValueSupported(DSI_CONN_AUTOCOMMIT, two));
    EXPECT_TRUE(connection.IsValueSupported(DSI_CONN_ACCESS_MODE, one));
    EXPECT_TRUE(connection.IsValueSupported(DSI_CONN_PACKET_SIZE, two));
    EXPECT_EQ("FuncNotSupported", Thrown([&] { connection.Commit(); }).first);
    // The default filter factory is made once and kept.
    DSIMetadataFilterFactory* factory = connection.GetMetadataFilterFactory();
    EXPECT_NE(nullptr, dynamic_cast<DSIDefaultMetadataFilterFactory*>(factory));
    EXPECT_EQ(factory, connection.GetMetadataFilterFactory());

    IConnection::PropertyMap copy;
    copy.emplace(1, std::make_unique<AttributeData>(uint32_t(9)));
    connection.CopyProperties(copy);
    EXPECT_EQ(186u, copy.size());
    EXPECT_EQ(*connection.GetProperty(DSI_CONN_DBMS_NAME), *copy.at(DSI_CONN_DBMS_NAME));
}

// Credentials and other secrets: the sensitive keys are every key the shared secret rule marks,
// and the connection string read back through SQL_ATTR_CREDENTIALS never holds a secret.
TEST_F(DriverFixture, SecretsAreSensitiveAndMaskedInTheConnectionString)
{
    const std::vector<std::pair<const char16_t*, bool>> keys{
        {u"UID", true},   {u"pwd", true},      {u"Pwd", true}, {u"AccessToken", true}, {u"TrustStorePassword", true},
        {u"Host", false}, {u"Catalog", false},
    };
    for (const auto& [key, sensitive] : keys)
    {
        EXPECT_EQ(sensitive, Connection().IsSensitiveAttribute(corvo_wstring(key))) << corvo_wstring(key).GetAsUTF8();
    }
    EXPECT_TRUE(Connection().IsCredentialAttribute(corvo_wstring(u"uid")));
    EXPECT_FALSE(Connection().IsCredentialAttribute(corvo_wstring(u"UIDX")));
    EXPECT_FALSE(Connection().IsCredentialAttribute(corvo_wstring(u"AccessToken")));

    Connection().SetProperty(DSI_CONN_CONNECTION_STRING,
                             AttributeData::MakeNewWStringAttributeData(
                                 corvo_wstring(u"DSN=Sales;UID=alice;PWD={s3cr;et};AccessToken=tok123;Host=example.org;"
                                               u"ProxyHost=http://u:pr0xy@proxy")));
    const std::string stored = Connection().GetProperty(DSI_CONN_CONNECTION_STRING)->GetWStringValue().GetAsUTF8();
    EXPECT_EQ(std::string::npos, stored.find("s3cr")) << stored;
    EXPECT_EQ(std::string::npos, stored.find("tok123")) << stored;
    EXPECT_NE(std::string::npos, stored.find("http://***@proxy}")) << stored;
    EXPECT_EQ(std::string::npos, stored.find("pr0xy")) << stored;
    EXPECT_NE(std::string::npos, stored.find("alice")) << stored;
    EXPECT_NE(std::string::npos, stored.find("example.org")) << stored;
}
