#!/usr/bin/env bash
# Builds velkor with AddressSanitizer and UndefinedBehaviorSanitizer (GCC) in
# its own tree, build-asan/, and runs the native test suites in it.
#
#   bash scripts/run-sanitizers.sh            every suite (long: run it in the background)
#   bash scripts/run-sanitizers.sh --replay   only the library and the reader replay
#                                             program, then every fuzz seed and reproducer
#
# JOBS sets the build's parallelism (default 3). Any report ends the run with
# a failure: the sanitizers are set to stop at the first error.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${JOBS:-3}"
mode="${1:-all}"

cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g" -DVELKOR_SANITIZE=ON -DVELKOR_BUILD_BENCHMARKS=OFF \
  -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks of the libraries' own one-time set-up are not ours to mend.
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer-suppressions.txt:print_suppressions=0"

case "$mode" in
  --replay)
    start=$(date +%s)
    ninja -C build-asan -j "$jobs" velkor-fuzz-replay
    build-asan/tests/fuzz/velkor-fuzz-replay tests/fuzz/corpus
    echo "run-sanitizers: replay under ASan/UBSan took $(( $(date +%s) - start )) s"
    ;;
  all)
    ninja -C build-asan -j "$jobs"
    # The Python module cannot load a sanitized library into an unsanitized
    # interpreter: the Python tests stay with the normal build.
    ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 3600
    ;;
  *)
    echo "usage: $0 [--replay]" >&2
    exit 2
    ;;
esac
