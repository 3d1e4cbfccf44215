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


def connect_in_child(connection_string, env=None, query="SELECT 1", login_timeout=60):
    """Connects in a child process with its own environment (key and cache folders, a browser)
    and runs a query of one value: returns "OK <value>" or "ERROR <SQLSTATE> <message>"."""
    completed = subprocess.run([sys.executable, os.path.abspath(__file__), "connect", connection_string, query,
                                str(login_timeout)], env=env, capture_output=True, text=True,
                               timeout=login_timeout + 120)
    return (completed.stdout + completed.stderr).strip()


COUNT_QUERY = "SELECT count(*) FROM tpch.tiny.nation"


def connect_error(env=None, **keys):
    """Connects with the DSN and the keys and counts a small table; returns "" or the error text.
    With env, in a child process with that environment (never by changing this process's
    environment, which the driver's threads may be reading)."""
    if env is not None:
        result = connect_in_child(connection_string(**keys), env=env, query=COUNT_QUERY)
        return "" if result == "OK 25" else result
    import pyodbc

    try:
        connection = connect(timeout=60, **keys)
        try:
            value = connection.cursor().execute(COUNT_QUERY).fetchone()[0]
            if value != 25:
                return f"the query answered {value}"
        finally:
            connection.close()
    except pyodbc.Error as error:
        return str(error)
    return ""


def _child_connect(connection_string, query, login_timeout):
    import pyodbc

    try:
        connection = pyodbc.connect(connection_string, autocommit=True, timeout=login_timeout)
        value = connection.cursor().execute(query).fetchone()[0]
        connection.close()
        print(f"OK {value}")
    except pyodbc.Error as error:
        print(f"ERROR {error.args[0]} {error.args[1] if len(error.args) > 1 else ''}")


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


def watchdog(seconds, what):
    """Ends the test process with a failure when the returned guard is not cancelled in time: a
    hang fails the test instead of holding up the suite."""
    import threading

    def expire():
        sys.stderr.write(f"WATCHDOG: {what} did not end within {seconds} s\n")
        sys.stderr.flush()
        os._exit(3)

    timer = threading.Timer(seconds, expire)
    timer.daemon = True
    timer.start()
    return timer


class Stub:
    """The fault-injecting stub server (trino_stub.py) as a child process."""

    def __init__(self):
        import json  # noqa: F401 (used by the methods)

        script = os.path.join(os.path.dirname(os.path.abspath(__file__)), "trino_stub.py")
        self.process = subprocess.Popen(["/usr/bin/python3", script], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        self.port = int(self.process.stdout.readline())

    def url(self, path):
        return f"http://127.0.0.1:{self.port}{path}"

    def _call(self, path, body=None):
        import json
        import urllib.request

        data = None if body is None else json.dumps(body).encode("utf-8")
        opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
        with opener.open(urllib.request.Request(self.url(path), data=data), timeout=30) as answer:
            return json.loads(answer.read().decode("utf-8"))

    def script(self, responses):
        """Queues answers (see trino_stub.py)."""
        self._call("/__script", {"responses": responses})

    def reset(self):
        self._call("/__reset", {})

    def release(self, gate):
        """Lets the answers that the gate holds ("hold" in the script) go."""
        self._call("/__release", {"gate": gate})

    def requests(self):
        return self._call("/__requests")

    def wait_for(self, method, path, seconds=120):
        """True once the stub has received that request, waiting at most the given (generous) time."""
        import time

        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if any(r["method"] == method and r["path"] == path for r in self.requests()):
                return True
            time.sleep(0.05)
        return False

    def close(self):
        self.process.stdin.close()
        self.process.wait(timeout=30)


def sqlstate(error):
    """The SQLSTATE of a pyodbc error."""
    return error.args[0] if error.args else ""


if __name__ == "__main__" and len(sys.argv) == 5 and sys.argv[1] == "connect":
    _child_connect(sys.argv[2], sys.argv[3], int(sys.argv[4]))
