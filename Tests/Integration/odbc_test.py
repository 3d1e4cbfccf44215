"""Helpers of the integration tests that drive the driver through unixODBC: the environment comes
from corvo_add_odbc_test (Tests/Integration/CMakeLists.txt), which points the driver manager at the
private odbcinst.ini and odbc.ini of the build tree."""

import os
import subprocess
import sys

DSN = os.environ.get("CORVO_TEST_DSN", "NimbuswayTrino")


def require_private_ini():
    """Refuses to run against the system's ODBC files."""
    for name in ("ODBCSYSINI", "ODBCINI"):
        if not os.environ.get(name):
            sys.exit(f"{name} is not set: run this test through ctest (corvo_add_odbc_test)")


def connection_string(**extra):
    """The DSN plus extra keys, in connection-string form."""
    parts = [f"DSN={DSN}"] + [f"{key}={value}" for key, value in extra.items()]
    return ";".join(parts)


def connect(autocommit=True, timeout=None, **extra):
    """A pyodbc connection to the test DSN."""
    require_private_ini()
    import pyodbc

    kwargs = {"autocommit": autocommit}
    if timeout is not None:
        kwargs["timeout"] = timeout
    return pyodbc.connect(connection_string(**extra), **kwargs)


def run_isql(*arguments, stdin="", timeout=60):
    """Runs isql with the DSN and the arguments; returns (exit code, stdout, stderr)."""
    require_private_ini()
    completed = subprocess.run(
        ["isql", DSN, *arguments],
        input=stdin,
        capture_output=True,
        text=True,
        timeout=timeout,
    )
    return completed.returncode, completed.stdout, completed.stderr


def read_env(path):
    """The KEY=value lines of a state file (trino.env, transport.env) as a dictionary."""
    values = {}
    with open(path) as env:
        for line in env:
            key, _, value = line.strip().partition("=")
            values[key] = value
    return values


def check(condition, message):
    """Fails the test with the message."""
    if not condition:
        sys.exit("FAIL: " + message)
