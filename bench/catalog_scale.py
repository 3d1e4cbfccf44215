"""SQLColumns of one table, named with escaped underscores as ODBC applications pass it, in schemas
of a growing number of tables: the time of a call should not grow with the schema. Beside it the
floor (libcurl) runs the equivalent information-schema query, and the same call with the name
unescaped (a LIKE pattern for the server).

    catalog_scale.py CONNSTR URL FLOOR SIZES REPEAT
prints one line per schema size: "size N driver MIN MEDIAN pattern MIN MEDIAN floor MEDIAN" (ms)."""
import statistics
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor

import pyodbc

CONNSTR, URL, FLOOR = sys.argv[1], sys.argv[2], sys.argv[3]
SIZES = [int(size) for size in sys.argv[4].split(",")]
REPEAT = int(sys.argv[5])
TABLE = "t_007"


def create_schema(size):
    schema = f"bench_cols_{size}"
    connection = pyodbc.connect(CONNSTR, autocommit=True)
    connection.cursor().execute(f"CREATE SCHEMA IF NOT EXISTS memory.{schema}")
    have = connection.cursor().execute(
        f"SELECT count(*) FROM memory.information_schema.tables WHERE table_schema = '{schema}'").fetchone()[0]
    if have < size:
        def create(chunk):
            cursor = pyodbc.connect(CONNSTR, autocommit=True).cursor()
            for i in chunk:
                cursor.execute(f"CREATE TABLE IF NOT EXISTS memory.{schema}.t_{i:03d} (a integer, b varchar, c date)")

        with ThreadPoolExecutor(6) as pool:
            list(pool.map(create, [range(size)[k::6] for k in range(6)]))
    return schema


def timed_calls(cursor, schema, table):
    times = []
    for _ in range(REPEAT + 1):
        start = time.monotonic()
        cursor.columns(catalog="memory", schema=schema, table=table)
        rows = cursor.fetchall()
        times.append((time.monotonic() - start) * 1000)
        if len(rows) != 3:
            raise SystemExit(f"catalog_scale: {schema}.{table}: {len(rows)} columns")
    return times[1:]  # the first call warms the server's plan cache


def floor_ms(schema):
    sql = (f"SELECT * FROM memory.information_schema.columns WHERE table_schema = '{schema}' "
           f"AND table_name = '{TABLE}'")
    start = time.monotonic()
    subprocess.run([FLOOR, URL, sql, str(REPEAT)], check=True, capture_output=True)
    return (time.monotonic() - start) * 1000 / REPEAT


def main():
    cursor = pyodbc.connect(CONNSTR, autocommit=True).cursor()
    for size in SIZES:
        schema = create_schema(size)
        escaped = timed_calls(cursor, schema.replace("_", "\\_"), TABLE.replace("_", "\\_"))
        pattern = timed_calls(cursor, schema.replace("_", "\\_"), TABLE)
        print(f"size {size} driver {min(escaped):.1f} {statistics.median(escaped):.1f} "
              f"pattern {min(pattern):.1f} {statistics.median(pattern):.1f} floor {floor_ms(schema):.1f}",
              flush=True)


main()
