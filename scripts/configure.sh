#!/usr/bin/env bash
# Configures ./build (Ninja, RelWithDebInfo, Debian's /usr/bin/python3, ccache
# when present). Extra arguments go to cmake, e.g. -DVELKOR_BUILD_TESTS=OFF;
# a folder already configured keeps the options it has unless given new ones.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPython_EXECUTABLE=/usr/bin/python3 "$@" >/dev/null
