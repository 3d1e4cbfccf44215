#!/usr/bin/env bash
# The main job: set up, build the driver, start the local Trino server of the tests, register the
# driver with unixODBC in a private folder of the build tree and run a few queries through isql.
#
#   KEEP_SERVER=1  leave the Trino server running afterwards (stop it with the command printed)
#   BUILD_DIR      the build tree (default build/)
#
# Nothing is written outside the build tree and the Trino download cache (~/.cache/nimbusway):
# /etc/odbcinst.ini, /etc/odbc.ini and ~/.odbc.ini stay as they are.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
build="$(cd "$build" && pwd)"
lib="$build/lib/libnimbuswayodbc.so"
state="$build/run/trino"
odbc="$build/run/odbc"
server="$root/Tests/Integration/trino-server.sh"

echo
echo "Built: $lib"
echo "Starting the local Trino server (first run: downloads and caches the release)..."
"$server" start "$state" >/dev/null
if [ "${KEEP_SERVER:-0}" != 1 ]; then
  trap '"$server" stop "$state" >/dev/null 2>&1 || true; echo "Trino server stopped."' EXIT
fi
url=$(sed -n 's/^TRINO_URL=//p' "$state/trino.env")
echo "Trino runs at $url"

"$root/Tests/Integration/odbc-register.sh" "$state" "$odbc" "$lib"
export ODBCSYSINI="$odbc" ODBCINSTINI=odbcinst.ini ODBCINI="$odbc/odbc.ini" \
       NIMBUSWAYINI="$odbc/nimbuswayodbc.ini"

query() { # title, SQL: runs one statement through isql against the DSN and shows the table
  echo
  echo "== $1"
  echo "   $2"
  echo "$2" | isql -b -v NimbuswayTrino
}
query "The nation table (tpch.tiny)" \
  "SELECT nationkey, name, regionkey FROM tpch.tiny.nation ORDER BY nationkey"
query "An aggregate over the 6 million rows of tpch.sf1.lineitem (computed by the server)" \
  "SELECT returnflag, linestatus, count(*) AS lines, sum(quantity) AS qty, round(avg(extendedprice), 2) AS avg_price FROM tpch.sf1.lineitem GROUP BY returnflag, linestatus ORDER BY 1, 2"
query "Types come through converted (decimal, date, varchar, double)" \
  "SELECT orderkey, totalprice, orderdate, orderpriority, CAST(totalprice AS double) / 3 AS third FROM tpch.tiny.orders ORDER BY orderkey LIMIT 5"

cat <<EOF

== Connecting your own tools
The driver is registered as "Nimbusway Trino" and the DSN "NimbuswayTrino" (host 127.0.0.1,
port ${url##*:}, catalog tpch, schema tiny, user test) in $odbc.
Point unixODBC at that folder, then use any ODBC client:

  export ODBCSYSINI=$odbc ODBCINSTINI=odbcinst.ini \\
         ODBCINI=$odbc/odbc.ini NIMBUSWAYINI=$odbc/nimbuswayodbc.ini
  isql -v NimbuswayTrino
  /usr/bin/python3 -c 'import pyodbc; print(pyodbc.connect("DSN=NimbuswayTrino").execute("SELECT 1").fetchall())'
  # or without a DSN:
  #   "Driver=$lib;Host=127.0.0.1;Port=${url##*:};UID=test;Catalog=tpch;Schema=tiny"

To install the driver for real use (odbcinst -i -d, a DSN in odbc.ini), see the README.
EOF
if [ "${KEEP_SERVER:-0}" = 1 ]; then
  echo
  echo "The Trino server keeps running (KEEP_SERVER=1). Stop it with:"
  echo "  $server stop $state"
fi
