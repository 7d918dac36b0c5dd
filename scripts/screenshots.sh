#!/usr/bin/env bash
# Makes the screenshots of Glintor on the demo router (docs/glintor-*.png):
# builds, starts a router and the demo feed in a temporary folder, and lets
# glintor_screenshots drive Glintor on Qt's offscreen platform.
#   GLINTOR_BUILD_DIR=<folder>   builds there instead of ./build
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
scripts/deps.sh
build=${GLINTOR_BUILD_DIR:-build}
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVA_BUILD_TOOL=ON
cmake --build "$build" -j"$(nproc)" --target glintor_screenshots w6feed

DEMO_FEED=$root/$build/w6/feed/w6feed
source scripts/demo-router.sh
folder=$(mktemp -d)
trap 'demo_router_stop; rm -rf "$folder"' EXIT
demo_router_start "$folder" 4400

(cd "$folder" && QT_QPA_PLATFORM=offscreen "$root/$build/tool/glintor_screenshots" \
  "w6tcp://127.0.0.1:$DEMO_PORT;app_name=glintor_screenshots" "$root/docs" 2>"$folder/glintor.log") || {
  echo "screenshots failed; Glintor's log:" >&2
  tail -n 40 "$folder/glintor.log" >&2
  exit 1
}
