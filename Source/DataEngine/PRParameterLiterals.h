// Parameter values as SQL literals for EXECUTE ... USING, and the substitution of literals into
// a statement that the server does not prepare. Every value is escaped so that no value can
// change what the statement does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Corvo::DSI {
class IParameterSet;
class IParameterSource;
} // namespace Corvo::DSI

namespace Corvo::Support {
class SqlData;
class SqlTypeMetadata;
} // namespace Corvo::Support

namespace Corvo::Presto {
class PRServerCapabilities;
class PRSentText;

// What the driver knows of the types of a statement's markers, which decides how some values are
// written.
struct PRMarkerTypes
{
    // By marker: the server typed it as text in DESCRIBE INPUT (varchar, char, json and the types
    // the driver describes as text). Its "unknown" (the markers of an INSERT's VALUES, SELECT ?), a
    // type the driver cannot describe, and every marker of a statement the server did not describe
    // are text only by the driver's own guess.
    std::vector<bool> m_isTextForServer;
    // The server was asked to type the statement and could not (a NULL among a function's
    // overloads, as in substr(?, 1, 2)): a NULL then carries its declared type.
    bool m_isUntypable = false;
    // By marker: it stands alone as an argument that an ODBC escape takes as a string.
    std::vector<bool> m_isStringArgument;

    bool IsTextForServer(size_t in_marker) const
    {
        return (in_marker < m_isTextForServer.size()) && m_isTextForServer[in_marker];
    }
    bool IsStringArgument(size_t in_marker) const
    {
        return (in_marker < m_isStringArgument.size()) && m_isStringArgument[in_marker];
    }
};

// The literal of the input value of marker in_marker (from 0); a NULL as BuildNullLiteral writes it.
// HY000 "PRInvalidSqlType" for a type that has no literal form; 22018 "PRParameterNotText" for a
// character value whose bytes are no valid text (bytes bound as SQL_C_BINARY) where the server typed
// the marker as text, while elsewhere such bytes go as the varbinary they are.
std::string BuildParameterLiteral(DSI::IParameterSource& in_parameter, const PRServerCapabilities& in_capabilities,
                                  const PRMarkerTypes& in_types, size_t in_marker);
// The same for a value; null (or a NULL value) gives "null". A character value that is no valid
// text is refused (in_isTextRequired) or goes as a varbinary literal of its bytes.
std::string BuildValueLiteral(Support::SqlData* in_value, const PRServerCapabilities& in_capabilities,
                              bool in_isTextRequired = false, size_t in_marker = 0);
// A NULL goes wherever NULL written in its place goes: a bare "null", which takes the type of its
// place. A marker where an ODBC escape takes a string takes a varchar NULL, as NULL written there
// becomes; where the server could not type the statement, a NULL carries its declared type
// ("CAST(NULL AS DATE)"; one of a type without a name stays "null").
std::string BuildNullLiteral(const Support::SqlTypeMetadata* in_declared, const PRServerCapabilities& in_capabilities,
                             const PRMarkerTypes& in_types, size_t in_marker);

// The literals of the input parameters of one parameter set, in parameter order.
std::vector<std::string> BuildParameterLiterals(DSI::IParameterSet& in_set, const PRServerCapabilities& in_capabilities,
                                                const PRMarkerTypes& in_types);

// The parameter markers of a statement: each "?" outside string literals, quoted identifiers,
// comments and row patterns, as the server reads them (PRSqlLexer.h).
uint16_t CountParameterMarkers(std::string_view in_statement);

// The statement with its markers replaced by the literals, in order; HY000 "PRParameterCountMismatch"
// when the numbers differ.
std::string SubstituteParameterMarkers(std::string_view in_statement, const std::vector<std::string>& in_literals);
// The same into out_sent, which tells the statement's pieces from the values (in_statement is the
// application's statement whole).
void SubstituteParameterMarkers(std::string_view in_statement, const std::vector<std::string>& in_literals,
                                PRSentText& out_sent);

// EXECUTE of the prepared statement in_name with the literals after USING, which replace the
// markers of in_statement, the text prepared. The server's error positions at EXECUTE count in
// that text, or in the EXECUTE for a value: the values start on the line after the text's last,
// so that a position in a value is told from one in the text.
void BuildExecute(std::string_view in_name, std::string_view in_statement, const std::vector<std::string>& in_literals,
                  PRSentText& out_sent);

} // namespace Corvo::Presto
