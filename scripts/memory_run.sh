#!/usr/bin/env bash
# Glintor's memory over a long run: the demo feed at its maximum rate on a
# nats-server of its own (loopback only), and an offscreen Glintor with
# every window open (glintor_allwindows_driver: every table with its row
# details, the order book beside its orders, every stream's statistics).
# Samples Glintor's resident memory and the rows it holds every 10 s.  The
# feed clears its deleted orders every 2 s, as a book that runs for days
# does: without that the stream itself grows without end, and Glintor, which
# holds what the stream holds, with it.
#
#   scripts/memory_run.sh [--duration SECONDS] [--row-cap ROWS] [--build-dir DIR] [--out FILE]
#
# --row-cap sets every log's row limit instead of the default (1,000,000),
# so that a run reaches it sooner.
# Writes the samples (t, rows, rss_kib) as TSV to --out (default: a file in
# the work folder, whose path is printed) and ends with three figures: the
# memory at the first sample, when the rows stopped growing (the row caps
# reached), and at the end, with the largest growth after the caps.  Fails
# when a program ends during the run.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

duration=1800
build=build
out=""
row_cap=()
while [ $# -gt 0 ]; do
  case $1 in
    --duration) duration=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --row-cap) row_cap=("$2"); shift 2 ;;
    *) echo "usage: $0 [--duration SECONDS] [--row-cap ROWS] [--build-dir DIR] [--out FILE]" >&2; exit 2 ;;
  esac
done
[[ $duration =~ ^[0-9]+$ ]] && [ "$duration" -ge 30 ] || { echo "memory_run: --duration needs 30 s or more" >&2; exit 2; }
case $build in
  /*) ;;
  *) build=$root/$build ;;
esac
feed_bin=$build/w6/feed/w6feed
driver_bin=$build/bench/tool/glintor_allwindows_driver
for bin in "$feed_bin" "$driver_bin"; do
  [ -x "$bin" ] || { echo "memory_run: $bin is missing (build w6feed and glintor_allwindows_driver)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/morva-memory-XXXXXX)
[ -n "$out" ] || out=$work/samples.tsv
pids=()
cleanup() {
  local pid
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  # The router's store grows by gigabytes in a long run; the samples stay.
  rm -rf "$work/store"
}
trap cleanup EXIT

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local port=$(( (RANDOM % 20000) + 20000 ))
  while ! port_free "$port"; do port=$((port + 1)); done
  echo "$port"
}

port=$(free_port)
nats-server -js -a 127.0.0.1 -p "$port" -sd "$work/store" -l "$work/nats-server.log" &
pids+=("$!")
for _ in $(seq 100); do
  port_free "$port" || break
  sleep 0.1
done
"$feed_bin" "nats://127.0.0.1:$port" --rate max --clear-deleted 2 --quiet >"$work/feed.log" 2>&1 &
feed_pid=$!
pids+=("$feed_pid")
sleep 2

(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$driver_bin" "w6tcp://127.0.0.1:$port;app_name=memory_glintor" \
  "$((duration + 30))" "${row_cap[@]}" >"$work/glintor.out" 2>"$work/glintor.err") &
driver_pid=$!
pids+=("$driver_pid")

echo "memory_run: work folder $work, samples in $out"
printf 't\trows\trss_kib\n' >"$out"
start=$(date +%s)
while :; do
  t=$(( $(date +%s) - start ))
  [ "$t" -le "$duration" ] || break
  for pid in "$feed_pid" "$driver_pid"; do
    kill -0 "$pid" 2>/dev/null || { echo "memory_run: FAILED: a program ended at $t s" >&2; tail -n 20 "$work/glintor.err" "$work/feed.log" >&2; exit 1; }
  done
  rows=$(tail -n 1 "$work/glintor.out" 2>/dev/null | sed -nE 's/.* rows=([0-9]+).*/\1/p')
  rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$driver_pid/status")
  printf '%s\t%s\t%s\n' "$t" "${rows:-0}" "$rss" >>"$out"
  sleep 10
done

# The caps are reached at the first sample from which the rows held no
# longer grow by more than 1% until the end, when that lasts a quarter of
# the run or more.
awk -F'\t' '
  NR == 1 { next }
  { n++; t[n] = $1; rows[n] = $2; rss[n] = $3 }
  END {
    if (n < 3) { print "memory_run: too few samples"; exit 1 }
    cap = n
    for (i = n - 1; i >= 1; i--) { if (rows[i] * 1.01 < rows[n]) break; cap = i }
    peak = rss[cap]
    for (i = cap; i <= n; i++) if (rss[i] > peak) peak = rss[i]
    printf "start      t=%5d s  rows=%8d  rss=%7.1f MiB\n", t[1], rows[1], rss[1] / 1024
    printf "caps       t=%5d s  rows=%8d  rss=%7.1f MiB\n", t[cap], rows[cap], rss[cap] / 1024
    printf "end        t=%5d s  rows=%8d  rss=%7.1f MiB\n", t[n], rows[n], rss[n] / 1024
    # A stretch shorter than a quarter of the run is slow growth, not a cap.
    if (t[n] - t[cap] < t[n] / 4)
      printf "the rows held still grow at the end: no cap holds them (%.0f B of memory per row over the run)\n", (rss[n] - rss[1]) * 1024 / (rows[n] > rows[1] ? rows[n] - rows[1] : 1)
    else
      printf "after caps: largest %.1f MiB (+%.1f MiB over the caps sample), end %+.1f MiB\n", peak / 1024, (peak - rss[cap]) / 1024, (rss[n] - rss[cap]) / 1024
  }
' "$out"
