#!/usr/bin/env python3
"""Parameters from pyodbc end to end: every kind of value round-trips through SELECT ?, integers keep
their type in arithmetic, executemany inserts each row once, long text arrives whole, and ODBC escapes
next to markers are rewritten."""

import datetime
import decimal

import odbc_test

connection = odbc_test.connect()
cursor = connection.cursor()

values = [
    7,
    -9223372036854775808,
    9223372036854775807,
    2.5,
    -1.0e-300,
    decimal.Decimal("12345678901234567890.123456789012345678"),
    "O'Brien",
    "n\u00e9e \u4e2d\u6587 \U0001f600",
    "",
    datetime.date(2024, 2, 29),
    datetime.datetime(2024, 1, 2, 3, 4, 5, 123456),
    datetime.time(13, 14, 15),
    b"a'b\x00c\\",
    True,
    False,
    None,
]
failed = []
for value in values:
    try:
        got = cursor.execute("SELECT ?", value).fetchone()[0]
    except Exception as error:  # noqa: BLE001 - every failure is reported together
        failed.append(f"{value!r}: {error}")
        continue
    if isinstance(value, str) and isinstance(got, str):
        got = got.rstrip(" ") if len(got) > len(value) else got
    if got != value or type(got) is not type(value):
        failed.append(f"{value!r} came back as {got!r}")
odbc_test.check(not failed, "round trips:\n  " + "\n  ".join(failed))

product = cursor.execute("SELECT ? * ?", 100, 100).fetchone()[0]
odbc_test.check(product == 10000, f"SELECT ? * ? gave {product!r}")

# A value that looks like SQL stays a value.
tricky = "x'); DROP TABLE t; --"
odbc_test.check(cursor.execute("SELECT ?", tricky).fetchone()[0].rstrip() == tricky, "quotes in a value")

# Markers inside literals and comments are not parameters; escapes are rewritten around them.
row = cursor.execute("SELECT {fn UCASE(?)}, {d '2024-02-29'}, '?' -- ?\n", "a").fetchone()
odbc_test.check(
    (row[0], row[1], row[2]) == ("A", datetime.date(2024, 2, 29), "?"), f"escapes with a marker gave {tuple(row)}"
)

long_text = "".join(chr(ord("a") + i % 26) for i in range(300000))
got = cursor.execute("SELECT ?", long_text).fetchone()[0]
odbc_test.check(got == long_text, f"300 KB text came back with {len(got)} characters")

cursor.execute("DROP TABLE IF EXISTS memory.default.odbc_executemany")
cursor.execute("CREATE TABLE memory.default.odbc_executemany (id bigint, name varchar)")
rows = [(i, f"name {i} '") for i in range(1000)]
cursor.fast_executemany = False
cursor.executemany("INSERT INTO memory.default.odbc_executemany VALUES (?, ?)", rows)
back = cursor.execute("SELECT id, name FROM memory.default.odbc_executemany ORDER BY id").fetchall()
odbc_test.check([tuple(r) for r in back] == rows, f"executemany read back {len(back)} rows")
cursor.execute("DROP TABLE memory.default.odbc_executemany")

# The application's own PREPARE keeps its markers for the server; its EXECUTE takes values.
cursor.execute("PREPARE odbc_user_stmt FROM SELECT ? + 1")
odbc_test.check(cursor.execute("EXECUTE odbc_user_stmt USING 5").fetchone()[0] == 6, "EXECUTE ... USING 5")
odbc_test.check(cursor.execute("EXECUTE odbc_user_stmt USING ?", 6).fetchone()[0] == 7, "EXECUTE ... USING ?")
cursor.execute("DEALLOCATE PREPARE odbc_user_stmt")

# Without server-side preparation the values take the place of the markers, outside literals and
# comments, at every execution.
unprepared = odbc_test.connect(ForceNoPrepare=1).cursor()
for value in ("O'Brien", None, 42):
    row = unprepared.execute("SELECT ?, '?' -- ?", value).fetchone()
    got = row[0].rstrip() if isinstance(row[0], str) else row[0]
    odbc_test.check((got, row[1]) == (value, "?"), f"unprepared SELECT with {value!r} gave {tuple(row)}")

# A statement longer than MaxPreparedQuerySize is not prepared either.
short_limit = odbc_test.connect(MaxPreparedQuerySize=10).cursor()
row = short_limit.execute("SELECT ?, ? /* ? */", "a'b", 3).fetchone()
odbc_test.check((row[0].rstrip(), row[1]) == ("a'b", 3), f"over MaxPreparedQuerySize gave {tuple(row)}")

print("parameters through pyodbc: all checks passed")
