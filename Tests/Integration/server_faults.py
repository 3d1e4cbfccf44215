#!/usr/bin/env python3
"""A broken or hostile server, through unixODBC and pyodbc: a server that accepts and never answers
(at connect, on the submission, on a page, on the close), a slow submission cancelled half-way,
pages and cells nested far too deeply, integers beyond their type, rows without columns, a
"nextUri" on another origin and a dropped connection on a page. Each call ends with its ODBC error
within its limit (a watchdog fails the test otherwise) and the process survives all of them."""

import threading

import odbc_test
import pyodbc
from odbc_test import check, sqlstate

FOREVER = 3600
SQL_ATTR_QUERY_TIMEOUT = 0
SQL_ATTR_CONNECTION_TIMEOUT = 113
stub = odbc_test.Stub()
base = f"DSN={odbc_test.DSN};Host=127.0.0.1;Port={stub.port};StallTimeout=30"


def page(number, query="q1"):
    return f"/v1/statement/executing/{query}/{number}"


def answer(query, next_page=None, columns=None, data=None, origin=None):
    """A statement answer of the protocol, as JSON text."""
    import json

    document = {"id": query, "stats": {"state": "RUNNING"}}
    if next_page is not None:
        document["nextUri"] = (origin or stub.url("")) + page(next_page, query)
    if columns is not None:
        document["columns"] = [{"name": name, "type": kind} for name, kind in columns]
    if data is not None:
        document["data"] = data
    return json.dumps(document)


def expect_error(state, what, call, fragment=None):
    """The call fails with the SQLSTATE (and a message holding the fragment)."""
    try:
        call()
    except pyodbc.Error as error:
        check(sqlstate(error) == state, f"{what}: {sqlstate(error)} {error}")
        check(fragment is None or fragment in str(error), f"{what}: message {error}")
        return
    check(False, f"{what}: no error")


class Canceller(threading.Thread):
    """Cancels the cursor's call from another thread once the stub has received its request, so
    while the call waits for the answer. Once only: unixODBC clears a statement's diagnostics at
    every SQLCancel, and a second cancel that came after the call had failed would take the records
    pyodbc has yet to read."""

    def __init__(self, cursor, method, path):
        super().__init__(daemon=True)
        self.cursor, self.method, self.path = cursor, method, path
        self.start()

    def run(self):
        if stub.wait_for(self.method, self.path):
            self.cursor.cancel()

    def stop(self):
        self.join()


def connect(extra="", **kwargs):
    stub.reset()
    connection = pyodbc.connect(base + extra, autocommit=True, **kwargs)
    stub.reset()
    return connection


# At connect: the probe never answers; the login timeout ends the connect (pyodbc tries twice).
stub.script([{"path": "/v1/statement", "delay": FOREVER, "repeat": -1}])
guard = odbc_test.watchdog(120, "a connect to a server that never answers")
expect_error("HYT00", "login timeout", lambda: pyodbc.connect(base, timeout=1), "login timeout")
guard.cancel()

connection = connect()
cursor = connection.cursor()

# The submission is answered late, once the cancel has returned; the query the late answer names
# is cancelled in the background.
stub.script([{"path": "/v1/statement", "hold": "answer", "body": answer("q7", next_page=1)}])
guard = odbc_test.watchdog(120, "a cancelled submission")
canceller = Canceller(cursor, "POST", "/v1/statement")
expect_error("HY008", "cancelled submission", lambda: cursor.execute("INSERT INTO t VALUES (1)"))
canceller.stop()
guard.cancel()
stub.release("answer")
check(stub.wait_for("DELETE", "/v1/query/q7"), "the late answer's query is cancelled")

# A page never answers: a cancel, the query timeout or the connection timeout ends the wait, and
# the query is cancelled.
for how in ("cancel", "timeout", "connection timeout"):
    stub.reset()
    stub.script([{"path": page(1), "delay": FOREVER}])
    guard = odbc_test.watchdog(120, f"a page that never comes ({how})")
    if how == "cancel":
        canceller = Canceller(cursor, "GET", page(1))
        expect_error("HY008", "cancel on a page", lambda: cursor.execute("SELECT 1"))
        canceller.stop()
    elif how == "timeout":
        # SQL_ATTR_QUERY_TIMEOUT set on the connection reaches its statements (pyodbc's
        # connection.timeout would set SQL_ATTR_CONNECTION_TIMEOUT as well).
        connection.set_attr(SQL_ATTR_QUERY_TIMEOUT, 1)
        expect_error("HYT00", "query timeout on a page", lambda: cursor.execute("SELECT 1"), "query timeout")
        connection.set_attr(SQL_ATTR_QUERY_TIMEOUT, 0)
    else:
        connection.set_attr(SQL_ATTR_CONNECTION_TIMEOUT, 1)
        expect_error("HYT01", "connection timeout on a page", lambda: cursor.execute("SELECT 1"),
                     "connection timeout")
        connection.set_attr(SQL_ATTR_CONNECTION_TIMEOUT, 0)
    guard.cancel()
    check(stub.wait_for("DELETE", "/v1/query/q1"), f"the query is cancelled ({how})")

# The page the prefetch worker waits for never comes; a cancel ends the fetch.
stub.reset()
stub.script([{"path": "/v1/statement", "body": answer("q2", 1, [("n", "integer")], [[1]])},
              {"path": page(1, "q2"), "delay": FOREVER}])
cursor.execute("SELECT n FROM t")
check(cursor.fetchone()[0] == 1, "the first page's row")
guard = odbc_test.watchdog(120, "a fetch that waits for the worker")
canceller = Canceller(cursor, "GET", page(1, "q2"))
expect_error("HY008", "cancel while fetching", cursor.fetchone)
canceller.stop()
guard.cancel()
check(stub.wait_for("DELETE", "/v1/query/q2"), "the fetched query is cancelled")

# The close's end of the query is never answered: the close does not wait for it.
cursor = connection.cursor()
stub.reset()
stub.script([{"path": "/v1/statement", "body": answer("q3", 1, [("n", "integer")], [[1], [2]])},
             {"path": page(1, "q3"), "method": "DELETE", "delay": FOREVER}])
cursor.execute("SELECT n FROM t")
cursor.fetchone()
guard = odbc_test.watchdog(120, "a close whose DELETE is never answered")
cursor.close()
guard.cancel()
check(stub.wait_for("DELETE", page(1, "q3")), "the close ends the query")

# Deep, huge and malformed answers.
deep_page = [['{"id": "q4", "x": ', 1], ["[", 200000], ["]", 200000], ["}", 1]]
deep_cell = [['{"id": "q4", "columns": [{"name": "a", "type": "array(integer)"}], "data": [[', 1],
             ["[", 100000], ["]", 100000], ["]]}", 1]]
cursor = connection.cursor()
stub.reset()
stub.script([{"path": "/v1/statement", "body_parts": deep_page}])
expect_error("HY000", "a page nested 200000 deep", lambda: cursor.execute("SELECT 1"), "nested deeper")
stub.script([{"path": "/v1/statement", "body": answer("q4", 1, [("n", "integer")], [[1]])},
             {"path": page(1, "q4"), "body_parts": deep_page}])
cursor.execute("SELECT n FROM t")
expect_error("HY000", "a deep page from the worker", cursor.fetchall, "nested deeper")
stub.script([{"path": "/v1/statement", "body_parts": deep_cell}])
expect_error("HY000", "a cell nested 100000 deep", lambda: cursor.execute("SELECT a FROM t").fetchall(),
             "nested deeper")

for kind, value in (("integer", 3000000000), ("tinyint", 300), ("smallint", -40000)):
    stub.script([{"path": "/v1/statement", "body": answer("q5", None, [("n", kind)], [[value]])}])
    cursor.execute("SELECT n FROM t")
    expect_error("22003", f"{kind} {value}", cursor.fetchone, "does not fit")

stub.script([{"path": "/v1/statement", "body": answer("q5", None, None, [[1], [2]])}])
expect_error("HY000", "rows without columns", lambda: cursor.execute("SELECT n FROM t").fetchall(),
             "without describing their columns")

# A "nextUri" on another origin gets neither the session nor the credentials.
connection = connect(";ExtraCredentials=k:secret-1;SessionProperties=query_max_run_time:1h")
cursor = connection.cursor()
other = f"http://localhost:{stub.port}"
stub.script([{"path": "/v1/statement", "body": answer("q6", 1, origin=other)}])
rows = cursor.execute("SELECT 1").fetchall()
check(len(rows) == 1, f"rows from the other origin {rows}")
requests = stub.requests()
check(len(requests) >= 2, f"{len(requests)} requests")


def header(request, name):
    return [value for key, value in request["headers"] if key.lower() == name.lower()]


check(header(requests[0], "X-Trino-Extra-Credential") == ["k=secret-1"], "the submission carries the credential")
for request in requests[1:]:
    for name in ("X-Trino-Extra-Credential", "X-Trino-Session", "Authorization"):
        check(not header(request, name), f"{request['method']} {request['path']} carries {name}")

# A connection dropped on a page: the GET is safe to repeat and is tried again.
stub.reset()
stub.script([{"path": page(1), "drop": True}])
rows = cursor.execute("SELECT 1").fetchall()
check(rows[0][0] == "476", f"rows after a dropped connection {rows}")
check(sum(1 for r in stub.requests() if r["path"] == page(1)) == 2, "the page was asked for twice")

connection.close()
stub.close()
print("OK")
