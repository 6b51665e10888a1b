#!/usr/bin/env bash
# Installs what is missing, builds for the simulated board and runs the demo job: an algorithm
# program on a fresh simulated board, with the PC's view of its records and the board's LCD.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sim >/dev/null
cmake --build --preset sim --target probe_demo
build/sim/tests/algoprobe/probe_demo
