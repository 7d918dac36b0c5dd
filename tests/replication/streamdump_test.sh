#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds examples/streamdump.c as
# C11 against that prefix only (the installed header and pkg-config morva),
# and runs it against a nats-server of its own fed by w6feed: it must dump
# the stream's messages, and on SIGINT close the listener and print the
# resume state.
#
#   streamdump_test.sh <build dir> <source dir> <w6feed program>
set -euo pipefail
build=$1
source=$2
feed=$3

work=$(mktemp -d)
server_pid=
dump_pid=
cleanup() {
  [ -n "$dump_pid" ] && kill "$dump_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
prefix=$work/prefix

cmake --install "$build" --prefix "$prefix" > "$work/install.log"
libdir=$(dirname "$(find "$prefix" -name 'libmorva.so' | head -n1)")
[ -n "$libdir" ] || { echo "libmorva.so was not installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c11 -Wall -Wextra -pedantic -Werror -o "$work/streamdump" "$source/examples/streamdump.c" \
   $(pkg-config --cflags --libs morva)
export LD_LIBRARY_PATH=$libdir

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
nats-server -a 127.0.0.1 -p "$port" -js -sd "$work/store" > "$work/server.log" 2>&1 &
server_pid=$!
"$feed" "nats://127.0.0.1:$port" --rate 200 --duration 4 --quiet > "$work/feed.log" 2>&1 &

# Waits until the file holds the text (at most ~20 s).
wait_for() {
  for _ in $(seq 200); do
    grep -q "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}

url="w6tcp://127.0.0.1:$port;app_name=streamdump"
# The feed creates the stream; until then the listener is refused.
for _ in $(seq 100); do
  "$work/streamdump" "log=std" "$url" "w6repl://DEMO_TRADES" "mode=snapshot" > "$work/probe.txt" 2> /dev/null && break
  sleep 0.2
done

W6_LOG_DIR=$work/logs "$work/streamdump" "log=std" "$url" "w6repl://DEMO_TRADES" \
  > "$work/out.txt" 2> "$work/err.txt" &
dump_pid=$!
wait_for "$work/out.txt" "(0x1112)"
wait_for "$work/out.txt" "REPLDATA(0x120)"
kill -INT "$dump_pid"
wait "$dump_pid"
dump_pid=
wait_for "$work/out.txt" "(0x101)"
state=$(sed -n 's/^resume state: //p' "$work/out.txt")
[ -n "$state" ] || { echo "no resume state printed" >&2; cat "$work/out.txt" >&2; exit 1; }
echo "streamdump: built from the installed header with pkg-config, dumped the stream, closed on SIGINT"
