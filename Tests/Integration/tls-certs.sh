#!/usr/bin/env bash
# Test certificates, made with openssl into a state folder of the build tree (never the repository).
#
#   tls-certs.sh ca     DIR                              the test CA: DIR/ca.key, DIR/ca.pem (kept once made)
#   tls-certs.sh server DIR NAME [CRL_URL [SAN]]         DIR/NAME.key and DIR/NAME.crt signed by the CA, for
#                                                        "localhost" (SAN default DNS:localhost), with a CRL
#                                                        distribution point when CRL_URL is given; DIR/NAME.pem
#                                                        holds key, certificate and CA (a server's keystore)
#   tls-certs.sh selfsigned DIR NAME SAN                 DIR/NAME.crt, a self-signed certificate for SAN (no CA
#                                                        trusts it), and DIR/NAME.pem with its key
#   tls-certs.sh client DIR NAME PASSWORD                a client certificate (CN=NAME) with its key
#                                                        encrypted under PASSWORD
#   tls-certs.sh crl    DIR OUT.der NAME...              a DER revocation list of the CA revoking the NAMEs
#
# Every key is made once per folder: a second call keeps what exists, so that servers already
# holding a certificate keep working.
set -euo pipefail

die() { echo "tls-certs: $*" >&2; exit 1; }

command=${1:-}
dir=${2:-}
[ -n "$command" ] && [ -n "$dir" ] || die "usage: see the head of $0"
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
chmod 700 "$dir"

# One CA database per folder, for openssl ca (revocation lists).
ca_config() {
  mkdir -p "$dir/ca-db"
  [ -f "$dir/ca-db/index.txt" ] || : > "$dir/ca-db/index.txt"
  [ -f "$dir/ca-db/crlnumber" ] || echo 1000 > "$dir/ca-db/crlnumber"
  cat > "$dir/ca-db/ca.cnf" <<EOF
[ ca ]
default_ca = test_ca
[ test_ca ]
database = $dir/ca-db/index.txt
crlnumber = $dir/ca-db/crlnumber
certificate = $dir/ca.pem
private_key = $dir/ca.key
default_md = sha256
default_crl_days = 30
EOF
  echo "$dir/ca-db/ca.cnf"
}

make_ca() {
  [ -f "$dir/ca.pem" ] && [ -f "$dir/ca.key" ] && return 0
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 3650 -subj "/CN=Nimbusway Test CA" \
    -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
    -keyout "$dir/ca.key" -out "$dir/ca.pem" 2>/dev/null
  chmod 600 "$dir/ca.key"
}

# Signs DIR/NAME.csr with the CA into DIR/NAME.crt with the extensions of the file given.
sign() { # name extensions-file
  openssl x509 -req -in "$dir/$1.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
    -days 825 -sha256 -extfile "$2" -out "$dir/$1.crt" 2>/dev/null
  rm -f "$dir/$1.csr" "$2"
}

make_server() { # name [crl-url [san]]
  local name=$1 crl=${2:-} san=${3:-DNS:localhost} ext
  [ -f "$dir/$name.pem" ] && return 0
  make_ca
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null
  ext=$(mktemp "$dir/ext.XXXXXX")
  {
    echo "basicConstraints=CA:FALSE"
    echo "keyUsage=critical,digitalSignature,keyEncipherment"
    echo "extendedKeyUsage=serverAuth"
    echo "subjectAltName=$san"
    [ -n "$crl" ] && echo "crlDistributionPoints=URI:$crl"
  } > "$ext"
  sign "$name" "$ext"
  # The server's keystore: key, certificate and the CA, or clients see an incomplete chain.
  cat "$dir/$name.key" "$dir/$name.crt" "$dir/ca.pem" > "$dir/$name.pem"
  chmod 600 "$dir/$name.key" "$dir/$name.pem"
}

make_selfsigned() { # name san
  local name=$1 san=$2
  [ -f "$dir/$name.pem" ] && return 0
  openssl req -x509 -newkey rsa:2048 -nodes -sha256 -days 825 -subj "/CN=$name" -addext "subjectAltName=$san" \
    -addext "extendedKeyUsage=serverAuth" -keyout "$dir/$name.key" -out "$dir/$name.crt" 2>/dev/null
  cat "$dir/$name.key" "$dir/$name.crt" > "$dir/$name.pem"
  chmod 600 "$dir/$name.key" "$dir/$name.pem"
}

make_client() { # name password
  local name=$1 password=$2 ext
  [ -f "$dir/$name.crt" ] && return 0
  make_ca
  openssl req -newkey rsa:2048 -subj "/CN=$name" -passout "pass:$password" \
    -keyout "$dir/$name.key" -out "$dir/$name.csr" 2>/dev/null
  ext=$(mktemp "$dir/ext.XXXXXX")
  printf 'basicConstraints=CA:FALSE\nkeyUsage=critical,digitalSignature\nextendedKeyUsage=clientAuth\n' > "$ext"
  sign "$name" "$ext"
  chmod 600 "$dir/$name.key"
}

make_crl() { # out name...
  local out=$1 config name
  shift
  make_ca
  config=$(ca_config)
  for name in "$@"; do
    [ -f "$dir/$name.crt" ] || die "no certificate $dir/$name.crt to revoke"
    openssl ca -config "$config" -revoke "$dir/$name.crt" -crl_reason keyCompromise 2>/dev/null ||
      grep -q "$(openssl x509 -in "$dir/$name.crt" -noout -serial | cut -d= -f2)" "$dir/ca-db/index.txt" ||
      die "could not revoke $name"
  done
  openssl ca -config "$config" -gencrl -out "$dir/crl.pem" 2>/dev/null
  openssl crl -in "$dir/crl.pem" -outform DER -out "$out"
}

case "$command" in
  ca) make_ca ;;
  server) make_server "${3:?name}" "${4:-}" "${5:-}" ;;
  selfsigned) make_selfsigned "${3:?name}" "${4:?subject alternative name}" ;;
  client) make_client "${3:?name}" "${4:?password}" ;;
  crl) make_crl "${3:?output}" "${@:4}" ;;
  *) die "unknown command $command" ;;
esac
