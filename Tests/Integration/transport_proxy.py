"""HTTP proxies through the driver manager: tinyproxy with BasicAuth between the driver and the
test Trino, over HTTP and HTTPS (CONNECT), an HTTPS proxy, the bypass list, key errors, the
environment's proxy, and no proxy password in any log."""

import glob
import os
import tempfile
import time

import odbc_test
import pyodbc

TRINO = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
SERVERS = odbc_test.read_env(os.path.join(os.environ["TRANSPORT_STATE_DIR"], "transport.env"))
CA = TRINO["TRINO_CA"]
HTTP, HTTPS = TRINO["TRINO_PORT"], TRINO["TRINO_HTTPS_PORT"]
PROXY = dict(UseProxy="1", ProxyHost="127.0.0.1", ProxyPort=SERVERS["PROXY_PORT"])
CREDENTIALS = dict(ProxyUID=SERVERS["PROXY_USER"], ProxyPWD=SERVERS["PROXY_PASSWORD"])
TLS = dict(Host="localhost", Port=HTTPS, SSL="1", TrustedCerts=CA)
failures = []


def proxy_log():
    with open(SERVERS["PROXY_LOG"], errors="replace") as log:
        return log.read()


def connect(**keys):
    """Connects with the DSN and the keys and runs a query; returns the error text or ""."""
    try:
        connection = odbc_test.connect(timeout=60, **keys)
        try:
            value = connection.cursor().execute("SELECT count(*) FROM tpch.tiny.nation").fetchone()[0]
            if value != 25:
                return f"the query answered {value}"
        finally:
            connection.close()
    except pyodbc.Error as error:
        return str(error)
    return ""


# Each case: (name, keys, expected texts of the error or () to connect, the target the proxy must
# have forwarded to, or None when the proxy must not have seen the connection).
cases = [
    ("HTTP through the proxy", dict(**PROXY, **CREDENTIALS), (), f"127.0.0.1:{HTTP}"),
    ("HTTPS through the proxy", dict(**TLS, **PROXY, **CREDENTIALS), (), f"CONNECT localhost:{HTTPS}"),
    ("HTTP without proxy credentials", dict(**PROXY), ("The server answered with HTTP status 407",), f"127.0.0.1:{HTTP}"),
    ("HTTPS without proxy credentials", dict(**TLS, **PROXY), ("The request to the server failed", "CONNECT", "407"),
     f"CONNECT localhost:{HTTPS}"),
    # tinyproxy answers wrong credentials with 401.
    ("wrong proxy password", dict(**PROXY, ProxyUID=SERVERS["PROXY_USER"], ProxyPWD="wrong"), ("401",),
     f"127.0.0.1:{HTTP}"),
    ("bypassed host", dict(**PROXY, NonProxyHosts="127.0.0.1"), (), None),
    ("bypass list among others", dict(**TLS, **PROXY, NonProxyHosts="example.com,localhost"), (), None),
    ("an HTTPS proxy", dict(**TLS, UseProxy="1", ProxyHost="https://localhost", ProxyPort=SERVERS["PROXY_TLS_PORT"],
                            **CREDENTIALS), (), f"CONNECT localhost:{HTTPS}"),
    ("a host with a port and no scheme", dict(UseProxy="1", ProxyHost="h:3128", ProxyPort="3128"),
     ("Unsupported URI scheme", '"h"'), None),
    ("no port", dict(UseProxy="1", ProxyHost="127.0.0.1"), ("ProxyPort",), None),
    ("no host", dict(UseProxy="1"), ("ProxyHost",), None),
    ("off", dict(UseProxy="0", ProxyHost="127.0.0.1", ProxyPort=SERVERS["PROXY_PORT"]), (), None),
]
for name, keys, expected, forwarded in cases:
    before = len(proxy_log())
    started = time.monotonic()
    message = connect(**keys)
    print(f"{name}: {time.monotonic() - started:.1f} s")
    seen = proxy_log()[before:]
    if not expected and message:
        failures.append(f"{name}: fails: {message}")
    for text in expected:
        if text not in message:
            failures.append(f"{name}: {message!r} lacks {text!r}")
    if forwarded is not None and forwarded not in seen:
        failures.append(f"{name}: the proxy did not forward to {forwarded}: {seen[-400:]!r}")
    if forwarded is None and "Request (file descriptor" in seen:
        failures.append(f"{name}: the proxy saw the connection: {seen[-400:]!r}")

# The environment's proxy variables do not redirect a connection without a proxy (this one would
# answer 407 to every request).
os.environ["http_proxy"] = os.environ["https_proxy"] = f"http://127.0.0.1:{SERVERS['PROXY_PORT']}"
try:
    before = len(proxy_log())
    for keys in (dict(), dict(UseProxy="0"), dict(**TLS)):
        message = connect(**keys)
        if message:
            failures.append(f"environment proxy with {keys}: fails: {message}")
    if "Request (file descriptor" in proxy_log()[before:]:
        failures.append("the environment's proxy was used although no proxy was asked for")
finally:
    del os.environ["http_proxy"], os.environ["https_proxy"]

# The proxy password reaches no log, not even the most detailed one.
with tempfile.TemporaryDirectory() as folder:
    for keys in (dict(**PROXY, **CREDENTIALS), dict(**TLS, **PROXY, **CREDENTIALS)):
        message = connect(LogLevel="6", LogPath=folder, **keys)
        if message:
            failures.append(f"logged connect: {message}")
    text = "".join(open(name, errors="replace").read() for name in glob.glob(os.path.join(folder, "*")))
    odbc_test.check("Proxy-Authorization" in text or "CONNECT" in text, "the log at level 6 shows no proxy request")
    odbc_test.check(SERVERS["PROXY_PASSWORD"] not in text and "SECRET" not in text,
                    "the proxy password reached the log")

for failure in failures:
    print("FAIL:", failure)
odbc_test.check(not failures, f"{len(failures)} proxy cases failed")
print("transport proxy: all cases passed")
