#!/usr/bin/env python3
"""A connection that cannot be made, through unixODBC and pyodbc: a refused port, a host name that
does not resolve, plain HTTP to the test Trino's HTTPS port and HTTPS to its HTTP port each fail
with SQLSTATE 08001 and a message that names the host and the port, and, where the server speaks
TLS and the connection does not or the reverse, the SSL setting that fits. No message shows a URL
or a secret of the connection string."""

import os
import socket

import odbc_test
import pyodbc

TRINO = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
HTTP, HTTPS, CA = TRINO["TRINO_PORT"], TRINO["TRINO_HTTPS_PORT"], TRINO["TRINO_CA"]
SECRET = "pw-SECRET-7"


def refused_port():
    """A loopback port that refuses connects, and the socket that holds it bound without listening
    until the cases end, so that no other test's server takes the port meanwhile."""
    probe = socket.socket()
    probe.bind(("127.0.0.1", 0))
    return probe, str(probe.getsockname()[1])


def connect_error(**keys):
    try:
        odbc_test.connect(timeout=60, **keys).close()
    except pyodbc.Error as error:
        return odbc_test.sqlstate(error), str(error)
    return "", ""


REFUSED_PROBE, REFUSED = refused_port()
# Each case: name, keys, host:port the message names, the SSL hint it gives (or None).
cases = [
    ("refused port", dict(Host="127.0.0.1", Port=REFUSED), f"127.0.0.1:{REFUSED}", None),
    ("unknown host", dict(Host="nimbusway-test.invalid", Port=HTTP), f"nimbusway-test.invalid:{HTTP}", None),
    ("HTTP to the HTTPS port", dict(Host="127.0.0.1", Port=HTTPS, SSL="0"), f"127.0.0.1:{HTTPS}", "SSL=1"),
    ("HTTPS to the HTTP port",
     dict(Host="localhost", Port=HTTP, SSL="1", TrustedCerts=CA, AuthenticationType="LDAP Authentication",
          UID="tester", PWD=SECRET),
     f"localhost:{HTTP}", "SSL=0"),
]
failures = []
for name, keys, where, hint in cases:
    state, message = connect_error(**keys)
    print(f"{name}: {state} {message}")
    if state != "08001":
        failures.append(f"{name}: SQLSTATE {state!r}")
    if where not in message:
        failures.append(f"{name}: the message does not name {where}")
    for other in ("SSL=0", "SSL=1"):
        if (other == hint) != (other in message):
            failures.append(f"{name}: {other} {'missing from' if other == hint else 'in'} the message")
    for text in ("://", SECRET, "seek callback"):
        if text in message:
            failures.append(f"{name}: the message shows {text!r}")
REFUSED_PROBE.close()

for failure in failures:
    print("FAIL:", failure)
odbc_test.check(not failures, f"{len(failures)} connect error cases failed")
print("OK")
