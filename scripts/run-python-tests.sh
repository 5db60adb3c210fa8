#!/usr/bin/env bash
# Runs the Python tests against the module built into ./build/python, with
# Debian's interpreter (the one the module is built for). Extra arguments go to
# pytest; when one of them names a test file or folder, only those run, else
# every test in python/tests. A run that collects no test fails (pytest's exit
# status 5).
set -euo pipefail
cd "$(dirname "$0")/.."
module_dir="$PWD/build/python"
if ! compgen -G "$module_dir/velkor.*.so" >/dev/null; then
  echo "run-python-tests: no built module in $module_dir; run scripts/build.sh first" >&2
  exit 1
fi
targets=(python/tests)
for argument in "$@"; do
  # A test named by node id (file::test) counts as its file.
  if [[ "$argument" != -* && -e "${argument%%::*}" ]]; then
    targets=()
    break
  fi
done
status=0
PYTHONPATH="$module_dir${PYTHONPATH:+:$PYTHONPATH}" /usr/bin/python3 -m pytest "${targets[@]}" "$@" || status=$?
if [ "$status" -eq 5 ]; then
  echo "run-python-tests: pytest collected no test" >&2
fi
exit "$status"
