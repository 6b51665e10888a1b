#!/usr/bin/env bash
# Every fuzz target of tests/fuzz (the asan preset's clang build with libFuzzer) for a fixed
# time each, from a seed corpus made anew by tests/fuzz/seeds.sh. A crash, a sanitizer report
# or a failed check of a target fails the run; its input is kept under build/asan/fuzz-run/.
# Runs by hand too: .ci/extra/fuzz.sh [SECONDS_EACH]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
seconds=${1:-20}
scripts/install-deps.sh
cmake --preset asan >/dev/null
cmake --build --preset asan

run="$root/build/asan/fuzz-run"
rm -rf "$run"
mkdir -p "$run"
tests/fuzz/seeds.sh "$root/build/asan" "$run/seeds"
export ASAN_OPTIONS="detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"

# One target: its corpus grows from a copy of its seeds; the log and any crashing input stay.
fuzz_one() {
  local name=$1 program=$2 dir="$run/$1"
  mkdir -p "$dir/corpus"
  cp -r "$run/seeds/$name/." "$dir/corpus/"
  if "$program" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
       -artifact_prefix="$dir/" "$dir/corpus" >"$dir/log.txt" 2>&1; then
    echo "fuzz: $name $(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log.txt" | grep -o '[0-9]*$') runs"
  else
    echo "fuzz: $name FAILED"
    tail -n 60 "$dir/log.txt"
    return 1
  fi
}
export -f fuzz_one
export run seconds

SECONDS=0
status=0
xargs -P 6 -L 1 bash -c 'fuzz_one "$0" "$1"' <build/asan/tests/fuzz/fuzz_targets.txt || status=$?
echo "fuzz: ran in ${SECONDS} s"
exit "$status"
