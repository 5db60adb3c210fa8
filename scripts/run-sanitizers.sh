#!/usr/bin/env bash
# Builds velkor with AddressSanitizer and UndefinedBehaviorSanitizer (GCC) in
# its own tree, build-asan/, and runs the native test suites in it.
#
#   bash scripts/run-sanitizers.sh            every native suite (long: run it in the background)
#   bash scripts/run-sanitizers.sh --replay   only the library and the reader replay
#                                             program, then every fuzz seed and reproducer
#                                             (what CI runs, after the normal tests)
#
# VELKOR_JOBS sets the build's and ctest's parallelism (default: every core).
# ccache is used when present (the top-level CMakeLists.txt picks it up).
# Any report ends the run with a failure: the sanitizers stop at the first error.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs="${VELKOR_JOBS:-$(nproc)}"
mode="${1:-all}"
case "$mode" in
  --replay | all) ;;
  *)
    echo "usage: $0 [--replay]" >&2
    exit 2
    ;;
esac

# -O1 keeps the sanitized programs fast enough while still compiling quickly;
# Debug keeps Eigen's and the library's assertions on. Line tables (-g1) are
# all that the sanitizers' reports need, at about 60 % of the compile time of -g.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=g++ \
  -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" -DVELKOR_SANITIZE=ON -DVELKOR_BUILD_TESTS=ON \
  -DVELKOR_BUILD_BENCHMARKS=OFF -DPython_EXECUTABLE=/usr/bin/python3 >/dev/null

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_string_checks=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Leaks of the libraries' own one-time set-up are not ours to mend.
export LSAN_OPTIONS="suppressions=$PWD/scripts/sanitizer-suppressions.txt:print_suppressions=0"

start=$(date +%s)
if [ "$mode" = --replay ]; then
  ninja -C build-asan -j "$jobs" velkor-fuzz-replay
  built=$(date +%s)
  build-asan/tests/fuzz/velkor-fuzz-replay tests/fuzz/corpus
  echo "run-sanitizers: replay under ASan/UBSan: build $(( built - start )) s, replay $(( $(date +%s) - built )) s"
else
  # Only the test programs (and what they depend on): the Python module
  # cannot load a sanitized library into an unsanitized interpreter, so the
  # Python tests and the installed-consumer test (which imports the module)
  # stay with the normal build.
  mapfile -t programs < <(ninja -C build-asan -t targets all |
    sed -n 's/^\(tests\/[^:[]*\): CXX_EXECUTABLE_LINKER.*/\1/p' | sort -u)
  ninja -C build-asan -j "$jobs" "${programs[@]}"
  ctest --test-dir build-asan --output-on-failure --parallel "$jobs" --timeout 3600 -E '^consumer_project$'
  echo "run-sanitizers: every native suite under ASan/UBSan took $(( $(date +%s) - start )) s"
fi
