// Metadata filters, the filter lists and restrictions built from catalog-function arguments, the
// standard catalog result columns, and the filtered result over the DSI's own sources.
#include <gtest/gtest.h>

#include "DSIMetadataFilterFactory.h"
#include "DSIOutputMetadataColumnFactory.h"
#include "DSITypeUtilities.h"
#include "FilteredMetadataResult.h"
#include "DSI/TestDriver/TestDriver.h"
#include "TypedDataWrapper/SqlData.h"

#include <sql.h>
#include <sqlext.h>

using namespace Corvo::DSI;
using namespace Corvo::DSI::Test;
using Corvo::Support::AttributeData;
using Corvo::Support::corvo_wstring;
using Corvo::Support::ErrorException;
using Corvo::Support::Variant;

namespace {
// A null pointer becomes a default corvo_wstring, which the filters and restrictions below treat
// as a NULL argument.
corvo_wstring Text(const char16_t* in_text)
{
    return (nullptr == in_text) ? corvo_wstring() : corvo_wstring(in_text);
}

// Returns the message key of the ErrorException that in_call throws. When nothing is thrown it
// returns a marker that no key equals, so a missing failure shows up as a mismatch.
std::string KeyOf(const std::function<void()>& in_call)
{
    try
    {
        in_call();
    }
    catch (const ErrorException& e)
    {
        return e.GetMessageKey().GetAsUTF8();
    }
    return "<nothing thrown>";
}

// Members are built in the order they are declared: the platform, then the driver, then the
// handles made from that driver. Reordering them would hand TestHandles a driver that is not yet
// constructed.
struct MetadataFixture : ::testing::Test
{
    PlatformScope m_platform;
    TestDriver m_driver;
    TestHandles m_handles{m_driver};

    IConnection* Connection() { return m_handles.m_connection.get(); }

    // Sets the ODBC version on the environment handle. The filter lists depend on it: under
    // version 2 the catalog argument of table 0 gets an OA filter instead of a PV filter.
    void SetOdbcVersion(int32_t in_version)
    {
        m_handles.m_environment->SetProperty(DSI_ENV_ODBC_VERSION,
                                             AttributeData::MakeNewInt32AttributeData(in_version));
    }

    // Puts a cell (NULL for a null text) into a string filter's buffer and asks the filter.
    static bool Matches(DSIMetadataFilter& io_filter, const char16_t* in_cell)
    {
        Corvo::Support::SqlData* data = io_filter.GetDataBuffer();
        // The buffer is reset to not-null first, so that a NULL left by an earlier case does not
        // hide the value written next.
        data->SetNull(false);
        if (nullptr == in_cell)
            data->SetNull(true);
        else
            DSITypeUtilities::OutputWVarCharStringData(corvo_wstring(in_cell), data, 0, RETRIEVE_ALL_DATA);
        // The filter judges whatever sits in its own buffer, so the cell has to be written there
        // and not passed in.
        return io_filter.MatchesCurrentValue();
    }

    // Writes a 16-bit or a 32-bit cell, as in_isSmall says. This must match the width of the
    // filter's column. An empty optional marks the cell NULL and writes nothing.
    static bool MatchesNumber(DSIMetadataFilter& io_filter, std::optional<int32_t> in_cell, bool in_isSmall)
    {
        Corvo::Support::SqlData* data = io_filter.GetDataBuffer();
        data->SetNull(!in_cell);
        if (in_cell && in_isSmall)
            *static_cast<int16_t*>(data->GetBuffer()) = static_cast<int16_t>(*in_cell);
        else if (in_cell)
            *static_cast<int32_t*>(data->GetBuffer()) = *in_cell;
        return io_filter.MatchesCurrentValue();
    }
};
} // namespace

TEST_F(MetadataFixture, StringFiltersAgainstCells)
{
    // Kind picks which filter class the switch builds for a case; the label prints its number.
    enum Kind
    {
        OA,
        ID,
        VL,
        PV,
        NE
    };
    // The rows show these rules. OA compares exactly, with case. ID ignores case, strips enclosing
    // quotes and trailing blanks, and keeps an inner quote. VL splits on commas, strips quotes and
    // surrounding blanks, and ignores case; an empty or blank list matches nothing. PV matches a
    // pattern. NE matches an empty or NULL cell.
    const struct
    {
        Kind m_kind;
        const char16_t* m_value;
        const char16_t* m_cell;
        bool m_matches;
    } cases[] = {
        {OA, u"Sales", u"Sales", true},
        {OA, u"Sales", u"SALES", false},
        {OA, nullptr, u"anything", true},
        {ID, u"Sales", u"SALES", true},
        {ID, u"\"My Table\"", u"my table", true},
        {ID, u"MyTable   ", u"MYTABLE", true},
        {ID, u"ab\"cd", u"AB\"CD", true},
        {ID, u"ab\"cd", u"abcd", false},
        {VL, u"%", u"anything", true},
        {VL, u"", u"TABLE", false},
        {VL, u"  ", u"TABLE", false},
        {VL, u"'SYSTEM TABLE','VIEW'", u"system table", true},
        {VL, u"'SYSTEM TABLE','VIEW'", u"VIEW", true},
        {VL, u"'SYSTEM TABLE','VIEW'", u"TABLE", false},
        {VL, u" TABLE , VIEW ,", u"VIEW", true},
        {PV, u"na%", u"nation", true},
        {PV, u"na%", u"region", false},
        {PV, nullptr, u"anything", true},
        {NE, nullptr, u"", true},
        {NE, nullptr, nullptr, true},
        {NE, nullptr, u"a", false},
        // A NULL cell never matches a filter that has a value.
        {OA, u"", nullptr, false},
        {OA, u"Sales", nullptr, false},
        {ID, u"Sales", nullptr, false},
        {VL, u"TABLE", nullptr, false},
        {PV, u"%", nullptr, false},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<DSIMetadataFilter> filter;
        switch (c.m_kind)
        {
            case OA:
                // Each filter gets a column tag here: OA and ID 0, NE 1, PV 2, VL 3. The
                // restrictions test below ties these tags to table 0's catalog, schema, table and
                // type arguments.
                filter = std::make_unique<OAMetadataFilter>(Connection(), Text(c.m_value), 0, true);
                break;
            case ID:
                filter = std::make_unique<IDMetadataFilter>(Connection(), Text(c.m_value), Text(u"\""), 0, true);
                break;
            case VL:
                filter = std::make_unique<VLMetadataFilter>(Connection(), Text(c.m_value), Text(u"\""), 3, true);
                break;
            case PV:
                filter = std::make_unique<PVMetadataFilter>(Connection(), Text(c.m_value), Text(u"\\"), 2, true);
                break;
            case NE:
                filter = std::make_unique<IsNullOrEmptyMetadataFilter>(Connection(), 1, true);
                break;
        }
        // The label prints NULL for a null cell, because Text of a null pointer has no text to
        // print.
        const std::string label = std::to_string(c.m_kind) + " " + Text(c.m_value).GetAsUTF8() + " on " +
                                  (c.m_cell ? Text(c.m_cell).GetAsUTF8() : std::string("NULL"));
        EXPECT_EQ(c.m_matches, Matches(*filter, c.m_cell)) << label;
        // A clone filters alike.
        std::unique_ptr<DSIMetadataFilter> clone = filter->Clone();
        EXPECT_EQ(c.m_matches, Matches(*clone, c.m_cell)) << "clone of " << label;
    }
    // One trailing comma is accepted, as in " TABLE , VIEW ," above, but "TABLE,," is refused with
    // InvalidFilterVal.
    EXPECT_EQ("InvalidFilterVal",
              KeyOf([&] { VLMetadataFilter(Connection(), Text(u"TABLE,,"), Text(u"\""), 3, true); }));
    std::vector<corvo_wstring> values;
    bool matchNothing = true;
    // Parsing alone keeps an empty item: "TABLE,,VIEW" gives three values, the middle one empty,
    // and matchNothing is cleared.
    VLMetadataFilter::ParseFilter(Text(u"TABLE,,VIEW"), Text(u"\""), values, matchNothing);
    ASSERT_EQ(3u, values.size());
    EXPECT_EQ(corvo_wstring(u""), values[1]);
    EXPECT_FALSE(matchNothing);
}

TEST_F(MetadataFixture, NumberFilters)
{
    // The arguments are the column tag and the value. The scope filter, tag 65 with value 1,
    // matches 1, 2 and NULL but not 0. The data type filter, tag 15 with value 4, matches only 4
    // and not NULL.
    SmallIntMetadataFilter scope(Connection(), 65, 1);
    SmallIntMetadataFilter dataType(Connection(), 15, 4);
    // An empty set matches a NULL cell. The set {4, 5} matches 4 but neither 6 nor NULL.
    IntegerSetMetadataFilter none(Connection(), 6, {});
    IntegerSetMetadataFilter set(Connection(), 6, {4, 5});
    const struct
    {
        DSIMetadataFilter* m_filter;
        std::optional<int32_t> m_cell;
        bool m_isSmall;
        bool m_matches;
    } cases[] = {
        {&scope, 1, true, true},
        {&scope, 2, true, true},
        {&scope, std::nullopt, true, true},
        {&scope, 0, true, false},
        {&dataType, 4, true, true},
        {&dataType, 5, true, false},
        {&dataType, std::nullopt, true, false},
        {&none, std::nullopt, false, true},
        {&set, 4, false, true},
        {&set, 6, false, false},
        {&set, std::nullopt, false, false},
    };
    for (const auto& c : cases)
    {
        // A NULL cell prints as -999 in the label.
        EXPECT_EQ(c.m_matches, MatchesNumber(*c.m_filter, c.m_cell, c.m_isSmall))
            << c.m_filter->GetColumnTag() << " " << c.m_cell.value_or(-999);
    }
    // The set's text joins its members with commas, in the order they were given.
    EXPECT_EQ(corvo_wstring(u"4,5"), set.GetText());
}

TEST_F(MetadataFixture, FilterListsAndRestrictions)
{
    // Wraps each text in a Variant; a null pointer becomes a NULL string argument.
    auto args = [](std::initializer_list<const char16_t*> in_texts) {
        std::vector<Variant> out;
        for (const char16_t* text : in_texts)
            out.emplace_back(Text(text));
        return out;
    };
    struct Case
    {
        int32_t m_table;
        std::vector<Variant> m_args;
        bool m_metadataId;
        int32_t m_odbcVersion;
        // Kind of each filter, by its class.
        std::vector<std::string> m_kinds;
        // The restrictions, "tag=text" or "tag=NULL", in tag order.
        std::vector<std::string> m_restrictions;
    };
    // Table 0 is SQLTables, 5 is SQLColumns and 13 is SQLGetTypeInfo, as the comments further down
    // name them. NULL arguments produce no restriction. An empty schema gives an NE filter and
    // "1=NULL". Under metadataId every filter is ID, and each text loses its quotes and trailing
    // blanks. The type list "TABLE,VIEW" becomes a VL filter but no restriction. Table 13 with
    // type 0 gets no filter, while 4 gets an SI filter with tag 15.
    const Case cases[] = {
        {0, args({u"%", nullptr, u"ORDERS", nullptr}), false, 3, {"PV", "PV", "PV", "VL"}, {"0=%", "2=ORDERS"}},
        {0, args({u"%", nullptr, u"ord%", nullptr}), false, 2, {"OA", "PV", "PV", "VL"}, {"0=%", "2=ord%"}},
        // Patterns reach the source, escaped wildcards too: it narrows its query, the filters
        // still decide.
        {5,
         args({u"memory", u"hcat\\_x", u"my\\_table", u"a_%"}),
         false,
         3,
         {"OA", "PV", "PV", "PV"},
         {"0=memory", "1=hcat\\_x", "2=my\\_table", "10=a_%"}},
        {5,
         args({u"tpch", u"", u"nation", u"%"}),
         false,
         3,
         {"OA", "NE", "PV", "PV"},
         {"0=tpch", "1=NULL", "2=nation", "10=%"}},
        {5,
         args({u"tpch", u"\"Tiny\"", u"NATION  ", u"%"}),
         true,
         3,
         {"ID", "ID", "ID", "ID"},
         {"0=tpch", "1=Tiny", "2=NATION", "10=%"}},
        {0, args({u"a", u"b", u"c", u"TABLE,VIEW"}), false, 3, {"PV", "PV", "PV", "VL"}, {"0=a", "1=b", "2=c"}},
        {2, args({u"tpch"}), false, 3, {}, {"0=tpch"}},
        {13, {Variant(int16_t(0))}, false, 3, {}, {}},
        {13, {Variant(int16_t(4))}, false, 3, {"SI"}, {"15=4"}},
        {9,
         {Variant(int16_t(1)), Text(u"c"), Text(u"s"), Text(u"t"), Variant(int16_t(1)), Variant(int16_t(1))},
         false,
         3,
         {"OA", "OA", "OA", "SI"},
         {"0=c", "1=s", "2=t", "65=1", "67=1", "68=1"}},
    };
    for (const Case& c : cases)
    {
        SetOdbcVersion(c.m_odbcVersion);
        DSIMetadataFilterList filters;
        DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(c.m_args, c.m_table, Text(u"\\"), Text(u"\""),
                                                                c.m_metadataId, filters, Connection());
        std::vector<std::string> kinds;
        for (const auto& filter : filters)
        {
            DSIMetadataFilter* f = filter.get();
            // The first cast that succeeds names the filter; "?" marks a class other than these
            // six.
            kinds.push_back(dynamic_cast<PVMetadataFilter*>(f)              ? "PV"
                            : dynamic_cast<OAMetadataFilter*>(f)            ? "OA"
                            : dynamic_cast<IDMetadataFilter*>(f)            ? "ID"
                            : dynamic_cast<VLMetadataFilter*>(f)            ? "VL"
                            : dynamic_cast<IsNullOrEmptyMetadataFilter*>(f) ? "NE"
                            : dynamic_cast<SmallIntMetadataFilter*>(f)      ? "SI"
                                                                            : "?");
        }
        EXPECT_EQ(c.m_kinds, kinds) << "table " << c.m_table;
        DSIMetadataRestrictions restrictions;
        // The true argument means the DSI filters the rows itself; compare the false case below,
        // where the source is told lists too.
        DSIMetadataRestrictionGenerator(restrictions, true).GenerateRestrictions(c.m_table, c.m_args, filters);
        std::vector<std::string> texts;
        for (const auto& [tag, text] : restrictions)
            texts.push_back(std::to_string(tag) + "=" + (text.IsNull() ? std::string("NULL") : text.GetAsUTF8()));
        EXPECT_EQ(c.m_restrictions, texts) << "table " << c.m_table;
    }

    // Without the DSI's own filtering the source is told patterns and lists too.
    SetOdbcVersion(3);
    DSIMetadataFilterList filters;
    const std::vector<Variant> tables = args({u"tp%", nullptr, u"ord%", u"TABLE,VIEW"});
    DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(tables, 0, Text(u"\\"), Text(u"\""), false, filters,
                                                            Connection());
    DSIMetadataRestrictions restrictions;
    DSIMetadataRestrictionGenerator(restrictions, false).GenerateRestrictions(0, tables, filters);
    // With false, the pattern and the type list reach the source under tags 2 and 3.
    EXPECT_EQ(corvo_wstring(u"ord%"), restrictions[2]);
    EXPECT_EQ(corvo_wstring(u"TABLE,VIEW"), restrictions[3]);

    // Too few arguments leave the list as it was; an unknown table is refused.
    DSIMetadataFilterList kept;
    // kept holds one filter before the failing call, to check that a refused call changes nothing.
    kept.push_back(std::make_unique<IsNullOrEmptyMetadataFilter>(Connection(), 1, true));
    // Table 5 needs four arguments and gets two, which is refused with CatFnTooFewFilters.
    EXPECT_EQ("CatFnTooFewFilters", KeyOf([&] {
                  DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(args({u"a", u"b"}), 5, Text(u"\\"),
                                                                          Text(u"\""), false, kept, Connection());
              }));
    // The refused call left the list with its one filter.
    EXPECT_EQ(1u, kept.size());
    // Table 22 is outside the known catalog tables.
    EXPECT_EQ("InvalidMetadataTableID", KeyOf([&] {
                  DSIMetadataFilterFactory::PopulateDSIMetadataFilterList({}, 22, Text(u"\\"), Text(u"\""), false, kept,
                                                                          Connection());
              }));
    // A bad escape sequence fails the building of the list: SQLSTATE 22025.
    EXPECT_EQ("InvalidEscapeSequence", KeyOf([&] {
                  // The table pattern "c\" ends with the escape character.
                  DSIMetadataFilterFactory::PopulateDSIMetadataFilterList(
                      args({u"a", u"b", u"c\\", nullptr}), 0, Text(u"\\"), Text(u"\""), false, kept, Connection());
              }));
}

TEST_F(MetadataFixture, CatalogResultColumns)
{
    // The cases give the column names for ODBC 3 and ODBC 2; version 2 uses QUALIFIER and OWNER
    // where version 3 uses CAT and SCHEM.
    const struct
    {
        int32_t m_table;
        bool m_isODBC3;
        std::vector<std::string> m_names;
    } cases[] = {
        {0, true, {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}},
        {0, false, {"TABLE_QUALIFIER", "TABLE_OWNER", "TABLE_NAME", "TABLE_TYPE", "REMARKS"}},
        {8, true, {"TABLE_CAT", "TABLE_SCHEM", "TABLE_NAME", "COLUMN_NAME", "KEY_SEQ", "PK_NAME"}},
        {11,
         false,
         {"PROCEDURE_QUALIFIER", "PROCEDURE_OWNER", "PROCEDURE_NAME", "NUM_INPUT_PARAMS", "NUM_OUTPUT_PARAMS",
          "NUM_RESULT_SETS", "REMARKS", "PROCEDURE_TYPE"}},
    };
    IStatement* statement = m_handles.m_statement.get();
    DSIDataEngine::CatalogFunctionHelper helper(Connection());
    for (const auto& c : cases)
    {
        DSIOutputMetadataColumnList columns;
        DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(statement, c.m_table, c.m_isODBC3, columns,
                                                                            helper);
        std::vector<std::string> names;
        for (const auto& column : columns)
            names.push_back(column->GetName().GetAsUTF8());
        EXPECT_EQ(c.m_names, names) << c.m_table;
    }
    const struct
    {
        int32_t m_table;
        size_t m_count;
        const char* m_last;
    } counts[] = {{5, 19, "USER_DATA_TYPE"}, {13, 20, "USER_DATA_TYPE"},   {12, 21, "USER_DATA_TYPE"},
                  {7, 14, "DEFERRABILITY"},  {10, 13, "FILTER_CONDITION"}, {9, 8, "PSEUDO_COLUMN"},
                  {4, 7, "IS_GRANTABLE"},    {6, 8, "IS_GRANTABLE"}};
    for (const auto& c : counts)
    {
        DSIOutputMetadataColumnList columns;
        DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(statement, c.m_table, true, columns,
                                                                            helper);
        ASSERT_EQ(c.m_count, columns.size()) << c.m_table;
        EXPECT_EQ(c.m_last, columns.back()->GetName().GetAsUTF8());
    }
    // The names of the shared key tags, the ODBC 2 names of SQLColumns and SQLGetTypeInfo.
    EXPECT_EQ(std::u16string(u"PKTABLE_CAT"), DSIOutputMetadataColumnFactory::GetColumnName(7, 29, true));
    EXPECT_EQ(std::u16string(u"PRECISION"), DSIOutputMetadataColumnFactory::GetColumnName(5, 17, false));
    EXPECT_EQ(std::u16string(u"MONEY"), DSIOutputMetadataColumnFactory::GetColumnName(13, 59, false));
    EXPECT_EQ(std::u16string(u"SEQ_IN_INDEX"), DSIOutputMetadataColumnFactory::GetColumnName(10, 26, false));
    EXPECT_EQ("InvalidMetadataTableID", KeyOf([&] {
                  DSIOutputMetadataColumnList columns;
                  DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(statement, 22, true, columns,
                                                                                      helper);
              }));
    // TABLE_NAME is nullable in SQLTables only; character columns are wide, numbers signed.
    DSIOutputMetadataColumnList tables;
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(statement, 0, true, tables, helper);
    DSIOutputMetadataColumnList columns;
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(statement, 5, true, columns, helper);
    EXPECT_EQ(SQL_NULLABLE, tables[2]->IsNullable());
    EXPECT_EQ(SQL_NO_NULLS, columns[2]->IsNullable());
    // In SQLColumns these are COLUMN_NAME, DATA_TYPE and COLUMN_SIZE, so the check covers a wide
    // character column, a small integer and an integer.
    EXPECT_EQ(SQL_WVARCHAR, columns[3]->GetMetadata()->GetSqlType());
    EXPECT_EQ(SQL_SMALLINT, columns[4]->GetMetadata()->GetSqlType());
    EXPECT_EQ(SQL_INTEGER, columns[6]->GetMetadata()->GetSqlType());
}

TEST_F(MetadataFixture, ResultsOverTheDSISources)
{
    // The test driver serves no catalog function: every one answers its columns and no rows.
    auto* engine = dynamic_cast<DSIDataEngine*>(m_handles.m_statement->CreateDataEngine().release());
    ASSERT_NE(nullptr, engine);
    std::unique_ptr<DSIDataEngine> owner(engine);
    const struct
    {
        int32_t m_table;
        std::vector<Variant> m_args;
        uint16_t m_columns;
    } cases[] = {
        {5, {Text(u"c"), Text(u"s"), Text(u"t"), Text(u"%")}, 19},
        {8, {Text(u"c"), Text(u"s"), Text(u"t")}, 6},
        {13, {Variant(int16_t(0))}, 20},
        {11, {Text(u"c"), Text(u"%"), Text(u"%")}, 8},
    };
    for (auto c : cases)
    {
        std::unique_ptr<IResult> result =
            engine->MakeNewMetadataResult(c.m_table, c.m_args, Text(u"\\"), Text(u"\""), false);
        EXPECT_EQ(c.m_columns, result->GetSelectColumns()->GetColumnCount()) << c.m_table;
        // The very first Move already fails, so there are no rows; HasRowCount is false as well.
        EXPECT_FALSE(result->Move(DSI_DIR_NEXT, 0)) << c.m_table;
        EXPECT_FALSE(result->HasRowCount());
    }

    // The table types through a value-list filter, read by column; the other columns are NULL.
    DSIMetadataRestrictions none;
    DSIOutputMetadataColumnList columns;
    DSIDataEngine::CatalogFunctionHelper helper(Connection());
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(m_handles.m_statement.get(), 3, true, columns,
                                                                        helper);
    DSIMetadataFilterList filters;
    filters.push_back(std::make_unique<VLMetadataFilter>(Connection(), Text(u"VIEW,TABLE"), Text(u"\""), 3, true));
    // The result takes the columns out of the list, which the next line checks. The filter is
    // "VIEW,TABLE", yet rows come in the source's order, and SYSTEM TABLE is filtered out.
    FilteredMetadataResult result(std::make_unique<DSITableTypeOnlyMetadataSource>(none), columns, filters, true);
    EXPECT_TRUE(columns.empty());
    std::unique_ptr<Corvo::Support::SqlTypeMetadata> type(
        Connection()->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_WVARCHAR));
    std::unique_ptr<Corvo::Support::SqlData> cell = Connection()->GetSqlDataFactory()->CreateNewSqlData(type.get());
    std::vector<std::string> types;
    while (result.Move(DSI_DIR_NEXT, 0))
    {
        // Column 3 is TABLE_TYPE; column 0 is read too, to check that the other columns come back
        // NULL.
        result.RetrieveData(3, cell.get(), uint64_t(0), RETRIEVE_ALL_DATA);
        types.push_back(corvo_wstring(cell.get()).GetAsUTF8());
        result.RetrieveData(0, cell.get(), uint64_t(0), RETRIEVE_ALL_DATA);
        EXPECT_TRUE(cell->IsNull());
    }
    EXPECT_EQ((std::vector<std::string>{"TABLE", "VIEW"}), types);
    // SQLTables has five columns, numbered 0 to 4, so 5 is out of range.
    EXPECT_EQ("InvalidColumnNum", KeyOf([&] { result.GetSelectColumns()->GetColumn(5); }));
    // After closing, the source starts again.
    result.CloseCursor();
    EXPECT_TRUE(result.Move(DSI_DIR_NEXT, 0));

    // All of them, ordered by TABLE_TYPE as ODBC orders SQLTables.
    DSITableTypeOnlyMetadataSource source(none);
    types.clear();
    // Reading the source directly applies no filter, so all three table types appear.
    while (source.Move(DSI_DIR_NEXT, 0))
    {
        source.GetMetadata(3, cell.get(), 0, RETRIEVE_ALL_DATA);
        types.push_back(corvo_wstring(cell.get()).GetAsUTF8());
    }
    EXPECT_EQ((std::vector<std::string>{"SYSTEM TABLE", "TABLE", "VIEW"}), types);
    source.CloseCursor();
    // Only DSI_DIR_NEXT is accepted as a direction.
    EXPECT_EQ("ResultSetTraverseDirNotSupported", KeyOf([&] { source.Move(1, 0); }));
    // This Move after CloseCursor goes back to the first row, SYSTEM TABLE.
    source.Move(DSI_DIR_NEXT, 0);
    // The source serves only column 3 and refuses column 2.
    EXPECT_EQ("InvalidColumnNum", KeyOf([&] { source.GetMetadata(2, cell.get(), 0, RETRIEVE_ALL_DATA); }));
    // A piece at a time: "SY" then the rest.
    EXPECT_TRUE(source.GetMetadata(3, cell.get(), 0, 4));
    EXPECT_FALSE(source.GetMetadata(3, cell.get(), 4, RETRIEVE_ALL_DATA));
}

namespace {
// The table types with three custom columns whose cells are their tags.
class CustomColumnsSource : public DSITableTypeOnlyMetadataSource
{
public:
    // The base gets empty restrictions; the connection is kept so the source can make SMALLINT
    // type metadata later.
    explicit CustomColumnsSource(IConnection* in_connection)
        : DSITableTypeOnlyMetadataSource(DSIMetadataRestrictions()), m_connection(in_connection)
    {}
    // Appends three SMALLINT columns, tags 500 to 502, all named CUSTOM, after the standard ones.
    void GetCustomColumns(DSICustomMetadataColumnList& io_columns) override
    {
        for (uint16_t tag = 500; tag < 503; ++tag)
        {
            std::unique_ptr<Corvo::Support::SqlTypeMetadata> metadata(
                m_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_SMALLINT));
            auto columnMetadata = std::make_unique<DSIColumnMetadata>();
            columnMetadata->m_name = corvo_wstring(u"CUSTOM");
            io_columns.push_back(
                std::make_unique<DSICustomMetadataColumn>(std::move(metadata), std::move(columnMetadata), tag));
        }
    }
    // Each cell holds its own tag. false says the whole value was delivered, so the offset and
    // length are not used.
    bool GetCustomMetadata(uint16_t in_tag, Corvo::Support::SqlData* io_data, int64_t, int64_t) override
    {
        *static_cast<int16_t*>(io_data->GetBuffer()) = static_cast<int16_t>(in_tag);
        return false;
    }

private:
    IConnection* m_connection;
};
} // namespace

TEST_F(MetadataFixture, CustomColumnsFollowTheStandardOnes)
{
    DSIOutputMetadataColumnList columns;
    DSIDataEngine::CatalogFunctionHelper helper(Connection());
    DSIOutputMetadataColumnFactory::PopulateDSIOutputMetadataColumnList(m_handles.m_statement.get(), 3, true, columns,
                                                                        helper);
    DSIMetadataFilterList filters;
    FilteredMetadataResult result(std::make_unique<CustomColumnsSource>(Connection()), columns, filters, true);
    IColumns* view = result.GetSelectColumns();
    // Five standard SQLTables columns plus three custom ones give 8, numbered 0 to 7.
    EXPECT_EQ(8, view->GetColumnCount());
    EXPECT_EQ("TABLE_TYPE", view->GetColumn(3)->GetName().GetAsUTF8());
    // Column 5 is the first custom column, right after REMARKS at 4.
    EXPECT_EQ("CUSTOM", view->GetColumn(5)->GetName().GetAsUTF8());
    EXPECT_EQ("InvalidColumnNum", KeyOf([&] { view->GetColumn(8); }));
    ASSERT_TRUE(result.Move(DSI_DIR_NEXT, 0));
    std::unique_ptr<Corvo::Support::SqlTypeMetadata> type(
        Connection()->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(SQL_SMALLINT));
    std::unique_ptr<Corvo::Support::SqlData> cell = Connection()->GetSqlDataFactory()->CreateNewSqlData(type.get());
    result.RetrieveData(6, cell.get(), uint64_t(0), RETRIEVE_ALL_DATA);
    // Column 6 is the second custom column, so it holds tag 500 + (6 - 5) = 501.
    EXPECT_EQ(501, *static_cast<int16_t*>(cell->GetBuffer()));
    EXPECT_EQ("InvalidColumnNum", KeyOf([&] { result.RetrieveData(8, cell.get(), uint64_t(0), RETRIEVE_ALL_DATA); }));
}
