"""HTTP proxies through the driver manager: tinyproxy with BasicAuth between the driver and the
test Trino, over HTTP and HTTPS (CONNECT), HTTPS proxies verified in full, IPv6 addresses, the
bypass list, key errors, the environment's proxy, revocation lists through the proxy, and no proxy
password, from the keys or from an address's user info, in any message, log or trace."""

import glob
import os
import tempfile
import time

import odbc_test

TRINO = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
SERVERS = odbc_test.read_env(os.path.join(os.environ["TRANSPORT_STATE_DIR"], "transport.env"))
CA = TRINO["TRINO_CA"]
HTTP, HTTPS = TRINO["TRINO_PORT"], TRINO["TRINO_HTTPS_PORT"]
PROXY = dict(UseProxy="1", ProxyHost="127.0.0.1", ProxyPort=SERVERS["PROXY_PORT"])
CREDENTIALS = dict(ProxyUID=SERVERS["PROXY_USER"], ProxyPWD=SERVERS["PROXY_PASSWORD"])
TLS = dict(Host="localhost", Port=HTTPS, SSL="1", TrustedCerts=CA)
# HTTPS proxies: one with a certificate of the CA for localhost, one self-signed for localhost and
# 127.0.0.1 that no CA vouches for.
PROXY_TLS = dict(UseProxy="1", ProxyPort=SERVERS["PROXY_TLS_PORT"], **CREDENTIALS)
PROXY_SELF = dict(UseProxy="1", ProxyHost="https://127.0.0.1", ProxyPort=SERVERS["PROXY_SELF_PORT"], **CREDENTIALS)
TLS_ERROR = "TLS error: "
failures = []


def proxy_log():
    with open(SERVERS["PROXY_LOG"], errors="replace") as log:
        return log.read()


def connect(env=None, **keys):
    """The connect's error text or ""; env adds variables to the environment of a child process."""
    return odbc_test.connect_error(None if env is None else dict(os.environ, **env), **keys)


def run_cases(cases, env=None, hidden=()):
    """Each case: (name, keys, expected texts of the error or () to connect, the target the proxy
    must have forwarded to, or None when the proxy must not have seen the connection). The proxy
    password never shows in the error, nor does any of the hidden texts."""
    for name, keys, expected, forwarded in cases:
        before = len(proxy_log())
        started = time.monotonic()
        message = connect(env, **keys)
        print(f"{name}: {time.monotonic() - started:.1f} s")
        seen = proxy_log()[before:]
        if not expected and message:
            failures.append(f"{name}: fails: {message}")
        for text in expected:
            if text not in message:
                failures.append(f"{name}: {message!r} lacks {text!r}")
        password = keys.get("ProxyPWD", "").strip("{}")
        for secret in ((password,) if password else ()) + tuple(hidden):
            if secret in message:
                failures.append(f"{name}: the message shows {secret!r}: {message!r}")
        if forwarded is not None and forwarded not in seen:
            failures.append(f"{name}: the proxy did not forward to {forwarded}: {seen[-400:]!r}")
        if forwarded is None and "Request (file descriptor" in seen:
            failures.append(f"{name}: the proxy saw the connection: {seen[-400:]!r}")


cases = [
    ("HTTP through the proxy", dict(**PROXY, **CREDENTIALS), (), f"127.0.0.1:{HTTP}"),
    ("HTTPS through the proxy", dict(**TLS, **PROXY, **CREDENTIALS), (), f"CONNECT localhost:{HTTPS}"),
    ("HTTP without proxy credentials", dict(**PROXY), ("The server answered with HTTP status 407",), f"127.0.0.1:{HTTP}"),
    ("HTTPS without proxy credentials", dict(**TLS, **PROXY), ("08001", "Cannot connect to the server", "CONNECT", "407"),
     f"CONNECT localhost:{HTTPS}"),
    # tinyproxy answers wrong credentials with 401.
    ("wrong proxy password", dict(**PROXY, ProxyUID=SERVERS["PROXY_USER"], ProxyPWD="wrong"), ("401",),
     f"127.0.0.1:{HTTP}"),
    ("bypassed host", dict(**PROXY, NonProxyHosts="127.0.0.1"), (), None),
    ("bypass list among others", dict(**TLS, **PROXY, NonProxyHosts="example.com,localhost"), (), None),
    ("an HTTPS proxy", dict(**TLS, ProxyHost="https://localhost", **PROXY_TLS), (), f"CONNECT localhost:{HTTPS}"),
    # The server's exceptions are its own: a proxy is verified in full, with the server's anchors.
    ("an HTTPS proxy no CA vouches for", dict(**TLS, AllowSelfSignedServerCert="1", **PROXY_SELF),
     (TLS_ERROR, "self-signed certificate"), None),
    ("a self-signed server through a trusted HTTPS proxy",
     dict(TLS, TrustedCerts=SERVERS["PROXY_SELF_CERT"], AllowSelfSignedServerCert="1", **PROXY_SELF), (),
     f"CONNECT localhost:{HTTPS}"),
    ("an HTTPS proxy's host name", dict(**TLS, AllowHostNameCNMismatch="1", ProxyHost="https://127.0.0.1", **PROXY_TLS),
     (TLS_ERROR, "127.0.0.1"), None),
    ("the server's host name through an HTTPS proxy",
     dict(TLS, Host="127.0.0.1", AllowHostNameCNMismatch="1", ProxyHost="https://localhost", **PROXY_TLS), (),
     f"CONNECT 127.0.0.1:{HTTPS}"),
    # A port inside ProxyHost is refused, saying where the port goes, before the proxy is reached:
    # even when it agrees with ProxyPort, and whatever port ProxyPort names.
    ("a host with a port and no scheme", dict(UseProxy="1", ProxyHost="h:3128", ProxyPort="3128"),
     ("ProxyHost holds a port (3128)", "ProxyPort"), None),
    ("an IPv6 address with the proxy's port", dict(PROXY, ProxyHost=f"[::1]:{SERVERS['PROXY_PORT']}", **CREDENTIALS),
     (f"ProxyHost holds a port ({SERVERS['PROXY_PORT']})", "ProxyPort"), None),
    ("an address with another port", dict(PROXY, ProxyHost="http://127.0.0.1:9", **CREDENTIALS),
     ("ProxyHost holds a port (9)", "ProxyPort"), None),
    # Blanks around the text hide no port, and a colon after the host that no port of digits
    # follows is refused too, where ProxyPort would have been used in silence.
    ("blanks around an address with a port",
     dict(PROXY, ProxyHost=f"{{ [::1]:{SERVERS['PROXY_PORT']} }}", **CREDENTIALS),
     (f"ProxyHost holds a port ({SERVERS['PROXY_PORT']})", "ProxyPort"), None),
] + [(f"ProxyHost {host}", dict(PROXY, ProxyHost=host, **CREDENTIALS),
      ("ProxyHost holds a colon after its host", "ProxyPort"), None)
     for host in ("[::1]:", f"[::1]:{SERVERS['PROXY_PORT']}x", "127.0.0.1:", "127.0.0.1:abc", "http://127.0.0.1:")] + [
    ("an unclosed IPv6 address", dict(PROXY, ProxyHost="[::1", **CREDENTIALS), ("Invalid IPv6 address",), None),
    ("no port", dict(UseProxy="1", ProxyHost="127.0.0.1"), ("ProxyPort",), None),
    ("no host", dict(UseProxy="1"), ("ProxyHost",), None),
    ("off", dict(UseProxy="0", ProxyHost="127.0.0.1", ProxyPort=SERVERS["PROXY_PORT"]), (), None),
]
if SERVERS["PROXY_IPV6"] == "1":
    cases += [
        ("an IPv6 address", dict(UseProxy="1", ProxyHost="http://[::1]", ProxyPort=SERVERS["PROXY_PORT"], **CREDENTIALS),
         (), f"127.0.0.1:{HTTP}"),
        ("a bare IPv6 address", dict(**TLS, UseProxy="1", ProxyHost="[::1]", ProxyPort=SERVERS["PROXY_PORT"],
                                     **CREDENTIALS), (), f"CONNECT localhost:{HTTPS}"),
    ]
else:
    print("no IPv6 loopback: the IPv6 proxy cases are left out")
run_cases(cases)

# Revocation lists of the server's certificate through the proxy, the requests going direct. The
# credentials travel in options of their own: no character of the password changes where the list
# is asked for, and none reaches the error.
REVOCATION = dict(Host="localhost", Port=SERVERS["GOOD_PORT"], SSL="1", UseSystemTrustStore="1",
                  CheckCertRevocation="1", CRLDownloadTimeout="10", NonProxyHosts="localhost")
CRL = f"127.0.0.1:{SERVERS['CRL_PORT']}/ca.crl"
ODD_PASSWORDS = ("{s3cr@127.0.0.1:9/x}", "{pw#frag?q / x}")
# The system store: the test CA alone.
EMPTY_FOLDER = tempfile.TemporaryDirectory()
SYSTEM_STORE = dict(SSL_CERT_FILE=CA, SSL_CERT_DIR=EMPTY_FOLDER.name)
run_cases([
    ("revocation list through the proxy", dict(**REVOCATION, **PROXY, **CREDENTIALS), (), CRL),
    ("revocation list through an HTTPS proxy verified by the system store",
     dict(**REVOCATION, UseProxy="1", ProxyHost="https://localhost", ProxyPort=SERVERS["PROXY_CRL_PORT"],
          **CREDENTIALS), (), CRL),
] + [(f"revocation list, proxy password {password}",
      dict(**REVOCATION, **PROXY, ProxyUID=SERVERS["PROXY_USER"], ProxyPWD=password),
      ("unable to get certificate CRL", "HTTP status 401"), CRL) for password in ODD_PASSWORDS], SYSTEM_STORE)

# The environment's proxy variables do not redirect a connection without a proxy (this one would
# answer 407 to every request).
before = len(proxy_log())
for keys in (dict(), dict(UseProxy="0"), dict(**TLS)):
    address = f"http://127.0.0.1:{SERVERS['PROXY_PORT']}"
    message = connect(dict(http_proxy=address, https_proxy=address), **keys)
    if message:
        failures.append(f"environment proxy with {keys}: fails: {message}")
if "Request (file descriptor" in proxy_log()[before:]:
    failures.append("the environment's proxy was used although no proxy was asked for")

# The environment's proxy variables win over the keys' proxy.
ENVIRONMENT_PROXY = dict(UseProxy="1", UseDefaultSystemProxy="1", ProxyHost="unused.invalid", ProxyPort="1")

# The proxy password reaches no log or trace, not even the most detailed: neither from the keys, nor
# from a proxy address that carries it, nor one libcurl cannot read as an address.
with tempfile.TemporaryDirectory() as folder:
    for keys in (dict(**PROXY, **CREDENTIALS), dict(**TLS, **PROXY, **CREDENTIALS)):
        message = connect(LogLevel="6", LogPath=folder, **keys)
        if message:
            failures.append(f"logged connect: {message}")
    address = f"http://{SERVERS['PROXY_USER']}:{SERVERS['PROXY_PASSWORD']}@127.0.0.1:{SERVERS['PROXY_PORT']}"
    message = connect(dict(http_proxy=address), LogLevel="6", LogPath=folder, **ENVIRONMENT_PROXY)
    if message:
        failures.append(f"logged connect through the environment's proxy: {message}")
    message = connect(dict(http_proxy="http://user:SECRET pw@127.0.0.1:9"), LogLevel="6", LogPath=folder,
                      **ENVIRONMENT_PROXY)
    if "SECRET" in message or "Unsupported proxy syntax" not in message:
        failures.append(f"an unreadable environment proxy: {message!r}")
    for password in ODD_PASSWORDS:
        connect(SYSTEM_STORE, LogLevel="6", LogPath=folder, ProxyUID=SERVERS["PROXY_USER"], ProxyPWD=password,
                **REVOCATION, **PROXY)
    # A proxy address that carries user info, with the diagnostic trace on too: through the proxy,
    # bypassing it (a whole session, which must connect), and named by the test key that shows a
    # setting's value in its error.
    for extra, expected in (({}, None), (dict(NonProxyHosts="127.0.0.1"), ""),
                            (dict(ConfigValToTest="ProxyHost"), "http://***@127.0.0.1")):
        message = connect(dict(TR4CE=f"9f:{os.path.join(folder, 'trace')}"), LogLevel="6", LogPath=folder,
                          UseProxy="1", ProxyHost="http://u:s3cret@127.0.0.1", ProxyPort=SERVERS["PROXY_PORT"],
                          **extra)
        if "s3cret" in message or (expected is not None and (expected not in message if expected else message)):
            failures.append(f"a proxy address with user info, {extra}: {message!r}")
    text = "".join(open(name, errors="replace").read() for name in glob.glob(os.path.join(folder, "*")))
    if "Proxy-Authorization" not in text or "Uses proxy env variable" not in text:
        failures.append("the log at level 6 shows no proxy request or no environment proxy")
    if "http://***@127.0.0.1" not in text or "Throwing" not in open(os.path.join(folder, "trace.log")).read():
        failures.append("the log shows no masked proxy address, or the trace no throw")
    # ProxyHost's user info runs to its last "@", whatever it holds: the host after it is the proxy,
    # and no piece of the user info reaches the error or the log, not even one that looks like a port.
    user_info_hosts = ["http://alice:8841#pw-SECRET@127.0.0.1", "{http://alice:sek ritB-SECRET@127.0.0.1}",
                       '{http://u:sek"rit-SECRET@127.0.0.1}', "{http://u:sek'rit-SECRET@127.0.0.1}",
                       "{u:sek rit-SECRET@127.0.0.1}", "alice:8841/?pw-SECRET@127.0.0.1"]
    logged = dict(LogLevel="6", LogPath=folder)
    run_cases([(f"ProxyHost {host}", dict(PROXY, ProxyHost=host, **CREDENTIALS, **logged), (), f"127.0.0.1:{HTTP}")
               for host in user_info_hosts] +
              [("user info and a port", dict(PROXY, ProxyHost="http://alice:8841#pw-SECRET@127.0.0.1:9", **logged),
                ("ProxyHost holds a port (9)", "ProxyPort"), None)], hidden=("SECRET", "sek", "alice", "8841"))
    text = "".join(open(name, errors="replace").read() for name in glob.glob(os.path.join(folder, "*")))
    for secret in (SERVERS["PROXY_PASSWORD"], "SECRET", "s3cret", "sek", "alice", "8841#",
                   *(password.strip("{}") for password in ODD_PASSWORDS)):
        if secret in text:
            failures.append(f"the proxy password {secret!r} reached the log")

for failure in failures:
    print("FAIL:", failure)
odbc_test.check(not failures, f"{len(failures)} proxy cases failed")
print("transport proxy: all cases passed")
