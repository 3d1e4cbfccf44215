#!/usr/bin/env bash
# The servers of the transport tests beside the test Trino, on free loopback ports:
#
#   transport-servers.sh start STATE_DIR TRINO_STATE_DIR
#   transport-servers.sh stop  STATE_DIR
#
# start makes certificates of the Trino CA (tls-certs.sh) in STATE_DIR/tls, then runs
# transport_servers.py (a CRL server and TLS listeners that forward to Trino's HTTPS port: "good"
# and "revoked" with a CRL distribution point on the CRL server, "stalled" whose list never comes,
# "tls12" speaking TLS 1.2 at most, "mtls" requiring a client certificate) and tinyproxy with
# BasicAuth (on ::1 too when the machine has IPv6), logging the requests it forwards to
# STATE_DIR/tinyproxy.log, plus TLS fronts of tinyproxy (HTTPS proxies): "proxytls" with a certificate
# of the CA for localhost, "proxycrl" with the "good" certificate (which names a revocation list) and
# "proxyself" with a self-signed certificate for localhost and 127.0.0.1 that no CA vouches for.
# STATE_DIR/transport.env names every port and file.
# Another listener is one more "tls=NAME,PORT,TARGET[,options]" argument of transport_servers.py.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
PROXY_USER=nimbusway
PROXY_PASSWORD=proxy-pw-SECRET
CLIENT_KEY_PASSWORD=client-key-SECRET

log() { echo "transport-servers: $*" >&2; }
die() { log "$*"; exit 1; }

stop_pid_file() { # file
  local pid i
  [ -f "$1" ] || return 0
  pid=$(cat "$1")
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$1"
}

stop() { # state
  stop_pid_file "$1/servers.pid"
  stop_pid_file "$1/tinyproxy.pid"
  rm -f "$1/transport.env"
}

# n free loopback ports, all different.
free_ports() {
  python3 - "$1" <<'EOF'
import socket, sys
sockets = [socket.socket() for _ in range(int(sys.argv[1]))]
for s in sockets:
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in sockets))
EOF
}

wait_for_port() { # port what
  local i
  for ((i = 0; i < 100; i++)); do
    if python3 -c "import socket,sys; socket.create_connection(('127.0.0.1', int(sys.argv[1])), 1)" "$1" 2>/dev/null; then
      return 0
    fi
    sleep 0.1
  done
  die "$2 does not listen on port $1"
}

start() { # state trino-state
  local state=$1 trino=$2 tls crl good revoked stalled tls12 mtls proxytls proxycrl proxyself proxy trino_port ca
  local ipv6=0
  [ -f "$trino/trino.env" ] || die "$trino/trino.env is missing (is the trino fixture running?)"
  command -v tinyproxy >/dev/null || die "tinyproxy is missing: run scripts/install-deps.sh"
  trino_port=$(sed -n 's/^TRINO_HTTPS_PORT=//p' "$trino/trino.env")
  ca=$(sed -n 's/^TRINO_CA=//p' "$trino/trino.env")
  stop "$state"
  tls="$state/tls"
  rm -rf "$tls"
  mkdir -p "$tls"
  chmod 700 "$tls"
  cp "$(dirname "$ca")/ca.pem" "$(dirname "$ca")/ca.key" "$tls/"
  read -r crl good revoked stalled tls12 mtls proxytls proxycrl proxyself proxy <<< "$(free_ports 10)"

  local certs="$here/tls-certs.sh"
  "$certs" server "$tls" good "http://127.0.0.1:$crl/ca.crl"
  "$certs" server "$tls" revoked "http://127.0.0.1:$crl/ca.crl"
  "$certs" server "$tls" stalled "http://127.0.0.1:$crl/stall.crl"
  "$certs" server "$tls" listener
  "$certs" selfsigned "$tls" proxyself "DNS:localhost,IP:127.0.0.1"
  "$certs" client "$tls" odbc-client "$CLIENT_KEY_PASSWORD"
  "$certs" crl "$tls" "$tls/ca.crl" revoked

  : > "$state/tinyproxy.log"
  if python3 -c "import socket; socket.socket(socket.AF_INET6).bind(('::1', $proxy))" 2>/dev/null; then
    ipv6=1
  fi
  cat > "$state/tinyproxy.conf" <<EOF
Port $proxy
Listen 127.0.0.1
$([ "$ipv6" = 1 ] && printf 'Listen ::1\nAllow ::1')
Timeout 60
LogFile "$state/tinyproxy.log"
LogLevel Info
MaxClients 50
Allow 127.0.0.1
BasicAuth $PROXY_USER $PROXY_PASSWORD
DisableViaHeader Yes
EOF
  chmod 600 "$state/tinyproxy.conf"
  (exec setsid tinyproxy -d -c "$state/tinyproxy.conf" > "$state/tinyproxy.out" 2>&1 < /dev/null 8>&- 9>&-) &
  echo $! > "$state/tinyproxy.pid"
  wait_for_port "$proxy" tinyproxy

  rm -f "$tls/servers.ready"
  (exec setsid python3 "$here/transport_servers.py" "$tls" "$tls/ca.pem" "crl=$crl" \
      "tls=good,$good,127.0.0.1:$trino_port,target_tls" "tls=revoked,$revoked,127.0.0.1:$trino_port,target_tls" \
      "tls=stalled,$stalled,127.0.0.1:$trino_port,target_tls" \
      "tls=listener,$tls12,127.0.0.1:$trino_port,tls12,target_tls" \
      "tls=listener,$mtls,127.0.0.1:$trino_port,client,target_tls" "tls=listener,$proxytls,127.0.0.1:$proxy" \
      "tls=good,$proxycrl,127.0.0.1:$proxy" "tls=proxyself,$proxyself,127.0.0.1:$proxy" \
      > "$state/servers.log" 2>&1 < /dev/null 8>&- 9>&-) &
  echo $! > "$state/servers.pid"
  local i
  for ((i = 0; i < 100; i++)); do
    [ -f "$tls/servers.ready" ] && break
    kill -0 "$(cat "$state/servers.pid")" 2>/dev/null || { cat "$state/servers.log" >&2; die "the listeners exited"; }
    sleep 0.1
  done
  [ -f "$tls/servers.ready" ] || die "the listeners did not start"

  cat > "$state/transport.env" <<EOF
CA=$tls/ca.pem
CRL_PORT=$crl
GOOD_PORT=$good
REVOKED_PORT=$revoked
STALLED_PORT=$stalled
TLS12_PORT=$tls12
MTLS_PORT=$mtls
MTLS_CLIENTS=$tls/listener.clients
CLIENT_CERT=$tls/odbc-client.crt
CLIENT_KEY=$tls/odbc-client.key
CLIENT_KEY_PASSWORD=$CLIENT_KEY_PASSWORD
PROXY_PORT=$proxy
PROXY_TLS_PORT=$proxytls
PROXY_CRL_PORT=$proxycrl
PROXY_SELF_PORT=$proxyself
PROXY_SELF_CERT=$tls/proxyself.crt
PROXY_IPV6=$ipv6
PROXY_USER=$PROXY_USER
PROXY_PASSWORD=$PROXY_PASSWORD
PROXY_LOG=$state/tinyproxy.log
EOF
  log "CRL server on $crl, TLS listeners, tinyproxy on $proxy (state $state)"
}

command=${1:-}
state=${2:-}
[ -n "$state" ] || die "usage: $0 start STATE_DIR TRINO_STATE_DIR | stop STATE_DIR"
mkdir -p "$state"
state=$(cd "$state" && pwd)
exec 9> "$state/.lock"
flock 9
case "$command" in
  start) start "$state" "${3:?the Trino state folder}" ;;
  stop) stop "$state" ;;
  *) die "unknown command $command" ;;
esac
