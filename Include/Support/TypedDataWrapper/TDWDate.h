// The value of the SQL date type: proleptic Gregorian, years -9999 to 9999 without a year 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "corvo_wstring.h"

namespace Corvo::Support {
// Year, Month and Day are public, so a value can hold any field values; IsValid tests them, and
// equality and ordering compare the packed Key rather than a day count.
class TDWDate
{
public:
    static constexpr size_t SORTKEY_LENGTH = 6;

    // The default 1900-01-01 lies inside the valid range, so a default value passes IsValid.
    TDWDate() : Year(1900), Month(1), Day(1) {}
    // Throws "InvalidDatetimeValue" for a date that is not valid.
    TDWDate(int16_t in_year, uint16_t in_month, uint16_t in_day);
    TDWDate(const std::string& in_value, bool in_throwOnError);
    TDWDate(const char* in_value, size_t in_length, bool in_throwOnError);
    TDWDate(const char* in_value, bool in_throwOnError);
    // Wide text is converted to UTF-8 and parsed by the std::string constructor.
    TDWDate(const corvo_wstring& in_value, bool in_throwOnError)
        : TDWDate(in_value.GetAsAnsiString(ENC_UTF8), in_throwOnError)
    {}
    TDWDate(const uint8_t* in_sortKeyBuff, size_t in_length, bool in_throwOnError);

    // Parses [-]YYYY-MM-DD without checking the calendar.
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

    std::string ToString() const;
    bool IsValid() const { return IsValid(Year, Month, Day); }
    // Takes 32-bit values, so input outside the field types can be tested before it is narrowed
    // into the 16-bit fields.
    static bool IsValid(int32_t in_year, int32_t in_month, int32_t in_day);
    static bool IsLeapYear(int32_t in_year);
    static uint16_t GetDaysInMonth(int32_t in_year, uint16_t in_month);

    friend bool operator==(const TDWDate& a, const TDWDate& b) { return a.Key() == b.Key(); }
    friend bool operator!=(const TDWDate& a, const TDWDate& b) { return a.Key() != b.Key(); }
    friend bool operator<(const TDWDate& a, const TDWDate& b) { return a.Key() < b.Key(); }
    friend bool operator<=(const TDWDate& a, const TDWDate& b) { return a.Key() <= b.Key(); }
    friend bool operator>(const TDWDate& a, const TDWDate& b) { return a.Key() > b.Key(); }
    friend bool operator>=(const TDWDate& a, const TDWDate& b) { return a.Key() >= b.Key(); }

    // Days since 1899-12-30.
    double GetDayNumber() const;
    // The difference in days between two dates, taken through GetDayNumber; for example 1900-01-01
    // minus 1899-12-30 is 2.
    double operator-(const TDWDate& in_other) const { return GetDayNumber() - in_other.GetDayNumber(); }

    TDWDate AddDays(int64_t in_days) const;
    TDWDate SubtractDays(int64_t in_days) const;
    TDWDate operator+(int64_t in_days) const;
    // Subtracting days is adding the negated count.
    TDWDate operator-(int64_t in_days) const { return *this + (-in_days); }
    TDWDate AddMonths(int64_t in_months) const;
    TDWDate SubtractMonths(int64_t in_months) const { return AddMonths(-in_months); }
    TDWDate AddYears(int64_t in_years) const;
    TDWDate SubtractYears(int64_t in_years) const { return AddYears(-in_years); }
    void ClampToLastDayOfMonth();
    TDWDate& operator-();

    size_t GetSortKey(uint8_t* io_buffer, size_t in_length) const;
    uint64_t GetHashCode(uint32_t in_seed) const;

    int16_t Year;
    uint16_t Month;
    uint16_t Day;

private:
    // Packs Year above bit 32, Month into bits 16 to 31 and Day below them, so integer order is
    // calendar order: 2024-03-05 becomes (2024 << 32) | (3 << 16) | 5. Year is sign-extended, so
    // every negative year gives a negative key and sorts before every positive year, and a later
    // negative year gives a larger key.
    int64_t Key() const { return (int64_t(Year) << 32) | (int64_t(Month) << 16) | Day; }
    void CheckValid() const;
    static int16_t GetAddYearResult(int32_t in_year, int64_t in_years);
};
} // namespace Corvo::Support
