/*
 * Implements the filters that catalog functions apply to each row of a metadata result. Each typed
 * filter owns a metadata object and a SqlData built from the connection's factories, and
 * MatchesCurrentValue reads the cell held in m_data. The string filters differ in how they
 * compare. OA uses corvo_wstring::Compare on a single value, while ID and VL compare with case
 * folding against one identifier or a list of values. PV runs a LIKE pattern, and the number
 * filters check a SMALLINT or a set of INTEGER values. Each filter can clone itself from its
 * stored arguments, log its value at trace level without letting a logging exception escape, and
 * accept a restriction-generator visitor.
 */
#include "DSIMetadataFilter.h"

#include <algorithm>

#include "DSIException.h"
#include "DSILikeMatcher.h"
#include "DSIMetadataFilterFactory.h"
#include "IConnection.h"
#include "LogAndTrace.h"
#include "NumberConverter.h"
#include "SupportException.h"
#include "TypedDataWrapper/SqlData.h"
#include "TypedDataWrapper/SqlTypeMetadata.h"

#include <sql.h>
#include <sqlext.h>

using namespace Corvo::DSI;
using namespace Corvo::Support;

namespace {
// Namespace label used in log entries.
constexpr const char* NS = "Corvo::DSI";

bool ShouldTrace(ILogger* in_log)
{
    // A null logger means no tracing.
    return (nullptr != in_log) && (in_log->GetLogLevel() >= LOG_TRACE);
}

std::string Utf8OrNull(const corvo_wstring& in_text)
{
    // Null strings are logged as "<NULL>" instead of being converted.
    return in_text.IsNull() ? std::string("<NULL>") : in_text.GetAsUTF8();
}
} // namespace

std::unique_ptr<DSIMetadataFilter> DSIMetadataFilter::Clone() const
{
    // The base class refuses to clone; the concrete filters in this file override Clone with their
    // own arguments.
    throw InvalidOperationException(
        DIAG_GENERAL_ERROR, SUPPORT_ERROR, corvo_wstring(u"InvalidOperation"),
        std::vector<corvo_wstring>{corvo_wstring(__FILE__), NumberConverter::ConvertInt32ToWString(__LINE__)});
}

TypedMetadataFilter::TypedMetadataFilter(IConnection* in_connection, int32_t in_columnTag, int16_t in_sqlType)
    : DSIMetadataFilter(in_columnTag), m_connection(in_connection)
{
    CORVO_ASSERT(in_connection);
    // reset takes ownership of the raw metadata pointer, and the SqlData is then built from that
    // metadata.
    m_metadata.reset(in_connection->GetSqlTypeMetadataFactory()->CreateNewSqlTypeMetadata(in_sqlType, false));
    m_data = in_connection->GetSqlDataFactory()->CreateNewSqlData(m_metadata.get());
}

// Resetting here destroys the data before m_metadata, whatever order the members are declared in.
TypedMetadataFilter::~TypedMetadataFilter()
{
    // The data refers to the metadata.
    m_data.reset();
}

StringMetadataFilter::StringMetadataFilter(IConnection* in_connection, int32_t in_columnTag, bool in_isWide)
    : TypedMetadataFilter(in_connection, in_columnTag, in_isWide ? SQL_WVARCHAR : SQL_VARCHAR)
{}

bool StringMetadataFilter::IsWide() const
{
    // Wideness is read back from the SQL type instead of being stored, which is how Clone recovers
    // it.
    return SQL_WVARCHAR == m_metadata->GetSqlType();
}

corvo_wstring StringMetadataFilter::CurrentValue()
{
    return corvo_wstring(m_data.get());
}

namespace {
void LogText(ILogger* in_log, const char* in_class, const char* in_format, const corvo_wstring& in_text)
{
    CORVO_ASSERT(in_log);
    // Logging exceptions are swallowed, so a filter's log call never throws.
    try
    {
        if (ShouldTrace(in_log))
        {
            CORVO_LOG_DEBUG(in_log, NS, in_class, "LogFilter", in_format, Utf8OrNull(in_text).c_str());
        }
    }
    catch (...)
    {}
}
} // namespace

// ---- NULL or empty ---------------------------------------------------------------------------

std::unique_ptr<DSIMetadataFilter> IsNullOrEmptyMetadataFilter::Clone() const
{
    // The clone keeps the column tag and wideness but builds its own metadata and data.
    return std::make_unique<IsNullOrEmptyMetadataFilter>(m_connection, m_columnTag, IsWide());
}

bool IsNullOrEmptyMetadataFilter::MatchesCurrentValue()
{
    // Both a NULL cell and a zero-length cell match.
    return m_data->IsNull() || (0 == m_data->GetLength());
}

void IsNullOrEmptyMetadataFilter::LogFilter(ILogger* in_log)
{
    CORVO_ASSERT(in_log);
    try
    {
        CORVO_LOG_FUNCTION_ENTRANCE(in_log, NS, "IsNullOrEmptyMetadataFilter", "LogFilter");
    }
    catch (...)
    {}
}

void IsNullOrEmptyMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_generator)
{
    CORVO_ASSERT(in_generator);
    // Double dispatch: this hands this filter's concrete type to the generator, which picks the
    // matching Visit overload.
    in_generator->Visit(this);
}

// ---- Ordinary argument -----------------------------------------------------------------------

OAMetadataFilter::OAMetadataFilter(IConnection* in_connection, const corvo_wstring& in_filter, int32_t in_columnTag,
                                   bool in_isWide)
    : StringMetadataFilter(in_connection, in_columnTag, in_isWide), m_filter(in_filter)
{}

std::unique_ptr<DSIMetadataFilter> OAMetadataFilter::Clone() const
{
    return std::make_unique<OAMetadataFilter>(m_connection, m_filter, m_columnTag, IsWide());
}

bool OAMetadataFilter::MatchesCurrentValue()
{
    // A null filter accepts every row.
    if (m_filter.IsNull())
        return true;
    // A NULL cell is no value at all: it never equals a given name.
    const corvo_wstring value = CurrentValue();
    // Matches only when Compare returns 0 and the cell is not null.
    return !value.IsNull() && (0 == value.Compare(m_filter, true));
}

void OAMetadataFilter::LogFilter(ILogger* in_log)
{
    LogText(in_log, "OAMetadataFilter", "Filter string (in UTF-8) is %s", m_filter);
}

void OAMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_generator)
{
    CORVO_ASSERT(in_generator);
    in_generator->Visit(this);
}

// ---- Identifier ------------------------------------------------------------------------------

corvo_wstring IDMetadataFilter::ProcessIdentifier(const corvo_wstring& in_value, const corvo_wstring& in_quote)
{
    // A null value passes through unchanged, and MatchesCurrentValue then treats it as match-all.
    if (in_value.IsNull())
        return in_value;
    // When the value holds a pair of quotes, only the text between the first two is kept,
    // untrimmed, and anything around it is dropped: with quote " the value x"My Table"y gives My
    // Table.
    if (!in_quote.IsNull() && (0 < in_quote.GetLength()))
    {
        const int32_t first = in_value.IndexOf(in_quote);
        if (0 <= first)
        {
            const int32_t start = first + in_quote.GetLength();
            const int32_t second = in_value.IndexOf(in_quote, start);
            if (0 <= second)
                return in_value.Substr(start, second - start);
        }
    }
    // Otherwise trailing blanks and tabs are removed: "Orders \t" becomes "Orders".
    corvo_wstring trimmed(in_value);
    // Trailing blanks and tabs only; leading blanks stay.
    int32_t end = trimmed.GetLength();
    while ((0 < end) && ((u' ' == trimmed.CodeUnitAt(end - 1)) || (u'\t' == trimmed.CodeUnitAt(end - 1))))
        --end;
    return trimmed.Substr(0, end);
}

IDMetadataFilter::IDMetadataFilter(IConnection* in_connection, const corvo_wstring& in_value,
                                   const corvo_wstring& in_quote, int32_t in_columnTag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_columnTag, in_isWide), m_identifier(ProcessIdentifier(in_value, in_quote))
{}

std::unique_ptr<DSIMetadataFilter> IDMetadataFilter::Clone() const
{
    // The identifier is already processed; with no quote it stays as it is.
    auto clone =
        std::make_unique<IDMetadataFilter>(m_connection, corvo_wstring(), corvo_wstring(), m_columnTag, IsWide());
    clone->m_identifier = m_identifier;
    return clone;
}

bool IDMetadataFilter::MatchesCurrentValue()
{
    if (m_identifier.IsNull())
        return true;
    const corvo_wstring value = CurrentValue();
    // The comparison folds case, so a cell holding "ORDERS" matches the identifier "orders"; a
    // null cell never matches.
    return !value.IsNull() && value.IsEqualCaseInsensitive(m_identifier, CASE_INSENSITIVE_FOLDED);
}

void IDMetadataFilter::LogFilter(ILogger* in_log)
{
    LogText(in_log, "IDMetadataFilter", "Filter string (in UTF-8) is %s", m_identifier);
}

void IDMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_generator)
{
    CORVO_ASSERT(in_generator);
    in_generator->Visit(this);
}

// ---- Value list ------------------------------------------------------------------------------

namespace {
bool StripQuotes(corvo_wstring& io_piece, const corvo_wstring& in_quote)
{
    const int32_t first = io_piece.IndexOf(in_quote);
    if (first < 0)
        return false;
    const int32_t start = first + in_quote.GetLength();
    const int32_t second = io_piece.IndexOf(in_quote, start);
    if (second < 0)
        return false;
    io_piece = io_piece.Substr(start, second - start);
    return true;
}
} // namespace

void VLMetadataFilter::ParseFilter(const corvo_wstring& in_filter, const corvo_wstring& in_quote,
                                   std::vector<corvo_wstring>& out_values, bool& out_matchNothing)
{
    out_values.clear();
    out_matchNothing = false;
    // A null filter or exactly "%" leaves the list empty, which matches every row; " %" is not
    // trimmed first, so it becomes the literal value "%".
    if (in_filter.IsNull() || (corvo_wstring(u"%") == in_filter))
        return;
    corvo_wstring text(in_filter);
    text.Trim();
    // A filter that trims to nothing matches no row at all.
    if (0 == text.GetLength())
    {
        out_matchNothing = true;
        return;
    }
    // One trailing comma is dropped, so "TABLE,VIEW," reads as "TABLE,VIEW".
    if (u',' == text.CodeUnitAt(text.GetLength() - 1))
        text = text.Substr(0, text.GetLength() - 1);
    // Split at each comma; a comma left at the end leaves an empty last piece, which is refused.
    std::vector<corvo_wstring> pieces;
    int32_t start = 0;
    while (true)
    {
        const int32_t comma = text.IndexOf(corvo_wstring(u","), start);
        if (comma < 0)
        {
            pieces.push_back(text.Substr(start));
            break;
        }
        pieces.push_back(text.Substr(start, comma - start));
        start = comma + 1;
        // A second trailing comma still leaves a comma at the end: "TABLE,," throws
        // InvalidFilterVal. An empty piece in the middle, as in "A,,B", is kept as an empty value.
        if (start == text.GetLength())
        {
            throw DSIException(DIAG_GENERAL_ERROR, corvo_wstring(u"InvalidFilterVal"));
        }
    }
    const corvo_wstring singleQuote(u"'");
    for (corvo_wstring& piece : pieces)
    {
        // The given quote is tried first, and a piece without a pair of it falls back to single
        // quotes. The piece is then trimmed, so " 'VIEW' " and "' VIEW'" both become VIEW.
        const bool stripped = !in_quote.IsNull() && (0 < in_quote.GetLength()) && StripQuotes(piece, in_quote);
        if (!stripped)
            StripQuotes(piece, singleQuote);
        piece.Trim();
        out_values.push_back(piece);
    }
}

VLMetadataFilter::VLMetadataFilter(IConnection* in_connection, const corvo_wstring& in_filter,
                                   const corvo_wstring& in_quote, int32_t in_columnTag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_columnTag, in_isWide), m_filter(in_filter), m_quote(in_quote)
{
    ParseFilter(m_filter, m_quote, m_values, m_matchNothing);
}

std::unique_ptr<DSIMetadataFilter> VLMetadataFilter::Clone() const
{
    return std::make_unique<VLMetadataFilter>(m_connection, m_filter, m_quote, m_columnTag, IsWide());
}

bool VLMetadataFilter::MatchesCurrentValue()
{
    // Matching nothing takes precedence over an empty list.
    if (m_matchNothing)
        return false;
    if (m_values.empty())
        return true;
    const corvo_wstring value = CurrentValue();
    if (value.IsNull())
        return false;
    return std::any_of(m_values.begin(), m_values.end(), [&](const corvo_wstring& in_candidate) {
        // A match with any one candidate is enough; for example "table" matches TABLE.
        return value.IsEqualCaseInsensitive(in_candidate, CASE_INSENSITIVE_FOLDED);
    });
}

void VLMetadataFilter::LogFilter(ILogger* in_log)
{
    LogText(in_log, "VLMetadataFilter", "Filter strings are (in UTF-8): %s",
            corvo_wstring::Join(m_values.begin(), m_values.end(), corvo_wstring(u", ")));
}

void VLMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_generator)
{
    CORVO_ASSERT(in_generator);
    in_generator->Visit(this);
}

// ---- Pattern value ---------------------------------------------------------------------------

bool PVMetadataFilter::ContainsPatternCharacters(const corvo_wstring& in_value, const corvo_wstring& in_escape)
{
    if (in_value.IsNull())
        return false;
    // Any _ or % counts as a pattern character, escaped or not, and so does any occurrence of the
    // escape.
    if ((0 <= in_value.IndexOf(corvo_wstring(u"_"))) || (0 <= in_value.IndexOf(corvo_wstring(u"%"))))
        return true;
    return !in_escape.IsNull() && (0 < in_escape.GetLength()) && (0 <= in_value.IndexOf(in_escape));
}

PVMetadataFilter::PVMetadataFilter(IConnection* in_connection, const corvo_wstring& in_pattern,
                                   const corvo_wstring& in_escape, int32_t in_columnTag, bool in_isWide)
    : StringMetadataFilter(in_connection, in_columnTag, in_isWide), m_filter(in_pattern), m_escape(in_escape)
{
    // A null pattern builds no matcher, so every row is accepted; an invalid escape or escape
    // sequence throws here, at construction.
    if (!m_filter.IsNull())
        m_matcher = std::make_unique<DSILikeMatcher>(m_filter, m_escape);
}

PVMetadataFilter::~PVMetadataFilter() = default;

std::unique_ptr<DSIMetadataFilter> PVMetadataFilter::Clone() const
{
    // The clone parses the pattern again and gets a matcher of its own.
    return std::make_unique<PVMetadataFilter>(m_connection, m_filter, m_escape, m_columnTag, IsWide());
}

bool PVMetadataFilter::MatchesCurrentValue()
{
    if (!m_matcher)
        return true;
    return m_matcher->Like(CurrentValue());
}

void PVMetadataFilter::LogFilter(ILogger* in_log)
{
    LogText(in_log, "PVMetadataFilter", "Filter string (in UTF-8) is %s", m_filter);
}

void PVMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_generator)
{
    CORVO_ASSERT(in_generator);
    in_generator->Visit(this);
}

// ---- Numbers ---------------------------------------------------------------------------------

SmallIntMetadataFilter::SmallIntMetadataFilter(IConnection* in_connection, int32_t in_columnTag, int16_t in_value)
    : TypedMetadataFilter(in_connection, in_columnTag, SQL_SMALLINT), m_value(in_value)
{}

std::unique_ptr<DSIMetadataFilter> SmallIntMetadataFilter::Clone() const
{
    return std::make_unique<SmallIntMetadataFilter>(m_connection, m_columnTag, m_value);
}

bool SmallIntMetadataFilter::MatchesCurrentValue()
{
    const bool isNull = m_data->IsNull();
    // The buffer is read as int16_t only when the cell is not null.
    const int16_t value = isNull ? 0 : *static_cast<const int16_t*>(m_data->GetBuffer());
    // SQLSpecialColumns: a row of unknown scope serves every scope asked for.
    if (65 == m_columnTag)
        return isNull || (value >= m_value);
    // For every other tag it is an exact match, and a null cell never matches.
    return !isNull && (value == m_value);
}

void SmallIntMetadataFilter::LogFilter(ILogger* in_log)
{
    CORVO_ASSERT(in_log);
    try
    {
        if (ShouldTrace(in_log))
            CORVO_LOG_DEBUG(in_log, NS, "SmallIntMetadataFilter", "LogFilter", "Filter value is %d", m_value);
    }
    catch (...)
    {}
}

void SmallIntMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_generator)
{
    CORVO_ASSERT(in_generator);
    in_generator->Visit(this);
}

IntegerSetMetadataFilter::IntegerSetMetadataFilter(IConnection* in_connection, int32_t in_columnTag,
                                                   std::vector<int32_t> in_values)
    : TypedMetadataFilter(in_connection, in_columnTag, SQL_INTEGER), m_values(std::move(in_values)), m_text(u"")
{
    // Builds the comma-joined text used in logging and restrictions: {1, 4} gives "1,4", and an
    // empty set gives "".
    for (size_t i = 0; i < m_values.size(); ++i)
    {
        if (0 != i)
            m_text += corvo_wstring(u",");
        m_text += NumberConverter::ConvertInt32ToWString(m_values[i]);
    }
}

std::unique_ptr<DSIMetadataFilter> IntegerSetMetadataFilter::Clone() const
{
    return std::make_unique<IntegerSetMetadataFilter>(m_connection, m_columnTag, m_values);
}

bool IntegerSetMetadataFilter::MatchesCurrentValue()
{
    // An empty set matches every row, including rows with a null cell.
    if (m_values.empty())
        return true;
    if (m_data->IsNull())
        return false;
    const int32_t value = *static_cast<const int32_t*>(m_data->GetBuffer());
    return std::find(m_values.begin(), m_values.end(), value) != m_values.end();
}

void IntegerSetMetadataFilter::LogFilter(ILogger* in_log)
{
    // Logged under the class name IntegerListMetadataFilter.
    LogText(in_log, "IntegerListMetadataFilter", "Filter value is %s", m_text);
}

void IntegerSetMetadataFilter::Accept(DSIMetadataRestrictionGenerator* in_generator)
{
    CORVO_ASSERT(in_generator);
    in_generator->Visit(this);
}
