// Signals SQL_NO_DATA: the entries that expect it return 100 and post nothing.
#pragma once

#include "ErrorException.h"
#include "LocalizableDiagnostic.h"

namespace Corvo::ODBC {
class NoDataException : public Corvo::Support::ErrorException
{
public:
    explicit NoDataException(const Corvo::Support::corvo_wstring& in_key)
        : ErrorException(Corvo::Support::DIAG_GENERAL_ERROR, Corvo::Support::ODBC_ERROR, in_key)
    {}
};
} // namespace Corvo::ODBC
