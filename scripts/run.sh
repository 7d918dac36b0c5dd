#!/usr/bin/env bash
# Installs what is needed, builds and installs into ./install, then starts a
# local router (nats-server with JetStream, loopback only, data in
# ./demo/router) with the demo feed, and Glintor in ./demo/work, whose
# history files already offer the demo's router, streams and service.
# The router and the feed stop when Glintor exits.
#   GLINTOR_NO_DEMO=1 scripts/run.sh   only installs and builds
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_TOOL=ON
cmake --build build -j"$(nproc)"
cmake --install build --prefix "$root/install"

[ "${GLINTOR_NO_DEMO:-0}" = 1 ] && exit 0
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "Built and installed into $root/install.  No display to show Glintor on;" >&2
  echo "scripts/screenshots.sh shows it on the demo without one." >&2
  exit 0
fi

DEMO_FEED=$root/install/bin/w6feed
source scripts/demo-router.sh
trap demo_router_stop EXIT
demo_router_start "$root/demo" "${GLINTOR_DEMO_PORT:-4333}"

work=$root/demo/work
mkdir -p "$work"
# Most recent first: what the demo needs stands on top of each history.
demo_history_top "$work/glintor_environment.cfg" "subsystems=mq,replclient;log=std"
demo_history_top "$work/glintor_connections.cfg" "w6tcp://127.0.0.1:$DEMO_PORT;app_name=glintor"
demo_history_top "$work/glintor_streams.cfg" "w6ordbook://DEMO_ORDLOG;snapshot=DEMO_ORDBOOK"
demo_history_top "$work/glintor_streams.cfg" "w6repl://DEMO_TRADES"
demo_history_top "$work/glintor_publishers.cfg" "w6mq://demo_orders"

echo "Router at $DEMO_URL (log: demo/router/nats-server.log), demo feed running (demo/feed.log)."
echo "In Glintor: OK, Connect, OK, Add stream, OK: the DEMO_TRADES tables fill live."
(cd "$work" && "$root/install/bin/glintor" 2>"$root/demo/glintor.log")
