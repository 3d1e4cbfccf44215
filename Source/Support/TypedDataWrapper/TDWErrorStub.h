// TEMPORARY stand-in until the error layer lands on main.
#pragma once
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace Corvo::Support
{
    // Error codes used by the typed values; the enum is unscoped with an int32_t base, so each
    // enumerator converts implicitly to int32_t wherever a code or diagnostic number is expected.
    enum SupportErrorType : int32_t
    {
        SI_ERR_NUMERIC_VALUE_OUT_OF_RANGE = 5,
        SI_ERR_INVALID_DATE_FORMAT = 7,
        SI_ERR_INVALID_TIME_FORMAT = 8,
        SI_ERR_INVALID_TIMESTAMP_FORMAT = 9,
        SI_ERR_INVALID_DATETIME_VALUE = 10,
        SI_ERR_INVALID_DATE_VALUE = 11,
        SI_ERR_INVALID_TIME_VALUE = 12,
        SI_ERR_INVALID_TIMESTAMP_VALUE = 13,
        SI_ERR_INVALID_YEARMONTH_INTERVAL_VALUE = 14,
        SI_ERR_INVALID_DAYHOUR_INTERVAL_VALUE = 15,
        SI_ERR_INVALID_DAYMINUTE_INTERVAL_VALUE = 16,
        SI_ERR_INVALID_DAYSECOND_INTERVAL_VALUE = 17,
        SI_ERR_INVALID_HOURMINUTE_INTERVAL_VALUE = 18,
        SI_ERR_INVALID_HOURSECOND_INTERVAL_VALUE = 19,
        SI_ERR_INVALID_MINUTESECOND_INTERVAL_VALUE = 20,
        SI_ERR_INVALID_SECOND_INTERVAL_VALUE = 21,
        SI_ERR_INVALID_SINGLE_FIELD_INTERVAL_VALUE = 22,
        SI_ERR_INTERVAL_ARITH_OVERFLOW = 23,
        SI_ERR_DATETIME_FIELD_OVERFLOW = 24,
        SI_ERR_LEADING_PRECISION_EXCEEDED = 26,
        SI_ERR_FRACTIONAL_PRECISION_EXCEEDED = 27,
        SI_ERR_INVALID_GUID_VALUE = 29,
        SI_ERR_INVALID_ARG = 32,
        SI_ERR_INVALID_ARG_PARAM = 33,
        SI_ERR_INVALID_OPR = 34,
        SI_ERR_DATA_CONV_ALG_ERROR = 35,
        SI_ERR_TDW_NUMERIC_ARITHMETIC = 41,
        SI_ERR_TDW_NUMERIC_STRING = 43,
        SI_ERR_TDW_NUMERIC_RANGE = 45,
        SI_ERR_PREC_LESS_THAN_ZERO = 51,
        SI_ERR_PREC_EXCEEDED = 52,
        SI_ERR_SCALE_LESS_THAN_ZERO = 53,
        SI_ERR_INVALID_SQL_TDW_TYPE = 55,
        SI_ERR_INVALID_SQL_TYPE = 56,
        SI_ERR_INVALID_NUMERIC = 67,
    };

    // Exception that carries a diagnostic state, a message key and the parameter texts for that
    // key, so a handler can rebuild the message from the key and its parameters.
    class ErrorException : public std::exception
    {
    public:
        // Key and parameters are taken by value and moved into the members, so callers may pass
        // temporaries without an extra copy.
        ErrorException(int32_t s, std::string k, std::vector<std::string> p) : m_state(s), m_key(std::move(k)), m_params(std::move(p)) {}
        // The returned pointer is the key's own buffer and stays valid only as long as this
        // exception object lives.
        const char* what() const noexcept override { return m_key.c_str(); }
        int32_t GetDiagState() const { return m_state; }
        const std::string& GetMessageKey() const { return m_key; }
        const std::vector<std::string>& GetParams() const { return m_params; }
    private:
        // State, message key and ordered parameter texts; none of them change after construction.
        int32_t m_state; std::string m_key; std::vector<std::string> m_params;
    };
}
