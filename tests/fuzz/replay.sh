#!/usr/bin/env bash
# tests/fuzz/replay.sh BUILD: every fuzz target once over each of its seeds (ctest's
# fuzz_seeds), so that the targets and seeds.sh keep working in every build; in the asan build
# this runs them under the sanitizers.
set -euo pipefail
build=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
seeds=$(mktemp -d /tmp/fuzz-replay.XXXXXX)
trap 'rm -rf "$seeds"' EXIT
"$here/seeds.sh" "$build" "$seeds"
count=0
while read -r name program; do
  inputs=("$seeds/$name"/*)
  [ -e "${inputs[0]}" ] || { echo "fuzz_seeds: $name has no seeds" >&2; exit 1; }
  "$program" "${inputs[@]}" >"$seeds/$name.log" 2>&1 || {
    cat "$seeds/$name.log"
    echo "fuzz_seeds: $name failed on its seeds" >&2
    exit 1
  }
  count=$((count + ${#inputs[@]}))
done <"$build/tests/fuzz/fuzz_targets.txt"
echo "fuzz_seeds: $count seeds ran"
