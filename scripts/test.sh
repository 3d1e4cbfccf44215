#!/usr/bin/env bash
# Sets up, builds and runs every test: unit tests, then the integration tests against a real
# Trino server that the test harness downloads (cached) and starts on loopback.
# SANITIZE=1 then also builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into
# BUILD_DIR-sanitize (default build-sanitize) and runs the unit tests there; SANITIZE=thread does
# the same with ThreadSanitizer into BUILD_DIR-tsan, the thread cases of the integration tests too,
# and SANITIZE=all both, one after the other.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build}"
jobs="${JOBS:-$(nproc)}"

case "${SANITIZE:-0}" in
  0) sanitized=() ;;
  1 | address,undefined) sanitized=(sanitize:address,undefined) ;;
  thread) sanitized=(tsan:thread) ;;
  all) sanitized=(sanitize:address,undefined tsan:thread) ;;
  *) echo "SANITIZE is 1 (address,undefined), thread or all, not '${SANITIZE}'" >&2; exit 2 ;;
esac

"$root/scripts/build.sh"
(cd "$build" && ctest --output-on-failure -j "$jobs" --timeout 600)

# The sanitizers' options for the tests (a stack with each report of undefined behaviour, the
# ThreadSanitizer suppressions) come with the build: see CORVO_SANITIZE in CMakeLists.txt.
# The ThreadSanitizer build also runs the C programs of threads sharing a connection, and of
# cancels from another thread, against its instrumented driver (with the server they need); the
# AddressSanitizer build the program that exits with calls pending.
for entry in "${sanitized[@]}"; do
  BUILD_DIR="${build}-${entry%%:*}" "$root/scripts/build.sh" -DCORVO_SANITIZE="${entry#*:}"
  (cd "${build}-${entry%%:*}" && ctest -L unit --output-on-failure -j "$jobs" --timeout 600)
  # Both sanitized builds run the program that exits while the driver's threads still work: a use
  # of a static object after the exit destroyed it shows only there.
  if [ "${entry#*:}" = "address,undefined" ]; then
    (cd "${build}-${entry%%:*}" &&
      ctest -R '^integration\.odbc\.threads\.exit_with_pending_calls$' --output-on-failure -j "$jobs" --timeout 600)
  fi
  if [ "${entry#*:}" = "thread" ]; then
    (cd "${build}-${entry%%:*}" &&
      ctest -R '^integration\.odbc\.(threads\.|cancel_at_submission$)' --output-on-failure -j "$jobs" \
        --timeout 600)
  fi
done
