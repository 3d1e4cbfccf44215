#!/usr/bin/env python3
"""isql runs a SELECT through the driver and shows every row."""

import odbc_test

code, out, err = odbc_test.run_isql("-b", "-d|", stdin="SELECT * FROM tpch.tiny.nation\n", timeout=120)
print(out)
print(err)
odbc_test.check(code == 0, f"isql ended with {code}")
rows = [line for line in out.splitlines() if line.count("|") == 3]
odbc_test.check(len(rows) == 25, f"25 rows expected, got {len(rows)}")
odbc_test.check(any(line.startswith("0|ALGERIA|") for line in rows), "ALGERIA is missing")
