#!/usr/bin/env bash
# Configures and builds velkor into ./build with its tests and benchmarks.
# VELKOR_JOBS sets the number of parallel compilations (default: every core;
# each takes up to about 1 GB of memory).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/configure.sh -DVELKOR_BUILD_TESTS=ON -DVELKOR_BUILD_BENCHMARKS=ON
cmake --build build --parallel "${VELKOR_JOBS:-$(nproc)}"
