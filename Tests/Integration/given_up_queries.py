#!/usr/bin/env python3
"""A query the driver gives up on ends on the server, through unixODBC and pyodbc against the test
Trino. A fault-injecting proxy (fault_proxy.py) between the driver and the server cuts pages: a
page closed half-way fails the fetch, one short of its Content-Length on every attempt fails it
with 08S01 once the page retry gives up, and either way the query is cancelled although the
cursor stays open. A submission whose connection closes before the answer is 08S01 and says that
the statement's fate is unknown. Each query's state comes from system.runtime.queries, polled
within a generous bound."""

import os
import subprocess
import sys
import threading
import time
import uuid

import odbc_test
import pyodbc
from odbc_test import check, sqlstate

TRINO = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
# Seconds a given-up query may take to end on the server; left alone, Trino ends an abandoned
# query only after minutes.
BOUND = 60
# A query of a hundred million rows, cheap to produce: it runs until read or ended.
ROWS = "SELECT a.x, b.y FROM UNNEST(sequence(1, 10000)) a(x) CROSS JOIN UNNEST(sequence(1, 10000)) b(y)"


class Proxy:
    def __init__(self):
        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fault_proxy.py")
        self.process = subprocess.Popen(["/usr/bin/python3", script, TRINO["TRINO_PORT"]], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def arm(self, **fault):
        import json
        import urllib.request

        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        request = urllib.request.Request(f"http://127.0.0.1:{self.port}/__fault", data=json.dumps(fault).encode())
        opener.open(request, timeout=30).read()

    def connect(self):
        return odbc_test.connect(Host="127.0.0.1", Port=self.port)

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def new_tag():
    return "gq" + uuid.uuid4().hex[:12]


def tagged(tag):
    return f"{ROWS} /* {tag} */"


def read_until_error(cursor):
    """Fetches until the fetch fails; the error, or None at the end of the rows."""
    try:
        while cursor.fetchmany(1000):
            pass
    except pyodbc.Error as error:
        return error
    return None


monitor = odbc_test.connect()


def states(tags):
    """The server's state of each tagged query (absent when the server has not seen it)."""
    # The pattern is built so that this query's own text does not hold a tag.
    rows = monitor.cursor().execute(
        "SELECT query, state FROM system.runtime.queries WHERE strpos(query, '/* g' || 'q') > 0").fetchall()
    found = {}
    for text, state in rows:
        for tag in tags:
            if tag in text:
                found[tag] = state
    return found


def wait_ended(tags, what):
    """Every tagged query reaches FAILED (cancelled) within the bound."""
    deadline = time.monotonic() + BOUND
    while True:
        found = states(tags)
        if all(found.get(tag) == "FAILED" for tag in tags):
            return
        if time.monotonic() > deadline:
            left = {tag: found.get(tag) for tag in tags if found.get(tag) != "FAILED"}
            check(False, f"{what}: {len(left)} of {len(tags)} queries still not ended after {BOUND} s: {left}")
        time.sleep(0.25)


def expect_failure(cursor, state, text, what):
    error = read_until_error(cursor)
    check(error is not None, f"{what}: the rows ended without an error")
    check(sqlstate(error) == state, f"{what}: {sqlstate(error)} {error}")
    check(text is None or text in str(error), f"{what}: message {error}")


# A page short of its Content-Length on every attempt: the page retry gives up after its minute,
# so this case runs beside the others.
short_proxy = Proxy()
short_tag = new_tag()
short_outcome = {}


def short_case():
    connection = short_proxy.connect()
    cursor = connection.cursor()
    cursor.execute(tagged(short_tag))
    short_proxy.arm(requests="page", skip=1, times=-1, fault="short")
    error = read_until_error(cursor)
    short_outcome["error"] = error
    short_outcome["keep"] = (connection, cursor)


short_thread = threading.Thread(target=short_case)
short_thread.start()

# Pages closed half-way: the first one, read while the statement executes, and a later one, read
# by the prefetch worker.
proxy = Proxy()
kept = []
cut_tags = []
for name, before_execute in (("the first page", True), ("a later page", False)):
    guard = odbc_test.watchdog(120, f"{name} closed half-way")
    connection = proxy.connect()
    cursor = connection.cursor()
    tag = new_tag()
    cut_tags.append(tag)
    kept.append((connection, cursor))
    if before_execute:
        proxy.arm(requests="page", fault="truncate")
        try:
            cursor.execute(tagged(tag))
            check(False, f"{name}: no error")
        except pyodbc.Error as error:
            check(sqlstate(error) == "HY000", f"{name}: {sqlstate(error)} {error}")
    else:
        cursor.execute(tagged(tag))
        proxy.arm(requests="page", skip=1, fault="truncate")
        expect_failure(cursor, "HY000", None, name)
    guard.cancel()
wait_ended(cut_tags, "queries of pages closed half-way")

# The connection closes before the submission's answer, on a new connection and on one reused.
for name, reuse in (("a new connection", False), ("a reused connection", True)):
    guard = odbc_test.watchdog(60, f"a submission without answer on {name}")
    connection = proxy.connect()
    cursor = connection.cursor()
    if reuse:
        cursor.execute("SELECT 1").fetchall()
    proxy.arm(requests="submission", fault="close")
    try:
        cursor.execute(f"SELECT 2 /* {new_tag()} */")
        check(False, f"{name}: no error")
    except pyodbc.Error as error:
        check(sqlstate(error) == "08S01", f"{name}: {sqlstate(error)} {error}")
        check("whether the statement ran is unknown" in str(error), f"{name}: message {error}")
        check("seek callback" not in str(error), f"{name}: message {error}")
    connection.close()
    guard.cancel()

guard = odbc_test.watchdog(180, "a page short of its Content-Length on every attempt")
short_thread.join()
guard.cancel()
error = short_outcome.get("error")
check(error is not None and sqlstate(error) == "08S01", f"short page: {error}")
check("was lost" in str(error), f"short page: message {error}")
wait_ended([short_tag], "the query of a page short of its Content-Length")

proxy.close()
short_proxy.close()
print("OK")
sys.exit(0)
