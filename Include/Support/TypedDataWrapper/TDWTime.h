// Time of day to the nanosecond (SQL TIME), and timestamps: a date with such a time (SQL TIMESTAMP).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvo_wstring.h"

#include "ByteHash.h"
#include "TypedDataWrapper/TDWDate.h"
#include "TypedDataWrapper/TDWInterval.h"

namespace Corvo::Support {
// The digits of a fraction beyond the nanosecond (0 to 999 picoseconds): a data source's time may
// hold twelve. A time or timestamp value that a parameter's text gave them keeps them right behind
// the value, and its length covers them.
using TDWPicoseconds = uint16_t;

class TDWTime
{
public:
    // Hash input width: HashSortKey reads only the first 6 of these bytes, which by its own
    // comment hold the hour, minute and second, so times differing only in fraction hash alike
    // while still comparing unequal.
    static constexpr size_t SORTKEY_LENGTH = 10;

    // Midnight with a zero fraction, so a default-made time is a valid value rather than the
    // SetInvalid sentinel.
    TDWTime() : Hour(0), Minute(0), Second(0), Fraction(0) {}
    // Throws "InvalidDatetimeValue" for fields out of range.
    TDWTime(uint16_t in_hour, uint16_t in_minute, uint16_t in_second, uint32_t in_fraction);
    TDWTime(const std::string& in_value, bool in_throwOnError);
    TDWTime(const char* in_value, size_t in_length, bool in_throwOnError);
    TDWTime(const char* in_value, bool in_throwOnError);
    // Wide text is converted to UTF-8 and then parsed by the std::string overload, so both follow
    // the same grammar and error handling.
    TDWTime(const corvo_wstring& in_value, bool in_throwOnError)
        : TDWTime(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError)
    {}
    TDWTime(const uint8_t* in_sortkeyBuffer, size_t in_length, bool in_check);

    // hh:mm:ss[.f{1,9}]; checks the form only.
    void Set(const char* in_value, size_t in_length, bool in_throwOnError);
    void Set(const std::string& in_value, bool in_throwOnError)
    {
        Set(in_value.data(), in_value.size(), in_throwOnError);
    }
    void Set(const char* in_value, bool in_throwOnError);
    void Set(const corvo_wstring& in_value, bool in_throwOnError)
    {
        Set(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError);
    }

    // Tests the current public fields, which callers may have written directly without any check.
    bool IsValid() const { return IsValid(Hour, Minute, Second, Fraction); }
    static bool IsValid(uint32_t in_hour, uint32_t in_minute, uint32_t in_second, uint32_t in_fraction);
    std::string ToString(uint16_t in_fractionalPrecision, bool in_forceFraction) const;
    size_t GetSortKey(uint8_t* io_buffer, size_t in_length) const;
    // Hour, minute and second only: the fraction takes no part.
    static uint64_t HashSortKey(const uint8_t* in_key, uint32_t in_seed) { return HashBytes(in_key, 6, in_seed); }

    // All six comparisons go through Key, so they order by hour, then minute, then second, then
    // fraction, with the fraction included.
    friend bool operator==(const TDWTime& a, const TDWTime& b) { return a.Key() == b.Key(); }
    friend bool operator!=(const TDWTime& a, const TDWTime& b) { return a.Key() != b.Key(); }
    friend bool operator<(const TDWTime& a, const TDWTime& b) { return a.Key() < b.Key(); }
    friend bool operator<=(const TDWTime& a, const TDWTime& b) { return a.Key() <= b.Key(); }
    friend bool operator>(const TDWTime& a, const TDWTime& b) { return a.Key() > b.Key(); }
    friend bool operator>=(const TDWTime& a, const TDWTime& b) { return a.Key() >= b.Key(); }

    // The signed difference, fraction in nanoseconds.
    TDWHourSecondInterval operator-(const TDWTime& in_other) const;
    TDWTime AddSeconds(int64_t in_seconds, uint32_t in_fractions, int64_t& out_days) const;
    TDWTime AddSeconds(int64_t in_seconds, uint32_t in_fractions) const;
    TDWTime SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const;

    // Text of the fields as they stand, without the validity test.
    std::string FieldsText(uint16_t in_fractionalPrecision) const;

    // The fields are public and can be set without any check; call IsValid before relying on them.
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint32_t Fraction;

private:
    // Each field gets its own bit range: Fraction takes bits 0 to 31 (32 to 47 stay zero), Second
    // starts at 48, Minute at 64 and Hour at 80. A higher field therefore always outweighs all
    // lower ones: 01:00:00.0 sets bit 80, which exceeds anything with hour 0, such as
    // 00:59:59.999999999, whose lower fields sum to less than 2^80.
    unsigned __int128 Key() const
    {
        return (static_cast<unsigned __int128>(Hour) << 80) | (static_cast<unsigned __int128>(Minute) << 64) |
               (static_cast<unsigned __int128>(Second) << 48) | Fraction;
    }
    // All-ones fields mark a failed parse; through Key such a value sorts above every time whose
    // hour is below 0xFFFF.
    void SetInvalid()
    {
        Hour = Minute = Second = 0xFFFF;
        Fraction = 0xFFFFFFFFu;
    }
};

// Date and time of day in one value. Unlike TDWTime, ordering goes through Compare rather than a
// packed key, since Year is signed.
class TDWTimestamp
{
public:
    // Hash input width: HashSortKey hashes all 16 bytes, so unlike TDWTime the fraction takes part
    // in the hash.
    static constexpr size_t SORTKEY_LENGTH = 16;

    // Defaults to 1900-01-01 00:00:00 with a zero fraction.
    TDWTimestamp() : Year(1900), Month(1), Day(1), Hour(0), Minute(0), Second(0), Fraction(0) {}
    // Throws "InvalidDatetimeValue" for a value that is not valid.
    TDWTimestamp(int16_t in_year, uint16_t in_month, uint16_t in_day, uint16_t in_hour, uint16_t in_minute,
                 uint16_t in_second, uint32_t in_fraction);
    TDWTimestamp(const std::string& in_value, bool in_throwOnError);
    TDWTimestamp(const char* in_value, size_t in_length, bool in_throwOnError);
    TDWTimestamp(const char* in_value, bool in_throwOnError);
    // Converts to UTF-8 first, so wide and narrow text share one parser.
    TDWTimestamp(const corvo_wstring& in_value, bool in_throwOnError)
        : TDWTimestamp(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError)
    {}
    TDWTimestamp(const uint8_t* in_sortKeyBuff, size_t in_length, bool in_check);

    // [-]YYYY-MM-DD[ [hh:mm:ss[.f{1,9}]]] or hh:mm:ss[.f] (today's local date); checks the form only.
    void Set(const char* in_value, size_t in_length, bool in_throwOnError);
    void Set(const std::string& in_value, bool in_throwOnError)
    {
        Set(in_value.data(), in_value.size(), in_throwOnError);
    }
    void Set(const char* in_value, bool in_throwOnError);
    void Set(const corvo_wstring& in_value, bool in_throwOnError)
    {
        Set(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError);
    }
    // Fills the fields from text whose form the caller guarantees.
    void UncheckedSet(const char* in_value, size_t in_length);

    bool IsValid() const;
    static bool IsValid(int32_t in_year, uint32_t in_month, uint32_t in_day, uint32_t in_hour, uint32_t in_minute,
                        uint32_t in_second, uint32_t in_fraction);
    size_t ToCharArray(char* out_buffer, uint16_t in_fractionalPrecision, bool in_forceFraction) const;
    char* ToCharArray(uint16_t in_fractionalPrecision, bool in_forceFraction) const;
    std::string ToString(uint16_t in_fractionalPrecision, bool in_forceFraction) const;
    size_t GetSortKey(uint8_t* io_buffer, size_t in_length) const;
    static uint64_t HashSortKey(const uint8_t* in_key, uint32_t in_seed)
    {
        return HashBytes(in_key, SORTKEY_LENGTH, in_seed);
    }

    // Every operator maps Compare's sign to a bool, so all six stay consistent with one ordering.
    friend bool operator==(const TDWTimestamp& a, const TDWTimestamp& b) { return a.Compare(b) == 0; }
    friend bool operator!=(const TDWTimestamp& a, const TDWTimestamp& b) { return a.Compare(b) != 0; }
    friend bool operator<(const TDWTimestamp& a, const TDWTimestamp& b) { return a.Compare(b) < 0; }
    friend bool operator<=(const TDWTimestamp& a, const TDWTimestamp& b) { return a.Compare(b) <= 0; }
    friend bool operator>(const TDWTimestamp& a, const TDWTimestamp& b) { return a.Compare(b) > 0; }
    friend bool operator>=(const TDWTimestamp& a, const TDWTimestamp& b) { return a.Compare(b) >= 0; }

    TDWTimestamp& operator-();
    double operator-(const TDWTimestamp& in_other) const;
    TDWTimestamp operator+(int64_t in_days) const;
    TDWTimestamp operator-(int64_t in_days) const;
    TDWTimestamp AddDays(int64_t in_days) const;
    TDWTimestamp SubtractDays(int64_t in_days) const;
    TDWTimestamp AddMonths(int64_t in_months) const;
    TDWTimestamp SubtractMonths(int64_t in_months) const;
    TDWTimestamp AddSeconds(int64_t in_seconds, uint32_t in_fractions) const;
    TDWTimestamp SubtractSeconds(int64_t in_seconds, uint32_t in_fractions) const;

    std::string FieldsText() const;

    // Signed because Set accepts a leading minus on the year.
    int16_t Year;
    uint16_t Month;
    uint16_t Day;
    uint16_t Hour;
    uint16_t Minute;
    uint16_t Second;
    uint32_t Fraction;

private:
    // Returns a negative, zero or positive result; the six comparison operators depend only on its
    // sign.
    int Compare(const TDWTimestamp& in_other) const;
    TDWDate DatePart() const;
    void CheckValid() const;
    void SetInvalid();
};
} // namespace Corvo::Support
