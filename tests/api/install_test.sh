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

source "$source/tests/support/installed_prefix.sh" "$build"

# The installed platform library has no fault injection.
if nm -D --defined-only "$libdir/libw6.so" | grep -q w6test_ || [ -e "$prefix/include/w6/testing.h" ]; then
  echo "the installed libw6 carries the test-control functions" >&2
  exit 1
fi

case $mode in
pkgconfig)
  cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/env_config" "$source/examples/env_config.c" \
     $(pkg-config --cflags --libs morva)
  program=$work/env_config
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
