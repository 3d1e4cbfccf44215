// Reads the cells of a parsed page as typed values, by the column's TDW type code, without
// converting them to any target: the conversion into the application's types is a separate
// step, so that whole columns of a page can later be converted at once.
//
// Text values point into the page (string cells are decoded in place by the parser, embedded NUL
// characters kept) or into the decoder's scratch (compact JSON of array, map and row cells, the
// bytes of varbinary cells). Scratch is reused from cell to cell: a value stays valid until the
// next Decode on the same decoder, or until the page changes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>

#include "TypedDataWrapper/TypeDefs.h"

namespace Corvo::Presto {

// How a column's cells are read, by the column's TDW type code; both decoders take it from here.
enum class PRCellKind : uint8_t
{
    CHARACTER, // a string is the value's text, any other value its compact JSON
    TEXT,      // a string is the value's text
    BINARY,    // a string is base64
    BOOLEAN,   // true or false
    INTEGER,   // an integer within the column's type
    REAL,      // any number
    OTHER      // no type the driver reads
};

constexpr PRCellKind CellKindOf(int32_t in_tdwType)
{
    switch (in_tdwType)
    {
        case Support::TDW_SQL_CHAR:
        case Support::TDW_SQL_VARCHAR:
        case Support::TDW_SQL_WCHAR:
        case Support::TDW_SQL_WVARCHAR:
            return PRCellKind::CHARACTER;
        // Times and timestamps keep every fraction digit: what the value type cannot hold is
        // reported by the conversion, not dropped by the decoders.
        case Support::TDW_SQL_DECIMAL:
        case Support::TDW_SQL_TYPE_DATE:
        case Support::TDW_SQL_TYPE_TIME:
        case Support::TDW_SQL_TYPE_TIMESTAMP:
        case Support::TDW_SQL_INTERVAL_DAY_TO_SECOND:
        case Support::TDW_SQL_INTERVAL_YEAR_TO_MONTH:
            return PRCellKind::TEXT;
        case Support::TDW_SQL_VARBINARY:
            return PRCellKind::BINARY;
        case Support::TDW_SQL_BIT:
            return PRCellKind::BOOLEAN;
        case Support::TDW_SQL_STINYINT:
        case Support::TDW_SQL_SSMALLINT:
        case Support::TDW_SQL_SINTEGER:
        case Support::TDW_SQL_SBIGINT:
            return PRCellKind::INTEGER;
        case Support::TDW_SQL_REAL:
        case Support::TDW_SQL_FLOAT:
        case Support::TDW_SQL_DOUBLE:
            return PRCellKind::REAL;
        default:
            return PRCellKind::OTHER;
    }
}

struct PRCell
{
    enum Kind : uint8_t
    {
        NULL_VALUE,
        TEXT,    // UTF-8 text: character, decimal, date, time, timestamp and interval columns
        BINARY,  // bytes: varbinary columns
        BOOLEAN, // m_integer 0 or 1
        INTEGER, // m_integer
        REAL     // m_real
    };

    Kind m_kind = NULL_VALUE;
    int64_t m_integer = 0;
    double m_real = 0.0;
    std::string_view m_text;
    // m_text lies in the decoder's scratch (valid until its next Decode), not in the page.
    bool m_isScratch = false;
};

class PRCellDecoder
{
public:
    PRCellDecoder();
    ~PRCellDecoder();
    PRCellDecoder(const PRCellDecoder&) = delete;
    PRCellDecoder& operator=(const PRCellDecoder&) = delete;

    // Cell in_column of in_row (a row of the page's "data" array) as a value of the column's TDW
    // type. A row without that cell, or a cell of the wrong JSON kind, throws
    // "PRUnexpectedCellValue"; an integer outside its column's type throws "PRValueOutOfRange"
    // (22003); a varbinary cell that is not strict base64 throws "PRInvalidBase64".
    void Decode(const rapidjson::Value& in_row, uint16_t in_column, int32_t in_tdwType, PRCell& out_cell);
    // The same for the cell itself.
    void DecodeValue(const rapidjson::Value& in_cell, uint16_t in_column, int32_t in_tdwType, PRCell& out_cell);

    // The compact JSON text of an array or object (its members in server order), written
    // without recursion whatever the value's depth.
    std::string_view WriteJson(const rapidjson::Value& in_value);

    // A base64 cell of a varbinary column: its bytes in the scratch, or "PRInvalidBase64".
    void DecodeBinary(std::string_view in_base64, uint16_t in_column, PRCell& out_cell);

    // Strict standard base64 (length a multiple of 4, "=" only as the final one or two characters,
    // nothing outside the alphabet) into the scratch; false for anything else.
    bool DecodeBase64(std::string_view in_text, std::string_view& out_bytes);

private:
    struct JsonFrame
    {
        const rapidjson::Value* m_value;
        rapidjson::SizeType m_next;
    };

    rapidjson::StringBuffer m_json;
    std::vector<JsonFrame> m_jsonFrames;
    std::string m_bytes;
};

// An integer cell of an integer column (a TDW integer type): "PRValueOutOfRange" (22003) beyond it.
void DecodeInteger(int64_t in_value, uint16_t in_column, int32_t in_tdwType, PRCell& out_cell);
// The values an integer column's type holds.
void GetIntegerRange(int32_t in_tdwType, int64_t& out_min, int64_t& out_max);

// A time or timestamp text with more than 9 characters after its "." cut to 9 of them;
// out_lostDigits tells whether a cut character was other than 0.
std::string_view TruncateFraction(std::string_view in_text, bool& out_lostDigits);

} // namespace Corvo::Presto
