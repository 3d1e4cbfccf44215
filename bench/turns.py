"""Drivers measured in turns against the same server in one run, for a change's before and after:
   turns.py BENCH URL NAME=ODBC_FOLDER [NAME=ODBC_FOLDER ...]
BENCH holds the built clients (floor, odbc_client, percall); each ODBC folder is a registration
written by Tests/Integration/odbc-register.sh (DSN NimbuswayTrino), named in the tables by NAME. Per
round, every client runs once with the floor, then with each driver. Prints a Markdown table of the
client CPU (user + system) and its ratio to the floor, and the per-call medians of percall through
the driver manager and directly. REPS (default 2) rounds; WORKLOADS (default W1,W4,percall; also
W1rows: bound row arrays, W2: three narrow columns, W3: 200 small queries, held: the resident bytes
one held one-row result costs, from held_results over HELD_SETS sets, default 1000),
PERCALL_ROWS (default 1000000) and PERCALL_THREADS (default 1,8: percall alone and on as many
threads at once, each with its own connection) choose what runs."""
import os
import re
import statistics
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
BENCH, URL = sys.argv[1:3]
DRIVERS = [tuple(argument.split("=", 1)) for argument in sys.argv[3:]]
REPS = int(os.environ.get("REPS", "2"))
ONLY = os.environ.get("WORKLOADS", "W1,W4,percall").split(",")
PERCALL_ROWS = os.environ.get("PERCALL_ROWS", "1000000")
PERCALL_THREADS = os.environ.get("PERCALL_THREADS", "1,8").split(",")
HELD_SETS = os.environ.get("HELD_SETS", "1000")
PY = "/usr/bin/python3"
PYODBC = f"{os.path.dirname(os.path.abspath(__file__))}/pyodbc_client.py"
CONNSTR = "DSN=NimbuswayTrino"
LINEITEM = "SELECT * FROM tpch.sf1.lineitem"
NARROW = "SELECT orderkey, quantity, shipdate FROM tpch.sf1.lineitem"
NATION = "SELECT * FROM tpch.tiny.nation"


def run(cmd, folder=None):
    env = dict(os.environ)
    if folder:
        env.update(ODBCSYSINI=folder, ODBCINSTINI="odbcinst.ini", ODBCINI=f"{folder}/odbc.ini",
                   NIMBUSWAYINI=f"{folder}/nimbuswayodbc.ini")
    # The child's output comes through a pipe; its own CPU from wait4 on it alone.
    child = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, text=True)
    out = child.stdout.read()
    child.stdout.close()
    _, status, usage = os.wait4(child.pid, 0)
    child.returncode = os.waitstatus_to_exitcode(status)
    if child.returncode != 0:
        raise SystemExit(f"turns: {' '.join(cmd[:3])} failed")
    return usage.ru_utime + usage.ru_stime, out


def driver_library(folder):
    with open(f"{folder}/odbcinst.ini") as f:
        return re.search(r"^Driver=(.*)$", f.read(), re.M).group(1)


def main():
    cpu = {}  # (workload, client, driver) -> [seconds]
    calls = {}  # (road, call, driver) -> [ns]
    held = {}  # driver -> [bytes per held result]
    drivers = DRIVERS
    for _ in range(REPS):
        if "W1" in ONLY:
            cpu.setdefault(("W1", "floor", "-"), []).append(run([f"{BENCH}/floor", URL, LINEITEM, "1"])[0])
            for name, folder in drivers:
                cpu.setdefault(("W1", "SQLGetData per cell", name), []).append(
                    run([f"{BENCH}/odbc_client", CONNSTR, "getdata", LINEITEM, "1"], folder)[0])
                cpu.setdefault(("W1", "pyodbc fetchmany", name), []).append(
                    run([PY, PYODBC, CONNSTR, LINEITEM, "1", "fetchmany"], folder)[0])
        if "W2" in ONLY:
            cpu.setdefault(("W2", "floor", "-"), []).append(run([f"{BENCH}/floor", URL, NARROW, "1"])[0])
            for name, folder in drivers:
                for mode in ("native", "getdata"):
                    cpu.setdefault(("W2", f"odbc_client {mode}", name), []).append(
                        run([f"{BENCH}/odbc_client", CONNSTR, mode, NARROW, "1"], folder)[0])
                cpu.setdefault(("W2", "pyodbc fetchmany", name), []).append(
                    run([PY, PYODBC, CONNSTR, NARROW, "1", "fetchmany"], folder)[0])
        if "W1rows" in ONLY:
            cpu.setdefault(("W1rows", "floor", "-"), []).append(run([f"{BENCH}/floor", URL, LINEITEM, "1"])[0])
            for name, folder in drivers:
                for mode in ("native", "char"):
                    cpu.setdefault(("W1rows", f"row arrays, {mode}", name), []).append(
                        run([f"{BENCH}/odbc_client", CONNSTR, mode, LINEITEM, "1"], folder)[0])
        if "W3" in ONLY:
            cpu.setdefault(("W3", "floor", "-"), []).append(run([f"{BENCH}/floor", URL, NATION, "200"])[0])
            for name, folder in drivers:
                for mode in ("native", "getdata"):
                    cpu.setdefault(("W3", f"odbc_client {mode}", name), []).append(
                        run([f"{BENCH}/odbc_client", CONNSTR, mode, NATION, "200"], folder)[0])
        if "W4" in ONLY:
            cpu.setdefault(("W4", "floor", "-"), []).append(run([f"{BENCH}/floor", URL, "--connect", "100"])[0])
            for name, folder in drivers:
                cpu.setdefault(("W4", "driver connect", name), []).append(
                    run([f"{BENCH}/odbc_client", CONNSTR, "connect", "100"], folder)[0])
        if "held" in ONLY:
            for name, folder in drivers:
                out = run([f"{BENCH}/held_results", CONNSTR, HELD_SETS], folder)[1]
                held.setdefault(name, []).append(int(re.search(r"per_result (-?\d+)", out).group(1)))
        if "percall" in ONLY:
            for name, folder in drivers:
                for road, library in (("driver manager", "libodbc.so.2"), ("direct", driver_library(folder))):
                    for threads in PERCALL_THREADS:
                        out = run([f"{BENCH}/percall", library, CONNSTR, PERCALL_ROWS, threads], folder)[1]
                        values = dict(re.findall(r"(\w+) (-?\d+)", out))
                        label = road if threads == "1" else f"{road}, {threads} threads"
                        for call in ("fetch", "getdata_fixed", "getdata_text", "getdata_wtext"):
                            calls.setdefault((label, call, name), []).append(int(values[call]))
    print("| workload | client | driver | CPU per run | median | CPU / floor |")
    print("|---|---|---|---|---|---|")
    for (workload, client, name), values in cpu.items():
        floor = statistics.median(cpu[(workload, "floor", "-")])
        median = statistics.median(values)
        runs = ", ".join(f"{v:.2f} s" for v in values)
        print(f"| {workload} | {client} | {name} | {runs} | {median:.2f} s | {median / floor:.1f} |")
    if held:
        print()
        print(f"| driver | resident bytes per held one-row result ({HELD_SETS} sets), per run | median |")
        print("|---|---|---|")
        for name, values in held.items():
            runs = ", ".join(str(v) for v in values)
            print(f"| {name} | {runs} | {statistics.median(values):.0f} |")
    if calls:
        print()
        print("| road | call | driver | median ns per run | median |")
        print("|---|---|---|---|---|")
        for (road, call, name), values in calls.items():
            runs = ", ".join(str(v) for v in values)
            print(f"| {road} | {call} | {name} | {runs} | {statistics.median(values):.0f} |")


main()
