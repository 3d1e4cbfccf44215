#!/usr/bin/env bash
# Runs a command on a private X display (Xvfb through xvfb-run), for the tests that show the DSN
# dialogs. Without Xvfb the test is skipped (exit code 77, which CTest reports as skipped).
set -euo pipefail
if ! command -v xvfb-run >/dev/null 2>&1 || ! command -v Xvfb >/dev/null 2>&1; then
  echo "SKIPPED: Xvfb is not installed (Debian packages xvfb and xauth; scripts/install-deps.sh installs them)"
  exit 77
fi
exec xvfb-run --auto-servernum --server-args="-screen 0 1280x1024x24 -nolisten tcp" "$@"
