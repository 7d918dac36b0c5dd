#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the post_message example
# against that prefix only with pkg-config, and runs it against a nats-server
# of its own and the installed demo feed: it must print the dump of the order
# service's reply.
#
#   example_install_test.sh <build dir> <source dir>
set -euo pipefail
build=$1
source=$2

work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
libdir=$(dirname "$(find "$prefix" -name 'libmorva.so' | head -n1)")
[ -n "$libdir" ] || { echo "libmorva.so was not installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/post_message" "$source/examples/post_message.c" \
   $(pkg-config --cflags --libs morva)
export LD_LIBRARY_PATH=$libdir

# A server on a port of its own choosing; its log names the port.
mkdir "$work/store"
nats-server -js -a 127.0.0.1 -p -1 -sd "$work/store" > "$work/nats.log" 2>&1 &
pids+=($!)
port=
for _ in $(seq 100); do
  port=$(sed -n 's/.*Listening for client connections on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/nats.log" | head -n1)
  [ -n "$port" ] && break
  sleep 0.1
done
[ -n "$port" ] || { echo "nats-server did not start" >&2; cat "$work/nats.log" >&2; exit 1; }

"$prefix/bin/w6feed" "nats://127.0.0.1:$port" --quiet --rate 1 > "$work/feed.log" 2>&1 &
pids+=($!)

# The feed fills the scheme repository after it starts: try a few times.
status=2
for _ in $(seq 40); do
  set +e
  W6_LOG_DIR=$work/logs MORVA_SETTINGS="log=std" "$work/post_message" "w6tcp://127.0.0.1:$port;app_name=example" \
    demo_orders AddOrder isin=US0378331005 side=1 price=101.25 qty=7 client=example \
    > "$work/out.txt" 2> "$work/err.txt"
  status=$?
  set -e
  [ $status -ne 2 ] && break
  sleep 0.25
done

if [ $status -ne 0 ] || ! grep -q "name='AddOrderReply', userid=1" "$work/out.txt" ||
   ! grep -qF "message : 'accepted'" "$work/out.txt"; then
  echo "unexpected result $status:" >&2
  cat "$work/out.txt" "$work/err.txt" >&2
  exit 1
fi
echo "post_message: installed library built, linked, posted and printed the reply"
