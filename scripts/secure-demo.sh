#!/usr/bin/env bash
# The demo behind TLS and the roles of deploy/secure (docs/security.md):
# makes a CA, a router certificate for 127.0.0.1 and a client certificate
# with openssl, a password per role, starts nats-server with
# deploy/secure/router.conf and the demo feed as the "feed" role, and says
# how a reader connects.  Everything lives in ./demo/secure (passwords in
# files only the user may read); Ctrl+C stops the feed and the router.
#   W6FEED=path/to/w6feed scripts/secure-demo.sh [port]
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
port=${1:-4334}
feed=${W6FEED:-$root/build/w6/feed/w6feed}
dir=$root/demo/secure
certs=$dir/certs
mkdir -p "$certs" "$dir/router"
chmod 700 "$dir"

if [ ! -f "$certs/ca.pem" ]; then
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj /CN=morva-demo-ca \
    -keyout "$certs/ca.key" -out "$certs/ca.pem" 2>/dev/null
  make_signed() { # name, extensions
    printf '%s\n' "$2" >"$certs/$1.ext"
    openssl req -newkey rsa:2048 -nodes -subj "/CN=$1" -keyout "$certs/$1.key" -out "$certs/$1.csr" 2>/dev/null
    openssl x509 -req -days 30 -in "$certs/$1.csr" -CA "$certs/ca.pem" -CAkey "$certs/ca.key" \
      -CAcreateserial -extfile "$certs/$1.ext" -out "$certs/$1.pem" 2>/dev/null
  }
  make_signed router $'subjectAltName=IP:127.0.0.1,DNS:localhost\nextendedKeyUsage=serverAuth'
  make_signed client 'extendedKeyUsage=clientAuth'
  chmod 600 "$certs"/*.key
fi
for role in feed reader admin; do
  [ -f "$dir/$role.pw" ] || (umask 077 && openssl rand -hex 16 >"$dir/$role.pw")
done

export MORVA_TLS_CERT=$certs/router.pem MORVA_TLS_KEY=$certs/router.key MORVA_TLS_CA=$certs/ca.pem
MORVA_FEED_PASSWORD=$(cat "$dir/feed.pw")
MORVA_READER_PASSWORD=$(cat "$dir/reader.pw")
MORVA_ADMIN_PASSWORD=$(cat "$dir/admin.pw")
export MORVA_FEED_PASSWORD MORVA_READER_PASSWORD MORVA_ADMIN_PASSWORD

pids=()
# The feed first, while its router still takes what it flushes.
stop() {
  local i
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    kill "${pids[i]}" 2>/dev/null || true
    wait "${pids[i]}" 2>/dev/null || true
  done
}
trap stop EXIT
nats-server -c deploy/secure/router.conf -js -a 127.0.0.1 -p "$port" -sd "$dir/router/store" \
  -l "$dir/router/nats-server.log" &
pids+=($!)
# The router's secrets are read; the feed and the clients need only theirs.
unset MORVA_FEED_PASSWORD MORVA_READER_PASSWORD MORVA_ADMIN_PASSWORD
for _ in $(seq 100); do grep -q "Server is ready" "$dir/router/nats-server.log" 2>/dev/null && break; sleep 0.1; done
"$feed" "nats://127.0.0.1:$port" --user feed --password-file "$dir/feed.pw" --tls-ca "$certs/ca.pem" --quiet \
  >"$dir/feed.log" 2>&1 &
pids+=($!)
for _ in $(seq 200); do grep -q ", serving " "$dir/feed.log" 2>/dev/null && break; sleep 0.1; done
cat <<TEXT
Router over TLS on 127.0.0.1:$port (log: $dir/router/nats-server.log); the feed serves as "feed".
A reader connects with the URL
  w6tcp://127.0.0.1:$port;app_name=reader;user=reader;tls_ca=$certs/ca.pem
and its password from MORVA_PASSWORD or a file, never on the command line:
  MORVA_PASSWORD=\$(cat $dir/reader.pw) morva stream 'w6tcp://127.0.0.1:$port;app_name=reader;user=reader;tls_ca=$certs/ca.pem' DEMO_TRADES
Ctrl+C stops the feed and the router.
TEXT
wait "${pids[0]}"
