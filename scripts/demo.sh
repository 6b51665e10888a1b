#!/usr/bin/env bash
# Installs what is missing, builds for the simulated board and runs the main job: the control
# program on a fresh simulated board, driven by the PC over USB along the remote road (store a
# project on the SD card, select it, run AUTO and single operations), with the records, the
# LCD and the LEDs as the PC and a person see them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sim >/dev/null
cmake --build --preset sim --target app_demo
build/sim/tests/app_e2e/app_demo build/sim/app/app build/sim/tests/algoprobe/algo_probe
