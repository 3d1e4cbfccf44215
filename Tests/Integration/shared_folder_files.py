#!/usr/bin/env python3
"""The files the driver writes into a shared folder (a sticky folder like /tmp) where another local
user got there first, through unixODBC: a FIFO at the connection log's or the trace's name never
holds the connect; a trace file of another user is refused, with the reason on stderr; a hard link
at the log's or the trace's name is never written through; a log whose rotated name another user
took stops at its size instead of growing without bound, and the files of a log together never
pass its size times its count; a cookie jar is this user's alone and a link planted at its name
never overwrites the file it points to.

The other user is nobody (uid 65534); this test plants as that user, so it needs root. Each
connection runs in a child process (the trace is set up once per process), under a time limit
that fails the test when the connect hangs. The other user's connections load a copy of the driver
and of the ini files in a folder that user can read, wherever the build tree lies."""

import atexit
import configparser
import glob
import os
import shutil
import stat
import subprocess
import sys
import tempfile

import odbc_test

OTHER = 65534
CONNECT_LIMIT = 60

odbc_test.require_private_ini()
if os.geteuid() != 0:
    print("SKIP: planting files as another user (uid 65534) needs root")
    sys.exit(77)

ODBC_TEST = os.path.join(os.path.dirname(os.path.abspath(__file__)), "odbc_test.py")
PRIVATE = tempfile.mkdtemp(prefix="corvo-victim-")
FOLDERS = [PRIVATE]
atexit.register(lambda: [shutil.rmtree(folder, ignore_errors=True) for folder in FOLDERS])


def as_other_user(action):
    """Runs the action as the other user in a child, so that what it makes is that user's own."""
    pid = os.fork()
    if pid == 0:
        try:
            os.setgroups([])
            os.setgid(OTHER)
            os.setuid(OTHER)
            os.umask(0)
            action()
            os._exit(0)
        except BaseException:
            os._exit(1)
    _, status = os.waitpid(pid, 0)
    odbc_test.check(status == 0, "planting a file as the other user failed")


def shared_folder():
    """A new folder like /tmp: everyone may add to it, only an entry's owner may move or remove it."""
    folder = tempfile.mkdtemp(prefix="corvo-shared-")
    FOLDERS.append(folder)
    os.chmod(folder, 0o1777)
    return folder


def readable_copy():
    """The driver (the folder of its library, messages included), the ini files and the child's
    script copied into a new folder under /tmp that every user can read: the build tree may lie
    where the other user cannot (a clone in root's home folder, mode 0700). Gives the child's
    script and the environment that points unixODBC at the copy."""
    folder = tempfile.mkdtemp(prefix="corvo-other-user-", dir="/tmp")
    FOLDERS.append(folder)
    os.chmod(folder, 0o755)
    ini = os.environ["ODBCSYSINI"]
    drivers = configparser.ConfigParser(interpolation=None)
    drivers.optionxform = str
    drivers.read(os.path.join(ini, os.environ.get("ODBCINSTINI", "odbcinst.ini")))
    for section in drivers.sections():
        for key in ("Driver", "Setup"):
            library = drivers[section].get(key)
            if library:
                copy = os.path.join(folder, "driver")
                if not os.path.isdir(copy):
                    shutil.copytree(os.path.dirname(library), copy)
                drivers[section][key] = os.path.join(copy, os.path.basename(library))
    with open(os.path.join(folder, "odbcinst.ini"), "w") as out:
        drivers.write(out, space_around_delimiters=False)
    shutil.copy(os.environ["ODBCINI"], os.path.join(folder, "odbc.ini"))
    shutil.copy(os.environ["NIMBUSWAYINI"], os.path.join(folder, "nimbuswayodbc.ini"))
    shutil.copy(ODBC_TEST, folder)
    for root, directories, files in os.walk(folder):
        for name in directories:
            os.chmod(os.path.join(root, name), 0o755)
        for name in files:
            os.chmod(os.path.join(root, name), 0o755 if name.endswith(".so") else 0o644)
    return os.path.join(folder, os.path.basename(ODBC_TEST)), {
        "ODBCSYSINI": folder, "ODBCINSTINI": "odbcinst.ini", "ODBCINI": os.path.join(folder, "odbc.ini"),
        "NIMBUSWAYINI": os.path.join(folder, "nimbuswayodbc.ini"), "PYTHONPATH": folder}


def connect(what, keys, environment=None, as_other=False, expected="OK 25", query=odbc_test.COUNT_QUERY):
    """Connects with the DSN and the keys in a child and runs a query of one value (counts a small
    table); gives stderr, or with an expected error the child's answer ("ERROR <SQLSTATE>
    <message>")."""
    env = dict(os.environ)
    env.update(environment or {})
    script = ODBC_TEST
    if as_other:
        script, copy = readable_copy()
        env.update(copy)
    arguments = [sys.executable, script, "connect", odbc_test.connection_string(**keys), query, "30"]
    user = {"user": OTHER, "group": OTHER, "extra_groups": []} if as_other else {}
    try:
        done = subprocess.run(arguments, env=env, capture_output=True, text=True, timeout=CONNECT_LIMIT, cwd="/",
                              **user)
    except subprocess.TimeoutExpired:
        odbc_test.check(False, f"{what}: the connect did not end within {CONNECT_LIMIT} s")
    answer = done.stdout.strip()
    odbc_test.check(answer.startswith(expected), f"{what}: {done.stdout!r} {done.stderr[-2000:]!r}")
    return done.stderr if expected == "OK 25" else answer


def log_names(folder):
    return sorted(os.path.basename(name) for name in glob.glob(os.path.join(folder, "*")))


# The connection log's name: that of a fresh process's first connection.
first = tempfile.mkdtemp(dir=PRIVATE)
connect("a log in a private folder", {"LogLevel": "6", "LogPath": first})
names = log_names(first)
odbc_test.check(len(names) == 1 and names[0].endswith("_connection_0.log"), f"the connection log: {names}")
LOG = names[0]

# A FIFO at the connection log's name: refused at once, the reason on stderr, the connect goes on.
folder = shared_folder()
fifo = os.path.join(folder, LOG)
as_other_user(lambda: os.mkfifo(fifo, 0o666))
stderr = connect("a FIFO at the log's name", {"LogLevel": "6", "LogPath": folder})
reason = f'Cannot open the log file "{fifo}": the file is a FIFO, not a regular file'
odbc_test.check(stderr.count(reason) == 1, f"the log's refusal on stderr: {stderr[-2000:]!r}")
odbc_test.check(stat.S_ISFIFO(os.lstat(fifo).st_mode), "the FIFO is gone")

# The trace (TR4CE): a file of another user at its name, readable by that user, or a FIFO there.
for kind, plant, why in (
        ("readable", lambda path: os.close(os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o666)),
         "EACCES (the file belongs to another user (uid 65534))"),
        ("fifo", lambda path: os.mkfifo(path, 0o666), "ENXIO (the file is a FIFO, not a regular file)")):
    folder = shared_folder()
    trace = os.path.join(folder, "trace")
    as_other_user(lambda: plant(trace + ".log"))
    stderr = connect(f"a trace at a {kind} file of another user", {}, {"TR4CE": "2:" + trace})
    odbc_test.check(f'Failed to open "{trace}.log" for TR4CE, reverting to stderr: {why}' in stderr,
                    f"the trace's refusal on stderr: {stderr[:2000]!r}")
    planted = os.lstat(trace + ".log")
    odbc_test.check(planted.st_uid == OTHER and planted.st_size == 0, f"the planted {kind} trace was written")

# Hard links at the log's and the trace's names to a file of this user (another user makes them
# where the system lets anyone link to any file, fs.protected_hardlinks=0, and the links are the
# file whoever made them): both are refused with the reason on stderr, and the file stays as it was.
folder = shared_folder()
linked = os.path.join(PRIVATE, "linked")
with open(linked, "w") as out:
    out.write("precious")
os.chmod(linked, 0o600)
trace = os.path.join(folder, "trace")
for name in (LOG, "trace.log"):
    os.link(linked, os.path.join(folder, name))
stderr = connect("hard links at the log's and the trace's names", {"LogLevel": "6", "LogPath": folder},
                 {"TR4CE": "2:" + trace})
why = "the file has 3 hard links, so it may be another file under this name"
for reason in (f'Cannot open the log file "{os.path.join(folder, LOG)}": {why}',
               f'Failed to open "{trace}.log" for TR4CE, reverting to stderr: EACCES ({why})'):
    odbc_test.check(reason in stderr, f"the refusal of a hard link on stderr: {reason!r} {stderr[:2000]!r}")
with open(linked) as text:
    odbc_test.check(text.read() == "precious", "the file was written through a hard link")

# The log of a user who is not root, whose first rotated name root took: the log stops at its size,
# and the planted file stays as it was (a sticky folder refuses moving it to anyone but its owner).
folder = shared_folder()
planted = os.path.join(folder, LOG[:-len(".log")] + ".1.log")
with open(planted, "w") as out:
    out.write("planted")
stderr = connect("a rotated name taken", {"LogLevel": "6", "LogPath": folder, "LogFileSize": "4096",
                                          "LogFileCount": "3"}, as_other=True)
size = os.path.getsize(os.path.join(folder, LOG))
odbc_test.check(size <= 4096, f"the log grew past its size: {size} bytes")
odbc_test.check(log_names(folder) == sorted([LOG, os.path.basename(planted)]), f"the files: {log_names(folder)}")
with open(planted) as text:
    odbc_test.check(text.read() == "planted", "the planted file changed")
reason = f"the log cannot rotate past {planted}: the file belongs to another user (uid 0)"
odbc_test.check(reason in stderr, f"the rotation's refusal on stderr: {stderr[:2000]!r}")

# The files of a log together hold at most its size times its count, whatever the length of its
# lines: the 30,000 characters of a statement, logged at level 6, are more than a whole file.
folder = tempfile.mkdtemp(dir=PRIVATE)
long_query = "SELECT count(*) FROM tpch.tiny.nation WHERE '" + "x" * 30000 + "' <> ''"
connect("a log of limited size", {"LogLevel": "6", "LogPath": folder, "LogFileSize": "20000", "LogFileCount": "3"},
        query=long_query)
base = LOG[:-len(".log")]
sizes = {name: os.path.getsize(os.path.join(folder, name)) for name in log_names(folder)}
odbc_test.check(sorted(sizes) == sorted([LOG, base + ".1.log", base + ".2.log"]), f"the files: {sizes}")
odbc_test.check(max(sizes.values()) <= 20000 and sum(sizes.values()) <= 3 * 20000,
                f"the log passed its size times its count: {sizes}")

# The cookie jar: made with mode 0600; a link another user put at its name never truncates the file
# it points to (a file of this user).
folder = shared_folder()
victim = os.path.join(PRIVATE, "precious")
with open(victim, "w") as out:
    out.write("precious")
link = os.path.join(folder, "jar")
as_other_user(lambda: os.symlink(victim, link))
connect("a cookie jar planted as a link", {"CookieJar": link})
with open(victim) as text:
    odbc_test.check(text.read() == "precious", "the cookie jar was written through the planted link")
odbc_test.check(os.path.islink(link) and os.lstat(link).st_uid == OTHER, "the planted link changed")
fresh = os.path.join(folder, "fresh")
connect("a new cookie jar", {"CookieJar": fresh})
jar = os.lstat(fresh)
odbc_test.check(stat.S_ISREG(jar.st_mode) and stat.S_IMODE(jar.st_mode) == 0o600 and jar.st_uid == 0,
                f"the new cookie jar: mode {oct(jar.st_mode)}, owner {jar.st_uid}")
with open(fresh) as text:
    odbc_test.check(text.read().startswith("# Netscape HTTP Cookie File"), "the new cookie jar is not a jar")

# Files a library opens by the path a key gives (OpenSSL the certificates, Kerberos the keytab): a
# FIFO there ends the connect with an error at once, where the library would have waited for ever.
folder = shared_folder()
fifo = os.path.join(folder, "planted")
as_other_user(lambda: os.mkfifo(fifo, 0o666))
for key, keys in (("TrustedCerts", {"SSL": "1", "TrustedCerts": fifo}),
                  ("KerberosKeytab", {"AuthenticationType": "Kerberos Authentication", "UseGSSAPI": "1",
                                      "KinitType": "Kinit with Keytab", "KerberosUsername": "etl@NIMBUSWAY.TEST",
                                      "KerberosKeytab": fifo})):
    answer = connect(f"a FIFO in {key}", keys, expected="ERROR HY000")
    reason = f'{key} names "{fifo}", which cannot be used: the file is a FIFO, not a regular file'
    odbc_test.check(reason in answer, f"{key}: {answer!r}")

print("OK")
