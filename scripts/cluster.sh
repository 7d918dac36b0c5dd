#!/usr/bin/env bash
# A local 3-node nats-server cluster with JetStream, and the demo feed on
# it writing its streams with 3 replicas, for trying the system on a
# cluster on one machine.
#   scripts/cluster.sh start   starts the nodes and the feed, prints the URLs
#   scripts/cluster.sh stop    stops the feed, then the nodes
# Folder: $W6_CLUSTER_DIR (default build/cluster): the nodes' stores, logs
# and process ids.  Client ports from $W6_CLUSTER_PORT (default 4222),
# route ports from that + 2000; taken ports are skipped.  The feed is
# $W6FEED (default build/w6/feed/w6feed); feed options may follow "start".
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${W6_CLUSTER_DIR:-$PWD/build/cluster}
feed=${W6FEED:-$PWD/build/w6/feed/w6feed}
base=${W6_CLUSTER_PORT:-4222}
nodes=3

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

stop() {
  local file pid
  for file in "$dir"/feed.pid "$dir"/n*.pid; do
    [ -f "$file" ] || continue
    pid=$(cat "$file")
    kill "$pid" 2>/dev/null && while kill -0 "$pid" 2>/dev/null; do sleep 0.1; done
    rm -f "$file"
  done
}

start() {
  if ls "$dir"/n*.pid >/dev/null 2>&1; then
    echo "cluster.sh: a cluster runs already in $dir (stop it first)" >&2
    exit 1
  fi
  mkdir -p "$dir"
  local ports=() routes=() port=$base i k
  for ((i = 0; i < nodes; i++)); do
    while ! port_free "$port" || ! port_free $((port + 2000)); do port=$((port + 1)); done
    ports+=("$port")
    routes+=($((port + 2000)))
    port=$((port + 1))
  done
  local urls=""
  for ((i = 0; i < nodes; i++)); do
    local others=""
    for ((k = 0; k < nodes; k++)); do
      [ "$k" -eq "$i" ] || others+="${others:+,}nats://127.0.0.1:${routes[$k]}"
    done
    nats-server -js -a 127.0.0.1 -p "${ports[$i]}" --server_name "n$i" --cluster_name w6demo \
      --cluster "nats://127.0.0.1:${routes[$i]}" --routes "$others" -sd "$dir/n$i/store" \
      -l "$dir/n$i.log" &
    echo $! >"$dir/n$i.pid"
    urls+="${urls:+,}nats://127.0.0.1:${ports[$i]}"
  done
  # The feed waits for the cluster: it connects, then creates its streams
  # once the nodes have chosen their leaders.
  local tries=0
  "$feed" "$urls" --replicas 3 --quiet "$@" >"$dir/feed.log" 2>&1 &
  echo $! >"$dir/feed.pid"
  until grep -q ", serving " "$dir/feed.log"; do
    tries=$((tries + 1))
    if [ $tries -gt 600 ] || ! kill -0 "$(cat "$dir/feed.pid")" 2>/dev/null; then
      echo "cluster.sh: the feed did not start; see $dir/feed.log" >&2
      stop
      exit 1
    fi
    sleep 0.1
  done
  local addresses=${urls//nats:\/\//}
  echo "cluster.sh: 3 nodes, feed at 3 replicas"
  echo "  libnats / w6feed: $urls"
  echo "  connection URL:   w6tcp://$addresses;app_name=demo"
}

case "${1:-}" in
start) shift; start "$@" ;;
stop) stop ;;
*) echo "usage: scripts/cluster.sh start [feed options]|stop" >&2; exit 2 ;;
esac
