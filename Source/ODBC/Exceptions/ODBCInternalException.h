// The ODBC layer's own failures: misuse of the API and internal faults, always a general error
// (HY000) of the ODBC message component, concerning no row or column.
#pragma once

#include <vector>

#include "ErrorException.h"
#include "LocalizableDiagnostic.h"

namespace Corvo::ODBC {
using Corvo::Support::corvo_wstring;

class ODBCInternalException : public Corvo::Support::ErrorException
{
public:
    explicit ODBCInternalException(const corvo_wstring& in_key)
        : ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR, in_key)
    {}

    ODBCInternalException(const corvo_wstring& in_key, const std::vector<corvo_wstring>& in_parameters)
        : ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR, in_key, in_parameters)
    {}

    explicit ODBCInternalException(Corvo::Support::LocalizableDiagnostic in_diagnostic)
        : ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, std::move(in_diagnostic))
    {}
};
} // namespace Corvo::ODBC
