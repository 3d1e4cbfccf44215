#!/usr/bin/env python3
"""The product file beside the driver, through unixODBC: a copy of the driver in a private folder
takes the properties of the product file beside it (the driver log's name and the version), plain
or sealed with the pass phrase of its settings; without the file, or with an altered or broken one,
it runs on its built-in values and says so once in its log."""

import glob
import os
import shutil
import subprocess
import sys
import tempfile

import odbc_test

PRODUCT = """<?xml version="1.0"?>
<product>
  <driver-log-file-name-prefix>acme_driver</driver-log-file-name-prefix>
  <version-number>09.08.0007</version-number>
</product>
"""


def child_connect():
    import pyodbc

    connection = pyodbc.connect("DSN=ProductDSN", autocommit=True, timeout=30)
    print(connection.getinfo(pyodbc.SQL_DRIVER_VER))
    connection.close()


if len(sys.argv) > 1 and sys.argv[1] == "connect":
    child_connect()
    sys.exit(0)

odbc_test.require_private_ini()
TOOL = os.environ["CORVO_SECRET_TOOL"]
LIBRARY = os.environ["CORVO_DRIVER_LIBRARY"]


def fixture_dsn():
    keys = {}
    with open(os.environ["ODBCINI"]) as ini:
        for line in ini:
            key, sep, value = line.strip().partition("=")
            if sep and key not in ("Description", "Driver"):
                keys[key] = value
    return keys


def run_case(name, product, pass_phrase=""):
    """Connects through a fresh copy of the driver; gives (SQL_DRIVER_VER, {log name: text})."""
    with tempfile.TemporaryDirectory() as folder:
        driver_folder = os.path.join(folder, "driver")
        os.mkdir(driver_folder)
        library = os.path.join(driver_folder, os.path.basename(LIBRARY))
        shutil.copy(LIBRARY, library)
        shutil.copytree(os.path.join(os.path.dirname(LIBRARY), "en-US"), os.path.join(driver_folder, "en-US"))
        if product is not None:
            with open(os.path.join(driver_folder, "NimbuswayODBC.product"), "wb") as out:
                out.write(product)
        log_folder = os.path.join(folder, "log")
        os.mkdir(log_folder)
        with open(os.path.join(folder, "odbcinst.ini"), "w") as ini:
            ini.write(f"[Acme Trino]\nDriver={library}\n")
        with open(os.path.join(folder, "odbc.ini"), "w") as ini:
            ini.write("[ProductDSN]\nDriver=Acme Trino\n")
            for key, value in fixture_dsn().items():
                ini.write(f"{key}={value}\n")
        with open(os.path.join(folder, "nimbuswayodbc.ini"), "w") as ini:
            ini.write(f"[Driver]\nLogLevel=4\nLogPath={log_folder}\n")
            if pass_phrase:
                ini.write(f"ProductFilePassword={pass_phrase}\n")
        env = dict(os.environ, ODBCSYSINI=folder, ODBCINSTINI="odbcinst.ini",
                   ODBCINI=os.path.join(folder, "odbc.ini"), NIMBUSWAYINI=os.path.join(folder, "nimbuswayodbc.ini"))
        completed = subprocess.run([sys.executable, __file__, "connect"], env=env, capture_output=True, text=True,
                                   timeout=120)
        odbc_test.check(completed.returncode == 0, f"{name}: {completed.stdout} {completed.stderr}")
        logs = {}
        for path in glob.glob(os.path.join(log_folder, "*")):
            with open(path, errors="replace") as log:
                logs[os.path.basename(path)] = log.read()
        return completed.stdout.strip(), logs


def sealed(text, pass_phrase):
    with tempfile.TemporaryDirectory() as folder:
        plain = os.path.join(folder, "plain")
        out = os.path.join(folder, "sealed")
        with open(plain, "w") as handle:
            handle.write(text)
        subprocess.run([TOOL, "seal-product", pass_phrase, plain, out], check=True)
        with open(out, "rb") as handle:
            return handle.read()


PASS_PHRASE = "vendor pass phrase 42"
good_sealed = sealed(PRODUCT, PASS_PHRASE)
altered = bytearray(good_sealed)
altered[len(altered) // 2] ^= 0x01

for name, product, pass_phrase in [("plain", PRODUCT.encode(), ""), ("sealed", good_sealed, PASS_PHRASE)]:
    version, logs = run_case(name, product, pass_phrase)
    odbc_test.check(version == "09.08.0007", f"{name}: SQL_DRIVER_VER {version!r}")
    odbc_test.check("acme_driver.log" in logs, f"{name}: the driver log is not named by the product: {list(logs)}")
    odbc_test.check(all("product file" not in text for text in logs.values()), f"{name}: a product-file warning")

for name, product, pass_phrase in [("missing", None, ""), ("altered", bytes(altered), PASS_PHRASE),
                                   ("broken", b"<product><version-number>9</product>", ""),
                                   ("sealed, no pass phrase", good_sealed, "")]:
    version, logs = run_case(name, product, pass_phrase)
    odbc_test.check(version != "09.08.0007", f"{name}: SQL_DRIVER_VER {version!r}")
    driver_log = logs.get("nimbuswayodbcdriver.log", "")
    warnings = [line for line in driver_log.splitlines() if "The product file" in line]
    odbc_test.check(len(warnings) == 1, f"{name}: {len(warnings)} product-file warnings in {list(logs)}")
    odbc_test.check("WARN" in warnings[0] and "NimbuswayODBC.product" in warnings[0], f"{name}: {warnings[0]}")
    odbc_test.check(PASS_PHRASE not in "".join(logs.values()), f"{name}: the pass phrase reached a log")
print("product file: OK")
