// The handlers of the exported functions that do their work on the calling thread, one per
// BODY_HANDLER row of the export table, named by the row's target; and the handle life cycle of
// SQLAllocHandle and SQLFreeHandle.
#pragma once

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include "CInterface/ExportTable.h"

namespace Corvo::ODBC::CInterface {
#define CORVO_HANDLER_DECLARE_BODY_HANDLER(target, params) SQLRETURN target params;
#define CORVO_HANDLER_DECLARE_BODY_TASK(target, params)
#define CORVO_HANDLER_DECLARE_BODY_OWN(target, params)
#define CORVO_HANDLER_DECLARE(name, ordinal, frame, body, target, params, args)                                        \
    CORVO_HANDLER_DECLARE_##body(target, params)
CORVO_ODBC_EXPORTS(CORVO_HANDLER_DECLARE)
#undef CORVO_HANDLER_DECLARE
#undef CORVO_HANDLER_DECLARE_BODY_HANDLER
#undef CORVO_HANDLER_DECLARE_BODY_TASK
#undef CORVO_HANDLER_DECLARE_BODY_OWN

// SQLFreeStmt with an option other than SQL_DROP.
SQLRETURN HandleFreeStmt(SQLHSTMT in_statementHandle, SQLUSMALLINT in_option);

// The bodies of SQLAllocHandle and of SQLFreeHandle_IMPL.
SQLRETURN DoSQLAllocHandle(SQLSMALLINT in_handleType, SQLHANDLE in_inputHandle, SQLHANDLE* out_outputHandle);
SQLRETURN DoSQLFreeHandle(SQLSMALLINT in_handleType, SQLHANDLE in_handle);
} // namespace Corvo::ODBC::CInterface
