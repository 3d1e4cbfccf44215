#!/usr/bin/env python3
"""isql runs a SELECT through the driver and shows every row; errors point into the statement as
written, through isql and pyodbc."""

import odbc_test

code, out, err = odbc_test.run_isql("-b", "-d|", stdin="SELECT * FROM tpch.tiny.nation\n", timeout=120)
print(out)
print(err)
odbc_test.check(code == 0, f"isql ended with {code}")
rows = [line for line in out.splitlines() if line.count("|") == 3]
odbc_test.check(len(rows) == 25, f"25 rows expected, got {len(rows)}")
odbc_test.check(any(line.startswith("0|ALGERIA|") for line in rows), "ALGERIA is missing")

# The server's error positions count from the statement as written, also when the driver prepares
# it on the server (isql prepares every statement; pyodbc those with parameters).
code, out, err = odbc_test.run_isql("-v", stdin="SELEC 1\n", timeout=120)
odbc_test.check("line 1:1: mismatched input 'SELEC'" in out + err, f"isql's error position: {out} {err}")

import pyodbc  # noqa: E402

connection = odbc_test.connect()
for sql, position in [("SELEC ?", "line 1:1: "),
                      ("DELETE FROM nosuch WHERE a = ? ?", "line 1:32: "),
                      ("SELECT ?,\n  ? ?", "line 2:5: ")]:
    try:
        connection.cursor().execute(sql, 1)
        odbc_test.check(False, f"{sql!r} ran")
    except pyodbc.Error as error:
        odbc_test.check(position in str(error), f"{sql!r}: {error}")
