// The catch side of every statement and descriptor entry: the exception being handled becomes
// one diagnostic record (an ErrorException as it is, a memory shortage as HY001 "MemAllocErr",
// anything else as HY000 "GenErr1" with the exception's text) and is traced and logged. Never throws.
#pragma once

#include "ILogger.h"

namespace Corvo::ODBC {
class DiagManager;

// To be called inside a catch handler.
void PostCurrentException(DiagManager& io_diagManager, Support::ILogger* in_log, const char* in_className,
                          const char* in_method) noexcept;
} // namespace Corvo::ODBC
