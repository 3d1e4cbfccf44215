#!/usr/bin/env python3
"""The session as statements see it: the user, the catalog, schema and time zone of the connection
string, SET SESSION and USE lasting across statements of one connection."""

import odbc_test

connection = odbc_test.connect()
cursor = connection.cursor()
user = cursor.execute("SELECT current_user").fetchone()[0]
odbc_test.check(user == "test", f"current_user is {user}")

connection = odbc_test.connect(UID="alice", Catalog="system", Schema="runtime", TimeZoneID="Asia/Tokyo")
cursor = connection.cursor()
row = cursor.execute("SELECT current_user, current_catalog, current_schema, current_timezone()").fetchone()
odbc_test.check(tuple(row) == ("alice", "system", "runtime", "Asia/Tokyo"), f"session {tuple(row)}")

cursor.execute("SET SESSION query_max_run_time = '1234s'")
other = connection.cursor()
values = {r[0]: r[1] for r in other.execute("SHOW SESSION").fetchall()}
odbc_test.check(values.get("query_max_run_time") == "1234s", f"query_max_run_time {values.get('query_max_run_time')}")

cursor.execute("USE tpch.tiny")
count = other.execute("SELECT count(*) FROM nation").fetchone()[0]
odbc_test.check(count == 25, f"{count} nations after USE")
print("OK")
