// Names that more than one layer compares against: the ODBC escape vocabulary (scalar
// functions, CONVERT's type identifiers, the TIMESTAMPADD/TIMESTAMPDIFF intervals), the
// credential keys and the texts of the connection's feature properties. Built at load, read-only
// afterwards.
#pragma once

#include "corvo_wstring.h"

namespace Corvo::DSI {
// Each entry pairs an identifier with its UTF-16 text, and the table is expanded by passing a
// macro that takes (name, text). Adding an entry here therefore reaches every expansion at once,
// in table order. DSI_CREDENTIAL_UID and DSI_SENSITIVE_UID have the same text, and so do
// DSI_CREDENTIAL_PWD and DSI_SENSITIVE_PWD. They are still distinct objects: comparing their
// contents treats them alike, while their identities differ.
#define CORVO_DSI_SQL_NAME_TABLE(X)                                                                                    \
    X(DSI_SCALAR_CHAR, u"CHAR")                                                                                        \
    X(DSI_SCALAR_CONVERT, u"CONVERT")                                                                                  \
    X(DSI_SCALAR_CURDATE, u"CURDATE")                                                                                  \
    X(DSI_SCALAR_CURRENT_DATE, u"CURRENT_DATE")                                                                        \
    X(DSI_SCALAR_CURRENT_TIME, u"CURRENT_TIME")                                                                        \
    X(DSI_SCALAR_CURRENT_TIMESTAMP, u"CURRENT_TIMESTAMP")                                                              \
    X(DSI_SCALAR_CURTIME, u"CURTIME")                                                                                  \
    X(DSI_SCALAR_DAYOFMONTH, u"DAYOFMONTH")                                                                            \
    X(DSI_SCALAR_DAYOFWEEK, u"DAYOFWEEK")                                                                              \
    X(DSI_SCALAR_DAYOFYEAR, u"DAYOFYEAR")                                                                              \
    X(DSI_SCALAR_IFNULL, u"IFNULL")                                                                                    \
    X(DSI_SCALAR_LCASE, u"LCASE")                                                                                      \
    X(DSI_SCALAR_LEFT, u"LEFT")                                                                                        \
    X(DSI_SCALAR_LOCATE, u"LOCATE")                                                                                    \
    X(DSI_SCALAR_LOG, u"LOG")                                                                                          \
    X(DSI_SCALAR_RIGHT, u"RIGHT")                                                                                      \
    X(DSI_SCALAR_SUBSTRING, u"SUBSTRING")                                                                              \
    X(DSI_SCALAR_TIMESTAMPADD, u"TIMESTAMPADD")                                                                        \
    X(DSI_SCALAR_TIMESTAMPDIFF, u"TIMESTAMPDIFF")                                                                      \
    X(DSI_SCALAR_UCASE, u"UCASE")                                                                                      \
    X(DSI_TYPE_SQL_BIGINT, u"SQL_BIGINT")                                                                              \
    X(DSI_TYPE_SQL_BINARY, u"SQL_BINARY")                                                                              \
    X(DSI_TYPE_SQL_BIT, u"SQL_BIT")                                                                                    \
    X(DSI_TYPE_SQL_CHAR, u"SQL_CHAR")                                                                                  \
    X(DSI_TYPE_SQL_DATE, u"SQL_DATE")                                                                                  \
    X(DSI_TYPE_SQL_DECIMAL, u"SQL_DECIMAL")                                                                            \
    X(DSI_TYPE_SQL_DOUBLE, u"SQL_DOUBLE")                                                                              \
    X(DSI_TYPE_SQL_FLOAT, u"SQL_FLOAT")                                                                                \
    X(DSI_TYPE_SQL_INTEGER, u"SQL_INTEGER")                                                                            \
    X(DSI_TYPE_SQL_INTERVAL_DAY_TO_SECOND, u"SQL_INTERVAL_DAY_TO_SECOND")                                              \
    X(DSI_TYPE_SQL_INTERVAL_YEAR_TO_MONTH, u"SQL_INTERVAL_YEAR_TO_MONTH")                                              \
    X(DSI_TYPE_SQL_LONGVARCHAR, u"SQL_LONGVARCHAR")                                                                    \
    X(DSI_TYPE_SQL_SMALLINT, u"SQL_SMALLINT")                                                                          \
    X(DSI_TYPE_SQL_TIME, u"SQL_TIME")                                                                                  \
    X(DSI_TYPE_SQL_TIMESTAMP, u"SQL_TIMESTAMP")                                                                        \
    X(DSI_TYPE_SQL_TINYINT, u"SQL_TINYINT")                                                                            \
    X(DSI_TYPE_SQL_VARBINARY, u"SQL_VARBINARY")                                                                        \
    X(DSI_TYPE_SQL_VARCHAR, u"SQL_VARCHAR")                                                                            \
    X(DSI_TYPE_SQL_WCHAR, u"SQL_WCHAR")                                                                                \
    X(DSI_TYPE_SQL_WLONGVARCHAR, u"SQL_WLONGVARCHAR")                                                                  \
    X(DSI_TYPE_SQL_WVARCHAR, u"SQL_WVARCHAR")                                                                          \
    X(DSI_TSI_FRAC_SECOND, u"SQL_TSI_FRAC_SECOND")                                                                     \
    X(DSI_TSI_SECOND, u"SQL_TSI_SECOND")                                                                               \
    X(DSI_TSI_MINUTE, u"SQL_TSI_MINUTE")                                                                               \
    X(DSI_TSI_HOUR, u"SQL_TSI_HOUR")                                                                                   \
    X(DSI_TSI_DAY, u"SQL_TSI_DAY")                                                                                     \
    X(DSI_TSI_WEEK, u"SQL_TSI_WEEK")                                                                                   \
    X(DSI_TSI_MONTH, u"SQL_TSI_MONTH")                                                                                 \
    X(DSI_TSI_QUARTER, u"SQL_TSI_QUARTER")                                                                             \
    X(DSI_TSI_YEAR, u"SQL_TSI_YEAR")                                                                                   \
    X(DSI_CREDENTIAL_UID, u"UID")                                                                                      \
    X(DSI_CREDENTIAL_PWD, u"PWD")                                                                                      \
    X(DSI_SENSITIVE_UID, u"UID")                                                                                       \
    X(DSI_SENSITIVE_PWD, u"PWD")                                                                                       \
    X(DSI_YES, u"Y")                                                                                                   \
    X(DSI_NO, u"N")                                                                                                    \
    X(DSI_CATALOG_TERM, u"catalog")                                                                                    \
    X(DSI_SCHEMA_TERM, u"schema")                                                                                      \
    X(DSI_PROCEDURE_TERM, u"procedure")

// This expansion drops the text and emits only an extern declaration for each name. Every name
// that is used therefore needs exactly one definition in a linked translation unit. The helper
// macro is undefined right after so that the name can serve another expansion.
#define CORVO_DSI_SQL_NAME_DECLARE(name, text) extern const Support::corvo_wstring name;
CORVO_DSI_SQL_NAME_TABLE(CORVO_DSI_SQL_NAME_DECLARE)
#undef CORVO_DSI_SQL_NAME_DECLARE
} // namespace Corvo::DSI
