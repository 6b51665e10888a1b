#!/usr/bin/env bash
# The real-board tree (framework, algorithm programs, control program) with the ARM cross
# compiler; fails when the configure or any compile or link fails.
set -euo pipefail
cd "$(dirname "$0")/../.."
if ! command -v arm-linux-gnueabi-g++ >/dev/null 2>&1; then
  scripts/install-deps.sh
fi
cmake --preset hw -DPARTS="" >/dev/null
cmake --build --preset hw
