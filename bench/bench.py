"""Runs the workloads against the local Trino with each client, several times, and prints one
table of wall time, client CPU (user + system of the client process), peak RSS and MB/s of JSON.
Called by bench/run.sh, which builds the clients and starts the server."""
import os
import platform
import statistics
import subprocess
import sys
import time

BENCH, URL, CONNSTR, OUT = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4]
REPS = int(os.environ.get("REPS", "3"))
PY_REPS = int(os.environ.get("PY_REPS", "1"))
ONLY = os.environ.get("WORKLOADS", "W1,W1t,W2,W3,W4,replay,catalog").split(",")
PY = "/usr/bin/python3"

LINEITEM = "SELECT * FROM tpch.sf1.lineitem"
NARROW = "SELECT orderkey, quantity, shipdate FROM tpch.sf1.lineitem"
NATION = "SELECT * FROM tpch.tiny.nation"
WORKLOADS = [
    ("W1", "SELECT * FROM tpch.sf1.lineitem (6M rows, 16 columns)", LINEITEM, 1),
    ("W1t", "W1 over tpch.tiny (60k rows): the memory baseline", "SELECT * FROM tpch.tiny.lineitem", 1),
    ("W2", "orderkey, quantity, shipdate of tpch.sf1.lineitem", NARROW, 1),
    ("W3", "200 x SELECT * FROM tpch.tiny.nation, one connection", NATION, 200),
    ("W4", "100 x connect and disconnect", None, 100),
]


def clients(sql, repeat):
    floor = f"{BENCH}/floor"
    odbc = f"{BENCH}/odbc_client"
    pyc = f"{os.path.dirname(os.path.abspath(__file__))}/pyodbc_client.py"
    if sql is None:
        return [("floor (libcurl, GET /v1/info)", [floor, URL, "--connect", str(repeat)], REPS),
                ("driver connect", [odbc, CONNSTR, "connect", str(repeat)], REPS)]
    big = repeat == 1 and "sf1" in sql
    fetch = "fetchmany" if big else "fetchall"
    return [
        ("floor (libcurl)", [floor, URL, sql, str(repeat)], REPS),
        ("row arrays, native C", [odbc, CONNSTR, "native", sql, str(repeat)], REPS),
        ("row arrays, SQL_C_CHAR", [odbc, CONNSTR, "char", sql, str(repeat)], REPS),
        ("SQLGetData per cell", [odbc, CONNSTR, "getdata", sql, str(repeat)], REPS),
        (f"pyodbc {fetch}", [PY, pyc, CONNSTR, sql, str(repeat), fetch], PY_REPS),
    ]




def measure(cmd):
    """One run: wall, user+sys CPU and peak RSS of the child, from wait4."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    pid, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    out = proc.stdout.read().decode()
    err = proc.stderr.read().decode()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise SystemExit(f"bench: {' '.join(cmd[:3])} failed ({proc.returncode}): {err.strip()[:500]}")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0, out


def machine():
    cpu = "unknown CPU"
    with open("/proc/cpuinfo") as f:
        for line in f:
            if line.startswith("model name"):
                cpu = line.split(":", 1)[1].strip()
                break
    mem = os.sysconf("SC_PAGE_SIZE") * os.sysconf("SC_PHYS_PAGES") / 2**30
    load = os.getloadavg()[0]
    return (f"{cpu}, {os.cpu_count()} cores, {mem:.0f} GB, Linux {platform.release()}, "
            f"load average {load:.1f} at the start (a shared machine)")


def main():
    desc = machine()
    rows = []
    json_bytes = {}
    print(f"# {desc}; {REPS} runs per client (pyodbc {PY_REPS}), min / median", flush=True)
    for key, title, sql, repeat in WORKLOADS:
        if key not in ONLY:
            continue
        for name, cmd, reps in clients(sql, repeat):
            walls, cpus, rsss = [], [], []
            for _ in range(reps):
                # The pipes are small for these outputs; wait4 gives the child's own rusage.
                wall, cpu, rss, out = measure(cmd)
                walls.append(wall)
                cpus.append(cpu)
                rsss.append(rss)
                if out.startswith("bytes "):
                    json_bytes[key] = int(out.split()[1])
            mb = json_bytes.get(key, 0) / 1e6
            row = (key, name, min(walls), statistics.median(walls), min(cpus), statistics.median(cpus),
                   max(rsss), mb, mb / statistics.median(walls) if mb else 0.0,
                   mb / statistics.median(cpus) if mb and statistics.median(cpus) else 0.0, reps)
            rows.append(row)
            print(f"{key:4} {name:32} wall {row[2]:7.2f} / {row[3]:7.2f} s  cpu {row[4]:6.2f} / {row[5]:6.2f} s  "
                  f"rss {row[6]:6.0f} MB  json {mb:7.1f} MB  {row[8]:6.1f} MB/s  {row[9]:7.1f} MB/cpu-s", flush=True)
    replay, decoders = run_replay()
    catalog = run_catalog()
    write_table(desc, rows, replay, decoders, catalog)


def run_replay():
    """The server-less replay: recorded pages through page decoding and SQL-to-C conversion, then
    the page decoders alone."""
    binary, pages = os.environ.get("REPLAY_BIN"), os.environ.get("REPLAY_PAGES")
    if not binary or not pages or "replay" not in ONLY:
        return [], []
    repeat = os.environ.get("REPLAY_REPEAT", "20")
    rows = []
    for mode, name in (("native", "native C"), ("char", "all SQL_C_CHAR")):
        rates, cpus = [], []
        for _ in range(REPS):
            out = subprocess.run([binary, pages, repeat, mode], check=True, capture_output=True, text=True).stdout
            fields = out.split()
            mb, cpu = int(fields[fields.index("bytes") + 1]) / 1e6, float(fields[fields.index("cpu") + 1])
            rows_read = int(fields[fields.index("rows") + 1])
            rates.append(mb / cpu)
            cpus.append(cpu)
        row = (name, mb, rows_read, min(cpus), statistics.median(cpus), max(rates), statistics.median(rates))
        rows.append(row)
        print(f"replay {name:16} {mb:7.1f} MB of JSON, {rows_read} rows: cpu {row[3]:.2f} / {row[4]:.2f} s, "
              f"{row[5]:.0f} / {row[6]:.0f} MB per CPU-second (best / median)", flush=True)
    # The decoders alone, on one thread: "decoder N bytes B rows R cpu C : X MB of JSON per CPU-second, NAME".
    decoders = {}
    for _ in range(REPS):
        out = subprocess.run([binary, pages, repeat, "decoders"], check=True, capture_output=True, text=True).stdout
        for line in out.splitlines():
            fields = line.split()
            name = line.split(", ", 1)[1]
            mb, cpu = int(fields[3]) / 1e6, float(fields[7])
            decoders.setdefault(name, []).append((mb, cpu))
    decoder_rows = []
    for name, runs in decoders.items():
        rates = [mb / cpu for mb, cpu in runs]
        decoder_rows.append((name, runs[0][0], max(rates), statistics.median(rates)))
        print(f"decoder {name:36} {max(rates):.0f} / {statistics.median(rates):.0f} MB per CPU-second", flush=True)
    return rows, decoder_rows


def run_catalog():
    """SQLColumns of one escaped table name in schemas of 10, 100 and 500 tables."""
    if "catalog" not in ONLY:
        return []
    script = f"{os.path.dirname(os.path.abspath(__file__))}/catalog_scale.py"
    repeat = os.environ.get("CATALOG_REPEAT", "20")
    out = subprocess.run([PY, script, CONNSTR, URL, f"{BENCH}/floor", "10,100,500", repeat], check=True,
                         capture_output=True, text=True).stdout
    rows = []
    for line in out.splitlines():
        f = line.split()
        rows.append((int(f[1]), float(f[3]), float(f[4]), float(f[6]), float(f[7]), float(f[9])))
        print(f"catalog {f[1]:>4} tables: SQLColumns {f[3]} / {f[4]} ms, as a pattern {f[6]} / {f[7]} ms, "
              f"floor {f[9]} ms", flush=True)
    return rows


def write_table(desc, rows, replay, decoders, catalog):
    lines = ["| workload | client | wall min | wall median | CPU min | CPU median | peak RSS | JSON | MB/s (wall) "
             "| MB per CPU-s | wall / floor | CPU / floor | runs |",
             "|---|---|---|---|---|---|---|---|---|---|---|---|---|"]
    floor = {}
    for r in rows:
        floor.setdefault(r[0], r)
        f = floor[r[0]]
        lines.append(f"| {r[0]} | {r[1]} | {r[2]:.2f} s | {r[3]:.2f} s | {r[4]:.2f} s | {r[5]:.2f} s | "
                     f"{r[6]:.0f} MB | {r[7]:.1f} MB | {r[8]:.1f} | {r[9]:.0f} | {r[3] / f[3]:.2f} | "
                     f"{r[5] / max(f[5], 0.005):.1f} | {r[10]} |")
    head = [
        "# Benchmarks",
        "",
        "Written by `bench/run.sh` (its last run is below). The local Trino server of the tests runs on",
        "loopback on the same machine, so the server's own work bounds the wall times; the client's CPU",
        "(user + system of the client process alone) is what the driver costs. JSON is the bytes of the",
        "uncompressed responses the floor client received for the same query; MB per CPU-second divides",
        "them by the client's median CPU. W1/W2 with pyodbc read with `fetchmany(1000)`: `fetchall` would",
        "hold all 6 million rows as Python objects (several GB). Peak RSS is the largest of the runs.",
        "",
        f"Machine: {desc}. Runs per client: {REPS} (pyodbc {PY_REPS}); few, because the machine is shared.",
        "",
    ]
    if replay:
        lines += ["", "## Replay without a server", "",
                  "Recorded `tpch.sf1.lineitem` pages replayed in one process through the page pager (each page",
                  "decoded into typed columns on its worker thread) and the bulk SQL-to-C conversion into bound row",
                  "arrays of 1,000 rows (`bench/replay.cpp`): no HTTP, no ODBC call overhead. CPU is the whole",
                  "process (both threads).",
                  "",
                  "| targets | JSON | rows | CPU min | CPU median | MB per CPU-s (best) | MB per CPU-s (median) |",
                  "|---|---|---|---|---|---|---|"]
        for r in replay:
            lines.append(f"| {r[0]} | {r[1]:.1f} MB | {r[2]} | {r[3]:.2f} s | {r[4]:.2f} s | {r[5]:.0f} | {r[6]:.0f} |")
    if decoders:
        lines += ["", "### The page decoders alone", "",
                  "The same pages decoded into the same typed columns on one thread, without conversion",
                  "(`nimbusway-replay DIR REPEAT decoders`; the three agree on every value, or the run fails).",
                  "",
                  "| decoder | JSON per run | MB per CPU-s (best) | MB per CPU-s (median) |",
                  "|---|---|---|---|"]
        for d in decoders:
            lines.append(f"| {d[0]} | {d[1]:.1f} MB | {d[2]:.0f} | {d[3]:.0f} |")
    if catalog:
        lines += ["", "## SQLColumns and the size of the schema", "",
                  "`bench/catalog_scale.py`: `SQLColumns` of one table named with escaped underscores",
                  "(`bench\\_cols\\_N`, `t\\_007`, as ODBC applications pass names) in memory-catalog schemas of N",
                  "tables; then the same call with the table name unescaped (the server narrows with `LIKE`); the",
                  "floor is libcurl running the information-schema query for that table. Milliseconds per call.",
                  "",
                  "| tables in the schema | escaped min | escaped median | pattern min | pattern median | floor |",
                  "|---|---|---|---|---|---|"]
        for r in catalog:
            lines.append(f"| {r[0]} | {r[1]:.1f} | {r[2]:.1f} | {r[3]:.1f} | {r[4]:.1f} | {r[5]:.1f} |")
    # The hand-written notes at the end (from "## Notes" on) outlive a new run.
    notes = ""
    if os.path.exists(OUT):
        with open(OUT) as f:
            text = f.read()
        if "\n## Notes" in text:
            notes = text[text.index("\n## Notes"):]
    with open(OUT, "w") as f:
        f.write("\n".join(head + lines) + "\n" + notes)
    print("\n" + "\n".join(lines))
    print(f"\n{desc}")


main()
