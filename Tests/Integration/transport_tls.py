"""TLS through the driver manager: trust stores and their exceptions, the minimum version,
revocation lists and a client certificate, against the test Trino's HTTPS listener and the
listeners of transport-servers.sh."""

import glob
import os
import tempfile
import time

import odbc_test


TRINO = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
SERVERS = odbc_test.read_env(os.path.join(os.environ["TRANSPORT_STATE_DIR"], "transport.env"))
CA = TRINO["TRINO_CA"]
HTTPS = TRINO["TRINO_HTTPS_PORT"]
# A certificates file that trusts nothing of the server's chain.
UNRELATED = SERVERS["CLIENT_CERT"]
UNKNOWN_CA = "self-signed certificate in certificate chain"
# The texts of the driver's TLS errors ("DSSLError", within an 08001 connect error).
TLS_ERROR = "TLS error: "
failures = []


def connect(environment=None, **keys):
    """The connect's error text or ""; with environment, in a child process whose environment has
    those variables too."""
    return odbc_test.connect_error(None if environment is None else dict(os.environ, **environment), **keys)


def run_cases(title, cases, environment=None):
    """Each case: (name, keys, expected texts; an empty tuple means the connect works)."""
    for name, keys, expected in cases:
        started = time.monotonic()
        message = connect(environment, **keys)
        print(f"{title} / {name}: {time.monotonic() - started:.1f} s")
        if not expected and message:
            failures.append(f"{title} / {name}: fails: {message}")
        for text in expected:
            if text not in message:
                failures.append(f"{title} / {name}: {message!r} lacks {text!r}")


def tls(port, host="localhost", **keys):
    return dict(Host=host, Port=port, SSL="1", **keys)


# No SSL_CERT_FILE that would hold the test CA: the system store knows nothing of it.
for name in ("SSL_CERT_FILE", "SSL_CERT_DIR"):
    os.environ.pop(name, None)

# Trust: the CA file, nothing (the system store), and the exceptions each allowing what it names.
run_cases("trust", [
    ("TrustedCerts", tls(HTTPS, TrustedCerts=CA), ()),
    ("no TrustedCerts", tls(HTTPS), (TLS_ERROR, "08001", UNKNOWN_CA)),
    ("TrustedCerts unreadable", tls(HTTPS, TrustedCerts="/nonexistent/ca.pem"), ("TrustedCerts",)),
    # The chain ends in an unknown self-signed CA (error 19): allowed by AllowSelfSignedServerCert.
    ("self-signed refused", tls(HTTPS, TrustedCerts=UNRELATED), (TLS_ERROR, UNKNOWN_CA)),
    ("self-signed allowed", tls(HTTPS, TrustedCerts=UNRELATED, AllowSelfSignedServerCert="1"), ()),
    ("self-signed allowed, name checked", tls(HTTPS, "127.0.0.1", TrustedCerts=UNRELATED,
                                              AllowSelfSignedServerCert="1"), (TLS_ERROR, "127.0.0.1")),
    ("address for a localhost certificate", tls(HTTPS, "127.0.0.1", TrustedCerts=CA), (TLS_ERROR, "127.0.0.1")),
    ("host name mismatch allowed", tls(HTTPS, "127.0.0.1", TrustedCerts=CA, AllowHostNameCNMismatch="1"), ()),
    ("mismatch allowed, chain still checked", tls(HTTPS, "127.0.0.1", AllowHostNameCNMismatch="1"),
     (TLS_ERROR, UNKNOWN_CA)),
    ("plain HTTP port", tls(TRINO["TRINO_PORT"], TrustedCerts=CA), ("TLS",)),
])

# The system trust store is OpenSSL's default store: SSL_CERT_FILE and SSL_CERT_DIR apply.
with tempfile.TemporaryDirectory() as empty:
    run_cases("system store", [
        ("CA in SSL_CERT_FILE", tls(HTTPS, UseSystemTrustStore="1", CheckCertRevocation="0"), ()),
        ("Windows-only option ignored", tls(HTTPS, UseSystemTrustStore="1", CheckCertRevocation="0", UseWincrypt="1"),
         ()),
    ], {"SSL_CERT_FILE": CA, "SSL_CERT_DIR": empty})
    run_cases("system store without the CA", [
        ("empty store", tls(HTTPS, UseSystemTrustStore="1", CheckCertRevocation="0"), (TLS_ERROR,)),
    ], {"SSL_CERT_FILE": "/nonexistent", "SSL_CERT_DIR": empty})

    # Revocation lists over http; the Trino certificate itself has no distribution point.
    revocation = dict(UseSystemTrustStore="1", CheckCertRevocation="1", CRLDownloadTimeout="3")
    run_cases("revocation", [
        ("good certificate", tls(SERVERS["GOOD_PORT"], **revocation), ()),
        ("revoked certificate", tls(SERVERS["REVOKED_PORT"], **revocation), (TLS_ERROR, "revoked")),
        ("no distribution point", tls(HTTPS, **revocation), (TLS_ERROR, "unable to get certificate CRL")),
        ("no distribution point allowed", tls(HTTPS, AllowMissingCRLDistributionPoints="1", **revocation), ()),
        ("missing point allowed, revoked still refused",
         tls(SERVERS["REVOKED_PORT"], AllowMissingCRLDistributionPoints="1", **revocation), ("revoked",)),
        ("undetermined accepted", tls(SERVERS["STALLED_PORT"], AcceptUndeterminedRevocation="1",
                                      **dict(revocation, CRLDownloadTimeout="1")), ()),
    ], {"SSL_CERT_FILE": CA, "SSL_CERT_DIR": empty})

    # An unreachable list fails closed, with its reason, within the download's bound.
    started = time.monotonic()
    message = connect({"SSL_CERT_FILE": CA, "SSL_CERT_DIR": empty}, **tls(SERVERS["STALLED_PORT"], **revocation))
    elapsed = time.monotonic() - started
    for text in (TLS_ERROR, "unable to get certificate CRL", "stall.crl", "timed out"):
        if text not in message:
            failures.append(f"unreachable CRL: {message!r} lacks {text!r}")
    if elapsed > 30:
        failures.append(f"unreachable CRL: the connect took {elapsed:.0f} s")

# The minimum version, against a listener that speaks TLS 1.2 at most.
run_cases("minimum TLS", [
    ("1.3 refused", tls(SERVERS["TLS12_PORT"], TrustedCerts=CA, Min_TLS="1.3"),
     ("The TLS handshake with the server failed", "TLS 1.3")),
    ("1.2 connects", tls(SERVERS["TLS12_PORT"], TrustedCerts=CA, Min_TLS="1.2"), ()),
    ("default connects", tls(SERVERS["TLS12_PORT"], TrustedCerts=CA), ()),
])

# A client certificate with an encrypted key, to a listener that requires one.
client = dict(TrustedCerts=CA, TwoWaySSL="1", ClientCert=SERVERS["CLIENT_CERT"],
              ClientPrivateKey=SERVERS["CLIENT_KEY"])
if os.path.exists(SERVERS["MTLS_CLIENTS"]):
    os.remove(SERVERS["MTLS_CLIENTS"])
run_cases("client certificate", [
    ("presented", tls(SERVERS["MTLS_PORT"], ClientPrivateKeyPWD=SERVERS["CLIENT_KEY_PASSWORD"], **client), ()),
    ("wrong key password", tls(SERVERS["MTLS_PORT"], ClientPrivateKeyPWD="wrong", **client),
     ("The client certificate (ClientCert) or its private key",)),
    # The listener drops the connection after the handshake: class 08 (08001 or 08S01).
    ("none presented", tls(SERVERS["MTLS_PORT"], TrustedCerts=CA), ("[08",)),
])
seen = open(SERVERS["MTLS_CLIENTS"]).read() if os.path.exists(SERVERS["MTLS_CLIENTS"]) else ""
if "commonName=odbc-client" not in seen:
    failures.append(f"the listener saw no client certificate: {seen!r}")

# The most detailed log holds neither the client key password nor anything of the CA key.
with tempfile.TemporaryDirectory() as folder:
    connect(**tls(SERVERS["MTLS_PORT"], ClientPrivateKeyPWD=SERVERS["CLIENT_KEY_PASSWORD"], LogLevel="6",
                  LogPath=folder, **client))
    text = "".join(open(name, errors="replace").read() for name in glob.glob(os.path.join(folder, "*")))
    odbc_test.check("TLS version" in text, "the log at level 6 shows no TLS set-up")
    odbc_test.check("SECRET" not in text, "the client key password reached the log")

for failure in failures:
    print("FAIL:", failure)
odbc_test.check(not failures, f"{len(failures)} TLS cases failed")
print("transport TLS: all cases passed")
