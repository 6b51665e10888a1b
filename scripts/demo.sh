#!/usr/bin/env bash
# Installs what is missing, builds for the simulated board and runs the main job: the control
# program on a fresh simulated board with a dual-bank Cortex-M in the socket, driven by the PC
# over USB along the remote road (store a project holding the SWD flash program, its FPGA image
# and a buffer on the SD card, select it, run AUTO and single operations), with the records,
# the LCD and the LEDs as the PC and a person see them, and the chip's flash checked at the end.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sim >/dev/null
cmake --build --preset sim --target swd_demo
build/sim/tests/swd_e2e/swd_demo build/sim/app/app build/sim/algorithms/debug/mcu32_swd_dualbank
