#!/usr/bin/env python3
"""Values that must not be lost through pyodbc: empty binary and text values come back empty, never
None, and a fractional number bound to an integer parameter arrives with its fraction cut, not
refused."""

import pyodbc

import odbc_test

connection = odbc_test.connect()
cursor = connection.cursor()

cursor.execute("SELECT X'', to_utf8(''), '', CAST(ARRAY[] AS ARRAY(INTEGER)), CAST(NULL AS VARBINARY)")
row = cursor.fetchone()
odbc_test.check(row[0] == b"", f"X'' came back as {row[0]!r}")
odbc_test.check(row[1] == b"", f"to_utf8('') came back as {row[1]!r}")
odbc_test.check(row[2] == "", f"'' came back as {row[2]!r}")
odbc_test.check(row[3] == "[]", f"an empty array came back as {row[3]!r}")
odbc_test.check(row[4] is None, f"a NULL varbinary came back as {row[4]!r}")

# pyodbc binds a float as SQL_C_DOUBLE; the declared SQL type makes it an INTEGER parameter.
for value, expected in ((1.5, 1), (-2.75, -2), (7.0, 7)):
    cursor.setinputsizes([(pyodbc.SQL_INTEGER, 0, 0)])
    cursor.execute("SELECT ? + 0", value)
    got = cursor.fetchone()[0]
    odbc_test.check(got == expected and isinstance(got, int), f"{value} as INTEGER arrived as {got!r}")

cursor.setinputsizes([(pyodbc.SQL_INTEGER, 0, 0)])
try:
    cursor.execute("SELECT ? + 0", 3e9)
    odbc_test.check(False, "3e9 as INTEGER was accepted")
except pyodbc.Error as error:
    odbc_test.check("22003" in str(error), f"3e9 as INTEGER failed with {error}")

print("OK")
