#!/usr/bin/env python3
"""isql loads the registered driver through unixODBC and reaches the driver's connect: the driver
manager must load the library and allocate the driver's environment and connection, and the connect
must either succeed or fail with an ODBC diagnostic, never crash or hang."""

import odbc_test

code, out, err = odbc_test.run_isql("-v", stdin="quit\n")
text = out + err
print(text)
odbc_test.check("Can't open lib" not in text, "the driver manager could not load the driver")
odbc_test.check("Data source name not found" not in text, "the DSN is not registered")
odbc_test.check("SQLAllocHandle on SQL_HANDLE_" not in text, "the driver refused its environment or connection")
odbc_test.check(code >= 0, "isql ended by a signal")
if "Connected!" not in text:
    # A refused connect reports the driver's diagnostic: "[SQLSTATE][vendor]...".
    odbc_test.check("[ISQL]ERROR: Could not SQLConnect" in text, "no connect attempt reported")
    odbc_test.check(text.count("[") >= 2, "the failed connect carries no diagnostic record")
