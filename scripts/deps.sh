#!/usr/bin/env bash
# Installs what building, testing and running need, on Debian (sudo when not root).
set -euo pipefail
packages=(
  build-essential cmake g++ pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev qt6-qpa-plugins libgl-dev
  libnats-dev nats-server openssl libssl-dev
  libcli11-dev nlohmann-json3-dev
  pybind11-dev python3-dev python3-numpy python3-pandas python3-pytest
  doxygen file dpkg-dev
  clang libclang-rt-14-dev
  xvfb xauth
  curl jq
  locales
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# A locale whose decimal separator is a comma, for the tests that read
# numbers under it.
make_comma_locale() {
  locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$' && return 0
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8 || echo "deps: could not make the de_DE.UTF-8 locale" >&2
}
if [ ${#missing[@]} -eq 0 ]; then
  make_comma_locale
  exit 0
fi
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
make_comma_locale
