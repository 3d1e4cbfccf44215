#!/usr/bin/env python3
"""The Trino connection through unixODBC: connects with a DSN and with a connection string,
answers SQLGetInfo from what the connect learnt, refuses bad keys with clear messages, and keeps
secrets out of its most detailed log."""

import glob
import os
import tempfile

import odbc_test
import pyodbc


def trino_env():
    values = {}
    with open(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env")) as env:
        for line in env:
            key, _, value = line.strip().partition("=")
            values[key] = value
    return values


ENV = trino_env()
PORT = ENV["TRINO_PORT"]
DRIVER = "Nimbusway Trino"


def direct(**keys):
    """A connection string without a DSN: the driver and the given keys."""
    return ";".join([f"DRIVER={{{DRIVER}}}"] + [f"{k}={v}" for k, v in keys.items()])


def error_of(connection_string):
    try:
        pyodbc.connect(connection_string, autocommit=True, timeout=30).close()
    except pyodbc.Error as error:
        return str(error)
    return ""


# A DSN, and a connection string with Host, Port and UID only.
for connection in (odbc_test.connect(), pyodbc.connect(direct(Host="127.0.0.1", Port=PORT, UID="tester"),
                                                        autocommit=True)):
    odbc_test.check(connection.getinfo(pyodbc.SQL_DBMS_NAME) == "PRESTO", "SQL_DBMS_NAME")
    version = connection.getinfo(pyodbc.SQL_DBMS_VER)
    odbc_test.check(version.split(".")[0] == ENV["TRINO_VERSION"].split(".")[0],
                    f"SQL_DBMS_VER {version!r} is not the server's {ENV['TRINO_VERSION']}")
    odbc_test.check(connection.getinfo(pyodbc.SQL_NUMERIC_FUNCTIONS) == 0x7FEF7F, "SQL_NUMERIC_FUNCTIONS")
    odbc_test.check(connection.getinfo(pyodbc.SQL_STRING_FUNCTIONS) == 0x5F7D, "SQL_STRING_FUNCTIONS")
    odbc_test.check(connection.getinfo(pyodbc.SQL_TIMEDATE_FUNCTIONS) == 0xE7FFF, "SQL_TIMEDATE_FUNCTIONS")
    odbc_test.check(connection.getinfo(pyodbc.SQL_TXN_CAPABLE) == 2, "SQL_TXN_CAPABLE")
    connection.close()

# Clear, specific connect errors.
cases = [
    (direct(Host="127.0.0.1", Port="70000"), "70000"),
    (direct(Host="127.0.0.1", Port="abc"), "abc"),
    (direct(Host="127.0.0.1", Port="-1"), "-1"),
    (direct(Port=PORT), "Host"),
    (direct(Host="127.0.0.1", Port=PORT, Roles="hive"), "Roles"),
    (direct(Host="127.0.0.1", Port=PORT, ExtraCredentials="a:b:c"), "ExtraCredentials"),
    (direct(Host="127.0.0.1", Port="1"), "127.0.0.1:1"),
    (direct(Host="127.0.0.1", Port=PORT, SSL="1"), "TLS handshake"),
]
for connection_string, expected in cases:
    message = error_of(connection_string)
    odbc_test.check(expected in message, f"{connection_string}: {message!r} does not name {expected!r}")

# The most detailed log holds no secret: neither a secret key's, nor one inside another value (an
# address's user info, whatever it holds; a secret key's pair in a value passed in its braces),
# nor one of a host or a port written with user info, which the error does not show either.
with tempfile.TemporaryDirectory() as folder:
    connection = pyodbc.connect(direct(Host="127.0.0.1", Port=PORT, UID="tester", PWD="pw-SECRET-1",
                                       ExtraCredentials="token:cred-SECRET-2", LogLevel="6", LogPath=folder,
                                       ProxyHost="{http://alice:sek ritB-SECRET@h.example}",
                                       NonProxyHosts='{http://u:sek"rit-SECRET@h}',
                                       CallbackUrl="{http://u:sek'rit-SECRET@h}", BackupProxy="{u:sek rit-SECRET@h}",
                                       Description="{PROXYPWD=sekritA-SECRET}"),
                                autocommit=True)
    connection.close()
    messages = [(error_of(direct(LogLevel="6", LogPath=folder, **keys)), expected) for keys, expected in
                [(dict(Host="{http://alice:sek ritB-SECRET@127.0.0.1}", Port=PORT), "not a host name"),
                 (dict(Host="{u:sek'rit-SECRET@127.0.0.1}", Port=PORT), "not a host name"),
                 (dict(Host="127.0.0.1", Port="{u:sek rit-SECRET@h}"), "Invalid port in Port")]]
    text = ""
    for name in glob.glob(os.path.join(folder, "*")):
        with open(name, errors="replace") as log:
            text += log.read()
    odbc_test.check("X-Trino-User" in text or "tester" in text, "the log at level 6 is empty")
    for secret in ("SECRET", "sek"):
        odbc_test.check(secret not in text, f"a secret reached the log: {text[text.find(secret) - 200:][:400]}")
    for message, expected in messages:
        odbc_test.check(expected in message and "SECRET" not in message and "sek" not in message,
                        f"a value with user info in the error: {message!r}")
# The session the server announces lasts: USE, SET SESSION and RESET SESSION.
connection = pyodbc.connect(direct(Host="127.0.0.1", Port=PORT, UID="tester", SessionProperties="query_max_run_time:3h"),
                            autocommit=True)
cursor = connection.cursor()


def run_time():
    return cursor.execute("SHOW SESSION LIKE 'query_max_run_time'").fetchall()[0][1]


odbc_test.check(run_time() == "3h", "SessionProperties not sent")
cursor.execute("SET SESSION query_max_run_time = '2h'")
odbc_test.check(run_time() == "2h", "SET SESSION did not last")
cursor.execute("RESET SESSION query_max_run_time")
odbc_test.check(run_time() != "2h", "RESET SESSION did not last")
cursor.execute("USE memory.default")
odbc_test.check(tuple(cursor.execute("SELECT current_catalog, current_schema").fetchall()[0]) == ("memory", "default"),
                "USE did not last")
odbc_test.check(connection.getinfo(pyodbc.SQL_DATABASE_NAME) == "memory", "the current catalog after USE")
connection.close()

# Manual commit: the driver opens the server's transaction and ends it.
connection = odbc_test.connect(autocommit=False)
cursor = connection.cursor()
odbc_test.check(cursor.execute("SELECT count(*) FROM tpch.tiny.region").fetchall()[0][0] == 5, "query in a transaction")
connection.commit()
connection.close()
connection = odbc_test.connect()
statements = [row[0] for row in connection.cursor().execute(
    "SELECT query FROM system.runtime.queries WHERE state = 'FINISHED'").fetchall()]
odbc_test.check("START TRANSACTION ISOLATION LEVEL READ UNCOMMITTED, READ WRITE" in statements, "no START TRANSACTION")
odbc_test.check("COMMIT" in statements, "no COMMIT")
connection.close()

# isql with the DSN and with a connection string of Host, Port and UID.
import subprocess

for arguments in ([odbc_test.DSN, "-v"], ["-v", "-k", direct(Host="127.0.0.1", Port=PORT, UID="tester")]):
    completed = subprocess.run(["isql", *arguments], input="SELECT 'x' || 'y'\nquit\n", capture_output=True,
                               text=True, timeout=60)
    output = completed.stdout + completed.stderr
    odbc_test.check("Connected!" in output and "xy" in output, f"isql {arguments}: {output}")
print("ok")
