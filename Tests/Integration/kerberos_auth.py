"""Kerberos through the driver manager, against the test realm's KDC (kdc-server.sh) and the test
Trino servers: the Kerberos listener of the "auth" server (its service keytab from the realm) and
the plain server's HTTPS listener without authentication.

Every connection runs in odbc_session (a C program through unixODBC) with the realm's krb5.conf and
a private default credentials cache (KRB5CCNAME), never the machine's own Kerberos files."""

import os
import subprocess
import sys
import tempfile
import time

import odbc_test

KDC = odbc_test.read_env(os.path.join(os.environ["KDC_STATE_DIR"], "kdc.env"))
PLAIN = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
AUTH = odbc_test.read_env(os.path.join(os.environ["TRINO_AUTH_STATE_DIR"], "trino.env"))
SESSION = os.environ["CORVO_ODBC_SESSION"]
REALM = KDC["KDC_REALM"]
PASSWORD_USER, PASSWORD = KDC["KDC_PASSWORD_USER"], KDC["KDC_PASSWORD"]
KEYTAB_USER, USER_KEYTAB = KDC["KDC_KEYTAB_USER"], KDC["KDC_USER_KEYTAB"]
KERBEROS = "Kerberos Authentication"
WARNING = "01000|"
NOT_KERBEROS = "the server does not use Kerberos"
failures = []

folder = tempfile.mkdtemp(prefix="corvo-kerberos-")
DEFAULT_CACHE = "FILE:" + os.path.join(folder, "default.ccache")
# The test DSN names a user, and an empty UID leaves it standing: Kerberos connections read a copy
# of the DSN without one, so that they send no user unless a test gives one.
DSN_WITHOUT_USER = os.path.join(folder, "odbc.ini")
with open(os.environ["ODBCINI"]) as source, open(DSN_WITHOUT_USER, "w") as target:
    target.writelines(line for line in source if not line.startswith("UID="))
ENVIRONMENT = dict(os.environ, ODBCINI=DSN_WITHOUT_USER, KRB5_CONFIG=KDC["KDC_KRB5_CONFIG"], KRB5CCNAME=DEFAULT_CACHE,
                   KRB5_KTNAME="FILE:" + os.path.join(folder, "none.keytab"))


def keys(listener, **extra):
    """Connection keys of an HTTPS listener ("auth" or "plain") trusting the test CA, and the extra keys."""
    env = AUTH if listener == "auth" else PLAIN
    pairs = dict(dict(Host="localhost", Port=env["TRINO_HTTPS_PORT"], TrustedCerts=env["TRINO_CA"]), **extra)
    return ";".join(f"{key}={{{value}}}" if ";" in value or " " in value else f"{key}={value}"
                    for key, value in pairs.items())


class Session:
    """The steps run in one odbc_session process; started at once, its lines read by finish()."""

    def __init__(self, *steps, environment=None):
        self.process = subprocess.Popen([SESSION, *steps], env=environment or ENVIRONMENT, text=True,
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.lines = []

    def release(self):
        """Lets a "hold" step go on."""
        self.process.stdin.write("go\n")
        self.process.stdin.flush()

    def finish(self):
        """{(verb, name): [the text after the name of each such line, in order]}; self.lines holds
        every line in the order printed."""
        out, err = self.process.communicate(timeout=180)
        if self.process.returncode != 0:
            failures.append(f"odbc_session failed ({self.process.returncode}): {err.strip()}")
        self.lines = out.splitlines()
        results = {}
        for line in self.lines:
            verb, name, rest = (line.split(" ", 2) + ["", ""])[:3]
            results.setdefault((verb, name), []).append(rest)
        return results


def session(*steps, environment=None):
    """Runs the steps; returns {(verb, name): text of its last line}."""
    return {key: lines[-1] for key, lines in Session(*steps, environment=environment).finish().items()}


def expect(title, text, *parts, absent=()):
    shown = text if len(text) < 400 else text[:400] + "..."
    for part in parts:
        if part not in text:
            failures.append(f"{title}: {shown!r} lacks {part!r}")
    for part in absent:
        if part in text:
            failures.append(f"{title}: {shown!r} holds {part!r}")


def kinit(principal, password=None, keytab=None, cache=DEFAULT_CACHE):
    """The kinit command into a cache of the private set-up."""
    command = ["kinit", "-c", cache] + (["-k", "-t", keytab] if keytab else []) + [principal]
    subprocess.run(command, env=ENVIRONMENT, input=(password + "\n") if password else None, text=True,
                   check=True, capture_output=True)


def cache_principal(cache=DEFAULT_CACHE):
    listed = subprocess.run(["klist", "-c", cache], env=ENVIRONMENT, capture_output=True, text=True)
    for line in listed.stdout.splitlines():
        if line.startswith("Default principal: "):
            return line.split(": ", 1)[1]
    return ""


GSSAPI_KEYTAB = dict(AuthenticationType=KERBEROS, UseGSSAPI="1", KinitType="Kinit with Keytab",
                     KerberosUsername=KEYTAB_USER, KerberosKeytab=USER_KEYTAB)
GSSAPI_PASSWORD = dict(AuthenticationType=KERBEROS, UseGSSAPI="1", KinitType="Kinit with Password",
                       KerberosUsername=PASSWORD_USER, KerberosPassword=PASSWORD)

# ----- A KDC that never answers: the kinit gives up in the library's own time ------------------------
# Started first and checked last: the library waits about 25 s before it gives up. The realm
# STALLED.TEST has that KDC; in the same process, once the KDC holds the stalled kinit's request,
# another connection of the test realm connects, runs a query and disconnects, all before the
# stalled connect ends.
silent = subprocess.Popen([sys.executable, "-c", """
import socket
server = socket.socket(); server.bind(("127.0.0.1", 0)); server.listen(8)
print(server.getsockname()[1], flush=True)
held = []
while True:
    held.append(server.accept()[0])
    print("held", flush=True)
"""], stdout=subprocess.PIPE, text=True)
with open(KDC["KDC_KRB5_CONFIG"]) as conf:
    text = conf.read().replace("[realms]\n", "[realms]\n  STALLED.TEST = {\n    kdc = 127.0.0.1:"
                               + silent.stdout.readline().strip() + "\n  }\n")
stalled_conf = os.path.join(folder, "stalled-krb5.conf")
with open(stalled_conf, "w") as conf:
    conf.write(text)
stalled_started = time.monotonic()
stalled = Session(f"start:s:{keys('auth', **dict(GSSAPI_PASSWORD, KerberosUsername=PASSWORD_USER + '@STALLED.TEST'))}",
                  "hold:kdc", f"open:k:{keys('auth', **GSSAPI_KEYTAB)}", "user:k", "close:k", "join:s",
                  environment=dict(ENVIRONMENT, KRB5_CONFIG=stalled_conf))
guard = odbc_test.watchdog(120, "the stalled kinit's request to the silent KDC")
if silent.stdout.readline().strip() != "held":
    failures.append("silent KDC: the stalled kinit never asked it")
guard.cancel()
stalled.release()

# ----- The kinit keys of UseGSSAPI: refused before any request, the cache untouched ----------------
kinit(PASSWORD_USER, password=PASSWORD)
KIT = dict(AuthenticationType=KERBEROS, UseGSSAPI="1")
cases = [
    ("no KerberosUsername", dict(KIT, KinitType="Kinit with Keytab"), "KerberosUsername"),
    ("no KinitType", dict(KIT, KerberosUsername=KEYTAB_USER), "set KinitType to"),
    ("unknown KinitType", dict(KIT, KerberosUsername=KEYTAB_USER, KinitType="Kinit with Ticket"),
     'The KinitType "Kinit with Ticket" is not'),
    ("no KerberosKeytab", dict(KIT, KerberosUsername=KEYTAB_USER, KinitType="kinit with keytab"),
     "needs the keytab file in KerberosKeytab"),
    ("no password", dict(KIT, KerberosUsername=PASSWORD_USER, KinitType="Kinit with Password"),
     "needs the password in KerberosPassword"),
    ("wrong password", dict(GSSAPI_PASSWORD, KerberosPassword="wrong-SECRET"), "Preauthentication failed"),
]
results = session(*(f"open:c{i}:{keys('auth', **extra)}" for i, (_, extra, _) in enumerate(cases)))
for i, (name, _, text) in enumerate(cases):
    expect(name, results.get(("open", f"c{i}"), ""), "ERROR HY000|", text)
expect("the default cache after refused connects", cache_principal(), f"{PASSWORD_USER}@{REALM}")

# ----- Kerberos through libcurl's Negotiate, with the user's own tickets ---------------------------
# The server offers Negotiate beside passwords and tokens: no warning that it ignores Kerberos.
results = session(f"open:a:{keys('auth', AuthenticationType=KERBEROS)}", "user:a")
expect("Negotiate", results.get(("open", "a"), ""), "SUCCESS", absent=(WARNING,))
expect("Negotiate user", results.get(("user", "a"), ""), PASSWORD_USER)
# "Kerberos" alone names no authentication type: no TLS forced, the plain HTTP listener of the
# test DSN answers the user the connection names.
results = session("open:k:AuthenticationType=Kerberos;UID=test", "user:k")
expect("Kerberos alone", results.get(("open", "k"), ""), "SUCCESS", absent=(WARNING,))
expect("Kerberos alone user", results.get(("user", "k"), ""), "test")

# ----- UseGSSAPI: each connection kinits into its own cache -----------------------------------------
# Two users at once in one process, then a reconnect as the other user; the default cache keeps the
# user's own ticket throughout, and UseExistingKrbCreds uses it.
results = Session(f"open:k:{keys('auth', **GSSAPI_KEYTAB)}",
                  f"open:p:{keys('auth', **GSSAPI_PASSWORD)}",
                  f"open:e:{keys('auth', AuthenticationType=KERBEROS, UseGSSAPI='1', UseExistingKrbCreds='1')}",
                  "user:k", "user:p", "user:e", "close:k",
                  f"open:k:{keys('auth', **dict(GSSAPI_PASSWORD, DelegateKrbCreds='1'))}", "user:k", "user:p").finish()
for name in ("k", "p", "e"):
    for line in results.get(("open", name), [""]):
        expect(f"GSSAPI open {name}", line, "SUCCESS", absent=(WARNING,))
expect("users of the connections", " ".join(results.get(("user", "k"), []) + results.get(("user", "p"), [])),
       f"{KEYTAB_USER} {PASSWORD_USER} {PASSWORD_USER} {PASSWORD_USER}")
expect("existing credentials", results.get(("user", "e"), [""])[0], PASSWORD_USER)
expect("the default cache after kinits", cache_principal(), f"{PASSWORD_USER}@{REALM}")

# Without any ticket in the default cache: the kinit connections still connect.
os.remove(DEFAULT_CACHE[len("FILE:"):])
results = session(f"open:k:{keys('auth', **GSSAPI_KEYTAB)}", "user:k", f"open:p:{keys('auth', **GSSAPI_PASSWORD)}",
                  "user:p")
expect("keytab kinit, empty default cache", results.get(("user", "k"), ""), KEYTAB_USER)
expect("password kinit, empty default cache", results.get(("user", "p"), ""), PASSWORD_USER)
expect("no default cache made", cache_principal(), absent=(REALM,))

# ----- Refused: no ticket, a ticket for another service ----------------------------------------------
results = session(f"open:n:{keys('auth', AuthenticationType=KERBEROS)}",
                  f"open:e:{keys('auth', AuthenticationType=KERBEROS, UseGSSAPI='1', UseExistingKrbCreds='1')}",
                  f"open:s:{keys('auth', **dict(GSSAPI_KEYTAB, ServerSPN=KDC['KDC_OTHER_SERVICE_PRINCIPAL']))}")
expect("Negotiate without a ticket", results.get(("open", "n"), ""), "ERROR 28000|")
expect("existing credentials without a ticket", results.get(("open", "e"), ""), "ERROR", "credentials")
expect("ticket for another service", results.get(("open", "s"), ""), "ERROR 28000|")

# ----- A server without authentication: the connect works and warns --------------------------------
kinit(KEYTAB_USER, keytab=USER_KEYTAB)
results = session(f"open:g:{keys('plain', UID='someone', **GSSAPI_KEYTAB)}", "user:g",
                  f"open:n:{keys('plain', UID='someone', AuthenticationType=KERBEROS)}", "user:n")
for name in ("g", "n"):
    expect(f"no authentication {name}", results.get(("open", name), ""), "SUCCESS_WITH_INFO", WARNING, NOT_KERBEROS)
    expect(f"no authentication {name} user", results.get(("user", name), ""), "someone")

# ----- No secret in the most detailed log ------------------------------------------------------------
log_folder = os.path.join(folder, "logs")
os.mkdir(log_folder)
session(f"open:l:{keys('auth', LogLevel='6', LogPath=log_folder, **GSSAPI_PASSWORD)}", "user:l")
logged = ""
for name in os.listdir(log_folder):
    with open(os.path.join(log_folder, name), errors="replace") as log:
        logged += log.read()
expect("the trace log", logged, "Obtaining TGT.", absent=(PASSWORD, "Negotiate Y"))

results = stalled.finish()
elapsed = time.monotonic() - stalled_started
silent.kill()
silent.wait()
expect("silent KDC", results.get(("open", "s"), [""])[-1], "ERROR HY000|", "Cannot contact any KDC")
print(f"silent KDC: gave up after {elapsed:.1f} s")
# The other connection's steps all ended while the stalled connect still waited for its KDC.
order = [line.split(" ", 2)[:2] for line in stalled.lines]
expect("beside the silent KDC", " ".join(stalled.lines), "open k SUCCESS", f"user k {KEYTAB_USER}", "close k SUCCESS")
if ["open", "s"] not in order or ["close", "k"] not in order or order.index(["close", "k"]) > order.index(["open", "s"]):
    failures.append(f"silent KDC: another connection of the process waited for it: {stalled.lines}")
if elapsed > 90:
    failures.append(f"silent KDC: the connect took {elapsed:.0f} s")

subprocess.run(["rm", "-rf", folder])
if failures:
    sys.exit("FAIL:\n  " + "\n  ".join(failures))
print("OK")
