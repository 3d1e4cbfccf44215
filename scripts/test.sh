#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, then the integration tests against a real
# Trino server that the test harness downloads (cached) and starts on loopback.
# SANITIZE=1 then also builds with AddressSanitizer and UndefinedBehaviorSanitizer into
# BUILD_DIR-sanitize (default build-sanitize) and runs the unit tests there.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/build.sh"
build="${BUILD_DIR:-$root/build}"
(cd "$build" && ctest --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600)

if [ "${SANITIZE:-0}" = "1" ]; then
  sanitized="${build}-sanitize"
  BUILD_DIR="$sanitized" "$root/scripts/build.sh" -DCORVO_SANITIZE=address,undefined
  cd "$sanitized"
  ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" \
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}" \
    ctest -L unit --output-on-failure -j "${JOBS:-$(nproc)}" --timeout 600
fi
