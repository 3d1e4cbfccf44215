#!/usr/bin/env python3
"""ConfigDSN without a window, as an application or a script calls it: SQLConfigDataSource of
unixODBC's installer library (here through ctypes), on a private copy of the test registration. An
added DSN keeps its password only encrypted, and an added DSN connects; bad names and requests fail
with the installer's error; CONFIG changes a key and keeps the others; REMOVE deletes the entry; an
odbc.ini that cannot be written fails the request and loses nothing; a line the installer would not
read back whole is refused before anything is written; a setup tool that never connected adds a DSN
with non-ASCII text through the narrow and the wide call; no DSN is told to keep access tokens in
the shared temporary folder; no secret is written in clear, under an alias, under any other key
whose name marks a secret, or inside another key's value (an address's user info, a secret key's
pair). A stored password that connects to the password-protected server is auth_password_jwt.py's
case."""

import ctypes
import os
import shutil
import subprocess
import sys
import tempfile

import odbc_test

ODBC_ADD_DSN, ODBC_CONFIG_DSN, ODBC_REMOVE_DSN, ODBC_REMOVE_DEFAULT_DSN = 1, 2, 3, 7

odbc_test.require_private_ini()
folder = tempfile.mkdtemp(prefix="nimbusway-config-dsn-")
shutil.copy(os.path.join(os.environ["ODBCSYSINI"], "odbcinst.ini"), folder)
odbc_ini = os.path.join(folder, "odbc.ini")
open(odbc_ini, "w").close()
os.environ.update(ODBCSYSINI=folder, ODBCINI=odbc_ini, XDG_CONFIG_HOME=folder)
installer = ctypes.CDLL("libodbcinst.so.2")


def config(request, *attributes):
    """SQLConfigDataSource's result and the installer's first error (code, text)."""
    listed = b"".join(a.encode() + b"\0" for a in attributes) + b"\0"
    result = installer.SQLConfigDataSource(None, request, b"Nimbusway Trino", listed)
    code = ctypes.c_uint()
    text = ctypes.create_string_buffer(1024)
    length = ctypes.c_ushort()
    found = installer.SQLInstallerError(1, ctypes.byref(code), text, len(text), ctypes.byref(length))
    return result, (code.value, text.value.decode()) if found in (0, 1) else None


def stored():
    with open(odbc_ini) as file:
        return file.read()


def read_back(section, key):
    """The value as the installer reads it, and the section's keys."""
    value = ctypes.create_string_buffer(65536)
    installer.SQLGetPrivateProfileString(section.encode(), key.encode(), b"", value, len(value), b"odbc.ini")
    keys = ctypes.create_string_buffer(65536)
    length = installer.SQLGetPrivateProfileString(section.encode(), None, b"", keys, len(keys), b"odbc.ini")
    return value.value.decode(errors="replace"), [k.decode() for k in keys.raw[:length].split(b"\0") if k]


# A setup tool that never connected: SQLConfigDataSource or SQLConfigDataSourceW in a fresh process,
# which prints the result and the stored description (the installer caches the files per process).
FRESH_PROCESS = r"""
import ctypes, sys
installer = ctypes.CDLL("libodbcinst.so.2")
name = sys.argv[2]
attributes = "DSN=%s\0Description=Caf\u00e9 \u00bd\0\0" % name
if sys.argv[1] == "narrow":
    result = installer.SQLConfigDataSource(None, 1, b"Nimbusway Trino", attributes.encode())
else:
    wide = lambda text: ctypes.create_string_buffer(text.encode("utf-16-le"))
    installer.SQLConfigDataSourceW.argtypes = [ctypes.c_void_p, ctypes.c_ushort, ctypes.c_void_p, ctypes.c_void_p]
    result = installer.SQLConfigDataSourceW(None, 1, wide("Nimbusway Trino\0"), wide(attributes))
value = ctypes.create_string_buffer(1000)
installer.SQLGetPrivateProfileString(name.encode(), b"Description", b"", value, 1000, b"odbc.ini")
print(result, value.value.decode(errors="replace"))
"""


try:
    port = [line.split("=", 1)[1].strip() for line in open(os.path.join(os.environ["TRINO_STATE_DIR"], "trino.env"))
            if line.startswith("TRINO_PORT=")][0]

    result, error = config(ODBC_ADD_DSN, "DSN=Ldap", "Host=127.0.0.1", f"Port={port}",
                           "AuthenticationType=LDAP Authentication", "UID=test", "PWD=pa55-SECRET")
    odbc_test.check(result == 1, f"adding the LDAP DSN failed: {error}")
    text = stored()
    odbc_test.check("[Ldap]" in text and "EncryptedPWD=_" in text, "no EncryptedPWD stored:\n" + text)
    odbc_test.check("\nPWD=" not in text and "pa55-SECRET" not in text, "the password was stored in clear:\n" + text)

    # A secret under an alias the connection reads (ProxyPassword for ProxyPWD) is stored encrypted
    # like its key, also from an entry an earlier set-up wrote in clear; another key whose name
    # marks a secret is refused, named, before anything is written. Driver keys whose names only
    # look secret stay as written, and so does a key without a value.
    proxy = ["Host=h", "UseProxy=1", "ProxyHost=p", "ProxyPort=3128", "ProxyUsername=u"]
    installer.SQLWriteDSNToIni(b"Earlier", b"Nimbusway Trino")
    for name, value in [(b"UseProxy", b"1"), (b"ProxyUID", b"u"), (b"ProxyPassword", b"pr0xy-SECRET")]:
        installer.SQLWritePrivateProfileString(b"Earlier", name, value, b"odbc.ini")
    for request, dsn, secrets in [(ODBC_ADD_DSN, "Proxied", ["ProxyPWD=pr0xy-SECRET"]),
                                  (ODBC_ADD_DSN, "Aliased", ["ProxyPassword=pr0xy-SECRET"]),
                                  (ODBC_ADD_DSN, "Both", ["ProxyPassword=pr0xy-SECRET", "ProxyPWD=pr0xy-SECRET"]),
                                  (ODBC_CONFIG_DSN, "Earlier", ["Port=8443"])]:
        result, error = config(request, f"DSN={dsn}", *proxy, *secrets)
        value, keys = read_back(dsn, "ProxyEncryptedPWD")
        odbc_test.check(result == 1 and value.startswith("_") and "ProxyUID" in keys,
                        f"{dsn}: no stored proxy password: {error}\n{stored()}")
        values = [read_back(dsn, key)[0] for key in keys]
        odbc_test.check(not any("SECRET" in v for v in values) and not {"ProxyPWD", "ProxyPassword"} & set(keys),
                        f"{dsn}: a proxy password in clear:\n{stored()}")
    # So is a secret inside the value of another key: an address's user info, or a secret key's
    # pair (a connection string passed as one attribute); the error names the key that holds it.
    before = stored()
    leaks = [(f"{key}=x-SECRET", [key]) for key in
             ("Password", "Token", "ClientSecret", "EncryptedPassword", "MyCredentials")]
    leaks += [("ProxyHost=http://bob:S3cretInHost-SECRET@127.0.0.1", ["ProxyHost", "user info"]),
              ("ProxyHost=bob:S3cret-SECRET@127.0.0.1", ["ProxyHost", "user info"]),
              ("UID=u;PWD=S3cretM-SECRET", ["UID", "PWD"]),
              ("Description=d; AccessToken=t-SECRET", ["Description", "AccessToken"]),
              # User info runs to the last "@", whatever it holds; a value in braces is searched
              # as its content.
              ("ProxyHost={http://alice:sek ritB-SECRET@h.example}", ["ProxyHost", "user info"]),
              ('ProxyHost={http://u:sek"rit-SECRET@h}', ["ProxyHost", "user info"]),
              ("ProxyHost={http://u:sek'rit-SECRET@h}", ["ProxyHost", "user info"]),
              ("ProxyHost={u:sek rit-SECRET@h}", ["ProxyHost", "user info"]),
              ("ProxyHost=http://alice:8841#SECRET@127.0.0.1", ["ProxyHost", "user info"]),
              ("Description={PROXYPWD=sekritA-SECRET}", ["Description", "PROXYPWD"])]
    for attribute, named in leaks:
        for request, dsn in ((ODBC_ADD_DSN, "Leaky"), (ODBC_CONFIG_DSN, "Proxied")):
            result, error = config(request, f"DSN={dsn}", "Host=h", attribute)
            odbc_test.check(result == 0 and error and error[0] == 11 and all(name in error[1] for name in named),
                            f"{attribute} in clear: {result} {error}")
            odbc_test.check(stored() == before, f"a refused {attribute} changed odbc.ini:\n{stored()}")
    # A mail address is no address's user info.
    result, error = config(ODBC_ADD_DSN, "DSN=Mailed", "Host=h", "Description={ask bob@example.com}")
    odbc_test.check(result == 1 and read_back("Mailed", "Description")[0] == "{ask bob@example.com}",
                    f"a description with a mail address: {error}\n{stored()}")
    result, error = config(ODBC_ADD_DSN, "DSN=Cached", "Host=h", "AuthenticationType=OIDC Authentication",
                           "cacheAccessToken=1", "AccessTokenCacheLocation=/home/u/tokens", "Password=")
    odbc_test.check(result == 1 and read_back("Cached", "cacheAccessToken")[0] == "1" and
                    read_back("Cached", "AccessTokenCacheLocation")[0] == "/home/u/tokens",
                    f"a driver key that only looks secret: {error}\n{stored()}")

    # A DSN the dialog-free set-up wrote connects like any other.
    result, error = config(ODBC_ADD_DSN, "DSN=Plain", "Host=127.0.0.1", f"Port={port}", "UID=test",
                           "Catalog=tpch", "Schema=tiny")
    odbc_test.check(result == 1, f"adding the plain DSN failed: {error}")
    import pyodbc
    with pyodbc.connect("DSN=Plain", autocommit=True) as connection:
        odbc_test.check(connection.execute("SELECT count(*) FROM nation").fetchone()[0] == 25, "wrong count")

    result, error = config(ODBC_ADD_DSN, "DSN=a(b", "Host=h")
    odbc_test.check(result == 0 and error == (11, "Data Source Name value cannot contain any of the following "
                                                  "characters: []{}(),;?*=!@\\"), f"a forbidden name: {result} {error}")
    result, error = config(ODBC_REMOVE_DEFAULT_DSN, "DSN=Plain")
    odbc_test.check(result == 0 and error == (5, "Invalid type of request."), f"request 7: {result} {error}")
    odbc_test.check("[Plain]" in stored(), "request 7 touched a DSN")

    result, error = config(ODBC_CONFIG_DSN, "DSN=Plain", "Port=9999")
    text = stored()
    odbc_test.check(result == 1 and "Port=9999" in text and "Schema=tiny" in text, f"CONFIG lost keys:\n{text}")

    before = stored()
    os.environ["ODBCINI"] = os.path.join(folder, "odbcinst.ini", "odbc.ini")
    result, error = config(ODBC_ADD_DSN, "DSN=Other", "Host=h")
    odbc_test.check(result == 0 and error and error[0] == 11, f"an unwritable odbc.ini: {result} {error}")
    result, error = config(ODBC_CONFIG_DSN, "DSN=Plain", "Port=1")
    odbc_test.check(result == 0 and error and error[0] == 11, f"an unwritable odbc.ini: {result} {error}")
    os.environ["ODBCINI"] = odbc_ini
    odbc_test.check(stored() == before, "a refused write changed odbc.ini")

    # unixODBC reads a line whole only up to 999 bytes: a longer one would come back cut, its tail a
    # key of its own. Such a line is refused before any line of the DSN is written; one at the
    # limit reads back whole. A stored token of 500 bytes makes a line of 1,080.
    result, error = config(ODBC_ADD_DSN, "DSN=Lines", "Host=h", "AuthenticationType=JWT Authentication",
                           "AccessToken=" + "t" * 100)
    odbc_test.check(result == 1, f"adding the token DSN failed: {error}")
    at_limit = "SessionProperties=" + "a" * (999 - len("SessionProperties="))
    for pair, accepted in [(at_limit, True), (at_limit + "a", False),
                           ("ApplicationName=" + "x" * 983 + "sessionUser=admin", False),
                           ("ClientTags=" + "c" * 1200, False), ("AccessToken=" + "t" * 500, False)]:
        key, value = pair.split("=", 1)
        before = stored()
        result, error = config(ODBC_CONFIG_DSN, "DSN=Lines", pair)
        if accepted:
            odbc_test.check(result == 1 and read_back("Lines", key)[0] == value, f"{key} at the limit: {error}")
            continue
        stored_key = "EncryptedAccessToken" if key == "AccessToken" else key
        odbc_test.check(result == 0 and error and error[0] == 11 and stored_key in error[1] and "999" in error[1],
                        f"a line of {len(pair)} bytes for {key}: {result} {error}")
        odbc_test.check(stored() == before, f"a refused {key} changed odbc.ini")
    token, keys = read_back("Lines", "EncryptedAccessToken")
    odbc_test.check(token.startswith("_") and "sessionUser" not in keys, f"the DSN after the refusals: {keys}")

    for call in ("narrow", "wide"):
        child = subprocess.run([sys.executable, "-c", FRESH_PROCESS, call, f"Fresh{call}"], capture_output=True,
                               text=True, timeout=120)
        odbc_test.check(child.returncode == 0 and child.stdout.strip() == "1 Caf\u00e9 \u00bd",
                        f"{call} ConfigDSN in a fresh process: {child.returncode} {child.stdout!r} {child.stderr}")

    # Tokens go to the user's own folder unless the user names another: no DSN gets the shared
    # temporary folder, and one that has it from an earlier set-up loses it on its next save.
    temporary = os.environ.get("TMPDIR") or "/tmp"
    odbc_test.check("AccessTokenCacheLocation" not in read_back("Lines", "")[1], "a DSN got a token cache folder")
    installer.SQLWriteDSNToIni(b"Older", b"Nimbusway Trino")
    installer.SQLWritePrivateProfileString(b"Older", b"AccessTokenCacheLocation", f"{temporary}/".encode(),
                                           b"odbc.ini")
    result, error = config(ODBC_CONFIG_DSN, "DSN=Older", "Port=8443")
    odbc_test.check(result == 1 and read_back("Older", "AccessTokenCacheLocation")[0] == "",
                    f"the temporary folder stayed the token cache folder: {error}\n{stored()}")

    result, error = config(ODBC_REMOVE_DSN, "DSN=Plain")
    odbc_test.check(result == 1 and "[Plain]" not in stored(), f"REMOVE left the DSN: {error}")
    print("config_dsn: all checks passed")
finally:
    shutil.rmtree(folder, ignore_errors=True)
