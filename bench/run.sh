#!/usr/bin/env bash
# The benchmark: builds the driver and the clients, starts the local Trino server of the tests
# (cached download), registers the driver in the build tree, runs the workloads with each client
# and writes the table to docs/benchmarks.md. Never run by the tests.
#   REPS=3 PY_REPS=1       runs per client (pyodbc apart: one W1 run takes minutes)
#   WORKLOADS=W1,W1t,W2,W3,W4  the workloads to run (W1t: W1 over tpch.tiny, the memory baseline)
#   KEEP_SERVER=1          leave the server running; BUILD_DIR the build tree (default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build.sh"
else
  cmake --build "$build" -j "${JOBS:-3}" --target nimbuswayodbc
fi
build="$(cd "$build" && pwd)"
out="$build/bench"
mkdir -p "$out"
cc -O2 -o "$out/floor" "$root/bench/floor.c" -lcurl
cc -O2 -o "$out/odbc_client" "$root/bench/odbc_client.c" -lodbc

state="$build/run/trino"
odbc="$build/run/odbc"
server="$root/Tests/Integration/trino-server.sh"
"$server" start "$state" >/dev/null
if [ "${KEEP_SERVER:-0}" != 1 ]; then
  trap '"$server" stop "$state" >/dev/null 2>&1 || true' EXIT
fi
url=$(sed -n 's/^TRINO_URL=//p' "$state/trino.env")
"$root/Tests/Integration/odbc-register.sh" "$state" "$odbc" "$build/lib/libnimbuswayodbc.so" >/dev/null
export ODBCSYSINI="$odbc" ODBCINSTINI=odbcinst.ini ODBCINI="$odbc/odbc.ini" \
       NIMBUSWAYINI="$odbc/nimbuswayodbc.ini"
/usr/bin/python3 "$root/bench/bench.py" "$out" "$url" "DSN=NimbuswayTrino" "$root/docs/benchmarks.md"
