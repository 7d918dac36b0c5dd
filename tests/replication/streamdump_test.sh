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

source "$source/tests/support/installed_prefix.sh" "$build"
cc -std=c11 -Wall -Wextra -pedantic -Werror -o "$work/streamdump" "$source/examples/streamdump.c" \
   $(pkg-config --cflags --libs morva)

start_router
"$feed" "nats://127.0.0.1:$port" --rate 200 --duration 4 --quiet > "$work/feed.log" 2>&1 &
background_pids+=($!)
wait_for "$work/feed.log" ", serving "

url="w6tcp://127.0.0.1:$port;app_name=streamdump"
W6_LOG_DIR=$work/logs "$work/streamdump" "log=std" "$url" "w6repl://DEMO_TRADES" \
  > "$work/out.txt" 2> "$work/err.txt" &
dump_pid=$!
background_pids+=($dump_pid)
wait_for "$work/out.txt" "(0x1112)"
wait_for "$work/out.txt" "REPLDATA(0x120)"
kill -INT "$dump_pid"
wait "$dump_pid"
wait_for "$work/out.txt" "(0x101)"
state=$(sed -n 's/^resume state: //p' "$work/out.txt")
[ -n "$state" ] || { echo "no resume state printed" >&2; cat "$work/out.txt" >&2; exit 1; }
echo "streamdump: built from the installed header with pkg-config, dumped the stream, closed on SIGINT"
