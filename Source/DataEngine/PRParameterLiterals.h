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

// The literal of one input value; a NULL as BuildNullLiteral writes it. HY000 "PRInvalidSqlType"
// for a type that has no literal form. in_isTypedByServer: the server described the statement's
// markers (DESCRIBE INPUT), "unknown" included.
std::string BuildParameterLiteral(DSI::IParameterSource& in_parameter, const PRServerCapabilities& in_capabilities,
                                  bool in_isTypedByServer);
// The same for a value; null (or a NULL value) gives "null".
std::string BuildValueLiteral(Support::SqlData* in_value, const PRServerCapabilities& in_capabilities);
// A NULL of the declared type ("CAST(NULL AS DATE)"); a character NULL of a marker the server typed
// itself, or one of a type without a name, is "null".
std::string BuildNullLiteral(const Support::SqlTypeMetadata* in_declared, const PRServerCapabilities& in_capabilities,
                             bool in_isTypedByServer);

// The literals of the input parameters of one parameter set, in parameter order.
std::vector<std::string> BuildParameterLiterals(DSI::IParameterSet& in_set, const PRServerCapabilities& in_capabilities,
                                                bool in_isTypedByServer);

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
