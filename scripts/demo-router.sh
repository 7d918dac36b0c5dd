# Sourced by run.sh and screenshots.sh: a nats-server with JetStream on the
# loopback interface with a data folder of its own, and the demo feed on it.
#   demo_router_start <folder> [port]   sets DEMO_PORT and DEMO_URL
#   demo_router_stop                    stops the feed, then the server

demo_port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

demo_port_taken() {
  ! demo_port_free "$1"
}

# Runs the command until it succeeds (20 s at most) while process `pid`
# lives; otherwise says `failure` and fails.
demo_wait_for() {
  local pid=$1 failure=$2 tries=0
  shift 2
  until "$@" 2>/dev/null; do
    tries=$((tries + 1))
    if [ $tries -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "$failure" >&2
      return 1
    fi
    sleep 0.1
  done
}

demo_router_start() {
  local folder=$1 port=${2:-4333}
  mkdir -p "$folder/router"
  while ! demo_port_free "$port"; do port=$((port + 1)); done
  DEMO_PORT=$port
  DEMO_URL="nats://127.0.0.1:$port"
  nats-server -js -a 127.0.0.1 -p "$port" -sd "$folder/router/store" \
    -l "$folder/router/nats-server.log" &
  DEMO_SERVER_PID=$!
  demo_wait_for "$DEMO_SERVER_PID" "nats-server did not start; see $folder/router/nats-server.log" \
    demo_port_taken "$port" || return 1
  "$DEMO_FEED" "$DEMO_URL" --quiet >"$folder/feed.log" 2>&1 &
  DEMO_FEED_PID=$!
  # Its streams and services are in place once it says that it serves.
  demo_wait_for "$DEMO_FEED_PID" "the demo feed did not start; see $folder/feed.log" \
    grep -q ", serving " "$folder/feed.log"
}

demo_router_stop() {
  # A process killed here ends with a signal status: that is no failure.
  local pid
  for pid in "${DEMO_FEED_PID:-}" "${DEMO_SERVER_PID:-}"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DEMO_FEED_PID=""
  DEMO_SERVER_PID=""
  return 0
}

# Puts `line` at the top of history file `file`, keeping the user's other
# lines (the same string in another letter case counts as the same).
demo_history_top() {
  local file=$1 line=$2 rest=""
  if [ -f "$file" ]; then
    rest=$(awk -v l="$line" 'BEGIN { l = tolower(l) } { sub(/\r$/, "") } tolower($0) != l' "$file")
  fi
  { printf '%s\r\n' "$line"; [ -n "$rest" ] && printf '%s\n' "$rest" | sed 's/$/\r/'; } >"$file.tmp"
  mv "$file.tmp" "$file"
}
