#!/usr/bin/env python3
"""pyodbc through unixODBC: a query of the test server comes back with its rows, and a failing query
raises an error carrying the driver's diagnostic."""

import odbc_test

connection = odbc_test.connect()
cursor = connection.cursor()
cursor.execute("SELECT name, nationkey FROM tpch.tiny.nation ORDER BY nationkey LIMIT 3")
rows = [tuple(row) for row in cursor.fetchall()]
print(rows)
odbc_test.check(rows == [("ALGERIA", 0), ("ARGENTINA", 1), ("BRAZIL", 2)], f"unexpected rows {rows}")
odbc_test.check([column[0] for column in cursor.description] == ["name", "nationkey"], "column names")

try:
    cursor.execute("SELECT no_such_column FROM tpch.tiny.nation")
    odbc_test.check(False, "the failing query raised nothing")
except Exception as error:  # pyodbc.Error
    text = str(error)
    print(text)
    odbc_test.check("no_such_column" in text, "the error does not carry the server's message")
connection.close()
