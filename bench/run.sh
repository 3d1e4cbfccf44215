#!/usr/bin/env bash
# The benchmark: builds the driver and the clients, starts the local Trino server of the tests
# (cached download), registers the driver in the build tree, runs the workloads with each client
# and writes the table to docs/benchmarks.md. Never run by the tests.
#   REPS=3 PY_REPS=1       runs per client (pyodbc apart: one W1 run takes minutes)
#   WORKLOADS=W1,W1t,W2,W3,W4,replay,catalog  what to run (W1t: W1 over tpch.tiny, the memory
#                          baseline; replay: recorded lineitem pages decoded and converted without a
#                          server; catalog: SQLColumns of one table in schemas of 10 to 500 tables)
#   KEEP_SERVER=1          leave the server running; BUILD_DIR the build tree (default build/)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
if [ ! -f "$build/build.ninja" ]; then
  "$root/scripts/build.sh"
else
  cmake --build "$build" -j "${JOBS:-3}" --target nimbuswayodbc
fi
cmake --build "$build" -j "${JOBS:-3}" --target nimbusway-replay
build="$(cd "$build" && pwd)"
out="$build/bench"
mkdir -p "$out"
cc -O2 -o "$out/floor" "$root/bench/floor.c" -lcurl
cc -O2 -o "$out/odbc_client" "$root/bench/odbc_client.c" -lodbc
cc -O2 -o "$out/percall" "$root/bench/percall.c" -ldl -pthread
cc -O2 -o "$out/held_results" "$root/bench/held_results.c" -lodbc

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
# The replay's pages: one query's answers as the server sent them, recorded once.
pages="$out/pages"
if [ ! -f "$pages/done" ]; then
  rm -rf "$pages" && mkdir -p "$pages"
  i=0
  curl -sf -o "$pages/page-000.json" -H 'X-Trino-User: bench' \
       --data "SELECT * FROM tpch.sf1.lineitem LIMIT 100000" "$url/v1/statement"
  while next=$(grep -o '"nextUri":"[^"]*"' "$pages/page-$(printf %03d $i).json" | head -1 | cut -d'"' -f4) &&
        [ -n "$next" ]; do
    i=$((i + 1))
    curl -sf -o "$pages/page-$(printf %03d $i).json" "$next"
  done
  touch "$pages/done"
fi
export REPLAY_BIN="$build/bench/nimbusway-replay" REPLAY_PAGES="$pages"
/usr/bin/python3 "$root/bench/bench.py" "$out" "$url" "DSN=NimbuswayTrino" "$root/docs/benchmarks.md"
