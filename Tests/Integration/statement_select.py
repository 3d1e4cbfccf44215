#!/usr/bin/env python3
"""A SELECT from pyodbc end to end: values, NULLs and the description of the columns, long text read
in pieces, and every row of a large table."""

import odbc_test
import pyodbc

connection = odbc_test.connect()
cursor = connection.cursor()

cursor.execute("SELECT 1, 'a', CAST(NULL AS varchar)")
rows = cursor.fetchall()
odbc_test.check(len(rows) == 1, f"one row expected, got {rows}")
odbc_test.check(tuple(rows[0]) == (1, "a", None), f"row {tuple(rows[0])}")
types = [(column[1], column[3]) for column in cursor.description]
print(types)
odbc_test.check(types[0][0] is int, f"first column described as {types[0]}")
odbc_test.check(types[1] == (str, 1) and types[2] == (str, 2048), f"text columns described as {types[1:]}")

# ODBC escapes reach the server rewritten.
escaped = cursor.execute("SELECT {fn UCASE('abc')}, {d '2024-01-02'}").fetchone()
odbc_test.check(escaped[0] == "ABC" and str(escaped[1]) == "2024-01-02", f"escapes gave {tuple(escaped)}")

cursor.execute("SELECT * FROM tpch.tiny.nation ORDER BY nationkey")
nations = cursor.fetchall()
odbc_test.check(len(nations) == 25, f"25 nations expected, got {len(nations)}")
odbc_test.check(nations[0][1] == "ALGERIA", f"first nation {nations[0]}")

# Long text is read in pieces: each cut piece fills pyodbc's buffer, even inside a surrogate pair, so
# that the value comes back whole and the reading ends.
guard = odbc_test.watchdog(120, "text read in pieces")
face = "\U0001f600"
for count in (1024, 1025, 3000):
    got = cursor.execute(f"SELECT array_join(repeat(U&'\\+01F600', {count}), '')").fetchone()[0]
    odbc_test.check(got == face * count, f"{count} faces read back as {len(got)} characters")
for before in (2046, 2047, 4093):
    text = "a" * before + face + "b" * 10
    got = cursor.execute(f"SELECT '{'a' * before}' || U&'\\+01F600' || 'bbbbbbbbbb'").fetchone()[0]
    odbc_test.check(got == text, f"a face after {before} characters read back as {len(got)}, NUL: {chr(0) in got}")
guard.cancel()

# A prepared SELECT executed twice gives the same rows.
first = cursor.execute("SELECT name FROM tpch.tiny.region ORDER BY regionkey").fetchall()
second = cursor.execute("SELECT name FROM tpch.tiny.region ORDER BY regionkey").fetchall()
odbc_test.check([tuple(r) for r in first] == [tuple(r) for r in second] and len(first) == 5, "regions differ")

cursor.execute("SELECT orderkey FROM tpch.sf1.orders")
count = 0
while True:
    batch = cursor.fetchmany(10000)
    if not batch:
        break
    count += len(batch)
odbc_test.check(count == 1500000, f"1,500,000 orders expected, got {count}")
print("OK")
