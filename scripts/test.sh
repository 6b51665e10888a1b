#!/usr/bin/env bash
# Installs what is missing, builds everything for the simulated board and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sim >/dev/null
cmake --build --preset sim
ctest --preset sim "$@"
