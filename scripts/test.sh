#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, then the integration tests against a real
# Trino server that the test harness downloads (cached) and starts on loopback.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
cd "$build"
ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
