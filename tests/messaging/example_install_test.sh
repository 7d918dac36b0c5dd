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

source "$source/tests/support/installed_prefix.sh" "$build"
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/post_message" "$source/examples/post_message.c" \
   $(pkg-config --cflags --libs morva)

start_router
"$prefix/bin/w6feed" "nats://127.0.0.1:$port" --quiet --rate 1 > "$work/feed.log" 2>&1 &
background_pids+=($!)
wait_for "$work/feed.log" ", serving "

status=0
W6_LOG_DIR=$work/logs MORVA_SETTINGS="log=std" "$work/post_message" "w6tcp://127.0.0.1:$port;app_name=example" \
  demo_orders AddOrder isin=DEMO00000001 side=1 price=101.25 qty=7 client=example \
  > "$work/out.txt" 2> "$work/err.txt" || status=$?

if [ $status -ne 0 ] || ! grep -q "name='AddOrderReply', userid=1" "$work/out.txt" ||
   ! grep -qF "message : 'accepted'" "$work/out.txt"; then
  echo "unexpected result $status:" >&2
  cat "$work/out.txt" "$work/err.txt" >&2
  exit 1
fi
echo "post_message: installed library built, linked, posted and printed the reply"
