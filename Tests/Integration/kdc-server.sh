#!/usr/bin/env bash
# An MIT Kerberos KDC of a private test realm on a free loopback port.
#
#   kdc-server.sh start  STATE_DIR   make the realm (once per folder) and start krb5kdc, or reuse
#                                    the one already running there
#   kdc-server.sh stop   STATE_DIR   stop it (fine when none runs)
#   kdc-server.sh status STATE_DIR   exit 0 when it runs, 3 when not
#
# STATE_DIR holds everything of the realm: krb5.conf and kdc.conf (KRB5_CONFIG and KRB5_KDC_PROFILE
# point there; the machine's /etc/krb5.conf and /etc/krb5kdc are never read or written), the
# principal database with its stash, the keytabs, the KDC's log, its process id, and kdc.env, which
# the tests read:
#   KDC_REALM, KDC_PORT, KDC_KRB5_CONFIG, KDC_KDC_PROFILE
#   KDC_SERVICE_PRINCIPAL, KDC_SERVICE_KEYTAB  HTTP/localhost and its keytab (the Trino listener's)
#   KDC_PASSWORD_USER, KDC_PASSWORD            a user who signs in with a password
#   KDC_KEYTAB_USER, KDC_USER_KEYTAB           a user who signs in with a keytab
#   KDC_OTHER_SERVICE_PRINCIPAL                a service no test server has the keys of
# The realm, its keys and keytabs are made once and kept across restarts, so that a server still
# holding the service keytab keeps accepting tickets; krb5.conf is written again at every start
# with the new port. Nothing but krb5kdc runs (no kadmind): kadmin.local writes the database.
set -euo pipefail

REALM=NIMBUSWAY.TEST
SERVICE_PRINCIPAL=HTTP/localhost
OTHER_SERVICE_PRINCIPAL=HTTP/elsewhere.invalid
PASSWORD_USER=kerbpw
PASSWORD='krb:SECRET pw-7'
KEYTAB_USER=kerbkt

log() { echo "kdc-server: $*" >&2; }
die() { log "$*"; exit 1; }

for tool in krb5kdc kdb5_util kadmin.local; do
  command -v "$tool" >/dev/null || [ -x "/usr/sbin/$tool" ] ||
    die "$tool is missing: run scripts/install-deps.sh (krb5-kdc, krb5-admin-server)"
done
export PATH="$PATH:/usr/sbin"

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

running_pid() { # state
  local pid
  [ -f "$1/kdc.pid" ] || return 1
  pid=$(cat "$1/kdc.pid")
  [ -n "$pid" ] && [ -r "/proc/$pid/cmdline" ] || return 1
  tr '\0' ' ' < "/proc/$pid/cmdline" | grep -q '^[^ ]*krb5kdc ' || return 1
  echo "$pid"
}

write_krb5_conf() { # state port
  # TCP only (udp_preference_limit 1): a KDC that is down refuses at once instead of letting UDP
  # wait. No DNS: names are taken as written, so that HTTP/localhost is the service's principal.
  cat > "$1/krb5.conf" <<EOF
[libdefaults]
  default_realm = $REALM
  dns_lookup_kdc = false
  dns_lookup_realm = false
  dns_canonicalize_hostname = false
  rdns = false
  udp_preference_limit = 1
  ticket_lifetime = 1d
  forwardable = false
  default_ccache_name = FILE:$1/default.ccache
  default_keytab_name = FILE:$1/no-default.keytab
[realms]
  $REALM = {
    kdc = 127.0.0.1:$2
  }
[domain_realm]
  localhost = $REALM
EOF
}

write_kdc_conf() { # state port
  cat > "$1/kdc.conf" <<EOF
[kdcdefaults]
  kdc_tcp_listen = 127.0.0.1:$2
  kdc_listen = 127.0.0.1:$2
[realms]
  $REALM = {
    database_name = $1/db/principal
    key_stash_file = $1/db/stash
    acl_file = $1/db/kadm5.acl
    max_life = 1d
    max_renewable_life = 7d
    supported_enctypes = aes256-cts-hmac-sha1-96:normal aes128-cts-hmac-sha1-96:normal
  }
[logging]
  kdc = FILE:$1/kdc.log
EOF
}

# The database, the principals and the keytabs; made once per folder.
make_realm() { # state
  local state=$1 kadmin
  [ -f "$state/db/.complete" ] && return 0
  rm -rf "$state/db" "$state"/*.keytab
  mkdir -p "$state/db"
  chmod 700 "$state/db"
  : > "$state/db/kadm5.acl"
  kdb5_util create -s -r "$REALM" -P "$(openssl rand -hex 24)" > "$state/db/create.log" 2>&1 ||
    { cat "$state/db/create.log" >&2; die "kdb5_util could not make the realm"; }
  kadmin() { kadmin.local -r "$REALM" -q "$1" > /dev/null 2>> "$state/db/kadmin.log" || die "kadmin.local: $1"; }
  kadmin "addprinc -randkey $SERVICE_PRINCIPAL"
  kadmin "addprinc -randkey $OTHER_SERVICE_PRINCIPAL"
  kadmin "addprinc +requires_preauth -pw \"$PASSWORD\" $PASSWORD_USER"
  kadmin "addprinc +requires_preauth -randkey $KEYTAB_USER"
  kadmin "ktadd -k $state/service.keytab $SERVICE_PRINCIPAL"
  kadmin "ktadd -k $state/$KEYTAB_USER.keytab $KEYTAB_USER"
  chmod 600 "$state"/*.keytab
  touch "$state/db/.complete"
}

stop_kdc() { # state
  local state=$1 pid i
  if pid=$(running_pid "$state"); then
    kill "$pid" 2>/dev/null || true
    for ((i = 0; i < 50; i++)); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null || true
    log "stopped the KDC (pid $pid)"
  fi
  rm -f "$state/kdc.pid" "$state/kdc.env"
}

kdc_answers() { # state
  # A ticket request for a user who does not exist: only a KDC that answered names the unknown client.
  local answer
  answer=$(KRB5_CONFIG="$1/krb5.conf" KRB5CCNAME="MEMORY:probe" timeout 10 kinit nobody < /dev/null 2>&1) || true
  [[ "$answer" == *"not found in Kerberos database"* ]]
}

start_kdc() { # state
  local state=$1 pid port i
  if pid=$(running_pid "$state") && [ -f "$state/kdc.env" ] && kdc_answers "$state"; then
    log "reusing the KDC of $state (pid $pid)"
    return 0
  fi
  stop_kdc "$state"
  export KRB5_CONFIG="$state/krb5.conf" KRB5_KDC_PROFILE="$state/kdc.conf"
  port=$(free_port)
  write_krb5_conf "$state" "$port"
  write_kdc_conf "$state" "$port"
  make_realm "$state"
  # In the foreground of its own session (-n), so that the test runner's clean-up of this script
  # leaves it alone and its process id is the one recorded.
  setsid krb5kdc -n -r "$REALM" > "$state/kdc.console.log" 2>&1 < /dev/null 9>&- &
  pid=$!
  echo "$pid" > "$state/kdc.pid"
  for ((i = 0; i < 100; i++)); do
    kdc_answers "$state" && break
    kill -0 "$pid" 2>/dev/null || { tail -n 20 "$state/kdc.console.log" "$state/kdc.log" >&2 || true; die "krb5kdc exited"; }
    sleep 0.1
  done
  kdc_answers "$state" || { stop_kdc "$state"; die "krb5kdc does not answer on port $port"; }
  cat > "$state/kdc.env" <<EOF
KDC_REALM=$REALM
KDC_PORT=$port
KDC_KRB5_CONFIG=$state/krb5.conf
KDC_KDC_PROFILE=$state/kdc.conf
KDC_SERVICE_PRINCIPAL=$SERVICE_PRINCIPAL
KDC_SERVICE_KEYTAB=$state/service.keytab
KDC_OTHER_SERVICE_PRINCIPAL=$OTHER_SERVICE_PRINCIPAL
KDC_PASSWORD_USER=$PASSWORD_USER
KDC_PASSWORD=$PASSWORD
KDC_KEYTAB_USER=$KEYTAB_USER
KDC_USER_KEYTAB=$state/$KEYTAB_USER.keytab
EOF
  chmod 600 "$state/kdc.env"
  log "KDC of $REALM on 127.0.0.1:$port (pid $pid)"
}

command=${1:-}
state=${2:-}
[ -n "$command" ] && [ -n "$state" ] || die "usage: $0 start|stop|status STATE_DIR"
mkdir -p "$state"
chmod 700 "$state"
state=$(cd "$state" && pwd)
exec 9> "$state/.lock"
flock 9
case "$command" in
  start) start_kdc "$state" ;;
  stop) stop_kdc "$state" ;;
  status)
    if running_pid "$state" > /dev/null && [ -f "$state/kdc.env" ]; then
      echo "running: $(sed -n 's/^KDC_PORT=//p' "$state/kdc.env")"
    else
      echo "not running"
      exit 3
    fi
    ;;
  *) die "usage: $0 start|stop|status STATE_DIR" ;;
esac
