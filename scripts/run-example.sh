#!/usr/bin/env bash
# Installs what is missing, builds velkor and runs the example motion program.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
./build/examples/velkor-example
