#!/usr/bin/env bash
# Load test: the demo feed at its maximum rate into examples/streamdump and
# into Glintor (offscreen, driven by glintor_load_driver with the trades
# stream, the order-book snapshot stream and the order book, every table
# window open), on a nats-server of its own on the loopback interface.
# Samples once a second: records published (the trades stream's last
# sequence, from the server's monitoring port), records received by each
# client (the revision it reached), and their resident memory.
#
#   scripts/load_test.sh [--duration SECONDS] [--build-dir DIR] [--keep]
#
# Fails when a client crashes or ends early; when the monitoring port stops
# answering or the published count does not rise; when a client's resident
# memory grows after the warm-up by more than a small allowance plus a few
# bytes per record it received (streamdump keeps nothing per record; Glintor
# keeps its live rows, so four times the row blocks its tables took on are
# allowed on top); and when a client's lag (published minus received) grows:
# its trend over the run, fitted by least squares, must stay under 2% of the
# publish rate, and its mean in the last quarter must not exceed that of the
# second quarter by more than one second's worth of records plus that 2%
# over the time between them.  Every bound thus scales with the run.  The
# samples and the figures are written to the work folder (kept with --keep,
# or when the test fails).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

duration=60
build=build
keep=0
while [ $# -gt 0 ]; do
  case $1 in
    --duration) duration=$2; shift 2 ;;
    --build-dir) build=$2; shift 2 ;;
    --keep) keep=1; shift ;;
    *) echo "usage: $0 [--duration SECONDS] [--build-dir DIR] [--keep]" >&2; exit 2 ;;
  esac
done
[[ $duration =~ ^[0-9]+$ ]] && [ "$duration" -ge 20 ] || { echo "load_test: --duration needs 20 s or more" >&2; exit 2; }

case $build in
  /*) ;;
  *) build=$root/$build ;;
esac
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "$build" -j"$(nproc)" --target w6feed streamdump glintor_load_driver >/dev/null
feed_bin=$build/w6/feed/w6feed
dump_bin=$build/examples/streamdump
driver_bin=$build/tests/reliability/glintor_load_driver

work=$(mktemp -d /tmp/morva-load-XXXXXX)
pids=()
cleanup() {
  local status=$? pid
  for pid in "${pids[@]}"; do
    kill "$pid" 2>/dev/null || true
  done
  for pid in "${pids[@]}"; do
    wait "$pid" 2>/dev/null || true
  done
  if [ "$keep" = 1 ] || [ "$status" -ne 0 ]; then
    echo "load_test: work folder kept: $work" >&2
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

port_free() { ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }
free_port() {
  local port=$(( (RANDOM % 20000) + 20000 ))
  while ! port_free "$port"; do port=$((port + 1)); done
  echo "$port"
}

port=$(free_port)
monitor=$(free_port)
[ "$monitor" != "$port" ] || monitor=$((port + 1))
nats-server -js -a 127.0.0.1 -p "$port" -m "$monitor" -sd "$work/store" -l "$work/nats-server.log" &
server_pid=$!
pids+=("$server_pid")
for _ in $(seq 100); do
  curl -sf "http://127.0.0.1:$monitor/healthz" >/dev/null 2>&1 && break
  sleep 0.1
done
curl -sf "http://127.0.0.1:$monitor/healthz" >/dev/null || { echo "load_test: nats-server did not start" >&2; exit 1; }

"$feed_bin" "nats://127.0.0.1:$port" --rate max --clear-deleted 2 --quiet >"$work/feed.log" 2>&1 &
feed_pid=$!
pids+=("$feed_pid")

# The trades stream's last sequence: every record published so far.  A
# monitoring port that does not answer ends the test (a made-up 0 would
# hide a client that falls behind).
published() {
  local seq
  for _ in 1 2 3 4 5; do
    if seq=$(curl -sf "http://127.0.0.1:$monitor/jsz?streams=true" 2>/dev/null |
      jq -er '[.account_details[]?.stream_detail[]? | select(.name == "DEMO_TRADES") | .state.last_seq] | first // empty' 2>/dev/null); then
      echo "$seq"
      return 0
    fi
    sleep 0.2
  done
  return 1
}
for _ in $(seq 200); do
  last=$(published) && [ "$last" -gt 0 ] && break
  sleep 0.1
done
published >/dev/null || { echo "load_test: FAILED: the feed did not start publishing" >&2; tail -n 20 "$work/feed.log" >&2; exit 1; }

# streamdump's output is counted, not kept: records and the last revision.
mkfifo "$work/dump.fifo"
"$dump_bin" "log=std;subsystems=mq,replclient" "w6tcp://127.0.0.1:$port;app_name=load_dump" "w6repl://DEMO_TRADES" \
  >"$work/dump.fifo" 2>"$work/streamdump.err" &
dump_pid=$!
pids+=("$dump_pid")
awk -v status="$work/dump.status" '
  /^REPLDATA\(/ {
    n++
    if (match($0, /rev=-?[0-9]+/)) rev = substr($0, RSTART + 4, RLENGTH - 4)
    if (n % 200 == 0) { print n, rev >> status; fflush(status) }
  }
  /^resume state: / { resumed = 1 }
  END { print n + 0, rev + 0 >> status; close(status); print resumed + 0 > (status ".end") }
' <"$work/dump.fifo" &
counter_pid=$!
pids+=("$counter_pid")

(cd "$work" && QT_QPA_PLATFORM=offscreen exec "$driver_bin" "w6tcp://127.0.0.1:$port;app_name=load_glintor" \
  "$((duration + 5))" >"$work/glintor.out" 2>"$work/glintor.err") &
driver_pid=$!
pids+=("$driver_pid")

rss_kib() { awk '/^VmRSS:/ { print $2 }' "/proc/$1/status" 2>/dev/null || echo 0; }

samples=$work/samples.tsv
printf 't\tpublished\tdump_received\tdump_rev\tdump_rss_kib\tglintor_rev\tglintor_rows\tglintor_rowbytes\tglintor_rss_kib\n' >"$samples"
start=$(date +%s)
crashed=""
while :; do
  now=$(date +%s)
  t=$((now - start))
  [ "$t" -lt "$duration" ] || break
  for name in server:$server_pid feed:$feed_pid streamdump:$dump_pid glintor:$driver_pid; do
    kill -0 "${name#*:}" 2>/dev/null || crashed="$crashed ${name%%:*}"
  done
  [ -z "$crashed" ] || break
  # The counter appends a line every 200 records; the last whole one counts.
  read -r dump_n dump_rev < <(tail -n 1 "$work/dump.status" 2>/dev/null) || { dump_n=0; dump_rev=0; }
  glintor_line=$(tail -n 1 "$work/glintor.out" 2>/dev/null || true)
  g_rows=$(sed -nE 's/.* rows=([0-9]+).*/\1/p' <<<"$glintor_line"); g_rows=${g_rows:-0}
  g_bytes=$(sed -nE 's/.* rowbytes=([0-9]+).*/\1/p' <<<"$glintor_line"); g_bytes=${g_bytes:-0}
  g_rev=$(sed -nE 's/.* rev=([0-9]+).*/\1/p' <<<"$glintor_line"); g_rev=${g_rev:-0}
  pub=$(published) || { echo "load_test: FAILED: the monitoring port stopped answering at $t s" >&2; exit 1; }
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$t" "$pub" "$dump_n" "$dump_rev" "$(rss_kib "$dump_pid")" \
    "$g_rev" "$g_rows" "$g_bytes" "$(rss_kib "$driver_pid")" >>"$samples"
  sleep 1
done

if [ -n "$crashed" ]; then
  echo "load_test: FAILED: ended during the run:$crashed" >&2
  for log in streamdump.err glintor.err feed.log; do tail -n 20 "$work/$log" >&2 || true; done
  exit 1
fi

# A clean end: streamdump closes on the signal and prints its resume state.
kill -INT "$dump_pid"
dump_status=0
wait "$dump_pid" || dump_status=$?
wait "$counter_pid" || true
driver_status=0
wait "$driver_pid" || driver_status=$?
if [ "$dump_status" -ne 0 ] || [ "$(cat "$work/dump.status.end" 2>/dev/null)" != 1 ]; then
  echo "load_test: FAILED: streamdump did not close cleanly (status $dump_status)" >&2
  tail -n 20 "$work/streamdump.err" >&2
  exit 1
fi
if [ "$driver_status" -ne 0 ]; then
  echo "load_test: FAILED: glintor_load_driver ended with $driver_status" >&2
  tail -n 20 "$work/glintor.err" >&2
  exit 1
fi

awk -F'\t' -v warmup_share=0.2 '
  NR == 1 { next }
  { n++; t[n] = $1; pub[n] = $2; dn[n] = $3; drev[n] = $4; drss[n] = $5; grev[n] = $6; gbytes[n] = $8; grss[n] = $9 }
  function mean(a, from, to,   s, i) { s = 0; for (i = from; i <= to; i++) s += a[i]; return s / (to - from + 1) }
  # Least-squares slope of a[] over t[] from `from` to n, per second.
  function slope(a, from,   i, m, st, sa, stt, sta) {
    m = n - from + 1; st = sa = stt = sta = 0
    for (i = from; i <= n; i++) { st += t[i]; sa += a[i]; stt += t[i] * t[i]; sta += t[i] * a[i] }
    return (m * stt - st * st) == 0 ? 0 : (m * sta - st * sa) / (m * stt - st * st)
  }
  function maxof(a, from,   i, x) { x = a[from]; for (i = from; i <= n; i++) if (a[i] > x) x = a[i]; return x }
  END {
    if (n < 8) { print "load_test: FAILED: too few samples (" n ")"; exit 1 }
    w = int(n * warmup_share); if (w < 1) w = 1
    secs = t[n] - t[w]; if (secs < 1) secs = 1
    fail = 0
    for (i = 2; i <= n; i++) if (pub[i] < pub[i - 1]) { print "FAIL: the published count went down at " t[i] " s"; fail = 1; break }
    if (pub[n] <= pub[w]) { print "FAIL: nothing was published after the warm-up"; fail = 1 }
    rate = (pub[n] - pub[w]) / secs
    dump_rate = (dn[n] - dn[w]) / secs
    glintor_rate = (grev[n] - grev[w]) / secs
    for (i = 1; i <= n; i++) { dlag[i] = pub[i] - drev[i]; glag[i] = pub[i] - grev[i] }
    q = int(n / 4); if (q < 1) q = 1
    dlag_early = mean(dlag, q + 1, 2 * q); dlag_late = mean(dlag, n - q + 1, n)
    glag_early = mean(glag, q + 1, 2 * q); glag_late = mean(glag, n - q + 1, n)
    dslope = slope(dlag, w); gslope = slope(glag, w)
    between = mean(t, n - q + 1, n) - mean(t, q + 1, 2 * q)
    lag_allowance = rate + 0.02 * rate * between
    slope_allowance = 0.02 * rate
    dump_growth = (maxof(drss, w) - drss[w]) / 1024
    glintor_growth = (maxof(grss, w) - grss[w]) / 1024
    dump_bound = 4 + 16 * (dn[n] - dn[w]) / 1048576
    glintor_rows_mib = (gbytes[n] - gbytes[w]) / 1048576
    glintor_bound = 16 + 4 * glintor_rows_mib + 16 * (grev[n] - grev[w]) / 1048576
    printf "duration %d s, %d samples, warm-up %d s\n", t[n], n, t[w]
    printf "published          %10.0f records/s (trades stream)\n", rate
    printf "streamdump         %10.0f records/s received; lag %.0f -> %.0f records (2nd -> 4th quarter, allowed +%.0f), trend %+.0f records/s (allowed %.0f)\n", dump_rate, dlag_early, dlag_late, lag_allowance, dslope, slope_allowance
    printf "glintor            %10.0f revisions/s reached; lag %.0f -> %.0f records, trend %+.0f records/s\n", glintor_rate, glag_early, glag_late, gslope
    printf "streamdump RSS     %.1f MiB at warm-up, +%.1f MiB at most (bound %.1f = 4 + 16 B per record)\n", drss[w] / 1024, dump_growth, dump_bound
    printf "glintor RSS        %.1f MiB at warm-up, +%.1f MiB at most (bound %.1f = 16 + 4 x %.1f MiB of new rows + 16 B per revision)\n", grss[w] / 1024, glintor_growth, glintor_bound, glintor_rows_mib
    if (dump_growth > dump_bound) { print "FAIL: streamdump memory grew beyond its bound"; fail = 1 }
    if (glintor_growth > glintor_bound) { print "FAIL: glintor memory grew beyond its bound"; fail = 1 }
    if (dslope > slope_allowance || dlag_late > dlag_early + lag_allowance) { print "FAIL: streamdump falls behind"; fail = 1 }
    if (gslope > slope_allowance || glag_late > glag_early + lag_allowance) { print "FAIL: glintor falls behind"; fail = 1 }
    if (dn[n] == 0 || grev[n] == 0) { print "FAIL: a client received nothing"; fail = 1 }
    exit fail
  }
' "$samples" | tee "$work/figures.txt"
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "load_test: FAILED (samples in $samples)" >&2
  exit 1
fi
echo "load_test: passed"
