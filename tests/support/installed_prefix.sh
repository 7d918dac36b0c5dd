# Sourced by the tests that build an example program against an installed
# copy of the build, as a client's machine would have it:
#
#   source installed_prefix.sh <build dir>
#
# installs the build into $prefix under a temporary $work (removed at exit,
# after the programs whose ids are in $background_pids are killed) and sets
# $libdir, PKG_CONFIG_PATH and LD_LIBRARY_PATH for it.  Also gives
#   run LOG CMD...        runs CMD, its output to LOG, shown when it fails
#   start_router          a nats-server of its own on a free port: $port
#   wait_for FILE TEXT    waits (about 20 s at most) until FILE holds TEXT

work=$(mktemp -d)
background_pids=()
cleanup_work() {
  local pid
  for pid in "${background_pids[@]}"; do kill -9 "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup_work EXIT

run() {
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
}

prefix=$work/prefix
run "$work/install.log" cmake --install "$1" --prefix "$prefix"
libdir=$(dirname "$(find "$prefix" -name 'libmorva.so' | head -n1)")
[ "$libdir" != . ] || { echo "libmorva.so was not installed" >&2; exit 1; }
export PKG_CONFIG_PATH=$libdir/pkgconfig
# A program linked by hand finds the library the usual way.
export LD_LIBRARY_PATH=$libdir

wait_for() {
  for _ in $(seq 200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  echo "no '$2' in $1:" >&2
  cat "$1" >&2
  return 1
}

# The server picks its port; its log names it.
start_router() {
  mkdir -p "$work/store"
  nats-server -js -a 127.0.0.1 -p -1 -sd "$work/store" > "$work/nats.log" 2>&1 &
  background_pids+=($!)
  wait_for "$work/nats.log" "Listening for client connections on 127.0.0.1:"
  port=$(sed -n 's/.*Listening for client connections on 127\.0\.0\.1:\([0-9]*\).*/\1/p' "$work/nats.log" | head -n1)
}
