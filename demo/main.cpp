// Shows what the driver's base layers do today: SQLSTATEs, support error codes, how a failure is
// carried and described, and the diagnostic trace.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "ErrorException.h"
#include "SQLState.h"
#include "SupportError.h"
#include "SupportException.h"
#include "tools/trace.h"

using namespace Corvo::Support;

// Prints some diagnostic states with their SQLSTATE text, marking warnings, then some support
// error codes with the SQLSTATE of their diagnostic state and their message key. Unless the TR4CE
// variable is set, it deletes a trace file under TMPDIR, or under /tmp when TMPDIR is unset, and
// turns tracing on to that file through _corvo_trace_check. It then runs two failures through the
// error types. The first is a NumericCast of -1 into an unsigned 32-bit type, printing any
// ErrorException it raises. The second is a std::runtime_error caught by a catch-all and converted
// with GetCurrentExceptionAsErrorException, printing its message and SQLSTATE. Last, again only
// without TR4CE, it echoes the trace file, dropping lines that contain a tab followed by "at 0x"
// or "Name:".
int main()
{
    std::cout << "Diagnostic states and their SQLSTATEs:\n";
    for (const DiagState state : {static_cast<DiagState>(4), DIAG_INVALID_CURSOR_STATE, DIAG_GENERAL_ERROR,
                                  DIAG_INVALID_STR_OR_BUFFER_LENGTH, DIAG_OPTL_FEAT_NOT_IMPLD})
    {
        const SQLState sqlState(state);
        std::cout << "  " << state << " -> " << sqlState.GetChars() << (sqlState.IsError() ? "" : " (warning)") << "\n";
    }

    std::cout << "Support error codes:\n";
    for (const SupportErrorType code : {SI_ERR_INVALID_DATE_FORMAT, SI_ERR_INVALID_ARG, SI_ERR_INVALID_PARAM_SQL_TYPE})
    {
        const SupportError error(code);
        std::cout << "  " << code << " -> " << SQLState(error.GetDiagState()).GetChars() << " \""
                  << error.GetMessageKey().GetAsUTF8() << "\"\n";
    }

    // The trace goes to a file of its own unless TR4CE already says where.
    const std::string traceFile =
        std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/corvo-demo-trace.log";
    if (nullptr == std::getenv("TR4CE"))
    {
        std::remove(traceFile.c_str());
        Corvo::_corvo_trace_check(("1f:" + traceFile).c_str());
    }

    std::cout << "A failure as the catch-all handlers see it:\n";
    try
    {
        NumericCast<corvo_uint32>(static_cast<corvo_int64>(-1), "Corvo::Demo::main", __FILE__, __LINE__);
    }
    catch (const ErrorException& e)
    {
        std::cout << "  " << e.what() << "\n";
    }
    try
    {
        throw std::runtime_error("a standard exception");
    }
    catch (...)
    {
        const ErrorException e = ErrorException::GetCurrentExceptionAsErrorException(0);
        std::cout << "  " << e.what() << " -> SQLSTATE " << SQLState(e.GetDiagState()).GetChars() << "\n";
    }

    if (nullptr == std::getenv("TR4CE"))
    {
        std::cout << "Trace lines written to " << traceFile << ":\n";
        std::ifstream trace(traceFile);
        std::string line;
        while (std::getline(trace, line))
        {
            if (std::string::npos == line.find("\tat 0x") && std::string::npos == line.find("\tName:"))
            {
                std::cout << "  " << line << "\n";
            }
        }
    }
    return 0;
}
