#!/usr/bin/env bash
# Installs what is missing, builds for the simulated board and brings up a board for a person:
# an SPI NOR chip in the socket, a demo project on the SD card, the control program in
# standalone mode and its front panel live in this terminal (arrow keys, Enter and Esc are
# the board's keys, q quits). The options of boardrun pass through: --help lists them (other
# chips and presets, your own projects, ATE mode, a locked card, keys pressed by a script).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset sim >/dev/null
cmake --build --preset sim --target boardrun >/dev/null
exec build/sim/sim/tools/boardrun/boardrun "$@"
