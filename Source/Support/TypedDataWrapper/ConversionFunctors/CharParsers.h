// Parsers of character data for the character-source functors: numbers, BIT, dates and times,
// GUIDs and intervals, in plain and ODBC escape or SQL literal forms. Every outcome other than
// success is a posted result; bad text never throws.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "IntervalParser/IntervalParser.h"
#include "TypedDataWrapper/ConversionFunctors/ConversionCore.h"

namespace Corvo::Support::Conv {
// The text without its leading and trailing blanks (the space character only).
std::string_view TrimBlanks(std::string_view in_text);

template <typename T>
void ConvertCharToInteger(std::string_view in_text, bool in_strict, void* out_target, Listener& in_listener);
// Strictly (a parameter), a value strictly between 0 and 2 other than 1 is refused (22001); else it
// is cut with 01S07.
void ConvertCharToBit(std::string_view in_text, bool in_strict, void* out_target, Listener& in_listener);
void ConvertCharToApproxNum(std::string_view in_text, bool in_double, void* out_target, Listener& in_listener);
// True with the value set; false after a result was posted.
bool ConvertCharToNumeric(std::string_view in_text, TDWExactNumericType& out_value, Listener& in_listener);

void ConvertCharToDate(std::string_view in_text, bool in_strict, SQL_DATE_STRUCT& out_date, Listener& in_listener,
                       bool& out_written);
// A time, or a timestamp whose date is ignored; out_fraction, when given, receives the nanoseconds.
// Text may have up to twelve fraction digits, of which those beyond the precision must be zeros
// (else 01S07 and cut, or strictly 22008). With out_picoseconds (a target that keeps them) the
// precision may be up to 12 and out_picoseconds receives the digits beyond the nanosecond; without
// it the precision is at most 9.
void ConvertCharToTime(std::string_view in_text, bool in_strict, int16_t in_precision, SQL_TIME_STRUCT& out_time,
                       Listener& in_listener, bool& out_written, uint32_t* out_fraction = nullptr,
                       uint32_t* out_picoseconds = nullptr);
void ConvertCharToTimestamp(std::string_view in_text, bool in_strict, int16_t in_precision,
                            SQL_TIMESTAMP_STRUCT& out_timestamp, Listener& in_listener, bool& out_written,
                            uint32_t* out_picoseconds = nullptr);
void ConvertCharToSqlGuid(std::string_view in_text, SQLGUID& out_guid, Listener& in_listener, bool& out_written);

// The fields an interval text yields. The fraction has fractionDigits digits.
struct ParsedInterval
{
    uint32_t unit[4] = {};
    uint32_t fraction = 0;
    int16_t fractionDigits = 0;
    uint32_t mask = 0;
    bool negative = false;
    bool singleField = true;
    int32_t literalLeadingPrecision = 0;
    bool literalLeadingGiven = false;
    int16_t literalFractionPrecision = 0;
    bool literalFractionGiven = false;
};
// Outcome codes: 0 success, 1 not an interval of the asked kind, 2 more than nine fraction digits,
// 3 and 4 a leading field too long (negative, positive).
int32_t ParseDayTimeIntervalValue(std::string_view in_text, ParsedInterval& io_fields, int32_t in_readType,
                                  int16_t in_fractionPrecision);
int32_t ParseYearMonthIntervalValue(std::string_view in_text, ParsedInterval& io_fields, int32_t in_readType);
// The read type of the parsers above for an interval C code (TDW_C_INTERVAL_DAY and on).
int32_t IntervalReadType(int32_t in_cType);
int32_t ConvertCharToDayTimeInterval(std::string_view in_text, ParsedInterval& out_fields, int32_t in_askedType,
                                     std::unique_ptr<IntervalParser>& io_parser, int16_t in_fractionPrecision);
int32_t ConvertCharToYearMonthInterval(std::string_view in_text, ParsedInterval& out_fields, int32_t in_askedType,
                                       std::unique_ptr<IntervalParser>& io_parser);
void PostIntervalParseOutcome(int32_t in_outcome, Listener& in_listener);
// The whole conversion of text into an interval structure of the C code.
void ConvertCharToInterval(std::string_view in_text, int32_t in_cType, int32_t in_leadingPrecision,
                           int16_t in_fractionPrecision, std::unique_ptr<IntervalParser>& io_parser, void* out_target,
                           Listener& in_listener);

// Wide text as one byte per code unit; false when a unit does not fit a byte.
bool NarrowWideText(const void* in_source, int64_t in_length, EncodingType in_encoding, std::string& out_text);
} // namespace Corvo::Support::Conv
