#!/usr/bin/env python3
"""Transactions as pyodbc runs them, with its default of manual commit: cursors read in part and
then closed or reused, failed commits, several connections in transactions at once; and, against
the stub server (the test Trino's catalogs refuse writes inside a transaction), a transaction that
holds a write while a cursor is left half read."""

import json
import os
import subprocess
import sys
import urllib.request
import uuid

import odbc_test
import pyodbc

check = odbc_test.check


def cancelled_queries(monitor, marker):
    """The server's state of the queries whose text holds the marker (the monitor's own aside)."""
    rows = monitor.cursor().execute(
        "SELECT state, error_code FROM system.runtime.queries WHERE strpos(query, ?) > 0 AND query LIKE 'SELECT l.%'",
        marker).fetchall()
    return [tuple(row) for row in rows]


monitor = odbc_test.connect(autocommit=True)

# A query read in part and left: the next execute on the cursor and a cursor closed keep the
# transaction usable; the large result is cancelled, not read to its end.
connection = odbc_test.connect(autocommit=False)
cursor = connection.cursor()
marker = uuid.uuid4().hex
row = cursor.execute(f"SELECT l.*, '{marker}' FROM tpch.sf1.lineitem l").fetchone()
check(row is not None, "no first row")
check(cursor.execute("SELECT 2").fetchone()[0] == 2, "the next execute failed")
check(cancelled_queries(monitor, marker) == [("FAILED", "USER_CANCELED")],
      f"the left query: {cancelled_queries(monitor, marker)}")
other = connection.cursor()
other.execute("SELECT orderkey FROM tpch.tiny.orders").fetchone()
other.close()
check(cursor.execute("SELECT 3").fetchone()[0] == 3, "a statement after a closed cursor failed")

# Two cursors read in part in one transaction: leaving one must not break the other.
first = connection.cursor()
second = connection.cursor()
first.execute("SELECT orderkey FROM tpch.tiny.lineitem").fetchone()
second.execute("SELECT orderkey FROM tpch.tiny.lineitem ORDER BY orderkey").fetchone()
first.close()
check(len(second.fetchall()) == 60174, "the second cursor lost rows")
connection.commit()
check(cursor.execute("SELECT 4").fetchone()[0] == 4, "no new transaction after the commit")
connection.rollback()

# Two connections in manual-commit mode at once, each in its own transaction.
a = odbc_test.connect(autocommit=False)
b = odbc_test.connect(autocommit=False)
check(a.cursor().execute("SELECT 1").fetchone()[0] == 1, "first connection")
check(b.cursor().execute("SELECT 1").fetchone()[0] == 1, "second connection in a transaction too")
a.rollback()
b.rollback()

# A failed COMMIT ends the transaction: what the connection reports is what is in force.
table = "memory.default.tx_" + uuid.uuid4().hex[:12]
monitor.cursor().execute(f"CREATE TABLE {table} (a integer)")
failing = odbc_test.connect(autocommit=False)
try:
    failing.cursor().execute("SELECT 1 / 0").fetchall()
    sys.exit("FAIL: the division by zero succeeded")
except pyodbc.Error:
    pass
try:
    failing.commit()
    sys.exit("FAIL: the commit of an aborted transaction succeeded")
except pyodbc.Error as error:
    check("aborted" in str(error), f"commit error {error}")
# Still manual: a write goes into a new transaction (which the memory catalog refuses).
try:
    failing.cursor().execute(f"INSERT INTO {table} VALUES (1)")
    sys.exit("FAIL: the INSERT committed at once in manual-commit mode")
except pyodbc.Error as error:
    check("autocommit" in str(error), f"insert error {error}")
failing.rollback()
try:
    failing.cursor().execute("SELECT 1 / 0").fetchall()
except pyodbc.Error:
    pass
try:
    failing.commit()
except pyodbc.Error:
    pass
failing.autocommit = True
failing.cursor().execute(f"INSERT INTO {table} VALUES (2)")
count = monitor.cursor().execute(f"SELECT count(*) FROM {table} WHERE a = 2").fetchone()[0]
check(count == 1, f"the auto-committed row is seen {count} times")
monitor.cursor().execute(f"DROP TABLE {table}")

# With "AutoCommit" set to 1 every statement commits at once: commit and rollback in pyodbc's
# manual mode succeed with nothing to end, and a transaction the application begins with its own
# SQL still ends at either (one left open would refuse the next START TRANSACTION).
always = odbc_test.connect(autocommit=False, AutoCommit=1)
check(always.cursor().execute("SELECT 5").fetchone()[0] == 5, "a query under AutoCommit=1")
always.commit()
always.rollback()
always.close()
own = odbc_test.connect(autocommit=True, AutoCommit=1)
for end in (own.commit, own.rollback, own.commit):
    own.cursor().execute("START TRANSACTION")
    end()
own.close()

# A transaction the application begins with its own START TRANSACTION, outside one of the driver's:
# under AutoCommit=1 in pyodbc's manual mode too. The memory catalog shows that the server's
# transaction is open by refusing a write inside it (as Trino refuses in any transaction). Commit and
# rollback end it, a failed commit too, and the statements after it commit at once again.
table = "memory.default.tx_" + uuid.uuid4().hex[:12]
monitor.cursor().execute(f"CREATE TABLE {table} (a integer)")
for offset, (autocommit, setting) in ((10, (False, 1)), (20, (True, 1)), (30, (True, 0))):
    mode = f"autocommit={autocommit} AutoCommit={setting}"
    own = odbc_test.connect(autocommit=autocommit, AutoCommit=setting)
    cursor = own.cursor()

    def begin_and_refuse_a_write():
        try:
            cursor.execute("START TRANSACTION")
        except pyodbc.Error as error:
            sys.exit(f"FAIL: the application's START TRANSACTION, {mode}: {error}")
        check(cursor.execute("SELECT 7").fetchone()[0] == 7, f"a read in the application's transaction, {mode}")
        try:
            cursor.execute(f"INSERT INTO {table} VALUES (0)")
            sys.exit(f"FAIL: the INSERT committed at once inside the application's transaction, {mode}")
        except pyodbc.Error as error:
            check("autocommit" in str(error), f"insert error {error}")

    def written_at_once(value):
        value += offset
        cursor.execute(f"INSERT INTO {table} VALUES ({value})")
        seen = monitor.cursor().execute(f"SELECT count(*) FROM {table} WHERE a = ?", value).fetchone()[0]
        check(seen == 1, f"the row {value} written after the end is seen {seen} times, {mode}")

    begin_and_refuse_a_write()
    own.rollback()
    written_at_once(1)
    begin_and_refuse_a_write()
    try:
        own.commit()
        sys.exit(f"FAIL: the commit of the aborted transaction succeeded, {mode}")
    except pyodbc.Error as error:
        check("aborted" in str(error), f"commit error {error}")
    written_at_once(2)
    for value, end in ((3, own.commit), (4, own.rollback)):
        try:
            cursor.execute("START TRANSACTION")
            check(cursor.execute("SELECT 8").fetchone()[0] == 8, f"a read in the transaction, {mode}")
            end()
            written_at_once(value)
            end()
        except pyodbc.Error as error:
            sys.exit(f"FAIL: a transaction after the failed commit, {mode}: {error}")
    own.close()
monitor.cursor().execute(f"DROP TABLE {table}")

# ---- A transaction that holds a write, against the stub ---------------------------------------
stub = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(os.path.abspath(__file__)), "trino_stub.py")],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
try:
    port = int(stub.stdout.readline())
    base = f"http://127.0.0.1:{port}"

    def control(path, document=None):
        data = json.dumps(document or {}).encode()
        with urllib.request.urlopen(urllib.request.Request(base + path, data=data, method="POST"
                                                           if document is not None else "GET")) as answer:
            return json.loads(answer.read() or b"null")

    def statement(body, headers=()):
        return {"path": "/v1/statement", "body": json.dumps(body), "headers": [list(h) for h in headers]}

    bigint = {"name": "n", "type": "bigint", "typeSignature": {"rawType": "bigint", "arguments": []}}

    def page(query, number, last, rows):
        body = {"id": query, "columns": [bigint], "data": [[r] for r in rows]}
        if number < last:
            body["nextUri"] = f"{base}/v1/statement/executing/{query}/{number + 1}"
        return body

    def written_transaction(transaction, query):
        """A transaction that inserts a row, then a SELECT of three pages more."""
        control("/__script", {"responses": [
            statement({"id": "t"}, [("X-Trino-Started-Transaction-Id", transaction)]),
            statement({"id": "i", "updateType": "INSERT", "columns": [bigint], "data": [[1]]}),
            statement(page(query, 0, 3, [1, 2])),
        ] + [{"path": f"/v1/statement/executing/{query}/{n}", "body": json.dumps(page(query, n, 3, [n * 10]))}
             for n in (1, 2, 3)]})

    def committed(transaction):
        control("/__script", {"responses": [statement({"id": "c", "updateType": "COMMIT"},
                                                      [("X-Trino-Clear-Transaction-Id", "true")])]})

    stubbed = pyodbc.connect(f"DRIVER={{Nimbusway Trino}};Host=127.0.0.1;Port={port};UID=test", autocommit=False)
    control("/__reset", {})
    written = stubbed.cursor()

    # The next execute leaves the SELECT: its rest is read, so the write survives.
    written_transaction("tx1", "s")
    written.execute("INSERT INTO t VALUES (1)")
    check(written.execute("SELECT n FROM t").fetchone()[0] == 1, "first row from the stub")
    written.execute("SELECT 2").fetchall()
    committed("tx1")
    stubbed.commit()
    requests = control("/__requests")
    check(not [r for r in requests if r["method"] == "DELETE"], "a query of the transaction was cancelled")
    paths = [r["path"] for r in requests if r["method"] == "GET" and "/executing/s/" in r["path"]]
    check(paths == [f"/v1/statement/executing/s/{n}" for n in (1, 2, 3)], f"pages read {paths}")
    commit = [r for r in requests if r["method"] == "POST" and r["body"] == "COMMIT"]
    check(len(commit) == 1 and ["X-Trino-Transaction-Id", "tx1"] in commit[0]["headers"],
          f"the COMMIT {commit}")

    # COMMIT with the SELECT still half read: the commit comes first, the query ends after it.
    control("/__reset", {})
    written_transaction("tx2", "u")
    written.execute("INSERT INTO t VALUES (1)")
    check(written.execute("SELECT n FROM t").fetchone()[0] == 1, "first row of the second SELECT")
    committed("tx2")
    stubbed.commit()
    stubbed.close()
    requests = control("/__requests")
    order = [(r["method"], r["body"]) for r in requests if r["method"] == "DELETE" or r["body"] == "COMMIT"]
    check(order[:1] == [("POST", "COMMIT")], f"the COMMIT and the end of the query: {order}")
    commit = [r for r in requests if r["method"] == "POST" and r["body"] == "COMMIT"]
    check(["X-Trino-Transaction-Id", "tx2"] in commit[0]["headers"], f"the second COMMIT {commit}")

    # Under AutoCommit=1 in manual mode, a write inside the application's own transaction waits for
    # SQLEndTran: the COMMIT or ROLLBACK names the transaction, and the statement after runs outside.
    own = pyodbc.connect(f"DRIVER={{Nimbusway Trino}};Host=127.0.0.1;Port={port};UID=test;AutoCommit=1",
                         autocommit=False)
    for end, word in ((own.commit, "COMMIT"), (own.rollback, "ROLLBACK")):
        control("/__reset", {})
        control("/__script", {"responses": [
            statement({"id": "t", "updateType": "START TRANSACTION", "columns": [bigint], "data": [[1]]},
                      [("X-Trino-Started-Transaction-Id", "tx3")]),
            statement({"id": "i", "updateType": "INSERT", "columns": [bigint], "data": [[1]]}),
            statement({"id": "e", "updateType": word}, [("X-Trino-Clear-Transaction-Id", "true")])]})
        cursor = own.cursor()
        cursor.execute("START TRANSACTION")
        cursor.execute("INSERT INTO t VALUES (1)")
        end()
        cursor.execute("SELECT 1")
        sent = [(r["body"], dict(r["headers"]).get("X-Trino-Transaction-Id")) for r in control("/__requests")
                if r["method"] == "POST" and r["path"] == "/v1/statement"]
        check(sent == [("START TRANSACTION", "NONE"), ("INSERT INTO t VALUES (1)", "tx3"), (word, "tx3"),
                       ("SELECT 1", "NONE")], f"the statements around the {word}: {sent}")
    own.close()

    # A ROLLBACK the application sends as SQL that the server refuses (a real one refuses it only for
    # a transaction it has dropped) ends the transaction as a refused SQLEndTran does: the driver
    # rolls back what the server may still hold, and the next statement runs outside the transaction,
    # in the application's own one of an auto-commit connection and in the driver's of a manual one.
    refused = statement({"id": "r", "error": {"message": "Unknown transaction ID", "errorCode": 20}})
    for setting in ("", ";ForceNoPrepare=1"):
        for autocommit in (True, False):
            mode = f"autocommit={autocommit}{setting}"
            failing = pyodbc.connect(f"DRIVER={{Nimbusway Trino}};Host=127.0.0.1;Port={port};UID=test{setting}",
                                     autocommit=autocommit)
            control("/__reset", {})
            control("/__script", {"responses": [
                statement({"id": "t", "updateType": "START TRANSACTION", "columns": [bigint], "data": [[1]]},
                          [("X-Trino-Started-Transaction-Id", "tx5")]), refused, refused]})
            cursor = failing.cursor()
            if autocommit:
                cursor.execute("START TRANSACTION")
            try:
                cursor.execute("ROLLBACK")
                sys.exit(f"FAIL: the refused ROLLBACK succeeded, {mode}")
            except pyodbc.Error as error:
                check("Unknown transaction ID" in str(error), f"the ROLLBACK's error, {mode}: {error}")
            cursor.execute("SELECT 1")
            failing.rollback()
            sent = [(r["body"].split(" ISOLATION")[0], dict(r["headers"]).get("X-Trino-Transaction-Id"))
                    for r in control("/__requests") if r["method"] == "POST" and r["path"] == "/v1/statement"]
            check(sent[:3] == [("START TRANSACTION", "NONE"), ("ROLLBACK", "tx5"), ("ROLLBACK", "tx5")] and
                  ("SELECT 1", "NONE") in sent[3:], f"the statements around the refused ROLLBACK, {mode}: {sent}")
            failing.close()
finally:
    stub.stdin.close()
    stub.wait(timeout=10)
print("OK")
