#!/usr/bin/env python3
"""Parameters from pyodbc end to end: every kind of value round-trips through SELECT ?, integers keep
their type in arithmetic, executemany inserts each row once (fast_executemany too), long text arrives
whole, fast_executemany through untyped markers keeps floats, datetimes and Decimals whole, ODBC
escapes next to markers are rewritten, a failing row fails executemany, floats' infinities, NaN and -0.0
go as themselves, and None goes wherever NULL goes on both roads."""

import datetime
import decimal
import math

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

# fast_executemany sends text and bytes of a marker described without a length at execution
# time, from a row-wise array under a bind offset: every size, text beyond ASCII and NULLs go in
# and read back whole.
guard = odbc_test.watchdog(300, "fast_executemany")
cursor.execute("DROP TABLE IF EXISTS memory.default.odbc_fast_executemany")
cursor.execute("CREATE TABLE memory.default.odbc_fast_executemany (v varchar)")
sizes = (1, 5, 2048, 2049, 70001)
sent = [("x" * n) for n in sizes] + [("\u00e9\u4e2d\U0001f600" * n) for n in (1, 700)]
sent += [(b"y" * n) for n in sizes] + [None, None]
fast = connection.cursor()
fast.fast_executemany = True
fast.executemany("INSERT INTO memory.default.odbc_fast_executemany (v) VALUES (?)", [(value,) for value in sent])
back = [r[0] for r in cursor.execute("SELECT v FROM memory.default.odbc_fast_executemany").fetchall()]
expected = [value.decode() if isinstance(value, bytes) else value for value in sent]
by_text = lambda value: (value is not None, value or "")  # noqa: E731
odbc_test.check(sorted(back, key=by_text) == sorted(expected, key=by_text),
                "fast_executemany read back lengths " + ", ".join(str(len(v)) if v else "NULL" for v in back))
cursor.execute("DROP TABLE memory.default.odbc_fast_executemany")
guard.cancel()

# fast_executemany binds each value by the description of its marker. A marker Trino leaves
# `unknown` (every one of CAST(? AS ...)) is described as text with the finest fraction Trino takes,
# so datetimes keep their microseconds and Decimals their fraction digits, and a float bound as text
# carries every digit that tells it apart: each value reads back as it was sent, on both roads.
fast_rows = [
    (1, 1 / 3, datetime.datetime(2024, 1, 2, 4, 5, 6, 123456), decimal.Decimal("0.1")),
    (2, 0.1 + 0.2, datetime.datetime(2024, 1, 2, 4, 5, 6, 1), decimal.Decimal("-0.01")),
    (3, 2 ** 0.5, datetime.datetime(2024, 1, 2, 4, 5, 6, 999999), decimal.Decimal("1.250")),
    (4, 1e300 / 3, datetime.datetime(2024, 1, 2, 4, 5, 6), decimal.Decimal("12.3456")),
    (5, 5e-324, datetime.datetime(1999, 12, 31, 23, 59, 59, 500000), decimal.Decimal("-0.00001")),
    (6, 1.7976931348623157e308, datetime.datetime(2024, 2, 29, 0, 0, 0, 10), decimal.Decimal("123.456789")),
    (7, -1.7976931348623157e308, datetime.datetime(2024, 1, 2, 4, 5, 6, 654321), decimal.Decimal("0.0000001")),
    (8, -0.0, datetime.datetime(2024, 1, 2, 4, 5, 6, 100000), decimal.Decimal("1.23456789")),
    (9, 123.456, datetime.datetime(2024, 1, 2, 4, 5, 6, 42), decimal.Decimal("-99999999999.123456789")),
]
for keys in ({}, {"ForceNoPrepare": 1}):
    road = odbc_test.connect(**keys).cursor()
    road.execute("DROP TABLE IF EXISTS memory.default.odbc_fast_values")
    road.execute("CREATE TABLE memory.default.odbc_fast_values (i integer, d double, ts timestamp(6), n decimal(20, 9))")
    road.fast_executemany = True
    road.executemany("INSERT INTO memory.default.odbc_fast_values SELECT CAST(? AS integer), CAST(? AS double), "
                     "CAST(? AS timestamp(6)), CAST(? AS decimal(20, 9))", fast_rows)
    back = [tuple(r) for r in road.execute("SELECT * FROM memory.default.odbc_fast_values ORDER BY i").fetchall()]
    odbc_test.check(back == fast_rows, f"{keys}: fast_executemany through CAST read back:\n  " +
                    "\n  ".join(f"{sent!r} -> {got!r}" for sent, got in zip(fast_rows, back) if sent != got))
    # A whole Decimal goes as its value, not scaled to the digits described: it still casts to an
    # integer, and text keeps no zeros it never had.
    road.execute("DROP TABLE memory.default.odbc_fast_values")
    road.execute("CREATE TABLE memory.default.odbc_fast_values (i integer, b bigint, v varchar)")
    whole = [(decimal.Decimal("12"), decimal.Decimal("-7"), decimal.Decimal("12345678901234567890"))]
    road.executemany("INSERT INTO memory.default.odbc_fast_values SELECT CAST(? AS integer), CAST(? AS bigint), "
                     "CAST(? AS varchar)", whole)
    got = tuple(road.execute("SELECT * FROM memory.default.odbc_fast_values").fetchone())
    odbc_test.check(got == (12, -7, "12345678901234567890"), f"{keys}: whole Decimals read back as {got!r}")
    road.execute("DROP TABLE memory.default.odbc_fast_values")

# A set the server refuses fails the whole executemany: pyodbc raises, where it looks at the return
# code only. With fast_executemany the array runs in one call, so the sets after the failing one are
# stored; without it pyodbc runs row by row and stops at the failing one. Both roads.
failing_rows = [(1, 5), (2, 1000), (3, 7)]
for keys in ({}, {"ForceNoPrepare": 1}):
    road = odbc_test.connect(**keys)
    reader = road.cursor()
    for fast, stored in ((True, [1, 3]), (False, [1])):
        reader.execute("DROP TABLE IF EXISTS memory.default.odbc_failing_set")
        reader.execute("CREATE TABLE memory.default.odbc_failing_set (i integer, b tinyint)")
        # pyodbc leaves a failed fast_executemany's array attributes on its cursor: a cursor of its own.
        many = road.cursor()
        many.fast_executemany = fast
        raised = ""
        try:
            many.executemany("INSERT INTO memory.default.odbc_failing_set SELECT CAST(? AS integer), "
                             "CAST(? AS tinyint)", failing_rows)
        except Exception as error:  # noqa: BLE001 - pyodbc.Error, whatever its class
            raised = str(error)
        odbc_test.check("tinyint" in raised.lower(), f"{keys} fast={fast}: a failing row raises [{raised}]")
        back = [r[0] for r in reader.execute("SELECT i FROM memory.default.odbc_failing_set ORDER BY i").fetchall()]
        odbc_test.check(back == stored, f"{keys} fast={fast}: rows {back} stored, not {stored}")
    reader.execute("DROP TABLE memory.default.odbc_failing_set")

# A float bound as text goes as the server reads it: the infinities, NaN and -0.0 too, whose sign
# the comparison of -0.0 == 0.0 would not see.
special = [(1, math.inf), (2, -math.inf), (3, math.nan), (4, -0.0), (5, 1.5)]


def same_double(a, b):
    return (math.isnan(a) and math.isnan(b)) or (a == b and math.copysign(1, a) == math.copysign(1, b))


for keys in ({}, {"ForceNoPrepare": 1}):
    road = odbc_test.connect(**keys).cursor()
    road.execute("DROP TABLE IF EXISTS memory.default.odbc_special_doubles")
    road.execute("CREATE TABLE memory.default.odbc_special_doubles (i integer, d double)")
    road.fast_executemany = True
    road.executemany("INSERT INTO memory.default.odbc_special_doubles SELECT CAST(? AS integer), CAST(? AS double)",
                     special)
    back = [tuple(r) for r in road.execute("SELECT i, d FROM memory.default.odbc_special_doubles ORDER BY i")]
    odbc_test.check(len(back) == len(special) and all(got[0] == i and same_double(got[1], d)
                                                      for got, (i, d) in zip(back, special)),
                    f"{keys}: special doubles read back as {back}")
    road.execute("DROP TABLE memory.default.odbc_special_doubles")

# None goes wherever NULL goes, on both roads, whatever type the driver described for it: into
# columns of other types, in comparisons and expressions, with executemany (fast or not).
for keys in ({}, {"ForceNoPrepare": 1}):
    road = odbc_test.connect(**keys).cursor()
    road.execute("DROP TABLE IF EXISTS memory.default.odbc_none")
    road.execute("CREATE TABLE memory.default.odbc_none (i integer, d date, ts timestamp(3), n decimal(10, 2), "
                 "f boolean, v varchar)")
    insert = "INSERT INTO memory.default.odbc_none VALUES (?, ?, ?, ?, ?, ?)"
    road.execute(insert, None, None, None, None, None, None)
    road.execute(insert, 1, datetime.date(2024, 2, 29), None, decimal.Decimal("1.50"), None, "a")
    road.executemany(insert, [(None, None, None, None, None, None), (2, None, None, None, True, None)])
    # fast_executemany binds each value with the type the driver described (text, for the markers of
    # an INSERT's VALUES), so only NULLs and text go into these columns that way.
    road.fast_executemany = True
    road.executemany(insert, [(None, None, None, None, None, "b"), (None, None, None, None, None, None)])
    count = road.execute("SELECT count(*), count(i), count(d), count(f), count(v) FROM memory.default.odbc_none")
    count = tuple(count.fetchone())
    odbc_test.check(count == (6, 2, 1, 1, 2), f"{keys}: the rows hold {count}")
    odbc_test.check(road.execute("SELECT count(*) FROM memory.default.odbc_none WHERE i = ?", None).fetchone()[0] == 0,
                    f"{keys}: WHERE i = None")
    answers = road.execute("SELECT COALESCE(?, 1), ? + 1, COALESCE(?, DATE '2024-01-01'), {fn LEFT(?, 2)}",
                           None, None, None, None).fetchone()
    odbc_test.check(tuple(answers) == (1, None, datetime.date(2024, 1, 1), None), f"{keys}: None gave {tuple(answers)}")
    road.execute("DROP TABLE memory.default.odbc_none")

print("parameters through pyodbc: all checks passed")
