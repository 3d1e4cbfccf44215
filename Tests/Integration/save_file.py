#!/usr/bin/env python3
"""SAVEFILE through unixODBC: the driver manager writes a file DSN from the driver's output
connection string and leaves out PWD alone. Given SAVEFILE, the output string holds no secret key
(passwords, tokens, credentials, secrets, stored forms) and no address's user info, so neither
does the file, which still connects; without SAVEFILE the output string keeps every key as
written."""

import ctypes
import os
import subprocess
import tempfile

import odbc_test

odbc_test.require_private_ini()
TRINO = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
BASE = [("DRIVER", "{Nimbusway Trino}"), ("Host", "127.0.0.1"), ("Port", TRINO["TRINO_PORT"]), ("UID", "test"),
        ("Catalog", "tpch"), ("Schema", "tiny")]
# A connection without authentication reads none of them but ExtraCredentials, which the server
# takes whatever its names; each value is marked so that no trace of it goes unnoticed.
SECRETS = [("PWD", "pwd-SECRET"), ("AccessToken", "token-SECRET"), ("ProxyPWD", "proxy-SECRET"),
           ("ProxyPassword", "alias-SECRET"), ("KerberosPassword", "kerberos-SECRET"),
           ("ClientPrivateKeyPWD", "key-SECRET"), ("ExtraCredentials", "name:extra-SECRET"),
           ("EncryptedAccessToken", "_00SECRET"), ("ClientSecret", "client-SECRET"),
           # A secret inside the value of a key that marks none: an address's user info (the
           # connection reads only the host of ProxyHost, and uses it only with UseProxy=1),
           # whatever it holds, and a secret key's pair in a value passed in its braces.
           ("ProxyHost", "{http://bob:url SECRET@127.0.0.1}"), ("Description", "{PROXYPWD=pair-SECRET}")]
# More spellings of ProxyHost's user info, and the value saved: everything up to the last "@" goes.
# (The driver manager writes a value without its braces.)
PROXY_HOSTS = [("http://bob:url-SECRET@127.0.0.1", "http://127.0.0.1"), (SECRETS[-2][1], "http://127.0.0.1"),
               ('{http://u:sek"rit-SECRET@127.0.0.1}', "http://127.0.0.1"),
               ("{http://u:sek'rit-SECRET@127.0.0.1}", "http://127.0.0.1"),
               ("{u:sek rit-SECRET@127.0.0.1}", "127.0.0.1"),
               ("http://alice:8841#SECRET/?@127.0.0.1", "http://127.0.0.1")]

SQL_HANDLE_ENV, SQL_HANDLE_DBC = 1, 2
SQL_ATTR_ODBC_VERSION, SQL_OV_ODBC3, SQL_NTS, SQL_DRIVER_NOPROMPT = 200, 3, -3, 0
manager = ctypes.CDLL("libodbc.so.2")


def driver_connect(text):
    """SQLDriverConnect's output string for the connection string (narrow, as isql -k calls it)."""
    env, dbc = ctypes.c_void_p(), ctypes.c_void_p()
    manager.SQLAllocHandle(SQL_HANDLE_ENV, None, ctypes.byref(env))
    manager.SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, ctypes.c_void_p(SQL_OV_ODBC3), 0)
    manager.SQLAllocHandle(SQL_HANDLE_DBC, env, ctypes.byref(dbc))
    out = ctypes.create_string_buffer(2048)
    length = ctypes.c_short()
    rc = manager.SQLDriverConnect(dbc, None, text.encode(), SQL_NTS, out, len(out), ctypes.byref(length),
                                  SQL_DRIVER_NOPROMPT)
    odbc_test.check(rc in (0, 1), f"SQLDriverConnect {text!r}: {rc}")
    manager.SQLDisconnect(dbc)
    manager.SQLFreeHandle(SQL_HANDLE_DBC, dbc)
    manager.SQLFreeHandle(SQL_HANDLE_ENV, env)
    return out.value.decode()


def pairs(text):
    return {key.lower(): value for key, _, value in (piece.partition("=") for piece in text.split(";") if piece)}


def string(keys):
    return ";".join(f"{key}={value}" for key, value in keys)


with tempfile.TemporaryDirectory() as folder:
    # Without SAVEFILE the output string is the input's keys, secrets included, as written.
    given = string(BASE + SECRETS)
    output = pairs(driver_connect(given))
    odbc_test.check(output == pairs(given), f"the output string changed without SAVEFILE: {output}")

    # With it, whether the application reads the output string (here) or not (isql): no secret in
    # the output or in the file, which connects.
    runs = [(f"output {number}", [pair for pair in SECRETS if pair[0] != "ProxyHost"] + [("ProxyHost", host)], saved)
            for number, (host, saved) in enumerate(PROXY_HOSTS)]
    runs += [("isql", SECRETS, "http://127.0.0.1")]
    for name, secrets, saved_host in runs:
        path = os.path.join(folder, f"{name}.dsn")
        text = string(BASE + secrets + [("SAVEFILE", path)])
        if name != "isql":
            output = driver_connect(text)
            odbc_test.check("SECRET" not in output, f"a secret in the output string: {output}")
            odbc_test.check({key.lower() for key, _ in BASE} <= set(pairs(output)), f"keys lost: {output}")
        else:
            isql = subprocess.run(["isql", "-k", "-b", "-v", text], input="SELECT 1\n", capture_output=True,
                                  text=True, timeout=120)
            odbc_test.check(isql.returncode == 0, f"isql -k with SAVEFILE: {isql.stdout} {isql.stderr}")
        odbc_test.check(os.path.exists(path), f"{name}: the driver manager wrote no file")
        with open(path) as saved:
            content = saved.read()
        odbc_test.check("SECRET" not in content, f"{name}: a secret in the saved file:\n{content}")
        for key, value in BASE[1:] + [("ProxyHost", saved_host)]:
            odbc_test.check(f"{key}={value}" in content, f"{name}: {key} is not in the saved file:\n{content}")
        outcome = odbc_test.connect_in_child(f"FILEDSN={path}", dict(os.environ), query=odbc_test.COUNT_QUERY)
        odbc_test.check(outcome == "OK 25", f"{name}: the saved file does not connect: {outcome}")
print("save_file: OK")
