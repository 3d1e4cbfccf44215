#!/usr/bin/env bash
# A single-node Trino server on loopback for the integration tests.
#
#   trino-server.sh fetch                         put the pinned release into the cache (no server)
#   trino-server.sh start  [STATE_DIR [PROFILE]]  start a server, or reuse the one already running there
#   trino-server.sh stop   [STATE_DIR]            stop it (fine when none runs)
#   trino-server.sh status [STATE_DIR]            exit 0 and print the URL when it runs, 3 when not
#
# STATE_DIR holds the configuration (etc/), the server's working directory (data/), its logs
# (log/), its process id and trino.env (TRINO_URL, TRINO_PORT, TRINO_VERSION, TRINO_PROFILE, and
# for the HTTPS listener TRINO_HTTPS_PORT, TRINO_HTTPS_URL and TRINO_CA) that the tests read. The
# server also listens on HTTPS with a certificate for "localhost" from a test CA that tls-certs.sh
# makes in STATE_DIR/tls/ (made once, kept across restarts).
#
# PROFILE (default "plain") is a variant of the configuration: a shell function profile_NAME
# below that adds to it. Each variant runs in a state folder of its own.
#
# The release is assembled from its jars on Maven Central, fetched with Maven: the registry our
# machines reach serves Trino's jars but not the server tarball nor the plugin zips. The server
# jars go to lib/, each connector with its runtime dependencies to plugin/<name>/. Those jars lack
# the service file that the plugin zips carry, so a tiny jar per plugin supplies it, and a
# two-line main class replaces trino-server-main (also not served).
#
# Environment:
#   NIMBUSWAY_CACHE_DIR            cache root (default ${XDG_CACHE_HOME:-~/.cache}/nimbusway)
#   NIMBUSWAY_TRINO_STATE          STATE_DIR when not given (default ${XDG_STATE_HOME:-~/.local/state}/nimbusway/trino)
#   NIMBUSWAY_JAVA_HOME, JAVA_HOME JDKs tried before those under /usr/lib/jvm and the one on PATH
#   NIMBUSWAY_TRINO_PORT           port to listen on (default: a free one chosen at start)
#   NIMBUSWAY_TRINO_HTTPS_PORT     HTTPS port (default: a free one chosen at start)
#   NIMBUSWAY_TRINO_START_TIMEOUT  seconds to wait for the server to finish starting (default 180)
#   NIMBUSWAY_KDC_STATE            profile "auth": the state folder of kdc-server.sh; the server then
#                                  accepts Kerberos too, with that test realm's service keytab
set -euo pipefail

TRINO_VERSION=483
# catalog name, Maven artifact, plugin class
PLUGINS=(
  "tpch   trino-tpch   io.trino.plugin.tpch.TpchPlugin"
  "memory trino-memory io.trino.plugin.memory.MemoryPlugin"
)
HEAP=2G
MAIN_CLASS=NimbuswayTrinoServer
# The password authenticator of the "auth" profile, a test plugin compiled here against trino-spi
# (Maven Central does not serve Trino's password-file plugin). Test infrastructure only.
PASSWORD_PLUGIN=nimbusway-test-password
PASSWORD_AUTHENTICATOR=nimbusway-test-users
DEPENDENCY_PLUGIN=org.apache.maven.plugins:maven-dependency-plugin:3.8.1

HOME="${HOME:-$(getent passwd "$(id -u)" | cut -d: -f6)}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
cache_root="${NIMBUSWAY_CACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/nimbusway}/trino"
cache="$cache_root/$TRINO_VERSION"

log() { echo "trino-server: $*" >&2; }
die() { log "$*"; exit 1; }

java_feature() { # JAVA_HOME -> feature version (25 for 25.0.3, 8 for 1.8.0), empty when unknown
  local v=""
  if [ -f "$1/release" ]; then
    v=$(sed -n 's/^JAVA_VERSION="\([^"]*\)".*/\1/p' "$1/release")
  fi
  if [ -z "$v" ]; then
    v=$("$1/bin/java" -XshowSettings:properties -version 2>&1 |
        sed -n 's/^ *java\.spec[a-z]*\.version = //p') || true
  fi
  v=${v#1.}
  echo "${v%%[.+-]*}"
}

# Prints the first JDK (with javac) of at least the given feature version: the ones named by the
# environment first, then those under /usr/lib/jvm, then the one on PATH.
find_jdk() {
  local need=$1 d f seen=" " candidates=()
  [ -n "${NIMBUSWAY_JAVA_HOME:-}" ] && candidates+=("$NIMBUSWAY_JAVA_HOME")
  [ -n "${JAVA_HOME:-}" ] && candidates+=("$JAVA_HOME")
  if [ -d /usr/lib/jvm ]; then
    while IFS= read -r d; do candidates+=("$d"); done < <(ls -d /usr/lib/jvm/*/ 2>/dev/null | sort -rV)
  fi
  if command -v javac >/dev/null; then
    candidates+=("$(dirname "$(dirname "$(readlink -f "$(command -v javac)")")")")
  fi
  for d in "${candidates[@]}"; do
    d=$(readlink -f "$d") || continue
    case "$seen" in *" $d "*) continue ;; esac
    seen+="$d "
    [ -x "$d/bin/java" ] && [ -x "$d/bin/javac" ] || continue
    f=$(java_feature "$d")
    if [ -n "$f" ] && [ "$f" -ge "$need" ]; then
      echo "$d"
      return 0
    fi
  done
  return 1
}

require_jdk() {
  local need=$1
  find_jdk "$need" || die "Trino $TRINO_VERSION needs a JDK $need or newer (java and javac); none found in" \
    "NIMBUSWAY_JAVA_HOME, JAVA_HOME, /usr/lib/jvm or PATH. Install one (e.g. Temurin $need) and set JAVA_HOME to it."
}

# Copies an artifact and its runtime dependencies into a directory with Maven.
maven_copy() { # artifact-id target-dir work-dir
  local artifact=$1 target=$2 work=$3
  mkdir -p "$work" "$target"
  cat > "$work/pom.xml" <<EOF
<project xmlns="http://maven.apache.org/POM/4.0.0">
  <modelVersion>4.0.0</modelVersion>
  <groupId>nimbusway.test</groupId>
  <artifactId>trino-$artifact</artifactId>
  <version>1</version>
  <packaging>pom</packaging>
  <!-- Trino's own build pins its dependencies' versions: resolve with the same pins. -->
  <dependencyManagement>
    <dependencies>
      <dependency>
        <groupId>io.trino</groupId>
        <artifactId>trino-root</artifactId>
        <version>$TRINO_VERSION</version>
        <type>pom</type>
        <scope>import</scope>
      </dependency>
    </dependencies>
  </dependencyManagement>
  <dependencies>
    <dependency>
      <groupId>io.trino</groupId>
      <artifactId>$artifact</artifactId>
      <version>$TRINO_VERSION</version>
    </dependency>
  </dependencies>
</project>
EOF
  local args=(-B -q -f "$work/pom.xml" "$DEPENDENCY_PLUGIN:copy-dependencies"
              -DincludeScope=runtime -DoutputDirectory="$target")
  # A failed download is remembered by Maven for a day; the second try (-U) asks again.
  mvn "${args[@]}" > "$work/maven.log" 2>&1 || mvn -U "${args[@]}" > "$work/maven.log" 2>&1 || {
    tail -n 40 "$work/maven.log" >&2
    die "Maven could not fetch io.trino:$artifact:$TRINO_VERSION (log above)"
  }
}

# Whether the cache lacks a part: the server with its main class, or one of the plugins.
fetch_needed() {
  local entry name artifact class
  [ -f "$cache/java-feature" ] || return 0
  for entry in "${PLUGINS[@]}"; do
    read -r name artifact class <<< "$entry"
    [ -d "$cache/plugin/$name" ] || return 0
  done
  [ -d "$cache/plugin/$PASSWORD_PLUGIN" ] || return 0
  return 1
}

# The test password authenticator: its configuration's properties "user.NAME=PASSWORD" are the
# users it accepts.
build_password_plugin() { # jdk staging
  local jdk=$1 src="$2/maven/$PASSWORD_PLUGIN" out="$2/plugin/$PASSWORD_PLUGIN"
  mkdir -p "$src/nimbusway/test" "$src/classes/META-INF/services" "$out"
  cat > "$src/nimbusway/test/TestPasswordPlugin.java" <<JAVA
package nimbusway.test;

import io.trino.spi.Plugin;
import io.trino.spi.security.AccessDeniedException;
import io.trino.spi.security.BasicPrincipal;
import io.trino.spi.security.PasswordAuthenticator;
import io.trino.spi.security.PasswordAuthenticatorFactory;
import java.security.Principal;
import java.util.List;
import java.util.Map;

public final class TestPasswordPlugin implements Plugin {
    @Override
    public Iterable<PasswordAuthenticatorFactory> getPasswordAuthenticatorFactories() {
        return List.of(new PasswordAuthenticatorFactory() {
            @Override
            public String getName() { return "$PASSWORD_AUTHENTICATOR"; }

            @Override
            public PasswordAuthenticator create(Map<String, String> config) {
                return new PasswordAuthenticator() {
                    @Override
                    public Principal createAuthenticatedPrincipal(String user, String password) {
                        if (password.equals(config.get("user." + user))) {
                            return new BasicPrincipal(user);
                        }
                        throw new AccessDeniedException("Invalid credentials");
                    }
                };
            }
        });
    }
}
JAVA
  "$jdk/bin/javac" -nowarn -XDsuppressNotes -cp "$cache/lib/*" -d "$src/classes" "$src/nimbusway/test/TestPasswordPlugin.java"
  echo "nimbusway.test.TestPasswordPlugin" > "$src/classes/META-INF/services/io.trino.spi.Plugin"
  "$jdk/bin/jar" cf "$out/$PASSWORD_PLUGIN.jar" -C "$src/classes" .
  mv "$out" "$cache/plugin/$PASSWORD_PLUGIN"
}

fetch() {
  fetch_needed || return 0
  command -v mvn >/dev/null || die "Maven (mvn) is needed to fetch Trino: run scripts/install-deps.sh"
  command -v python3 >/dev/null || die "python3 is needed: run scripts/install-deps.sh"
  mkdir -p "$cache/plugin"
  # Several checkouts may run their tests at once: one fetches, the others wait and reuse it.
  exec 8> "$cache_root/.fetch.lock"
  flock 8
  if ! fetch_needed; then exec 8>&-; return 0; fi
  rm -rf "$cache_root"/.staging.*  # left by an interrupted fetch
  local started=$SECONDS staging need jdk entry name artifact class svc
  log "fetching Trino $TRINO_VERSION with Maven into $cache (once per machine)"
  staging=$(mktemp -d "$cache_root/.staging.XXXXXX")

  # Each part moves into the cache only when whole; java-feature marks the server part done.
  if [ ! -f "$cache/java-feature" ]; then
    rm -rf "$cache/lib" "$cache/launcher"
    maven_copy trino-main "$staging/lib" "$staging/maven/server"
    # The release names the Java it needs in its manifest.
    need=$(python3 - "$staging/lib/trino-main-$TRINO_VERSION.jar" <<'EOF'
import sys, zipfile
for line in zipfile.ZipFile(sys.argv[1]).read("META-INF/MANIFEST.MF").decode().splitlines():
    if line.startswith("Java-Version:"):
        print(line.split(":", 1)[1].strip())
EOF
)
    [ -n "$need" ] || die "trino-main $TRINO_VERSION does not name the Java version it needs"
    jdk=$(require_jdk "$need")
    mkdir -p "$staging/launcher"
    cat > "$staging/maven/$MAIN_CLASS.java" <<EOF
public final class $MAIN_CLASS {
    public static void main(String[] args) { new io.trino.server.Server().start(args[0]); }
}
EOF
    "$jdk/bin/javac" -nowarn -cp "$staging/lib/*" -d "$staging/launcher" "$staging/maven/$MAIN_CLASS.java"
    mv "$staging/lib" "$staging/launcher" "$cache/"
    echo "$need" > "$cache/java-feature"
  fi

  jdk=$(require_jdk "$(cat "$cache/java-feature")")
  for entry in "${PLUGINS[@]}"; do
    read -r name artifact class <<< "$entry"
    [ -d "$cache/plugin/$name" ] && continue
    maven_copy "$artifact" "$staging/plugin/$name" "$staging/maven/$name"
    svc="$staging/maven/$name/service"
    mkdir -p "$svc/META-INF/services"
    echo "$class" > "$svc/META-INF/services/io.trino.spi.Plugin"
    "$jdk/bin/jar" cf "$staging/plugin/$name/$artifact-services.jar" -C "$svc" META-INF
    mv "$staging/plugin/$name" "$cache/plugin/$name"
  done
  [ -d "$cache/plugin/$PASSWORD_PLUGIN" ] || build_password_plugin "$jdk" "$staging"

  rm -rf "$staging"
  exec 8>&-
  log "fetched Trino $TRINO_VERSION in $((SECONDS - started)) s ($(du -sh "$cache" | cut -f1))"
}

# --- a running server ---------------------------------------------------------------------------

state_dir() {
  local d="${1:-${NIMBUSWAY_TRINO_STATE:-${XDG_STATE_HOME:-$HOME/.local/state}/nimbusway/trino}}"
  mkdir -p "$d"
  (cd "$d" && pwd)
}

# The process id in the state directory, when that process is still our server for it.
running_pid() {
  local state=$1 pid
  [ -f "$state/trino.pid" ] || return 1
  pid=$(cat "$state/trino.pid")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -qF -- "-Dconfig=$state/etc/config.properties" || return 1
  echo "$pid"
}

server_ready() { # url
  curl --noproxy '*' -fsS --max-time 5 "$1/v1/info" 2>/dev/null | grep -q '"starting" *: *false'
}

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# --- profiles: each adds to the configuration write_config has written ------------------------
# A profile function may append to $state/etc/config.properties, write files of its own under
# $state (etc/ is made anew at every start), add JVM options to PROFILE_JVM_OPTIONS and KEY=value
# lines to $state/profile.env, which trino.env takes over for the tests.
PROFILE_JVM_OPTIONS=()

profile_plain() { :; }

# Password and JWT authentication on the HTTPS listener; the HTTP listener stays open without
# authentication. The users and passwords of the test authenticator and the private key that signs
# the tests' tokens (RSA, made once per state folder) are named in trino.env.
AUTH_USER=ldapuser
AUTH_PASSWORD='ldap:SECRET pw'
profile_auth() { # state
  local state=$1 jwt="$1/jwt"
  if [ ! -f "$jwt/private.pem" ] || [ ! -f "$jwt/public.pem" ]; then
    rm -rf "$jwt"
    mkdir -p "$jwt"
    chmod 700 "$jwt"
    openssl genpkey -algorithm RSA -pkeyopt rsa_keygen_bits:2048 -out "$jwt/private.pem" 2>/dev/null
    openssl pkey -in "$jwt/private.pem" -pubout -out "$jwt/public.pem"
  fi
  # Kerberos beside them with the test realm: HTTP/localhost from the realm's service keytab. Java
  # reads the realm's krb5.conf from http.authentication.krb5.config (it ignores KRB5_CONFIG), and
  # only accepts tickets, so the KDC itself is not needed to start. The principal's realm is cut
  # off: current_user is the bare user name.
  local types=PASSWORD,JWT kdc=${NIMBUSWAY_KDC_STATE:-}
  if [ -n "$kdc" ]; then
    [ -f "$kdc/service.keytab" ] && [ -f "$kdc/krb5.conf" ] ||
      die "no test realm in $kdc (is the kdc fixture running?)"
    types=$types,KERBEROS
    cat >> "$state/etc/config.properties" <<EOF
http-server.authentication.krb5.service-name=HTTP
http-server.authentication.krb5.principal-hostname=localhost
http-server.authentication.krb5.keytab=$kdc/service.keytab
http.authentication.krb5.config=$kdc/krb5.conf
http-server.authentication.krb5.user-mapping.pattern=(.*)@.*
EOF
  fi
  cat >> "$state/etc/config.properties" <<EOF
http-server.authentication.type=$types
http-server.authentication.allow-insecure-over-http=true
http-server.authentication.jwt.key-file=$jwt/public.pem
password-authenticator.config-files=$state/etc/password-authenticator.properties
internal-communication.shared-secret=$(openssl rand -hex 32)
EOF
  cat > "$state/etc/password-authenticator.properties" <<EOF
password-authenticator.name=$PASSWORD_AUTHENTICATOR
user.$AUTH_USER=$AUTH_PASSWORD
EOF
  chmod 600 "$state/etc/password-authenticator.properties"
  printf 'TRINO_AUTH_USER=%s\nTRINO_AUTH_PASSWORD=%s\nTRINO_JWT_KEY=%s\nTRINO_KERBEROS_KEYTAB=%s\n' \
    "$AUTH_USER" "$AUTH_PASSWORD" "$jwt/private.pem" "${kdc:+$kdc/service.keytab}" > "$state/profile.env"
}

write_config() { # state port https-port
  local state=$1 port=$2 https_port=$3 entry name artifact class
  # A fresh server each time: no logs or data of an earlier one.
  rm -rf "$state/etc" "$state/data" "$state/log"
  mkdir -p "$state/etc/catalog" "$state/data" "$state/log"
  # Finished queries stay in the server's memory for query.min-expire-age (15 minutes by default):
  # the thread tests run thousands a minute, and repeated runs of them filled the heap. The tests
  # look a query up within seconds of its end.
  cat > "$state/etc/config.properties" <<EOF
coordinator=true
node-scheduler.include-coordinator=true
node.environment=nimbusway_test
node.bind-ip=127.0.0.1
node.internal-address=127.0.0.1
http-server.http.port=$port
http-server.https.enabled=true
http-server.https.port=$https_port
http-server.https.keystore.path=$state/tls/trino.pem
discovery.uri=http://127.0.0.1:$port
plugin.dir=$cache/plugin
catalog.config-dir=$state/etc/catalog
log.path=$state/log/server.log
log.enable-console=false
query.min-expire-age=3m
EOF
  for entry in "${PLUGINS[@]}"; do
    read -r name artifact class <<< "$entry"
    echo "connector.name=$name" > "$state/etc/catalog/$name.properties"
  done
  : > "$state/profile.env"
  "profile_$PROFILE" "$state"
}

stop_server() { # state
  local state=$1 pid i
  if pid=$(running_pid "$state"); then
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 150; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
      log "server $pid did not stop in 30 s; killing it"
      kill -9 "$pid" 2>/dev/null || true
    fi
    log "stopped the server (pid $pid)"
  fi
  rm -f "$state/trino.pid" "$state/trino.env"
}

# Starts java and waits until the server has finished starting.
# Returns 0 when it is ready, 1 when it exited, 2 when it took too long (then it is stopped).
launch() { # state jdk port https-port
  local state=$1 jdk=$2 port=$3 https_port=$4 pid started=$SECONDS timeout=${NIMBUSWAY_TRINO_START_TIMEOUT:-180}
  local url="http://127.0.0.1:$port"
  write_config "$state" "$port" "$https_port"
  # Its own session, so that the test runner's clean-up of the starting process leaves it alone.
  (cd "$state/data" && exec setsid "$jdk/bin/java" \
      -Xmx$HEAP -XX:+ExitOnOutOfMemoryError -XX:-OmitStackTraceInFastThrow \
      -XX:ReservedCodeCacheSize=256M -XX:+EnableDynamicAgentLoading -Djdk.attach.allowAttachSelf=true \
      --add-modules=jdk.incubator.vector --enable-native-access=ALL-UNNAMED \
      --sun-misc-unsafe-memory-access=allow -Dfile.encoding=UTF-8 \
      -Dconfig="$state/etc/config.properties" ${PROFILE_JVM_OPTIONS[@]+"${PROFILE_JVM_OPTIONS[@]}"} \
      -cp "$cache/launcher:$cache/lib/*" $MAIN_CLASS "$TRINO_VERSION" \
      > "$state/log/console.log" 2>&1 < /dev/null 8>&- 9>&-) &
  pid=$!
  echo "$pid" > "$state/trino.pid"
  log "starting Trino $TRINO_VERSION with $jdk on $url (pid $pid)"
  until server_ready "$url"; do
    if ! kill -0 "$pid" 2>/dev/null; then
      rm -f "$state/trino.pid"
      return 1
    fi
    if ((SECONDS - started >= timeout)); then
      tail -n 30 "$state/log/console.log" "$state/log/server.log" >&2 || true
      stop_server "$state"
      return 2
    fi
    sleep 0.5
  done
  {
    printf 'TRINO_URL=%s\nTRINO_PORT=%s\nTRINO_VERSION=%s\nTRINO_PROFILE=%s\n' "$url" "$port" "$TRINO_VERSION" "$PROFILE"
    printf 'TRINO_HTTPS_PORT=%s\nTRINO_HTTPS_URL=%s\nTRINO_CA=%s\n' \
      "$https_port" "https://localhost:$https_port" "$state/tls/ca.pem"
    cat "$state/profile.env"
  } > "$state/trino.env"
  log "started in $((SECONDS - started)) s"
  echo "$url"
}

start_server() { # state
  local state=$1 pid url need jdk attempt status
  if pid=$(running_pid "$state") && [ -f "$state/trino.env" ]; then
    url=$(sed -n 's/^TRINO_URL=//p' "$state/trino.env")
    if grep -qx "TRINO_VERSION=$TRINO_VERSION" "$state/trino.env" && grep -qx "TRINO_PROFILE=$PROFILE" "$state/trino.env" &&
      { [ "$PROFILE" != auth ] ||
        grep -qx "TRINO_KERBEROS_KEYTAB=${NIMBUSWAY_KDC_STATE:+$NIMBUSWAY_KDC_STATE/service.keytab}" "$state/trino.env"; } &&
      grep -q "^TRINO_HTTPS_PORT=" "$state/trino.env" &&
      server_ready "$url"; then
      log "reusing the server at $url (pid $pid)"
      echo "$url"
      return 0
    fi
  fi
  stop_server "$state"

  fetch
  "$here/tls-certs.sh" server "$state/tls" trino
  need=$(cat "$cache/java-feature")
  jdk=$(require_jdk "$need")
  for attempt in 1 2 3; do
    status=0
    launch "$state" "$jdk" "${NIMBUSWAY_TRINO_PORT:-$(free_port)}" "${NIMBUSWAY_TRINO_HTTPS_PORT:-$(free_port)}" ||
      status=$?
    case $status in
      0) return 0 ;;
      2) die "the server did not finish starting within ${NIMBUSWAY_TRINO_START_TIMEOUT:-180} s (logs above, in $state)" ;;
    esac
    # Another program may have taken the free port between our look and the server's bind.
    if [ -n "${NIMBUSWAY_TRINO_PORT:-}" ] || ! grep -qs 'Address already in use' "$state/log/"*; then
      break
    fi
    log "the port was taken meanwhile; trying another"
  done
  tail -n 30 "$state/log/console.log" "$state/log/server.log" >&2 || true
  die "the server exited while starting (logs above, in $state)"
}

command=${1:-}
[ $# -gt 0 ] && shift
case "$command" in
  fetch)
    fetch
    ;;
  start | stop | status)
    state=$(state_dir "${1:-}")
    PROFILE=${2:-plain}
    declare -F "profile_$PROFILE" >/dev/null || die "unknown profile $PROFILE"
    # One start or stop at a time per state directory.
    exec 9> "$state/.lock"
    flock 9
    case "$command" in
      start) start_server "$state" ;;
      stop) stop_server "$state" ;;
      status)
        if pid=$(running_pid "$state") && [ -f "$state/trino.env" ]; then
          url=$(sed -n 's/^TRINO_URL=//p' "$state/trino.env")
          echo "running: $url (pid $pid)"
        else
          echo "not running"
          exit 3
        fi
        ;;
    esac
    ;;
  *)
    echo "usage: $0 fetch | start [STATE_DIR [PROFILE]] | stop [STATE_DIR] | status [STATE_DIR]" >&2
    exit 2
    ;;
esac
