// The connection properties: the integer keys under which a DSI connection keeps what the ODBC
// layer reports through SQLGetInfo and the connection attributes, the value type of each, and the
// ODBC numbers that reach them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "Variant.h"
#include "corvo_wstring.h"

namespace Corvo::DSI {
// Marks a key that holds no value (the _ALL keys).
inline constexpr int32_t ATTR_NONE = -1;

// X(key, name, value type, connection attribute or -1, SQLGetInfo type or -1)
#define CORVO_DSI_CONN_PROPERTY_TABLE(X)                                                                               \
    X(0, DSI_CONN_ALL, Corvo::DSI::ATTR_NONE, -1, -1)                                                                  \
    X(1, DSI_CONN_ACCESSIBLE_PROCEDURES, Corvo::Support::ATTR_WSTRING, -1, 20)                                         \
    X(2, DSI_CONN_ACCESSIBLE_TABLES, Corvo::Support::ATTR_WSTRING, -1, 19)                                             \
    X(3, DSI_CONN_ADVANCED_CURSOR_TYPES, Corvo::Support::ATTR_UINT16, -1, -1)                                          \
    X(4, DSI_CONN_AGGREGATE_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 169)                                           \
    X(5, DSI_CONN_ALTER_DOMAIN, Corvo::Support::ATTR_UINT32, -1, 117)                                                  \
    X(6, DSI_CONN_ALTER_TABLE, Corvo::Support::ATTR_UINT32, -1, 86)                                                    \
    X(7, DSI_CONN_BOOKMARK_PERSISTENCE, Corvo::Support::ATTR_UINT32, -1, 82)                                           \
    X(8, DSI_CONN_CATALOG_LOCATION, Corvo::Support::ATTR_UINT16, -1, 114)                                              \
    X(9, DSI_CONN_CATALOG_NAME, Corvo::Support::ATTR_WSTRING, -1, 10003)                                               \
    X(10, DSI_CONN_CATALOG_NAME_SEPARATOR, Corvo::Support::ATTR_WSTRING, -1, 41)                                       \
    X(11, DSI_CONN_CATALOG_TERM, Corvo::Support::ATTR_WSTRING, -1, 42)                                                 \
    X(12, DSI_CONN_CATALOG_USAGE, Corvo::Support::ATTR_UINT32, -1, 92)                                                 \
    X(13, DSI_CONN_COLLATION_SEQ, Corvo::Support::ATTR_WSTRING, -1, 10004)                                             \
    X(14, DSI_CONN_COLUMN_ALIAS, Corvo::Support::ATTR_WSTRING, -1, 87)                                                 \
    X(15, DSI_CONN_CONCAT_NULL_BEHAVIOR, Corvo::Support::ATTR_UINT16, -1, 22)                                          \
    X(16, DSI_CONN_ACCESS_MODE, Corvo::Support::ATTR_UINT32, 101, -1)                                                  \
    X(17, DSI_CONN_ANSI_APP, Corvo::Support::ATTR_INT32, 115, -1)                                                      \
    X(18, DSI_CONN_AUTO_IPD, Corvo::Support::ATTR_UINT32, 10001, -1)                                                   \
    X(19, DSI_CONN_AUTOCOMMIT, Corvo::Support::ATTR_UINT32, 102, -1)                                                   \
    X(20, DSI_CONN_CONNECTION_DEAD, Corvo::Support::ATTR_UINT32, 1209, -1)                                             \
    X(21, DSI_CONN_CONNECTION_TIMEOUT, Corvo::Support::ATTR_UINT32, 113, -1)                                           \
    X(22, DSI_CONN_CURRENT_CATALOG, Corvo::Support::ATTR_WSTRING, 109, 16)                                             \
    X(23, DSI_CONN_LOGIN_TIMEOUT, Corvo::Support::ATTR_UINT32, 103, -1)                                                \
    X(24, DSI_CONN_PACKET_SIZE, Corvo::Support::ATTR_UINT32, 112, -1)                                                  \
    X(25, DSI_CONN_QUIET_MODE, Corvo::Support::ATTR_UINT_NATIVE, 111, -1)                                              \
    X(26, DSI_CONN_TRANSACTION_ISOLATION, Corvo::Support::ATTR_UINT32, 108, -1)                                        \
    X(27, DSI_CONN_CONVERT_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 48)                                             \
    X(28, DSI_CONN_CORRELATION_NAME, Corvo::Support::ATTR_UINT16, -1, 74)                                              \
    X(29, DSI_CONN_CREATE_ASSERTION, Corvo::Support::ATTR_UINT32, -1, 127)                                             \
    X(30, DSI_CONN_CREATE_CHARACTER_SET, Corvo::Support::ATTR_UINT32, -1, 128)                                         \
    X(31, DSI_CONN_CREATE_COLLATION, Corvo::Support::ATTR_UINT32, -1, 129)                                             \
    X(32, DSI_CONN_CREATE_DOMAIN, Corvo::Support::ATTR_UINT32, -1, 130)                                                \
    X(33, DSI_CONN_CREATE_SCHEMA, Corvo::Support::ATTR_UINT32, -1, 131)                                                \
    X(34, DSI_CONN_CREATE_TABLE, Corvo::Support::ATTR_UINT32, -1, 132)                                                 \
    X(35, DSI_CONN_CREATE_TRANSLATION, Corvo::Support::ATTR_UINT32, -1, 133)                                           \
    X(36, DSI_CONN_CREATE_VIEW, Corvo::Support::ATTR_UINT32, -1, 134)                                                  \
    X(37, DSI_CONN_CURSOR_COMMIT_BEHAVIOR, Corvo::Support::ATTR_UINT16, -1, 23)                                        \
    X(38, DSI_CONN_CURSOR_ROLLBACK_BEHAVIOR, Corvo::Support::ATTR_UINT16, -1, 24)                                      \
    X(39, DSI_CONN_CURSOR_SENSITIVITY, Corvo::Support::ATTR_UINT_NATIVE, -1, 10001)                                    \
    X(40, DSI_CONN_DATA_SOURCE_READ_ONLY, Corvo::Support::ATTR_WSTRING, -1, 25)                                        \
    X(41, DSI_CONN_DBMS_NAME, Corvo::Support::ATTR_WSTRING, -1, 17)                                                    \
    X(42, DSI_CONN_DBMS_VER, Corvo::Support::ATTR_WSTRING, -1, 18)                                                     \
    X(43, DSI_CONN_DATETIME_LITERALS, Corvo::Support::ATTR_UINT32, -1, 119)                                            \
    X(44, DSI_CONN_DDL_INDEX, Corvo::Support::ATTR_UINT32, -1, 170)                                                    \
    X(45, DSI_CONN_DEFAULT_TXN_ISOLATION, Corvo::Support::ATTR_UINT32, -1, 26)                                         \
    X(46, DSI_CONN_DESCRIBE_PARAMETER, Corvo::Support::ATTR_WSTRING, -1, 10002)                                        \
    X(47, DSI_CONN_DROP_ASSERTION, Corvo::Support::ATTR_UINT32, -1, 136)                                               \
    X(48, DSI_CONN_DROP_CHARACTER_SET, Corvo::Support::ATTR_UINT32, -1, 137)                                           \
    X(49, DSI_CONN_DROP_COLLATION, Corvo::Support::ATTR_UINT32, -1, 138)                                               \
    X(50, DSI_CONN_DROP_DOMAIN, Corvo::Support::ATTR_UINT32, -1, 139)                                                  \
    X(51, DSI_CONN_DROP_SCHEMA, Corvo::Support::ATTR_UINT32, -1, 140)                                                  \
    X(52, DSI_CONN_DROP_TABLE, Corvo::Support::ATTR_UINT32, -1, 141)                                                   \
    X(53, DSI_CONN_DROP_TRANSLATION, Corvo::Support::ATTR_UINT32, -1, 142)                                             \
    X(54, DSI_CONN_DROP_VIEW, Corvo::Support::ATTR_UINT32, -1, 143)                                                    \
    X(55, DSI_CONN_EXPRESSIONS_IN_ORDERBY, Corvo::Support::ATTR_WSTRING, -1, 27)                                       \
    X(56, DSI_CONN_GROUP_BY, Corvo::Support::ATTR_UINT16, -1, 88)                                                      \
    X(57, DSI_CONN_IDENTIFIER_CASE, Corvo::Support::ATTR_UINT16, -1, 28)                                               \
    X(58, DSI_CONN_IDENTIFIER_QUOTE_CHAR, Corvo::Support::ATTR_WSTRING, -1, 29)                                        \
    X(59, DSI_CONN_INDEX_KEYWORDS, Corvo::Support::ATTR_UINT32, -1, 148)                                               \
    X(60, DSI_CONN_INSERT_STATEMENT, Corvo::Support::ATTR_UINT32, -1, 172)                                             \
    X(61, DSI_CONN_INTEGRITY, Corvo::Support::ATTR_WSTRING, -1, 73)                                                    \
    X(62, DSI_CONN_KEYWORDS, Corvo::Support::ATTR_WSTRING, -1, 89)                                                     \
    X(63, DSI_CONN_LIKE_ESCAPE_CLAUSE, Corvo::Support::ATTR_WSTRING, -1, 113)                                          \
    X(64, DSI_CONN_MAX_ASYNC_CONCURRENT_STATEMENTS, Corvo::Support::ATTR_UINT32, -1, 10022)                            \
    X(65, DSI_CONN_MAX_BINARY_LITERAL_LEN, Corvo::Support::ATTR_UINT32, -1, 112)                                       \
    X(66, DSI_CONN_MAX_CATALOG_NAME_LEN, Corvo::Support::ATTR_UINT16, -1, 34)                                          \
    X(67, DSI_CONN_MAX_CHAR_LITERAL_LEN, Corvo::Support::ATTR_UINT32, -1, 108)                                         \
    X(68, DSI_CONN_MAX_COLUMN_NAME_LEN, Corvo::Support::ATTR_UINT16, -1, 30)                                           \
    X(69, DSI_CONN_MAX_COLUMNS_IN_GROUP_BY, Corvo::Support::ATTR_UINT16, -1, 97)                                       \
    X(70, DSI_CONN_MAX_COLUMNS_IN_INDEX, Corvo::Support::ATTR_UINT16, -1, 98)                                          \
    X(71, DSI_CONN_MAX_COLUMNS_IN_ORDER_BY, Corvo::Support::ATTR_UINT16, -1, 99)                                       \
    X(72, DSI_CONN_MAX_COLUMNS_IN_SELECT, Corvo::Support::ATTR_UINT16, -1, 100)                                        \
    X(73, DSI_CONN_MAX_COLUMNS_IN_TABLE, Corvo::Support::ATTR_UINT16, -1, 101)                                         \
    X(74, DSI_CONN_MAX_CONCURRENT_ACTIVITIES, Corvo::Support::ATTR_UINT16, -1, 1)                                      \
    X(75, DSI_CONN_MAX_CURSOR_NAME_LEN, Corvo::Support::ATTR_UINT16, -1, 31)                                           \
    X(76, DSI_CONN_MAX_IDENTIFIER_LEN, Corvo::Support::ATTR_UINT16, -1, 10005)                                         \
    X(77, DSI_CONN_MAX_INDEX_SIZE, Corvo::Support::ATTR_UINT32, -1, 102)                                               \
    X(78, DSI_CONN_MAX_PROCEDURE_NAME_LEN, Corvo::Support::ATTR_UINT16, -1, 33)                                        \
    X(79, DSI_CONN_MAX_ROW_SIZE, Corvo::Support::ATTR_UINT32, -1, 104)                                                 \
    X(80, DSI_CONN_MAX_ROW_SIZE_INCLUDES_LONG, Corvo::Support::ATTR_WSTRING, -1, 103)                                  \
    X(81, DSI_CONN_MAX_SCHEMA_NAME_LEN, Corvo::Support::ATTR_UINT16, -1, 32)                                           \
    X(82, DSI_CONN_MAX_STATEMENT_LEN, Corvo::Support::ATTR_UINT32, -1, 105)                                            \
    X(83, DSI_CONN_MAX_TABLE_NAME_LEN, Corvo::Support::ATTR_UINT16, -1, 35)                                            \
    X(84, DSI_CONN_MAX_TABLES_IN_SELECT, Corvo::Support::ATTR_UINT16, -1, 106)                                         \
    X(85, DSI_CONN_MAX_USER_NAME_LEN, Corvo::Support::ATTR_UINT16, -1, 107)                                            \
    X(86, DSI_CONN_MULT_RESULT_SETS, Corvo::Support::ATTR_WSTRING, -1, 36)                                             \
    X(87, DSI_CONN_MULTIPLE_ACTIVE_TXN, Corvo::Support::ATTR_WSTRING, -1, 37)                                          \
    X(88, DSI_CONN_NON_NULLABLE_COLUMNS, Corvo::Support::ATTR_UINT16, -1, 75)                                          \
    X(89, DSI_CONN_NULL_COLLATION, Corvo::Support::ATTR_UINT16, -1, 85)                                                \
    X(90, DSI_CONN_NUMERIC_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 49)                                             \
    X(91, DSI_CONN_ODBC_SQL_CONFORMANCE, Corvo::Support::ATTR_INT16, -1, 15)                                           \
    X(92, DSI_CONN_OJ_CAPABILITIES, Corvo::Support::ATTR_UINT32, -1, 115)                                              \
    X(93, DSI_CONN_ORDER_BY_COLUMNS_IN_SELECT, Corvo::Support::ATTR_WSTRING, -1, 90)                                   \
    X(94, DSI_CONN_OUTER_JOINS, Corvo::Support::ATTR_WSTRING, -1, 38)                                                  \
    X(95, DSI_CONN_PARAM_ARRAY_ROW_COUNTS, Corvo::Support::ATTR_UINT32, -1, 153)                                       \
    X(96, DSI_CONN_PROCEDURE_TERM, Corvo::Support::ATTR_WSTRING, -1, 40)                                               \
    X(97, DSI_CONN_PROCEDURES, Corvo::Support::ATTR_WSTRING, -1, 21)                                                   \
    X(98, DSI_CONN_QUOTED_IDENTIFIER_CASE, Corvo::Support::ATTR_UINT16, -1, 93)                                        \
    X(99, DSI_CONN_SCHEMA_TERM, Corvo::Support::ATTR_WSTRING, -1, 39)                                                  \
    X(100, DSI_CONN_SCHEMA_USAGE, Corvo::Support::ATTR_UINT32, -1, 91)                                                 \
    X(101, DSI_CONN_SERVER_NAME, Corvo::Support::ATTR_WSTRING, -1, 13)                                                 \
    X(102, DSI_CONN_SPECIAL_CHARACTERS, Corvo::Support::ATTR_WSTRING, -1, 94)                                          \
    X(103, DSI_CONN_SQL_CONFORMANCE, Corvo::Support::ATTR_UINT32, -1, 118)                                             \
    X(104, DSI_CONN_STRING_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 50)                                             \
    X(105, DSI_CONN_SUBQUERIES, Corvo::Support::ATTR_UINT32, -1, 95)                                                   \
    X(106, DSI_CONN_SUPPORTED_SQL_BIGINT_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 53)                             \
    X(107, DSI_CONN_SUPPORTED_SQL_BINARY_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 54)                             \
    X(108, DSI_CONN_SUPPORTED_SQL_BIT_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 55)                                \
    X(109, DSI_CONN_SUPPORTED_SQL_CHAR_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 56)                               \
    X(110, DSI_CONN_SUPPORTED_SQL_GUID_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 173)                              \
    X(111, DSI_CONN_SUPPORTED_SQL_DATE_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 57)                               \
    X(112, DSI_CONN_SUPPORTED_SQL_DECIMAL_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 58)                            \
    X(113, DSI_CONN_SUPPORTED_SQL_DOUBLE_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 59)                             \
    X(114, DSI_CONN_SUPPORTED_SQL_FLOAT_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 60)                              \
    X(115, DSI_CONN_SUPPORTED_SQL_INTEGER_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 61)                            \
    X(116, DSI_CONN_SUPPORTED_SQL_INTERVAL_YEAR_MONTH_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 124)               \
    X(117, DSI_CONN_SUPPORTED_SQL_INTERVAL_DAY_TIME_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 123)                 \
    X(118, DSI_CONN_SUPPORTED_SQL_LONGVARBINARY_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 71)                      \
    X(119, DSI_CONN_SUPPORTED_SQL_LONGVARCHAR_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 62)                        \
    X(120, DSI_CONN_SUPPORTED_SQL_NUMERIC_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 63)                            \
    X(121, DSI_CONN_SUPPORTED_SQL_REAL_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 64)                               \
    X(122, DSI_CONN_SUPPORTED_SQL_SMALLINT_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 65)                           \
    X(123, DSI_CONN_SUPPORTED_SQL_TIME_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 66)                               \
    X(124, DSI_CONN_SUPPORTED_SQL_TIMESTAMP_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 67)                          \
    X(125, DSI_CONN_SUPPORTED_SQL_TINYINT_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 68)                            \
    X(126, DSI_CONN_SUPPORTED_SQL_VARBINARY_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 69)                          \
    X(127, DSI_CONN_SUPPORTED_SQL_VARCHAR_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 70)                            \
    X(128, DSI_CONN_SUPPORTED_SQL_WCHAR_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 122)                             \
    X(129, DSI_CONN_SUPPORTED_SQL_WLONGVARCHAR_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 125)                      \
    X(130, DSI_CONN_SUPPORTED_SQL_WVARCHAR_CONVERSIONS, Corvo::Support::ATTR_UINT32, -1, 126)                          \
    X(131, DSI_CONN_SYSTEM_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 51)                                             \
    X(132, DSI_CONN_TABLE_TERM, Corvo::Support::ATTR_WSTRING, -1, 45)                                                  \
    X(133, DSI_CONN_TIMEDATE_ADD_INTERVALS, Corvo::Support::ATTR_UINT32, -1, 109)                                      \
    X(134, DSI_CONN_TIMEDATE_DIFF_INTERVALS, Corvo::Support::ATTR_UINT32, -1, 110)                                     \
    X(135, DSI_CONN_TIMEDATE_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 52)                                           \
    X(136, DSI_CONN_TXN_CAPABLE, Corvo::Support::ATTR_UINT16, -1, 46)                                                  \
    X(137, DSI_CONN_TXN_ISOLATION_OPTION, Corvo::Support::ATTR_UINT32, -1, 72)                                         \
    X(138, DSI_CONN_UNION, Corvo::Support::ATTR_UINT32, -1, 96)                                                        \
    X(139, DSI_CONN_USER_NAME, Corvo::Support::ATTR_WSTRING, -1, 47)                                                   \
    X(140, DSI_CONN_BATCH_ROW_COUNT, Corvo::Support::ATTR_UINT32, -1, 120)                                             \
    X(141, DSI_CONN_BATCH_SUPPORT, Corvo::Support::ATTR_UINT32, -1, 121)                                               \
    X(142, DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES1, Corvo::Support::ATTR_UINT32, -1, 144)                                  \
    X(143, DSI_CONN_DYNAMIC_CURSOR_ATTRIBUTES2, Corvo::Support::ATTR_UINT32, -1, 145)                                  \
    X(144, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES1, Corvo::Support::ATTR_UINT32, -1, 146)                             \
    X(145, DSI_CONN_FORWARD_ONLY_CURSOR_ATTRIBUTES2, Corvo::Support::ATTR_UINT32, -1, 147)                             \
    X(146, DSI_CONN_INFO_SCHEMA_VIEWS, Corvo::Support::ATTR_UINT32, -1, 149)                                           \
    X(147, DSI_CONN_KEYSET_CURSOR_ATTRIBUTES1, Corvo::Support::ATTR_UINT32, -1, 150)                                   \
    X(148, DSI_CONN_KEYSET_CURSOR_ATTRIBUTES2, Corvo::Support::ATTR_UINT32, -1, 151)                                   \
    X(149, DSI_CONN_PARAM_ARRAY_SELECTS, Corvo::Support::ATTR_UINT32, -1, 154)                                         \
    X(150, DSI_CONN_ROW_UPDATES, Corvo::Support::ATTR_WSTRING, -1, 11)                                                 \
    X(151, DSI_CONN_SEARCH_PATTERN_ESCAPE, Corvo::Support::ATTR_WSTRING, -1, 14)                                       \
    X(152, DSI_CONN_STATIC_CURSOR_ATTRIBUTES1, Corvo::Support::ATTR_UINT32, -1, 167)                                   \
    X(153, DSI_CONN_STATIC_CURSOR_ATTRIBUTES2, Corvo::Support::ATTR_UINT32, -1, 168)                                   \
    X(154, DSI_CONN_SQL92_DATETIME_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 155)                                    \
    X(155, DSI_CONN_SQL92_FOREIGN_KEY_DELETE_RULE, Corvo::Support::ATTR_UINT32, -1, 156)                               \
    X(156, DSI_CONN_SQL92_FOREIGN_KEY_UPDATE_RULE, Corvo::Support::ATTR_UINT32, -1, 157)                               \
    X(157, DSI_CONN_SQL92_NUMERIC_VALUE_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 159)                               \
    X(158, DSI_CONN_SQL92_PREDICATES, Corvo::Support::ATTR_UINT32, -1, 160)                                            \
    X(159, DSI_CONN_SQL92_GRANT, Corvo::Support::ATTR_UINT32, -1, 158)                                                 \
    X(160, DSI_CONN_SQL92_RELATIONAL_JOIN_OPERATORS, Corvo::Support::ATTR_UINT32, -1, 161)                             \
    X(161, DSI_CONN_SQL92_REVOKE, Corvo::Support::ATTR_UINT32, -1, 162)                                                \
    X(162, DSI_CONN_SQL92_ROW_VALUE_CONSTRUCTOR, Corvo::Support::ATTR_UINT32, -1, 163)                                 \
    X(163, DSI_CONN_SQL92_STRING_FUNCTIONS, Corvo::Support::ATTR_UINT32, -1, 164)                                      \
    X(164, DSI_CONN_SQL92_VALUE_EXPRESSIONS, Corvo::Support::ATTR_UINT32, -1, 165)                                     \
    X(165, DSI_CONN_MAX_PARAMSET_COUNT, Corvo::Support::ATTR_UINT32, -1, -1)                                           \
    X(166, DSI_CONN_SHOULD_COMPRESS, Corvo::Support::ATTR_UINT16, -1, -1)                                              \
    X(167, DSI_CONN_CONNECTION_STRING, Corvo::Support::ATTR_WSTRING, 122, -1)                                          \
    X(168, DSI_CONN_REFRESH_MODEL, Corvo::Support::ATTR_INT16, 123, -1)                                                \
    X(169, DSI_CONN_DRIVER_NAME, Corvo::Support::ATTR_WSTRING, -1, 6)                                                  \
    X(170, DSI_CONN_DRIVER_VER, Corvo::Support::ATTR_WSTRING, -1, 7)                                                   \
    X(171, DSI_CONN_TRANSLATE_LIB, Corvo::Support::ATTR_WSTRING, 106, -1)                                              \
    X(172, DSI_CONN_TRANSLATE_OPTION, Corvo::Support::ATTR_UINT32, 107, -1)                                            \
    X(173, DSI_CONN_APP_CHAR_ENCODING, Corvo::Support::ATTR_INT16, -1, -1)                                             \
    X(174, DSI_CONN_RETURN_ESCAPE_CLAUSE, Corvo::Support::ATTR_UINT32, -1, -1)                                         \
    X(175, DSI_CONN_ALLOW_CURSOR_ABANDONMENT, Corvo::Support::ATTR_UINT32, -1, -1)                                     \
    X(176, DSI_CONN_ODBC_PARAMSET_EXECUTION_ERROR_BEHAVIOUR, Corvo::Support::ATTR_UINT32, -1, -1)                      \
    X(177, DSI_CONN_STOP_ON_ERROR, Corvo::Support::ATTR_UINT32, -1, -1)                                                \
    X(178, DSI_CONN_ODBC_VALIDATE_PARAMETER_COUNT, Corvo::Support::ATTR_UINT32, -1, -1)                                \
    X(179, DSI_CONN_KEEP_NUMSTRING_LEADING_ZERO, Corvo::Support::ATTR_UINT32, -1, -1)                                  \
    X(180, DSI_CONN_PAD_LEADING_INTERVAL_FIELD, Corvo::Support::ATTR_UINT32, -1, -1)                                   \
    X(181, DSI_CONN_KEEP_TIMESTAMPSTRING_FRACTION_ZERO, Corvo::Support::ATTR_UINT32, -1, -1)                           \
    X(182, DSI_CONN_KEEP_TIMESTRING_FRACTION_ZERO, Corvo::Support::ATTR_UINT32, -1, -1)                                \
    X(183, DSI_CONN_TRUNCATE_NUMSTRING_ZERO, Corvo::Support::ATTR_UINT32, -1, -1)                                      \
    X(184, DSI_CONN_ENABLE_DEFAULT_ENCODING_FOR_BINARY_CONVERSION, Corvo::Support::ATTR_UINT32, -1, -1)                \
    X(185, DSI_CONN_STRING_DATA_ENCODING, Corvo::Support::ATTR_INT16, -1, -1)                                          \
    X(186, DSI_CONN_WIDE_STRING_DATA_ENCODING, Corvo::Support::ATTR_INT16, -1, -1)

// Each table row becomes one enumerator whose value is the row's first field, so the keys run
// without gaps from DSI_CONN_ALL = 0 to DSI_CONN_WIDE_STRING_DATA_ENCODING = 186. DSI_CONN_MAX is
// tied by hand to that last row. A row added after it must also move DSI_CONN_MAX, or the new key
// falls outside the ranges documented for GetPropertyName, GetPropertyType and GetAllKeys. Key 0
// is the only row whose type is ATTR_NONE (-1). It is also one of the rows whose
// connection-attribute and SQLGetInfo columns are both -1, so no ODBC number reaches it.
enum DSIConnPropertyKey : int32_t
{
// The macro keeps only a row's key and name and drops the type and both ODBC numbers. For example,
// X(19, DSI_CONN_AUTOCOMMIT, Corvo::Support::ATTR_UINT32, 102, -1) expands to DSI_CONN_AUTOCOMMIT
// = 19, with a trailing comma that the enum body accepts. It is undefined right after use, so a
// later table expansion can define its own X under the same name without a redefinition clash.
#define CORVO_DSI_CONN_ENUM(key, name, type, attr, info) name = key,
    // Expands all 187 rows in table order. Because the keys are written explicitly, reordering
    // rows would not change any enumerator value, but duplicating a key would give two names the
    // same value without a compile error.
    CORVO_DSI_CONN_PROPERTY_TABLE(CORVO_DSI_CONN_ENUM)
#undef CORVO_DSI_CONN_ENUM
    DSI_CONN_MAX = DSI_CONN_WIDE_STRING_DATA_ENCODING
};

// Static lookups over the same table, keyed by the enum values. Connection attributes and
// SQLGetInfo types are separate number spaces, and the table reuses numbers across them. The value
// 10001 is the attribute for DSI_CONN_AUTO_IPD (18) but the info type for
// DSI_CONN_CURSOR_SENSITIVITY (39). Likewise 113 names DSI_CONN_CONNECTION_TIMEOUT (21) as an
// attribute and DSI_CONN_LIKE_ESCAPE_CLAUSE (63) as an info type. Callers must therefore pick the
// lookup that matches the source of the number. Rows with -1 in both ODBC columns, such as 3, 165,
// 166 and 173 to 186, are reachable only by key.
class DSIConnProperties
{
public:
    // The enumerator's name of a key from 0 to DSI_CONN_MAX.
    static const Support::corvo_wstring& GetPropertyName(int32_t in_property);

    // The AttributeData type code of a key from 1 to DSI_CONN_MAX; DSI_CONN_ALL throws
    // std::runtime_error.
    static int32_t GetPropertyType(int32_t in_property);

    // A miss leaves out_key alone.
    static bool LookupConnAttrKey(int32_t in_attribute, int32_t& out_key);
    // Maps an SQLGetInfo type to a key using the table's last column. A row may carry both
    // numbers: DSI_CONN_CURRENT_CATALOG is reached as info type 16 here and as attribute 109
    // through LookupConnAttrKey, so both paths land on key 22. In the other direction, info type
    // 10001 should resolve to 39, never to 18, because 10001 is only an attribute number for key
    // 18.
    static bool LookupInfoTypeKey(int32_t in_infoType, int32_t& out_key);

    // Keys 1 to DSI_CONN_MAX, ascending.
    static const std::vector<int32_t>& GetAllKeys();
};
} // namespace Corvo::DSI
