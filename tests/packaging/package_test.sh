#!/usr/bin/env bash
# Makes the Debian packages of a build with cpack, unpacks them with dpkg -x
# into a clean folder, checks what each holds and what it depends on, builds
# the env_config example against the unpacked development package only, and
# runs it and the unpacked morva tool.
#
#   package_test.sh <build dir> <source dir>
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

fail() {
  echo "$*" >&2
  exit 1
}

# dpkg-shlibdeps, which finds the packages of the libraries the programs
# need, takes minutes under a loaded test run; the dependencies between our
# own packages do not come from it.
cpack --config "$build/CPackConfig.cmake" -B "$work/out" -D CPACK_DEBIAN_PACKAGE_SHLIBDEPS=OFF > "$work/cpack.log" 2>&1 || { cat "$work/cpack.log" >&2; exit 1; }
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")

# package name -> files it must hold (patterns over its file list)
declare -A holds=(
  [libmorva1]='/usr/lib.*/libmorva\.so\.1$ /usr/lib.*/libw6\.so\.1$'
  [libmorva-dev]='/usr/include/morva\.h$ /usr/include/morva_version\.h$ /usr/include/w6/w6sys\.h$
                  /pkgconfig/morva\.pc$ /cmake/morva/morvaConfig\.cmake$ /usr/lib.*/libmorva\.so$
                  /examples/post_message\.c$'
  [morva-tools]='/usr/bin/morva$ /usr/bin/w6feed$ /usr/bin/glintor$ /applications/glintor\.desktop$
                 /icons/hicolor/scalable/apps/glintor\.svg$ /man1/morva\.1 /man1/w6feed\.1 /man1/glintor\.1'
  [python3-morva]='/usr/lib/python3/dist-packages/morva/__init__\.py$ /dist-packages/morva/_core\..*so$
                   /dist-packages/morva/_core\.pyi$ /dist-packages/morva/py\.typed$'
)
packages=(libmorva1 libmorva-dev morva-tools)
# A build with the Python package packages it too.
if grep -q '^set(CPACK_COMPONENTS_ALL .*python' "$build/CPackConfig.cmake"; then
  packages+=(python3-morva)
fi
root=$work/root
for package in "${packages[@]}"; do
  deb=$(ls "$work/out/${package}_${version}"_*.deb 2>/dev/null | head -n1)
  [ -n "$deb" ] || fail "no package $package; cpack made: $(ls "$work/out")"
  files=$(dpkg-deb -c "$deb" | awk '{print $6}' | sed 's/^\.//')
  for pattern in ${holds[$package]}; do
    grep -qE -- "$pattern" <<<"$files" || fail "$package holds nothing like $pattern:"$'\n'"$files"
  done
  # (A Python extension module is a .so that is no development file.)
  if [ "$package" != libmorva-dev ] && grep -v '/dist-packages/' <<<"$files" | grep -qE '/include/|\.so$'; then
    fail "$package holds development files:"$'\n'"$files"
  fi
  if [ "$package" != libmorva1 ]; then
    dpkg-deb -f "$deb" Depends | grep -qF "libmorva1 (= $version)" ||
      fail "$package does not depend on libmorva1 $version: $(dpkg-deb -f "$deb" Depends)"
  fi
  dpkg -x "$deb" "$root"
done

! grep -rq w6test_ "$root/usr/include" || fail "the development package declares the test-control functions"
libdir=$(dirname "$(find "$root/usr" -name libmorva.so | head -n1)")
if nm -D --defined-only "$libdir/libw6.so.1" | grep -q w6test_; then
  fail "the packaged libw6 exports the test-control functions"
fi

# A client built from the unpacked development package only.
export PKG_CONFIG_PATH=$libdir/pkgconfig
cc -std=c99 -Wall -Wextra -pedantic -Werror -o "$work/env_config" "$source/examples/env_config.c" \
   $(pkg-config --cflags --libs morva)
printf '[demo]\ngreeting=hello from the package\n' > "$work/app.ini"
out=$(W6_LOG_DIR=$work/logs LD_LIBRARY_PATH=$libdir "$work/env_config" "ini=$work/app.ini;log=std" demo.greeting 2>/dev/null)
[ "$out" = "demo.greeting=hello from the package" ] || fail "env_config printed: $out"

# The packaged tool finds the packaged libraries by itself.
"$root/usr/bin/morva" --version | grep -qxF "morva $version" || fail "morva --version: $("$root/usr/bin/morva" --version)"
out=$(W6_LOG_DIR=$work/logs "$root/usr/bin/morva" config --file "$work/app.ini" get demo.greeting)
[ "$out" = "demo.greeting=hello from the package" ] || fail "morva config printed: $out"
# The packaged Python module finds the packaged libraries by itself.
if [[ " ${packages[*]} " == *" python3-morva "* ]]; then
  out=$(cd "$work" && PYTHONPATH=$root/usr/lib/python3/dist-packages /usr/bin/python3 -c \
        'import morva, morva._core as c; print(morva.__file__, c.open_sessions())')
  [ "$out" = "$root/usr/lib/python3/dist-packages/morva/__init__.py 0" ] || fail "import morva printed: $out"
fi
echo "packages ${packages[*]} $version built, unpacked and used"
