#!/usr/bin/env bash
# The main job: set up, build the driver and show what it can do so far.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
lib="$build/lib/libnimbuswayodbc.so"
echo
echo "Built: $lib"
echo "Exported ODBC entry points so far:"
nm -D --defined-only "$lib" | awk '$2 == "T" { print "  " $3 }' | sort || true
if [ -x "$build/demo/corvo-demo" ]; then
  echo
  "$build/demo/corvo-demo"
fi
