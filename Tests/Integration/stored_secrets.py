#!/usr/bin/env python3
"""A DSN with stored (encrypted) secrets, through unixODBC: it connects for the user whose key
sealed them, and fails with a clear error for another user, an altered value and a key file that
others can read. Nothing secret reaches a log at the most detailed level, an error text or a file
written in clear. Each connection runs in a child process with its own key folders."""

import glob
import os
import subprocess
import tempfile

import odbc_test

EXTRA_SECRET = "ex-Zq81-SECRET"
PASSWORD_SECRET = "pw-Zq81-SECRET"


odbc_test.require_private_ini()
TOOL = os.environ["CORVO_SECRET_TOOL"]


def environment(folder, user):
    env = dict(os.environ)
    env["XDG_CONFIG_HOME"] = os.path.join(folder, user)
    env["NIMBUSWAY_MACHINE_KEY_FILE"] = os.path.join(folder, "machine", "secret.key")
    env["ODBCINI"] = os.path.join(folder, "odbc.ini")
    env["NIMBUSWAYINI"] = os.path.join(folder, "nimbuswayodbc.ini")
    return env


def encrypt(folder, user, value, all_users=False):
    arguments = [TOOL, "encrypt", value] + (["all"] if all_users else [])
    completed = subprocess.run(arguments, env=environment(folder, user), capture_output=True, text=True, check=True)
    return completed.stdout.strip()


def connect(folder, user, dsn="SecretDSN"):
    return odbc_test.connect_in_child(f"DSN={dsn}", environment(folder, user), login_timeout=30)


def fixture_dsn():
    """The keys of the fixture's DSN (host, port, catalog ...)."""
    keys = {}
    with open(os.environ["ODBCINI"]) as ini:
        for line in ini:
            key, sep, value = line.strip().partition("=")
            if sep and key not in ("Description",):
                keys[key] = value
    return keys


def write_dsns(folder, sections):
    base = fixture_dsn()
    with open(os.path.join(folder, "odbc.ini"), "w") as ini:
        for name, extra in sections.items():
            ini.write(f"[{name}]\n")
            for key, value in {**base, **extra}.items():
                ini.write(f"{key}={value}\n")
            ini.write("\n")


with tempfile.TemporaryDirectory() as folder:
    log_folder = os.path.join(folder, "log")
    os.mkdir(log_folder)
    with open(os.path.join(folder, "nimbuswayodbc.ini"), "w") as ini:
        ini.write(f"[Driver]\nLogLevel=6\nLogPath={log_folder}\n")

    stored_password = encrypt(folder, "alice", PASSWORD_SECRET)
    stored_extra = encrypt(folder, "alice", "token:" + EXTRA_SECRET)
    machine_extra = encrypt(folder, "alice", "token:" + EXTRA_SECRET, all_users=True)
    odbc_test.check(stored_extra.startswith("_") and not stored_extra.endswith("_"), stored_extra)
    odbc_test.check(machine_extra.endswith("_"), machine_extra)
    digit = 10
    altered = stored_extra[:digit] + ("1" if stored_extra[digit] == "0" else "0") + stored_extra[digit + 1:]
    write_dsns(folder, {
        # The stored password of a DSN without authentication no longer refuses the connect.
        "SecretDSN": {"EncryptedPWD": stored_password, "EncryptedExtraCredentials": stored_extra},
        "MachineDSN": {"EncryptedExtraCredentials": machine_extra},
        "AlteredDSN": {"EncryptedExtraCredentials": altered},
    })

    outcome = connect(folder, "alice")
    odbc_test.check(outcome == "OK 1", f"the owner's DSN: {outcome}")
    outcome = connect(folder, "bob", "MachineDSN")
    odbc_test.check(outcome == "OK 1", f"a value for all users, read by another user: {outcome}")

    # Another user without a key of his own, then with one: clear errors, no key made by reading.
    outcome = connect(folder, "bob")
    odbc_test.check(outcome.startswith("ERROR HY000") and "secret key file" in outcome and "bob" in outcome,
                    f"another user without a key: {outcome}")
    odbc_test.check(not os.path.exists(os.path.join(folder, "bob", "corvo")), "reading made a key for bob")
    encrypt(folder, "bob", "anything")
    outcome = connect(folder, "bob")
    odbc_test.check(outcome.startswith("ERROR HY000") and "cannot be decrypted" in outcome,
                    f"another user's key: {outcome}")
    outcome = connect(folder, "alice", "AlteredDSN")
    odbc_test.check(outcome.startswith("ERROR HY000") and "cannot be decrypted" in outcome,
                    f"an altered value: {outcome}")

    # A key file others can read is refused, and the stored values stay unreadable until it is private.
    key_file = os.path.join(folder, "alice", "corvo", "nimbuswayodbc", "secret.key")
    odbc_test.check(oct(os.stat(key_file).st_mode & 0o777) == "0o600", "the key file is not private")
    os.chmod(key_file, 0o644)
    outcome = connect(folder, "alice")
    odbc_test.check(outcome.startswith("ERROR HY000") and "644" in outcome and key_file in outcome,
                    f"a readable key file: {outcome}")
    os.chmod(key_file, 0o600)
    outcome = connect(folder, "alice")
    odbc_test.check(outcome == "OK 1", f"the owner's DSN again: {outcome}")

    # No secret in clear anywhere: logs at level 6, the DSN file, the key folders, the errors.
    logs = glob.glob(os.path.join(log_folder, "*"))
    odbc_test.check(logs, "no log was written")
    for path in glob.glob(os.path.join(folder, "**"), recursive=True):
        if os.path.isfile(path):
            with open(path, "rb") as handle:
                content = handle.read()
            odbc_test.check(b"Zq81" not in content, f"a secret in clear in {path}")
print("stored secrets: OK")
