#!/usr/bin/env python3
"""Password (LDAP) and JWT authentication through unixODBC against the test Trino of the "auth"
profile (HTTPS with a password authenticator and a JWT key): the right credentials connect as
their user, wrong ones give 28000, a user name with a colon never leaves the driver, TLS is forced,
a stored password of a DSN connects, tampered, expired and empty tokens are refused, no JWT is
cached, and no password or token reaches the most detailed log. Each connection runs in a child
process with its own key and cache folders."""

import base64
import glob
import json
import os
import socket
import subprocess
import sys
import tempfile
import time

import odbc_test


odbc_test.require_private_ini()
AUTH = odbc_test.read_env(os.path.join(os.environ["TRINO_AUTH_STATE_DIR"], "trino.env"))
USER = AUTH["TRINO_AUTH_USER"]
PASSWORD = AUTH["TRINO_AUTH_PASSWORD"]
HTTPS = AUTH["TRINO_HTTPS_PORT"]
CA = AUTH["TRINO_CA"]


def b64url(data):
    return base64.urlsafe_b64encode(data).rstrip(b"=").decode()


def jwt(claims, key=AUTH["TRINO_JWT_KEY"]):
    """An RS256 token signed with the server's test key (the standard library cannot sign RSA)."""
    signed = b64url(b'{"alg":"RS256","typ":"JWT"}') + "." + b64url(json.dumps(claims).encode())
    signature = subprocess.run(["openssl", "dgst", "-sha256", "-sign", key], input=signed.encode(),
                               capture_output=True, check=True).stdout
    return signed + "." + b64url(signature)


with tempfile.TemporaryDirectory() as folder:
    log_folder = os.path.join(folder, "log")
    os.mkdir(log_folder)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"),
               XDG_CACHE_HOME=os.path.join(folder, "cache"))

    def connect(**keys):
        keys = {**dict(Driver="Nimbusway Trino", Host="localhost", Port=HTTPS, SSL="1", TrustedCerts=CA,
                       LogLevel="6", LogPath=log_folder), **keys}
        if "DSN" in keys:
            del keys["Driver"]
        connection_string = ";".join(f"{key}={value}" for key, value in keys.items())
        return odbc_test.connect_in_child(connection_string, env, "SELECT current_user")

    failures = []

    def expect(name, outcome, *texts):
        for text in texts:
            if text not in outcome:
                failures.append(f"{name}: {outcome!r} lacks {text!r}")

    ldap = dict(AuthenticationType="LDAP Authentication", UID=USER)
    expect("LDAP", connect(**ldap, PWD=PASSWORD), f"OK {USER}")
    expect("LDAP in lower case, SSL=0", connect(AuthenticationType="ldap authentication", UID=USER, PWD=PASSWORD,
                                                SSL="0"), f"OK {USER}")
    expect("LDAP wrong password", connect(**ldap, PWD="wrong-SECRET"), "ERROR 28000")

    # A colon would end the user name of the basic login: refused before any request.
    listener = socket.socket()
    listener.bind(("127.0.0.1", 0))
    listener.listen(8)
    listener.setblocking(False)
    outcome = connect(AuthenticationType="LDAP Authentication", UID="a:b", PWD=PASSWORD,
                      Host="127.0.0.1", Port=listener.getsockname()[1])
    expect("LDAP user with a colon", outcome, "ERROR HY000", "colon")
    try:
        listener.accept()
        failures.append("a request left the driver for a user name with a colon")
    except BlockingIOError:
        pass
    listener.close()

    # A DSN holding the stored form of the password.
    stored = subprocess.run([os.environ["CORVO_SECRET_TOOL"], "encrypt", PASSWORD], env=env, capture_output=True,
                            text=True, check=True).stdout.strip()
    with open(os.path.join(folder, "odbc.ini"), "w") as ini:
        ini.write(f"[StoredDSN]\nDriver=Nimbusway Trino\nHost=localhost\nPort={HTTPS}\nTrustedCerts={CA}\n"
                  f"AuthenticationType=LDAP Authentication\nUID={USER}\nEncryptedPWD={stored}\n")
    env["ODBCINI"] = os.path.join(folder, "odbc.ini")
    expect("EncryptedPWD in a DSN", connect(DSN="StoredDSN"), f"OK {USER}")

    # JWT: the subject of a valid token; tampered, expired and empty tokens refused; nothing cached.
    now = int(time.time())
    valid = jwt({"sub": "jwtuser", "exp": now + 600})
    header, payload, signature = valid.split(".")
    tampered = ".".join([header, b64url(json.dumps({"sub": "admin", "exp": now + 600}).encode()), signature])
    expired = jwt({"sub": "jwtuser", "exp": now - 600})
    token = dict(AuthenticationType="JWT Authentication", cacheAccessToken="1")
    expect("JWT", connect(**token, AccessToken=valid), "OK jwtuser")
    for name, value in (("tampered", tampered), ("expired", expired), ("empty", "")):
        expect(f"JWT {name}", connect(**token, AccessToken=value), "ERROR 28000", "did not accept the access token")
    if glob.glob(os.path.join(folder, "cache", "**", "*"), recursive=True):
        failures.append("a JWT was cached")

    # No password or token in clear in any log.
    logs = glob.glob(os.path.join(log_folder, "*"))
    text = b""
    for path in logs:
        with open(path, "rb") as log:
            text += log.read()
    if b"authorization" not in text.lower():
        failures.append("the logs at level 6 hold no trace of the requests")
    basic = base64.b64encode(f"{USER}:{PASSWORD}".encode())
    for secret in [b"SECRET", basic, signature.encode(), payload.encode()] + [t.split(".")[2].encode()
                                                                           for t in (expired,)]:
        if secret in text:
            failures.append(f"a secret reached the logs: {secret[:12]!r}...")

if failures:
    sys.exit("FAIL:\n" + "\n".join(failures))
print("password and JWT authentication: OK")
