#!/usr/bin/env python3
"""OpenID Connect through unixODBC, against oidc_stub.py (HTTPS, in front of the test Trino): the
browser named by $BROWSER receives the sign-in page, the token comes from the token server and the
submissions then carry it; the access-token cache (a private file, no token in clear, shared by a
second process, replaced by a given token, emptied of a refused one); a refused sign-in, one that
never completes and the login timeout; no token in the most detailed log. Each connection runs in
a child process with its own cache, key and browser log."""

import glob
import json
import os
import stat
import subprocess
import tempfile
import time
import ssl
import urllib.request

import odbc_test

HERE = os.path.dirname(os.path.abspath(__file__))


odbc_test.require_private_ini()
TRINO = odbc_test.read_env(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
CA = TRINO["TRINO_CA"]
CERT = os.path.join(os.path.dirname(CA), "trino.pem")
CONTEXT = ssl.create_default_context(cafile=CA)

stub = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "oidc_stub.py"), CERT, TRINO["TRINO_URL"]],
                        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
folder_holder = tempfile.TemporaryDirectory()
try:
    PORT = int(stub.stdout.readline())
    BASE = f"https://localhost:{PORT}"
    folder = folder_holder.name
    log_folder = os.path.join(folder, "log")
    os.mkdir(log_folder)
    browser_log = os.path.join(folder, "browser.log")
    open(browser_log, "w").close()

    def control(**request):
        data = json.dumps(request).encode()
        with urllib.request.urlopen(urllib.request.Request(BASE + "/__control", data=data), context=CONTEXT) as answer:
            return json.loads(answer.read())

    def state():
        with urllib.request.urlopen(BASE + "/__state", context=CONTEXT) as answer:
            return json.loads(answer.read())

    shared_temporary = os.path.join(folder, "tmp")
    os.mkdir(shared_temporary)

    def connect(login_timeout=60, **keys):
        """Connects in a child process; returns ("OK user" or "ERROR state text", seconds)."""
        env = dict(os.environ, BROWSER=os.path.join(HERE, "test_browser.py"), TEST_BROWSER_LOG=browser_log,
                   TEST_BROWSER_CA=CA, XDG_CACHE_HOME=os.path.join(folder, "cache"),
                   XDG_CONFIG_HOME=os.path.join(folder, "config"), TMPDIR=shared_temporary)
        keys = dict(Driver="Nimbusway Trino", Host="localhost", Port=PORT, TrustedCerts=CA,
                    AuthenticationType="OIDC Authentication", Catalog="tpch", Schema="tiny", LogLevel="6",
                    LogPath=log_folder, **keys)
        connection_string = ";".join(f"{key}={value}" for key, value in keys.items())
        started = time.monotonic()
        outcome = odbc_test.connect_in_child(connection_string, env, "SELECT current_user", login_timeout)
        return outcome, time.monotonic() - started

    def visits():
        with open(browser_log) as log:
            return log.read().split()

    # The browser gets the sign-in page; the token server's token goes with the submissions.
    outcome, _ = connect()
    odbc_test.check(outcome == "OK oidcuser", f"sign-in: {outcome}")
    seen = state()
    odbc_test.check(visits() == seen["visits"] and len(visits()) == 1 and "/oauth2/sign-in/" in visits()[0],
                    f"the browser's pages {visits()} against the stub's {seen['visits']}")
    first = seen["submissions"]
    odbc_test.check(first[0]["bearer"] is None and not first[0]["accepted"], f"first submission {first[0]}")
    odbc_test.check(all(s["accepted"] and s["bearer"] for s in first[1:]) and len(first) >= 3,
                    f"submissions after the sign-in: {first}")
    odbc_test.check(seen["polls"] >= 1, "the token server was not polled")
    cache_root = os.path.join(folder, "cache", "corvo", "nimbuswayodbc", "tokens")
    odbc_test.check(not os.path.exists(cache_root), "a token was cached without cacheAccessToken")

    # The cache: a private file without the token in clear, used by the next process.
    def cached_connect(expect_visit, **keys):
        before = len(visits())
        count = len(state()["submissions"])
        outcome, _ = connect(cacheAccessToken="1", **keys)
        odbc_test.check(outcome == "OK oidcuser", f"cached connect: {outcome}")
        odbc_test.check(len(visits()) == before + (1 if expect_visit else 0),
                        f"browser pages {len(visits()) - before}, expected {1 if expect_visit else 0}")
        return [s for s in state()["submissions"][count:] if s["accepted"]][-1]["bearer"]

    token = cached_connect(True)
    files = glob.glob(os.path.join(cache_root, "*"))
    odbc_test.check(files == [os.path.join(cache_root, f"localhost_{PORT}")], f"cache files {files}")
    odbc_test.check(stat.S_IMODE(os.stat(files[0]).st_mode) == 0o600, "the cache file is not 0600")
    odbc_test.check(stat.S_IMODE(os.stat(cache_root).st_mode) == 0o700, "the cache folder is not 0700")
    with open(files[0], "rb") as cache:
        content = cache.read()
    odbc_test.check(content and token.encode() not in content and token.split(".")[1].encode() not in content,
                    "the cache holds the token in clear")
    odbc_test.check(cached_connect(False) == token, "a second process did not use the cached token")

    # A token the server refuses is removed and a new sign-in starts; the new token is cached.
    control(revoke=True)
    renewed = cached_connect(True)
    odbc_test.check(renewed != token, "the refused token was sent again")
    odbc_test.check(cached_connect(False) == renewed, "the token of the new sign-in was not cached")

    # A token given in the connection string replaces the cached one.
    given = control(mint={"user": "oidcuser"})["token"]
    odbc_test.check(cached_connect(False, AccessToken=given) == given, "the given token was not sent")
    odbc_test.check(cached_connect(False) == given, "the given token did not replace the cached one")

    # The shared temporary folder, which earlier set-ups wrote into every DSN, stands for the user's
    # own cache; a folder others can write to is not used, and the log says why.
    token_file = f"localhost_{PORT}"
    odbc_test.check(cached_connect(False, AccessTokenCacheLocation=shared_temporary + "/") == given,
                    "the token cache moved to the temporary folder")
    open_folder = os.path.join(folder, "open")
    os.mkdir(open_folder)
    os.chmod(open_folder, 0o777)
    cached_connect(True, AccessTokenCacheLocation=open_folder)
    odbc_test.check(not glob.glob(os.path.join(shared_temporary, "**", token_file), recursive=True) and
                    not os.listdir(open_folder), "a token went to a folder others can write to")
    odbc_test.check(any(b"others can write to the folder" in open(path, "rb").read()
                        for path in glob.glob(os.path.join(log_folder, "*"))), "the log does not say why")

    # The token server refuses the sign-in.
    control(mode="error")
    outcome, _ = connect()
    odbc_test.check(outcome.startswith("ERROR HY000") and "Authentication failed: x" in outcome,
                    f"refused sign-in: {outcome}")

    # A sign-in that never completes ends at the time limit, or at the login timeout.
    control(mode="never")
    outcome, seconds = connect(SignInTimeout="2")
    odbc_test.check(outcome.startswith("ERROR HYT00") and "2 seconds" in outcome and seconds < 30,
                    f"sign-in time limit: {outcome} after {seconds:.1f} s")
    outcome, seconds = connect(login_timeout=2)
    odbc_test.check(outcome.startswith("ERROR HYT00") and seconds < 30,
                    f"login timeout during the sign-in: {outcome} after {seconds:.1f} s")

    # No token in the most detailed log (libcurl's trace included).
    tokens = {s["bearer"] for s in state()["submissions"] if s["bearer"]} | {given}
    logs = glob.glob(os.path.join(log_folder, "*"))
    odbc_test.check(logs, "no log was written")
    text = b""
    for path in logs:
        with open(path, "rb") as log:
            text += log.read()
    odbc_test.check(b"authorization" in text.lower(), "the log at level 6 holds no trace of the requests")
    for value in tokens:
        for part in value.split("."):
            odbc_test.check(part.encode() not in text, "a token reached the log")
finally:
    stub.stdin.close()
    stub.wait(timeout=30)
    folder_holder.cleanup()
print("OpenID Connect: OK")
