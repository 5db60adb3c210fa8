#!/usr/bin/env bash
# Installs what is missing, builds velkor and runs every test suite, then
# replays the readers' fuzz seeds and reproducers under AddressSanitizer and
# UndefinedBehaviorSanitizer (a second build of the library only, in build-asan/).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
ctest --test-dir build --output-on-failure --parallel "${VELKOR_JOBS:-$(nproc)}" --timeout 900
if [ -d python/tests ]; then
  bash scripts/run-python-tests.sh
fi
bash scripts/run-sanitizers.sh --replay
