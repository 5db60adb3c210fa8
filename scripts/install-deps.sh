#!/usr/bin/env bash
# Installs every Debian package velkor needs to build, test and benchmark.
# Idempotent: packages already installed are skipped; apt is only touched when
# something is missing. Run as root (or with sudo available).
set -euo pipefail

packages=(
  # toolchain
  g++ cmake ninja-build pkg-config ccache git
  # libraries
  libeigen3-dev nlohmann-json3-dev libpugixml-dev libnlopt-cxx-dev libnanoflann-dev
  libcpp-httplib-dev libssl-dev pybind11-dev libfcl-dev libccd-dev libqhull-dev
  libzip-dev libboost-dev
  # python module and its tests
  python3-dev python3-numpy python3-pytest python3-websockets
  # tests and benchmarks
  libgtest-dev libgmock-dev libbenchmark-dev
  # test helpers: self-signed certificates for the telemetry upload tests,
  # a decimal-comma locale for the locale-independence tests of the file readers
  openssl locales
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

if [ ${#missing[@]} -eq 0 ]; then
  echo "install-deps: all ${#packages[@]} packages present"
else
  echo "install-deps: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "install-deps: generating the de_DE.UTF-8 locale"
  $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
# a locale whose upper-case I does not lower to i, for the log-level test
if ! locale -a 2>/dev/null | grep -qix 'tr_TR.utf8'; then
  echo "install-deps: generating the tr_TR.UTF-8 locale"
  $SUDO localedef -i tr_TR -f UTF-8 tr_TR.UTF-8
fi
