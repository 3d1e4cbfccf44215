#!/usr/bin/env bash
# Installs every Debian package the build and the tests need, and any further packages named as
# arguments (scripts/fuzz.sh adds its compiler). Safe to run again: when everything is present it
# does nothing (no apt-get update either).
set -euo pipefail

PACKAGES=(
  build-essential cmake ninja-build ccache pkg-config git
  libicu-dev libcurl4-openssl-dev libssl-dev libexpat1-dev
  rapidjson-dev libsimdjson-dev libfast-float-dev
  unixodbc unixodbc-dev odbcinst
  libkrb5-dev krb5-user krb5-kdc krb5-admin-server
  libgtest-dev libgmock-dev googletest
  libgtk-3-dev xvfb xauth
  flex bison
  locales
  python3 python3-pip python3-venv python3-pyodbc
  php-cli php-odbc
  maven curl ca-certificates openssl tinyproxy-bin
  "$@"
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The Trino release that the integration tests run (Tests/Integration/trino-server.sh) needs a newer
# JDK than Debian ships; our machines carry Temurin 25 beside Java 17. Nothing to install here, but
# say early when it is missing.
TRINO_JAVA=25
for home in "${JAVA_HOME:-}" /usr/lib/jvm/*; do
  [ -x "$home/bin/javac" ] && [ -f "$home/release" ] || continue
  version=$(sed -n 's/^JAVA_VERSION="\([0-9]*\).*/\1/p' "$home/release")
  if [ -n "$version" ] && [ "$version" -ge "$TRINO_JAVA" ]; then
    exit 0
  fi
done
echo "warning: no JDK $TRINO_JAVA or newer in JAVA_HOME or /usr/lib/jvm; the integration tests" \
     "(Trino server) will fail. Unit tests alone: ctest -L unit" >&2
