// The dispatcher's instances for the statement tasks.
#include "Statement/Statement.h"
#include "Task/DoTaskImpl.h"

namespace Corvo::ODBC {
#define CORVO_DO_TASK_INSTANCE(...)                                                                                    \
    template SQLRETURN DoTask<__VA_ARGS__>(const char*, SQLHANDLE, const __VA_ARGS__::TaskParameters&);
CORVO_ODBC_STATEMENT_TASK_CLASSES(CORVO_DO_TASK_INSTANCE)
} // namespace Corvo::ODBC
