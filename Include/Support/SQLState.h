// Diagnostic states and their five-character SQLSTATEs.
#pragma once

#include "CorvoTypes.h"

#include <string>

// Every diagnostic state, in order: X(value, SQLSTATE).
#define CORVO_DIAG_STATE_TABLE(X)                                                                                      \
    X(0, "01000")                                                                                                      \
    X(1, "01001")                                                                                                      \
    X(2, "01002")                                                                                                      \
    X(3, "01003")                                                                                                      \
    X(4, "01004")                                                                                                      \
    X(5, "01006")                                                                                                      \
    X(6, "01007")                                                                                                      \
    X(7, "01S00")                                                                                                      \
    X(8, "01S01")                                                                                                      \
    X(9, "01S02")                                                                                                      \
    X(10, "01S05")                                                                                                     \
    X(11, "01S06")                                                                                                     \
    X(12, "01S07")                                                                                                     \
    X(13, "01S08")                                                                                                     \
    X(14, "01S09")                                                                                                     \
    X(15, "07001")                                                                                                     \
    X(16, "07002")                                                                                                     \
    X(17, "07005")                                                                                                     \
    X(18, "07006")                                                                                                     \
    X(19, "07009")                                                                                                     \
    X(20, "07S01")                                                                                                     \
    X(21, "08001")                                                                                                     \
    X(22, "08002")                                                                                                     \
    X(23, "08003")                                                                                                     \
    X(24, "08004")                                                                                                     \
    X(25, "08007")                                                                                                     \
    X(26, "08S01")                                                                                                     \
    X(27, "21000")                                                                                                     \
    X(28, "21S01")                                                                                                     \
    X(29, "21S02")                                                                                                     \
    X(30, "22001")                                                                                                     \
    X(31, "22002")                                                                                                     \
    X(32, "22003")                                                                                                     \
    X(33, "22007")                                                                                                     \
    X(34, "22008")                                                                                                     \
    X(35, "22012")                                                                                                     \
    X(36, "22015")                                                                                                     \
    X(37, "22018")                                                                                                     \
    X(38, "22019")                                                                                                     \
    X(39, "22025")                                                                                                     \
    X(40, "22026")                                                                                                     \
    X(41, "23000")                                                                                                     \
    X(42, "24000")                                                                                                     \
    X(43, "25000")                                                                                                     \
    X(44, "25S01")                                                                                                     \
    X(45, "25S02")                                                                                                     \
    X(46, "25S03")                                                                                                     \
    X(47, "28000")                                                                                                     \
    X(48, "34000")                                                                                                     \
    X(49, "3C000")                                                                                                     \
    X(50, "3D000")                                                                                                     \
    X(51, "3F000")                                                                                                     \
    X(52, "40001")                                                                                                     \
    X(53, "40002")                                                                                                     \
    X(54, "40003")                                                                                                     \
    X(55, "42000")                                                                                                     \
    X(56, "42S01")                                                                                                     \
    X(57, "42S02")                                                                                                     \
    X(58, "42S11")                                                                                                     \
    X(59, "42S12")                                                                                                     \
    X(60, "42S21")                                                                                                     \
    X(61, "42S22")                                                                                                     \
    X(62, "44000")                                                                                                     \
    X(63, "HY000")                                                                                                     \
    X(64, "HY001")                                                                                                     \
    X(65, "HY003")                                                                                                     \
    X(66, "HY004")                                                                                                     \
    X(67, "HY007")                                                                                                     \
    X(68, "HY008")                                                                                                     \
    X(69, "HY009")                                                                                                     \
    X(70, "HY010")                                                                                                     \
    X(71, "HY011")                                                                                                     \
    X(72, "HY012")                                                                                                     \
    X(73, "HY013")                                                                                                     \
    X(74, "HY014")                                                                                                     \
    X(75, "HY015")                                                                                                     \
    X(76, "HY016")                                                                                                     \
    X(77, "HY017")                                                                                                     \
    X(78, "HY018")                                                                                                     \
    X(79, "HY019")                                                                                                     \
    X(80, "HY020")                                                                                                     \
    X(81, "HY021")                                                                                                     \
    X(82, "HY024")                                                                                                     \
    X(83, "HY090")                                                                                                     \
    X(84, "HY091")                                                                                                     \
    X(85, "HY092")                                                                                                     \
    X(86, "HY095")                                                                                                     \
    X(87, "HY096")                                                                                                     \
    X(88, "HY097")                                                                                                     \
    X(89, "HY098")                                                                                                     \
    X(90, "HY099")                                                                                                     \
    X(91, "HY100")                                                                                                     \
    X(92, "HY101")                                                                                                     \
    X(93, "HY103")                                                                                                     \
    X(94, "HY104")                                                                                                     \
    X(95, "HY105")                                                                                                     \
    X(96, "HY106")                                                                                                     \
    X(97, "HY107")                                                                                                     \
    X(98, "HY109")                                                                                                     \
    X(99, "HY110")                                                                                                     \
    X(100, "HY111")                                                                                                    \
    X(101, "HYC00")                                                                                                    \
    X(102, "HYT00")                                                                                                    \
    X(103, "HYT01")                                                                                                    \
    X(104, "IM007")                                                                                                    \
    X(105, "IM008")                                                                                                    \
    X(106, "IM009")

namespace Corvo {
namespace Support {
// Values 0 to 14 are warnings, 15 to 106 errors; DIAG_INVALID marks a state not yet set.
enum DiagState : corvo_int32
{
    // Lies outside the table's 0 to 106, so it must be replaced by a real state before it reaches
    // SQLState(DiagState), which treats any value outside that range as a programming error.
    DIAG_INVALID = -1,
    // A state's value is its position in CORVO_DIAG_STATE_TABLE, which runs from 0 to 106 without
    // gaps, so the value picks the SQLSTATE directly: 0 is X(0, "01000").
    FIRST_WARNING = 0,
    // 14 is X(14, "01S09"), the last entry of class "01". A value v is a warning when 0 <= v <=
    // 14. Inserting a warning into the table moves this bound and every value after it.
    LAST_WARNING = 14,
    // 15 is X(15, "07001"), the first entry outside class "01". For every table state, IsError on
    // its SQLState agrees with the test v >= FIRST_ERROR, because entries 15 to 106 never begin
    // with "01".
    FIRST_ERROR = 15,
    // 106 is X(106, "IM009"), the table's last entry. A state added at the end of the table must
    // raise this bound, or the range test in SQLState(DiagState) treats the new state as out of
    // range.
    LAST_ERROR = 106,
    // The named states below are only aliases for table positions, such as 16 for X(16, "07002").
    // Reordering or inserting table entries silently gives them another SQLSTATE. Only some of the
    // 107 table entries have names here.
    DIAG_WRONG_COUNT_FIELD = 16,
    DIAG_PREPD_STMT_NOT_CURSOR_SPEC = 17,
    DIAG_RESTRICTED_DATA_TYPE_ATTR_VIOLATION = 18,
    DIAG_INVALID_DSCPTR_INDEX = 19,
    DIAG_INVALID_DFLT_PARAM = 20,
    // 30 is X(30, "22001"). Although the name speaks of truncation, which ODBC often reports as a
    // warning, this value lies among the errors.
    DIAG_STR_RIGHT_TRUNC_ERR = 30,
    DIAG_INVALID_ESC_CHAR = 38,
    DIAG_INVALID_ESC_SQNCE = 39,
    // 42 is X(42, "24000"); the next two names, 48 and 49, are "34000" and "3C000".
    DIAG_INVALID_CURSOR_STATE = 42,
    DIAG_INVALID_CURSOR_NAME = 48,
    DIAG_DUPLICATE_CURSOR_NAME = 49,
    // 63 is X(63, "HY000"), the first entry of the HY class, which continues up to 100 (X(100,
    // "HY111")).
    DIAG_GENERAL_ERROR = 63,
    DIAG_INVALID_APP_BUFFER_TYPE = 65,
    DIAG_INVALID_SQL_DATA_TYPE = 66,
    DIAG_STMT_NOT_PREPARED = 67,
    // 69 is X(69, "HY009"), and 70 is X(70, "HY010").
    DIAG_INVALID_NULL_PTR = 69,
    DIAG_FUNC_SQNCE_ERR = 70,
    DIAG_INVALID_TRANSACTION_OPCODE = 72,
    DIAG_CANT_MODIFY_ROW_DSCPTR = 76,
    DIAG_NON_CHAR_NON_BINARY_SENT_IN_PIECES = 79,
    DIAG_NULL_CONCAT = 80,
    DIAG_INCONSISTENT_DSCPTR_INFO = 81,
    DIAG_INVALID_ATTR_VAL = 82,
    // 83 is X(83, "HY090"). This is the state that IODBCStringConverter reports when it refuses a
    // negative buffer length.
    DIAG_INVALID_STR_OR_BUFFER_LENGTH = 83,
    DIAG_INVALID_DSCPTR_FIELD_IDENT = 84,
    DIAG_INVALID_ATTR_OPT_IDENT = 85,
    // 95 is X(95, "HY105"); the positions between the named ones are skipped because their entries
    // carry no name here.
    DIAG_INVALID_PARAM_TYPE = 95,
    DIAG_INVALID_CURSOR_POS = 98,
    // 101 is X(101, "HYC00"), the last named state; entries 102 to 106 ("HYT00" to "IM009") exist
    // in the table without names.
    DIAG_OPTL_FEAT_NOT_IMPLD = 101,
};

// Five SQLSTATE characters and three zero bytes; all zero means not set.
class SQLState
{
public:
    // Value-initialising the array zeroes all eight bytes. The object therefore reads as not set,
    // and GetChars gives an empty C string. IsError still returns true here, because the first
    // byte is '\0' and not '0'.
    SQLState() : m_chars{} {}

    // The SQLSTATE of a diagnostic state; a state outside 0 to 106 is a programming error.
    explicit SQLState(DiagState in_diagState);

    // The first five characters of the trimmed text over "00000".
    explicit SQLState(const std::string& in_text);

    bool IsSet() const;

    // The five characters are followed by a zero byte, so the result works as a C string. It
    // points into this object and lives only as long as the object does.
    const char* GetChars() const { return m_chars; }

    // False only for the warning class "01".
    bool IsError() const { return !(('0' == m_chars[0]) && ('1' == m_chars[1])); }

private:
    // Bytes 0 to 4 hold the SQLSTATE and bytes 5 to 7 stay zero, so byte 5 ends the text. For
    // example, SQLState(DIAG_GENERAL_ERROR) holds 'H','Y','0','0','0',0,0,0.
    char m_chars[8];
};

// Any member added beside m_chars, and any virtual function, breaks this 8-byte size and stops the
// build.
static_assert(sizeof(SQLState) == 8);
} // namespace Support
} // namespace Corvo
