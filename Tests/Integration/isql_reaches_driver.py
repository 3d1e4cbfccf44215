#!/usr/bin/env python3
"""isql loads the registered driver through unixODBC and reaches the driver: whatever the connect
answers, the driver manager must not report that it could not load or find the driver, and the
answer must be an ODBC diagnostic rather than a crash."""

import odbc_test

code, out, err = odbc_test.run_isql("-v", stdin="quit\n")
text = out + err
print(text)
odbc_test.check("Can't open lib" not in text, "the driver manager could not load the driver")
odbc_test.check("Data source name not found" not in text, "the DSN is not registered")
odbc_test.check(code >= 0, "isql ended by a signal")
# Connected, or refused with a diagnostic line "[SQLSTATE][unixODBC]..." from the driver.
odbc_test.check("Connected!" in text or "[" in text, "no diagnostic from the driver")
