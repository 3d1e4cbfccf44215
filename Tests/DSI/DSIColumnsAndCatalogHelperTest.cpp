// Result columns, column lists, the catalog-function helper and the type mapping of
// SQLGetTypeInfo, and the default prompt of a connection.
#include <gtest/gtest.h>

#include "DSIColumn.h"
#include "DSIResultSetColumns.h"
#include "TestDriver/TestDriver.h"

using namespace Corvo::DSI;
using namespace Corvo::DSI::Test;
using Corvo::Support::AttributeData;
using Corvo::Support::corvo_wstring;
using Corvo::Support::Variant;

namespace {
struct HelperFixture : ::testing::Test
{
    PlatformScope m_platform;
    TestDriver m_driver;
    TestHandles m_handles{m_driver};

    std::unique_ptr<IColumn> Column(const char16_t* in_name)
    {
        std::unique_ptr<Corvo::Support::SqlTypeMetadata> metadata(
            m_handles.m_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(TEST_SQL_INTEGER));
        auto columnMetadata = std::make_unique<DSIColumnMetadata>();
        columnMetadata->m_name = corvo_wstring(in_name);
        return std::make_unique<DSIDefaultColumn>(std::move(metadata), std::move(columnMetadata));
    }
};

std::string KeyOf(const std::function<void()>& in_call)
{
    try
    {
        in_call();
    }
    catch (const Corvo::Support::ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8();
    }
    return "<nothing thrown>";
}

// A connection whose dialog edits the settings it is shown.
class PromptingConnection : public TestConnection
{
public:
    using IConnection::PromptDialog;
    using TestConnection::TestConnection;
    bool PromptDialog(const DSIConnSettingResponseMap&, DSIConnSettingRequestMap& io_settings, void*, int32_t) override
    {
        io_settings[corvo_wstring(u"Host")] = Variant(corvo_wstring(u"example.org"));
        return m_answer;
    }
    bool m_answer = true;
};

class Request : public ConnectionSettingsRequest
{
public:
    void SetSetting(const corvo_wstring& in_key, const Variant& in_value) override { m_settings[in_key] = in_value; }
    const DSIConnSettingRequestMap& GetConnectionSettings() const override { return m_settings; }
    bool ContainsSetting(const corvo_wstring& in_key) const override { return m_settings.count(in_key); }
    void RemoveSetting(const corvo_wstring& in_key) override { m_settings.erase(in_key); }
    bool IsOdbcLayerRequest() const override { return true; }
    DSIConnSettingRequestMap m_settings;
};
} // namespace

TEST_F(HelperFixture, ColumnMetadataDefaultsAndComparison)
{
    DSIColumnMetadata metadata;
    EXPECT_EQ("", metadata.m_name.GetAsUTF8());
    EXPECT_FALSE(metadata.m_name.IsNull());
    EXPECT_TRUE(metadata.m_label.IsNull());
    EXPECT_EQ(2, metadata.m_nullable);
    EXPECT_EQ(3, metadata.m_searchable);
    EXPECT_TRUE(metadata.m_isCaseSensitive);
    EXPECT_EQ("BINARY", metadata.m_collation->GetName().GetAsUTF8());

    std::unique_ptr<DSIColumnMetadata> copy(metadata.Clone());
    EXPECT_TRUE(metadata == *copy);
    copy->m_label = corvo_wstring(u"other");
    EXPECT_FALSE(metadata == *copy);
    // Another collation object with the same identifier compares equal.
    DSIColumnMetadata withOwnCollation{Corvo::Support::SharedPtr<ICollation>(new DSIBinaryCollation())};
    EXPECT_TRUE(metadata == withOwnCollation);

    std::unique_ptr<IColumn> column = Column(u"A");
    EXPECT_EQ("A", column->GetBaseColumnName().GetAsUTF8()) << "the name stands in for a NULL base name";
    column->GetDSIColumnMetadata()->m_baseColumnName = corvo_wstring(u"");
    EXPECT_EQ("", column->GetBaseColumnName().GetAsUTF8());
    EXPECT_EQ("", column->GetBaseTableName().GetAsUTF8());
}

TEST_F(HelperFixture, ColumnListsByPositionAndName)
{
    DSIResultSetColumns columns(true);
    columns.AddColumn(Column(u"A"));
    columns.AddColumn(Column(u"B"));
    columns.AddColumn(Column(u"A"));
    EXPECT_EQ(3u, columns.GetColumnCount());
    EXPECT_EQ(0u, columns.GetColumnIndex(corvo_wstring(u"A")));
    EXPECT_EQ(1u, columns.GetColumnIndex(std::string("B")));
    EXPECT_EQ("InvalidColumnNum", KeyOf([&] { columns.GetColumn(uint16_t(3)); }));
    EXPECT_EQ("InvalidColumnName", KeyOf([&] { columns.GetColumnIndex(corvo_wstring(u"C")); }));

    // A list that does not own its columns leaves them alive.
    std::unique_ptr<IColumn> kept = Column(u"K");
    {
        DSIResultSetColumns borrowed(false);
        borrowed.AddColumn(kept.get());
    }
    EXPECT_EQ("K", kept->GetName().GetAsUTF8());
}

TEST_F(HelperFixture, CatalogColumnSizesAndTypeMapping)
{
    IConnection& connection = *m_handles.m_connection;
    DSIDataEngine::CatalogFunctionHelper helper(&connection);
    connection.SetProperty(DSI_CONN_MAX_CATALOG_NAME_LEN, AttributeData::MakeNewUInt16AttributeData(0));
    EXPECT_EQ(1024u, helper.GetColumnSize(0, 0)) << "0 means no limit, reported as 1024";
    connection.SetProperty(DSI_CONN_MAX_CATALOG_NAME_LEN, AttributeData::MakeNewUInt16AttributeData(128));
    EXPECT_EQ(128u, helper.GetColumnSize(0, 0));
    const std::vector<std::pair<int32_t, uint16_t>> fixed{{14, 3}, {22, 4000}, {15, 0}, {47, 1}, {3, 32}, {4, 254}};
    for (const auto& [tag, size] : fixed)
    {
        EXPECT_EQ(size, helper.GetColumnSize(tag, 0)) << tag;
    }
    for (int32_t tag : {51, 130, -1})
    {
        EXPECT_EQ("InvalidColumnTag", KeyOf([&] { helper.GetColumnSize(tag, 0); })) << tag;
    }

    TestDataEngine engine(m_handles.m_statement.get());
    const std::vector<Variant> types{Variant(int16_t(9)), Variant(int16_t(93)), Variant(int16_t(4))};
    const auto codes = [](const std::vector<Variant>& in_values) {
        std::vector<int16_t> result;
        for (const Variant& value : in_values)
        {
            result.push_back(value.GetInt16Value());
        }
        return result;
    };
    EXPECT_EQ((std::vector<int16_t>{91, 93, 4}), codes(engine.MapTypeValuesIfNecessary(types, 0)));
    EXPECT_EQ((std::vector<int16_t>{0}), codes(engine.MapTypeValuesIfNecessary(types, 3)));

    m_handles.m_environment->SetProperty(DSI_ENV_ODBC_VERSION, AttributeData::MakeNewInt32AttributeData(2));
    TestDataEngine odbc2(m_handles.m_statement.get());
    EXPECT_FALSE(odbc2.IsODBC3Behavior());
    EXPECT_EQ((std::vector<int16_t>{9, 11, 4}), codes(odbc2.MapTypeValuesIfNecessary(types, 0)));
}

// The default prompt hands the dialog a copy of the settings and writes the edited copy back
// only when the dialog answers true.
TEST_F(HelperFixture, DefaultPromptWritesBackOnlyAccepted)
{
    PromptingConnection connection(m_handles.m_environment.get());
    DSIConnSettingResponseMap missing;
    for (const bool answer : {false, true})
    {
        connection.m_answer = answer;
        Request request;
        request.m_settings[corvo_wstring(u"UID")] = Variant(corvo_wstring(u"alice"));
        EXPECT_EQ(answer,
                  connection.PromptDialog(missing, static_cast<ConnectionSettingsRequest&>(request), nullptr, 0));
        EXPECT_EQ(answer, request.ContainsSetting(corvo_wstring(u"host")));
        EXPECT_TRUE(request.ContainsSetting(corvo_wstring(u"UID")));
    }
    TestConnection plain(m_handles.m_environment.get());
    Request request;
    EXPECT_EQ("Corvo::DSI::IConnection::PromptDialog not implemented", KeyOf([&] {
                  plain.PromptDialog(missing, static_cast<ConnectionSettingsRequest&>(request), nullptr, 0);
              }));
    EXPECT_EQ("FuncNotSupported", KeyOf([&] { request.GetOdbcSectionSettings(); }));
}

TEST_F(HelperFixture, PrepareMetadataOfARowCountIsNull)
{
    std::unique_ptr<IDataEngine> engine = m_handles.m_statement->CreateDataEngine();
    std::unique_ptr<IQueryExecutor> executor = engine->Prepare(corvo_wstring(u"INSERT 2"), false);
    executor->Execute(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(nullptr, executor->GetPrepareMetadata());
    uint64_t parameterSet = 0;
    uint16_t parameter = 0;
    EXPECT_EQ("InvalidOperation", KeyOf([&] { executor->GetNextPushedParamRequested(parameterSet, parameter); }));
    EXPECT_EQ(3u, engine->Prepare(corvo_wstring(u"SELECT ?, ?, ?"), false)->GetNumParams());
}
