#!/usr/bin/env bash
# Installs what is missing, builds only the library and the example program
# into ./build, and runs it. Arguments go to the program (an output file,
# relative to the folder the script was called from).
# A fresh ./build is configured without tests and benchmarks; one that
# scripts/build.sh configured keeps them (and its compiled library).
set -euo pipefail
caller="$PWD"
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
if [ -f build/CMakeCache.txt ]; then
  bash scripts/configure.sh
else
  bash scripts/configure.sh -DVELKOR_BUILD_TESTS=OFF -DVELKOR_BUILD_BENCHMARKS=OFF
fi
cmake --build build --parallel "${VELKOR_JOBS:-$(nproc)}" --target velkor-example
program="$PWD/build/examples/velkor-example"
cd "$caller"
"$program" "$@"
