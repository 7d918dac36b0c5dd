#!/usr/bin/env bash
# Installs the build into a temporary prefix, builds the example client
# against that prefix only (with pkg-config, or with find_package), and runs
# it: it must open the environment, log through the library and read a
# configuration key from an ini file.
#
#   install_test.sh pkgconfig|find_package <build dir> <source dir>
set -euo pipefail
mode=$1
build=$2
source=$3

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix

# Shows a step's log when it fails.
run() {
  local log=$1
  shift
  "$@" > "$log" 2>&1 || { cat "$log" >&2; exit 1; }
}

run "$work/install.log" cmake --install "$build" --prefix "$prefix"
libdir=$(dirname "$(find "$prefix" -name 'libmorva.so' | head -n1)")
[ -n "$libdir" ] || { echo "libmorva.so was not installed" >&2; exit 1; }

case $mode in
pkgconfig)
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/env_config" "$source/examples/env_config.c" \
     $(pkg-config --cflags --libs morva)
  program=$work/env_config
  # A program linked by hand finds the library the usual way.
  export LD_LIBRARY_PATH=$libdir
  ;;
find_package)
  run "$work/configure.log" cmake -S "$source/tests/api/find_package" -B "$work/client" \
      -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE_SOURCE="$source/examples/env_config.c"
  run "$work/build.log" cmake --build "$work/client"
  program=$work/client/env_config
  ;;
*)
  echo "unknown mode $mode" >&2
  exit 2
  ;;
esac

printf '[demo]\ngreeting=hello from the ini\n' > "$work/app.ini"
W6_LOG_DIR=$work/logs "$program" "ini=$work/app.ini;log=std" demo.greeting \
  > "$work/out.txt" 2> "$work/err.txt"

expected_out="demo.greeting=hello from the ini"
expected_err="INFO    morva.user: env_config reads demo.greeting"
if [ "$(cat "$work/out.txt")" != "$expected_out" ] || ! grep -qxF "$expected_err" "$work/err.txt"; then
  echo "unexpected output:" >&2
  cat "$work/out.txt" "$work/err.txt" >&2
  exit 1
fi
echo "$mode: installed library built, linked and ran"
