#!/usr/bin/env bash
# Registers the freshly built driver with unixODBC in a private folder of the build tree and writes
# a DSN for the test Trino server, never touching /etc/odbcinst.ini or ~/.odbc.ini.
#   odbc-register.sh <trino state dir> <odbc folder> <driver library>
# Tests then run with ODBCSYSINI=<odbc folder> ODBCINSTINI=odbcinst.ini ODBCINI=<odbc folder>/odbc.ini
# NIMBUSWAYINI=<odbc folder>/nimbuswayodbc.ini (set by corvo_add_odbc_test).
set -euo pipefail

state=$1
folder=$2
driver=$3

if [ ! -f "$state/trino.env" ]; then
  echo "odbc-register: $state/trino.env is missing (is the trino fixture running?)" >&2
  exit 1
fi
port=$(sed -n 's/^TRINO_PORT=//p' "$state/trino.env")
if [ ! -f "$driver" ]; then
  echo "odbc-register: the driver $driver is not built" >&2
  exit 1
fi

mkdir -p "$folder/log"
cat > "$folder/odbcinst.ini" <<INI
[Nimbusway Trino]
Description=Nimbusway ODBC driver for Trino (build tree)
Driver=$driver
Setup=$driver
UsageCount=1
INI
cat > "$folder/odbc.ini" <<INI
[NimbuswayTrino]
Description=The test Trino server of the integration tests
Driver=Nimbusway Trino
Host=127.0.0.1
Port=$port
Catalog=tpch
Schema=tiny
UID=test
INI
# The driver-wide settings of the tests: the driver log goes to the build tree.
cat > "$folder/nimbuswayodbc.ini" <<INI
[Driver]
LogLevel=0
LogPath=$folder/log
INI
echo "odbc-register: driver $driver, DSN NimbuswayTrino on port $port in $folder"
